// GL diagnostics: one pending error per check, and the GL identity and limits.
#include <epoxy/gl.h>

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "support/test_support.h"

namespace {

// Checks what the engine prints about GL on standard output: the report of a pending error and the
// list of identity strings and limits. SetUp makes sure a context exists and then empties the
// error flags, so an error raised before the test can't reach its first check. The tests capture
// standard output around one engine call and compare the whole text. Expected texts are built from
// the same context's answers, so they hold on any driver.
class Diagnostics : public ::testing::Test {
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

TEST_F(Diagnostics, NoPendingErrorPrintsNothing) { EXPECT_EQ(checked(), ""); }

TEST_F(Diagnostics, PendingErrorIsPrintedOnceWithItsText) {
    // The unary plus turns a lambda without captures into the plain function pointer that raise
    // holds.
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
        // The first check must have cleared the flag, so a second one with no new error prints
        // nothing.
        EXPECT_EQ(checked(), "");
    }
}

TEST_F(Diagnostics, SpecsAreSixLinesFromTheImplementation) {
    testing::internal::CaptureStdout();
    showOpenGLSpecs();
    const std::string out = testing::internal::GetCapturedStdout();
    GLint depth = 0, lights = 0, texture = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    const auto text = [](GLenum name) { return std::string(reinterpret_cast<const char*>(glGetString(name))); };
    EXPECT_EQ(out, "GL_VENDOR: " + text(GL_VENDOR) + "\nGL_RENDERER: " + text(GL_RENDERER) + "\nGL_VERSION: " +
                       text(GL_VERSION) + "\nGL_DEPTH_BITS: " + std::to_string(depth) + "\nGL_MAX_LIGHTS: " +
                       std::to_string(lights) + "\nGL_MAX_TEXTURE_SIZE: " + std::to_string(texture) + "\n");
}

}  // namespace
