// Model records and support routines: strings, groups, messages, hooks, glmDelete.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "libraries/glm/glm_internal.h"
#include "support/model_builder.h"
#include "support/test_support.h"

using testing_support::ModelBuilder;
using testing_support::runInChild;

namespace {

struct StripCase {
    const char* input;
    const char* expected;  // null: no string
};

class StrStrip : public ::testing::TestWithParam<StripCase> {};

TEST_P(StrStrip, RemovesOuterBlanksOnly) {
    char* stripped = __glmStrStrip(GetParam().input);
    // Input made only of blanks, or empty, gives null rather than an empty string, so the null
    // cases need a separate check: EXPECT_STREQ would treat null and "" as different.
    if (GetParam().expected == nullptr) {
        EXPECT_EQ(stripped, nullptr);
    } else {
        ASSERT_NE(stripped, nullptr);
        EXPECT_STREQ(stripped, GetParam().expected);
    }
    // The returned string is heap memory owned by the caller. Freeing null does nothing, so both
    // branches can share this line.
    std::free(stripped);
}

INSTANTIATE_TEST_SUITE_P(Cases, StrStrip,
                         ::testing::Values(StripCase{"\t inner text \r\n", "inner text"},
                                           StripCase{"a  b", "a  b"}, StripCase{"x", "x"},
                                           StripCase{"", nullptr}, StripCase{" \t\r\n ", nullptr}));

struct DirCase {
    const char* path;
    const char* expected;
};

class DirName : public ::testing::TestWithParam<DirCase> {};

TEST_P(DirName, KeepsEverythingThroughTheLastSlash) {
    char* dir = __glmDirName(GetParam().path);
    // A path without a slash must still give a real empty string, because EXPECT_STREQ fails when
    // null meets "". A backslash does not count as a separator, so "scenes\\room\\a.obj" also
    // gives "".
    EXPECT_STREQ(dir, GetParam().expected);
    std::free(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, DirName,
                         ::testing::Values(DirCase{"scenes/room/a.obj", "scenes/room/"}, DirCase{"a.obj", ""},
                                           DirCase{"/a.obj", "/"}, DirCase{"scenes\\room\\a.obj", ""},
                                           DirCase{"", ""}));

GlmModel* emptyModel() { return ModelBuilder().release(); }

TEST(Groups, AddGroupWithAnExistingNameReturnsThatGroup) {
    GlmModel* model = emptyModel();
    GlmGroup* first = __glmAddGroup(model, "crates");
    __glmAddGroup(model, "barrels");
    // Comparing addresses proves that the existing node came back, and the count of 2 after three
    // calls shows that no duplicate was linked in.
    EXPECT_EQ(__glmAddGroup(model, "crates"), first);
    EXPECT_EQ(model->numgroups, 2u);
    glmDelete(model);
}

TEST(Groups, NewGroupBecomesTheHeadOfTheList) {
    GlmModel* model = emptyModel();
    __glmAddGroup(model, "default");
    GlmGroup* racks = __glmAddGroup(model, "racks");
    EXPECT_EQ(model->groups, racks);
    EXPECT_STREQ(racks->next->name, "default");
    EXPECT_EQ(racks->numtriangles, 0u);
    EXPECT_EQ(racks->triangles, nullptr);
    EXPECT_EQ(racks->material, 0u);
    glmDelete(model);
}

TEST(Groups, FindGroupComparesNamesByteForByte) {
    GlmModel* model = emptyModel();
    __glmAddGroup(model, " floor");
    // The leading blank is part of the stored name and case matters, so a caller must look a group
    // up with exactly the text it was added with.
    EXPECT_EQ(__glmFindGroup(model, "floor"), nullptr);
    EXPECT_NE(__glmFindGroup(model, " floor"), nullptr);
    EXPECT_EQ(__glmFindGroup(model, " Floor"), nullptr);
    glmDelete(model);
}

TEST(Messages, WarningGoesToStandardErrorBehindItsPrefix) {
    const auto result = runInChild([] { __glmWarning("GL error: %s", "invalid enumerant"); });
    EXPECT_EQ(result.status, 0);
    // The format string has no newline, so the one at the end is added by the routine itself.
    EXPECT_EQ(result.err, "GLM: Warning: GL error: invalid enumerant\n");
    EXPECT_EQ(result.out, "");
}

TEST(Messages, FatalErrorEndsTheProcessWithStatusOne) {
    const auto result = runInChild([] { __glmFatalError("bad %d\n", 7); });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    // Two newlines are expected: one from the caller's format, one appended as for warnings.
    EXPECT_EQ(result.err, "GLM: Fatal Error: bad 7\n\n");
}

TEST(Messages, FatalUsageAborts) {
    const auto result = runInChild([] { __glmFatalUsage("misuse"); });
    ASSERT_TRUE(result.signaled);
    EXPECT_EQ(result.signal, SIGABRT);
    // Searching backwards from position 0 can only match at the start, so this checks a prefix and
    // leaves room for further text after the message.
    EXPECT_EQ(result.err.rfind("GLM: Fatal API Usage: misuse\n", 0), 0u);
}

TEST(Messages, FatalHandlerTakesOverTheExit) {
    // Throwing from the handler carries control out of __glmFatalError before the process can end.
    // The message must already be written by then, since the captured text is compared after the
    // throw.
    __glmSetFatalHandler([] { throw std::runtime_error("fatal"); });
    testing::internal::CaptureStderr();
    EXPECT_THROW(__glmFatalError("handled"), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "GLM: Fatal Error: handled\n");
    // The handler stays set after the call, so it is cleared here to keep it from taking over
    // fatal errors in later tests of this process.
    __glmSetFatalHandler(nullptr);
}

TEST(Preconditions, NullModelStopsWithAnAssertionNamingModel) {
    // EXPECT_DEATH runs each statement in a child process and matches the pattern against its
    // standard error, so the test program itself survives.
    EXPECT_DEATH(__glmFindGroup(nullptr, "x"), "model");
    EXPECT_DEATH(__glmAddGroup(nullptr, "x"), "model");
    EXPECT_DEATH(glmDelete(nullptr), "model");
}

TEST(Delete, ReleasesOnlyWhatIsPresent) {
    // Run under the sanitizers this also shows that nothing leaks or is freed twice.
    ModelBuilder builder;
    // The model gets a path name and an empty vertex list here and one group below, so glmDelete
    // meets a mix of parts that were set and parts that were not.
    builder.pathname("a.obj").vertices({});
    GlmModel* model = builder.release();
    __glmAddGroup(model, "default");
    glmDelete(model);
}

}  // namespace
