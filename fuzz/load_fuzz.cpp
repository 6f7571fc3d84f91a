// load_fuzz: glmLoadOBJ on hostile OBJ and MTL text, by both of its rules.
//
// An input is what obj_fuzz takes: the OBJ text, optionally followed by the
// separator "\n#mtl\n" and the text of its material library, written to m.obj
// and m.mtl (and under the first mtllib line's plain file name) in a private
// directory. Each input is loaded
//  - by the lenient rules, whole and again in two halves on two threads in
//    pieces of a few bytes, which must give the same model, warnings and
//    error;
//  - by the strict rules, which must give what glmReadOBJ gives: the same
//    model, or its fatal message as the error's text, and its warnings.
// The texture loader is a stub that reads no file but warns, so that its
// messages go through the load's routing as a real loader's do.
//
// Findings: any exit (libFuzzer reports one), abort or sanitizer report; a
// byte written to standard output or error while glmLoadOBJ runs; a model
// that breaks the invariants drawing and writing rely on; a message not of
// the form "file:line: text" or "file: text"; a leak, or a file descriptor
// left open.
//
// Set LOAD_FUZZ_VERBOSE=1 to see each load's messages while reproducing.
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

std::string workDir;
bool verbose = false;

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "load_fuzz: %s\n", what.c_str());
    std::abort();
}

unsigned int warningTextureStub(const char* filename, bool, bool, bool, bool, float* width, float* height) {
    *width = *height = 1.0f;
    __glmWarning("texture stub: %s", filename);
    return 0;
}

void removeWorkDir() {
    if (workDir.empty()) return;
    const std::string command = "rm -rf '" + workDir + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "load_fuzz: cannot remove %s\n", workDir.c_str());
}

// The C streams go to a file of their own while it lives: what the library
// writes there is a finding (glmLoadOBJ), or the classic reader's messages.
// libFuzzer and the sanitizers write to the descriptors and stay visible.
class CapturedStreams {
public:
    CapturedStreams() {
        file_ = std::tmpfile();
        if (file_ == nullptr) finding("no temporary file");
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut_ = stdout;
        savedErr_ = stderr;
        stdout = file_;
        stderr = file_;
    }
    ~CapturedStreams() {
        restore();
        std::fclose(file_);
    }
    CapturedStreams(const CapturedStreams&) = delete;
    CapturedStreams& operator=(const CapturedStreams&) = delete;

    // Ends the capture and returns what was written.
    std::string text() {
        restore();
        std::fflush(file_);
        std::string out;
        std::rewind(file_);
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) out.append(chunk, n);
        return out;
    }

private:
    void restore() {
        if (savedOut_ == nullptr) return;
        stdout = savedOut_;
        stderr = savedErr_;
        savedOut_ = savedErr_ = nullptr;
    }
    FILE* file_ = nullptr;
    FILE* savedOut_ = nullptr;
    FILE* savedErr_ = nullptr;
};

// One glmLoadOBJ call: the model described, or the error, and the warnings.
struct Load {
    bool loaded = false;
    std::string model;
    std::string error;
    int line = 0;
    std::vector<std::string> warnings;
};

void collect(void* user, const char* message) { static_cast<std::vector<std::string>*>(user)->push_back(message); }

// "file:line: text" or "file: text" about a file of the private directory;
// the text, or a finding.
std::string textOf(const std::string& message, int* line) {
    if (message.compare(0, workDir.size() + 1, workDir + "/") != 0) finding("message without its file: " + message);
    const size_t colon = message.find(':', workDir.size());
    if (colon == std::string::npos || colon + 1 >= message.size()) finding("message without a colon: " + message);
    size_t end = colon + 1;
    while (end < message.size() && message[end] >= '0' && message[end] <= '9') ++end;
    if (end > colon + 1 && message.compare(end, 2, ": ") == 0) {
        *line = std::atoi(message.substr(colon + 1, end - colon - 1).c_str());
        if (*line <= 0) finding("message at line 0: " + message);
        return message.substr(end + 2);
    }
    if (message[colon + 1] != ' ') finding("message of no form: " + message);
    *line = 0;
    return message.substr(colon + 2);
}

Load load(const std::string& path, bool strict, bool skipTextures) {
    Load result;
    GlmLoadOptions options = {};
    options.strict = strict;
    options.skip_textures = skipTextures;
    options.warning = collect;
    options.user = &result.warnings;
    GlmLoadError error;
    GlmModel* model = nullptr;
    {
        CapturedStreams streams;
        model = glmLoadOBJ(path.c_str(), &options, &error);
        const std::string written = streams.text();
        if (!written.empty()) finding("glmLoadOBJ wrote to a standard stream: " + written.substr(0, 200));
    }
    for (const std::string& warning : result.warnings) {
        int line = 0;
        textOf(warning, &line);
    }
    if (model == nullptr) {
        if (std::strlen(error.message) >= sizeof error.message) finding("error message without its end");
        result.error = error.message;
        int line = 0;
        textOf(result.error, &line);
        if (line != error.line) finding("error line " + std::to_string(error.line) + " in " + result.error);
    } else {
        checkModel(model, "load_fuzz", !strict);
        result.loaded = true;
        result.model = describe(model);
        glmDelete(model);
    }
    if (verbose) {
        for (const std::string& warning : result.warnings) std::fprintf(stderr, "warning %s\n", warning.c_str());
        if (!result.loaded) std::fprintf(stderr, "error %s\n", result.error.c_str());
    }
    return result;
}

// glmReadOBJ's outcome in glmLoadOBJ's terms, its messages taken as they
// are made (a sink of this thread's own, which the classic reader's
// messages reach instead of standard error): the fatal message and the
// warnings without their prefixes.
// glmLoadOBJ drops the line ends a message's text ends with.
std::string withoutLineEnds(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

struct ClassicFailed {};
void classicWarning(void* user, const char* text) { static_cast<Load*>(user)->warnings.push_back(withoutLineEnds(text)); }
void classicFatal(void* user, const char* text) {
    static_cast<Load*>(user)->error = withoutLineEnds(text);
    throw ClassicFailed{};
}

Load readClassic(const std::string& path) {
    Load result;
    const GlmMessageSink sink = {classicWarning, classicFatal, &result};
    const GlmMessageSink* previous = __glmSetMessageSink(&sink);
    GlmModel* model = nullptr;
    {
        CapturedStreams streams;  // its progress line
        try {
            model = glmReadOBJ(path.c_str());
        } catch (const ClassicFailed&) {
            model = nullptr;
        }
    }
    __glmSetMessageSink(previous);
    if (model != nullptr) {
        result.loaded = true;
        result.model = describe(model);
        glmDelete(model);
    }
    return result;
}

std::string summary(const Load& load) {
    std::string out = load.loaded ? load.model : "error " + load.error + "\n";
    for (const std::string& warning : load.warnings) out += "warning " + warning + "\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* v = std::getenv("LOAD_FUZZ_VERBOSE");
    verbose = v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
    // $TMPDIR first (tools/run_fuzz.sh points it at a directory it removes),
    // else memory-backed when available: every run writes and removes files.
    struct stat shm;
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir
                             : (stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0)
                                 ? "/dev/shm"
                                 : "/tmp";
    std::string pattern = base + "/load_fuzz.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) finding("mkdtemp failed");
    workDir = buffer.data();
    std::atexit(removeWorkDir);

    __glmSetTextureLoader(warningTextureStub);
    __glmSetReaderSplitThreshold(SIZE_MAX);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz_files::InputFiles files(workDir, data, size, true);
    if (!files.usable()) return -1;
    const std::string& objPath = files.objPath();

    const int firstFree = lowestFreeDescriptor();
    const bool skipTextures = size % 2 == 0;

    // Lenient: whole, then in two halves in pieces of a few bytes.
    const Load whole = load(objPath, false, skipTextures);
    __glmSetReaderSplitThreshold(0);
    __glmSetReaderPieceSize(1 + size % 61);
    const Load halves = load(objPath, false, skipTextures);
    __glmSetReaderSplitThreshold(SIZE_MAX);
    __glmSetReaderPieceSize(0);
    if (summary(whole) != summary(halves)) {
        finding("reading in two halves gave another outcome:\n" + summary(whole) + "--- against ---\n" +
                summary(halves));
    }

    // Strict: glmReadOBJ's outcome.
    const Load strict = load(objPath, true, false);
    const Load classic = readClassic(objPath);
    if (strict.loaded != classic.loaded || strict.model != classic.model) {
        finding("the strict rules gave another model than glmReadOBJ:\n" + summary(strict) + "--- against ---\n" +
                summary(classic));
    }
    std::vector<std::string> texts;
    for (const std::string& warning : strict.warnings) {
        int line = 0;
        texts.push_back(textOf(warning, &line));
    }
    if (texts != classic.warnings) finding("the strict rules warned otherwise than glmReadOBJ");
    if (!strict.loaded) {
        int line = 0;
        const std::string text = textOf(strict.error, &line);
        if (text != classic.error) finding("strict error \"" + text + "\" where glmReadOBJ said \"" + classic.error + "\"");
    }

    if (lowestFreeDescriptor() != firstFree) finding("a load left a file descriptor open");
    return 0;
}
