// GL error reports: one pending error per check, with its text.
#include <epoxy/gl.h>

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <string>

#include "render/gl_errors.h"
#include "support/test_support.h"

namespace {

// Raises GL errors on purpose and compares what checkForErrors prints with the error's number and
// GLU text. SetUp drains errors already pending on the context, so a test sees only its own, and
// checked captures the output of a single call.
class GlErrors : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::ensureGlContext();
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    static std::string checked() {
        testing::internal::CaptureStdout();
        checkForErrors();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(GlErrors, NoPendingErrorPrintsNothing) { EXPECT_EQ(checked(), ""); }

TEST_F(GlErrors, PendingErrorIsPrintedOnceWithItsText) {
    const struct {
        void (*raise)();
        GLenum error;
    } cases[] = {
        {+[] { glEnable(0xBEEF); }, GL_INVALID_ENUM},
        {+[] { glLineWidth(-1.0f); }, GL_INVALID_VALUE},
        {+[] { glEndList(); }, GL_INVALID_OPERATION},
    };
    for (const auto& c : cases) {
        c.raise();
        const std::string expected = "GL Error " + std::to_string(c.error) + ", " +
                                     reinterpret_cast<const char*>(gluErrorString(c.error)) + "\n";
        EXPECT_EQ(checked(), expected);
        // The first check consumed the error, so a second one without a new error has nothing to
        // print.
        EXPECT_EQ(checked(), "");
    }
}

}  // namespace
