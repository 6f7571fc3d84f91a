// The public fatal-error handler: a program that reads a malformed file gets
// control back with the message printed, and the library reads the next file
// as if nothing had happened. Under the sanitizers a leak or a double release
// of what the failed read held would be reported.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "libraries/glm/glm_internal.h"
#include "support/test_support.h"

using testing_support::runInChild;
using testing_support::TempDir;

namespace {

struct Malformed {};

void throwMalformed() { throw Malformed{}; }

const char kGoodObj[] =
    "mtllib good.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "g quad\nusemtl red\nf 1 2 3 4\n";
const char kGoodMtl[] = "newmtl red\nKd 1 0 0\n";

// Enough lines that a lowered split threshold reads the file in two halves.
std::string manyTriangles() {
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < 200; ++i) text += "f 1 2 3\n";
    return text;
}

struct MalformedCase {
    const char* name;
    std::string obj;
    const char* mtl;      // written as bad.mtl when not null
    const char* message;  // expected within the fatal message
    size_t splitThreshold;
};

class FatalHandler : public ::testing::TestWithParam<MalformedCase> {
protected:
    void SetUp() override { previous_ = glmSetFatalHandler(throwMalformed); }
    void TearDown() override {
        glmSetFatalHandler(previous_);
        __glmSetReaderSplitThreshold(size_t(4) << 20);
    }

    TempDir dir_;
    GlmFatalHandler previous_ = nullptr;
};

TEST_P(FatalHandler, MalformedFileThrowsAfterItsMessageAndTheNextFileReads) {
    const MalformedCase& c = GetParam();
    const std::string bad = dir_.write("bad.obj", c.obj);
    if (c.mtl != nullptr) dir_.write("bad.mtl", c.mtl);
    const std::string good = dir_.write("good.obj", kGoodObj);
    dir_.write("good.mtl", kGoodMtl);
    __glmSetReaderSplitThreshold(c.splitThreshold);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_THROW(glmReadOBJ(bad.c_str()), Malformed);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("GLM: Fatal Error: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;

    GlmModel* model = glmReadOBJ(good.c_str());
    testing::internal::GetCapturedStdout();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->numvertices, 4u);
    EXPECT_EQ(model->numtriangles, 2u);
    ASSERT_EQ(model->nummaterials, 2u);
    EXPECT_STREQ(model->materials[1].name, "red");
    EXPECT_EQ(model->triangles[0].material, 1u);
    glmDelete(model);
}

const size_t kOneThread = size_t(1) << 40;

INSTANTIATE_TEST_SUITE_P(
    Cases, FatalHandler,
    ::testing::Values(
        MalformedCase{"UnknownToken", "v 0 0 0\nvx 1\n", nullptr, "Unknown token \"vx\"", kOneThread},
        MalformedCase{"Utf16Text", std::string("\xFF\xFEv\0 \0" "1\0", 8), nullptr, "is UTF-16 text", kOneThread},
        MalformedCase{"MissingMaterialLibrary", "v 0 0 0\nmtllib absent.mtl\n", nullptr,
                      "can't open material file", kOneThread},
        MalformedCase{"BadWordInMaterialLibrary", "mtllib bad.mtl\nv 0 0 0\n", "newmtl a\nKd 1 1 1\nix 2\n",
                      "Got \"ix\" instead of \"illum\"", kOneThread},
        MalformedCase{"IndexOutOfRangeAfterMaterials", "mtllib bad.mtl\nv 0 0 0\nusemtl a\nf 1 1 9\n",
                      "newmtl a\n", "vertex index for triangle 0 out of bounds (9 > 1)", kOneThread},
        // Read in two halves: the fatal error meets the second thread's work.
        MalformedCase{"UnknownTokenInTheSecondHalf", manyTriangles() + "vx 1\n", nullptr,
                      "Unknown token \"vx\"", 64},
        MalformedCase{"IndexOutOfRangeInTheSecondHalf", manyTriangles() + "f 1 2 7\n", nullptr,
                      "vertex index for triangle 200 out of bounds (7 > 3)", 64}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FatalHandlerSetting, ReturnsTheHandlerItReplaces) {
    const GlmFatalHandler other = [] { throw Malformed{}; };
    const GlmFatalHandler before = glmSetFatalHandler(throwMalformed);
    EXPECT_EQ(glmSetFatalHandler(other), throwMalformed);
    EXPECT_EQ(glmSetFatalHandler(before), other);
}

// Each way of not taking over still ends the process with status 1 after the
// message.
struct ExitCase {
    const char* name;
    void (*read)(const char* path);
};

class FatalExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(FatalExit, EndsTheProcessWithStatusOne) {
    TempDir dir;
    const std::string bad = dir.write("bad.obj", "v 0 0 0\nvx 1\n");
    const auto result = runInChild([&] {
        GetParam().read(bad.c_str());
        std::_Exit(42);  // the read came back
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("GLM: Fatal Error: glmFirstPass(): Unknown token \"vx\"."), std::string::npos)
        << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FatalExit,
    ::testing::Values(ExitCase{"HandlerThatReturns",
                               [](const char* path) {
                                   glmSetFatalHandler([] {});
                                   glmReadOBJ(path);
                               }},
                      ExitCase{"HandlerRemovedWithNull",
                               [](const char* path) {
                                   glmSetFatalHandler(throwMalformed);
                                   glmSetFatalHandler(nullptr);
                                   glmReadOBJ(path);
                               }},
                      // A handler set on one thread does not reach another, where
                      // its exception could not be caught.
                      ExitCase{"ThreadWithoutAHandler",
                               [](const char* path) {
                                   glmSetFatalHandler(throwMalformed);
                                   std::thread([path] { glmReadOBJ(path); }).join();
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

// Memory running out anywhere in a read, on the reader's helper threads
// too, comes to the calling thread as an exception (the handler's, or the
// standard library's bad_alloc): never an exit. One read of
// model.obj in the working directory with the address space limited to
// FATAL_TEST_EXTRA_MB beyond what the process holds, in a fresh process (a
// forked one would find memory freed by earlier tests).
long addressSpaceKilobytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kilobytes = 0;
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmSize:", 7) == 0) kilobytes = std::atol(line + 7);
    }
    if (status != nullptr) std::fclose(status);
    return kilobytes;
}

TEST(FatalHandlerMemoryHelper, DISABLED_ReadUnderALimit) {
    const char* extra = std::getenv("FATAL_TEST_EXTRA_MB");
    ASSERT_NE(extra, nullptr);
    glmSetFatalHandler(throwMalformed);
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(addressSpaceKilobytes() + std::atol(extra) * 1024) * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
    try {
        GlmModel* model = glmReadOBJ("model.obj");
        std::fprintf(stderr, "read %u", model->numtriangles);
        glmDelete(model);
    } catch (const Malformed&) {
        std::fprintf(stderr, "threw");
    } catch (const std::bad_alloc&) {
        // The reader's own containers throw this when memory runs out.
        std::fprintf(stderr, "bad_alloc threw");
    }
}

TEST(FatalHandlerMemory, RunningOutAnywhereComesToTheHandler) {
    if (testing_support::kUnderSanitizer) {
        GTEST_SKIP() << "the sanitizers' reservations defeat an address-space limit";
    }
    TempDir dir;
    std::string obj;
    for (int i = 0; i < 200000; ++i) obj += "v " + std::to_string(i) + " 1 2\nvt 0.5 0.25\nvn 0 0 1\n";
    for (int i = 1; i + 2 <= 200000; i += 2) obj += "f " + std::to_string(i) + "/1/1 " + std::to_string(i + 1) + "/2/2 3/3/3\n";
    dir.write("model.obj", obj);
    ASSERT_GT(obj.size(), size_t(4) << 20);  // read in two halves
    int threw = 0, read = 0;
    for (long extraMegabytes = 0; extraMegabytes <= 120; extraMegabytes += 8) {
        const auto result = testing_support::runThisProgramsTest(
            "FatalHandlerMemoryHelper.DISABLED_ReadUnderALimit", dir.path(), 60, {"FATAL_TEST_EXTRA_MB=" + std::to_string(extraMegabytes)});
        ASSERT_TRUE(result.exited) << "signal " << result.signal << " at " << extraMegabytes << " MB";
        EXPECT_EQ(result.status, 0) << extraMegabytes << " MB: " << result.err;
        if (result.err.size() >= 5 && result.err.compare(result.err.size() - 5, 5, "threw") == 0) {
            ++threw;
            EXPECT_TRUE(result.err.rfind("GLM: Fatal Error: out of memory", 0) == 0 || result.err == "bad_alloc threw")
                << extraMegabytes << " MB: " << result.err;
        } else {
            ++read;
            EXPECT_EQ(result.err, "read 99999") << extraMegabytes << " MB";
        }
    }
    EXPECT_GT(threw, 0);
    EXPECT_GT(read, 0);
}

}  // namespace
