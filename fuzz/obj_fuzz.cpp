// obj_fuzz: glmReadOBJ on hostile OBJ and MTL text.
//
// An input is the OBJ text, optionally followed by the separator "\n#mtl\n"
// and the text of its material library. The OBJ text is written to m.obj in a
// private directory and the library text to m.mtl and, when the OBJ text's
// first mtllib line names another plain file name, under that name as well, so
// that both seeds written for this harness and unedited third-party files
// reach the material reader. Without a separator no library file exists and
// the reader meets a missing library.
//
// Fatal errors are expected outcomes of bad input: the fatal handler throws
// and the harness catches it. Textures are never loaded: the texture loader is
// replaced by a stub that touches neither files nor GL, so hostile map_Kd
// names such as /dev/zero are never opened. Findings are crashes, sanitizer
// reports, leaks (including a file descriptor left open after a fatal error),
// hangs, and models that break the invariants the drawing and normals code
// rely on.
//
// Set OBJ_FUZZ_VERBOSE=1 to see the reader's own output while reproducing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "fuzz/model_check.h"
#include "libraries/glm/glm_internal.h"

namespace {

using fuzz_files::lowestFreeDescriptor;

struct FatalErrorThrown {};

[[noreturn]] void throwOnFatal() { throw FatalErrorThrown{}; }

unsigned int textureStub(const char*, bool, bool, bool, bool, float* width, float* height) {
    if (width != nullptr) *width = 1.0f;
    if (height != nullptr) *height = 1.0f;
    return 0;
}

std::string workDir;
bool verbose = false;
FILE* devNull = nullptr;

void removeWorkDir() {
    if (workDir.empty()) return;
    std::string command = "rm -rf '" + workDir + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "obj_fuzz: cannot remove %s\n", workDir.c_str());
}

// Swaps the C streams for /dev/null while the reader runs, so that its
// progress line and warnings do not flood the fuzzer's log. libFuzzer and the
// sanitizers keep writing to the real standard error.
class QuietStreams {
public:
    QuietStreams() {
        if (verbose) return;
        savedOut_ = stdout;
        savedErr_ = stderr;
        stdout = devNull;
        stderr = devNull;
    }
    ~QuietStreams() {
        if (verbose) return;
        stdout = savedOut_;
        stderr = savedErr_;
    }
    QuietStreams(const QuietStreams&) = delete;
    QuietStreams& operator=(const QuietStreams&) = delete;

private:
    FILE* savedOut_ = nullptr;
    FILE* savedErr_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* v = std::getenv("OBJ_FUZZ_VERBOSE");
    verbose = v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
    devNull = std::fopen("/dev/null", "w");
    if (devNull == nullptr) {
        std::perror("/dev/null");
        std::abort();
    }
    // $TMPDIR first (tools/run_fuzz.sh points it at a directory it removes,
    // since libFuzzer may end the process without running atexit handlers),
    // else memory-backed when available: every run writes and removes files.
    struct stat shm;
    const char* tmpdir = std::getenv("TMPDIR");
    std::string base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir
                       : (stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0)
                           ? "/dev/shm"
                           : "/tmp";
    std::string pattern = base + "/obj_fuzz.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    workDir = buffer.data();
    std::atexit(removeWorkDir);

    __glmSetFatalHandler(throwOnFatal);
    __glmSetTextureLoader(textureStub);
    __glmSetReaderSplitThreshold(SIZE_MAX);  // the first reading is always in one piece
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz_files::InputFiles files(workDir, data, size, false);
    if (!files.usable()) return -1;
    const std::string& objPath = files.objPath();

    const int firstFree = lowestFreeDescriptor();
    GlmModel* model = nullptr;
    {
        QuietStreams quiet;
        try {
            model = glmReadOBJ(objPath.c_str());
        } catch (const FatalErrorThrown&) {
            model = nullptr;
        }
    }
    if (model != nullptr) {
        checkModel(model, "obj_fuzz", false);
        // The same file read in two halves on two threads (split just past
        // its middle, whatever its size), in pieces of a few bytes (so that
        // piece boundaries fall all over it), must give the same model.
        GlmModel* halves = nullptr;
        {
            QuietStreams quiet;
            __glmSetReaderSplitThreshold(0);
            __glmSetReaderPieceSize(1 + size % 61);
            try {
                halves = glmReadOBJ(objPath.c_str());
            } catch (const FatalErrorThrown&) {
                halves = nullptr;
            }
            __glmSetReaderSplitThreshold(SIZE_MAX);
            __glmSetReaderPieceSize(0);
        }
        if (halves == nullptr || describe(halves) != describe(model)) {
            std::fprintf(stderr, "obj_fuzz: reading in two halves gave another model\n");
            std::abort();
        }
        glmDelete(halves);
        glmDelete(model);
    }
    if (lowestFreeDescriptor() != firstFree) {
        std::fprintf(stderr, "obj_fuzz: glmReadOBJ left a file descriptor open\n");
        std::abort();
    }

    return 0;
}
