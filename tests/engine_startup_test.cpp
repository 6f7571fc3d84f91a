// Start-up and the frame callbacks on a real window: the buffer check, the state
// EngineInit leaves, display after a reshape, the idle callback's time step, and
// the shadow map's failure exit. Every case opens its own window in a child
// process, so this program never holds a GL context itself.
#include <epoxy/gl.h>

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "engine/diagnostics.h"
#include "engine/engine.h"
#include "engine/timing.h"
#include "input/keyboard.h"
#include "render/shadow_map.h"
#include "support/leak_check.h"
#include "support/test_support.h"

using testing_support::ChildResult;
using testing_support::TempDir;
using testing_support::writeEngineFixtures;

namespace {

// Bodies run in the child and only print what they observe; the parent asserts on the captured
// output and exit status, since a gtest failure recorded in the child would not reach it.
// inFreshWindow sets up the global data and the window first, so a body can begin directly with
// the engine call under test. Cases that call EngineInit write the engine fixtures into the
// directory before the child starts. Failure cases print a marker after the call that has to exit,
// and its absence shows that control never came back.
constexpr unsigned kDemoMode = GLUT_DOUBLE | GLUT_RGBA | GLUT_ALPHA | GLUT_DEPTH | GLUT_ACCUM;

// Opens a window with `mode` in a child working in `dir`, then runs body there.
ChildResult inFreshWindow(const TempDir& dir, unsigned mode, const std::function<void()>& body) {
    return testing_support::runInChild(
        [&] {
            testing_support::skipLeakCheckAtExit();
            const int devNull = open("/dev/null", O_RDONLY);
            // Anything that reads standard input in the child meets end of file at once instead of
            // waiting on a terminal.
            dup2(devNull, STDIN_FILENO);
            // Relative file names used by the body resolve in dir. Status 99 keeps a failed set-up
            // apart from the 0 and 255 the tests expect.
            if (chdir(dir.path().c_str()) != 0) std::_Exit(99);
            // Has to exist before the window calls below, which take their size from it. It is not
            // deleted here and lasts until the child ends.
            data = new EngineData();
            data->width = DEFAULT_WINDOW_WIDTH;
            data->height = DEFAULT_WINDOW_HEIGHT;
            int argc = 1;
            char name[] = "engine_startup_test";
            char* argv[] = {name, nullptr};
            glutInit(&argc, argv);
            glutInitDisplayMode(mode);
            glutInitWindowSize(data->width, data->height);
            glutInitWindowPosition(0, 0);
            glutCreateWindow("engine startup test");
            body();
        },
        60);
}

int integer(GLenum name) {
    // A failed query leaves value untouched, so the result is then 0 and not an indeterminate
    // number.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

TEST(WindowBuffers, DemoModeGivesEveryRequiredBuffer) {
    TempDir dir;
    const ChildResult result = inFreshWindow(dir, kDemoMode, [] {
        requireWindowBuffers();
        // Prints a yes or no as 1 or 0, because the number of accumulation bits depends on the
        // driver.
        std::printf("accepted accumulation alpha %d\n", integer(GL_ACCUM_ALPHA_BITS) > 0);
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "accepted accumulation alpha 1\n");
}

TEST(WindowBuffers, MissingBufferEndsStartUpWithStatusMinusOne) {
    const struct {
        unsigned mode;
        const char* got;
    } cases[] = {
        {GLUT_SINGLE | GLUT_RGBA | GLUT_ALPHA | GLUT_DEPTH | GLUT_ACCUM, "got double buffering 0"},
        {GLUT_DOUBLE | GLUT_RGBA | GLUT_ALPHA | GLUT_ACCUM, "depth 0"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const ChildResult result = inFreshWindow(dir, c.mode, [] {
            requireWindowBuffers();
            std::printf("accepted\n");
        });
        ASSERT_TRUE(result.exited) << result.err;
        // An exit status keeps only its low eight bits, so -1 arrives as 255.
        EXPECT_EQ(result.status, 255) << result.out << result.err;
        // rfind with start position 0 can match only at the beginning, so this demands the message
        // as the very first output.
        EXPECT_EQ(result.out.rfind("The window lacks the buffers the demo needs (", 0), 0u) << result.out;
        EXPECT_NE(result.out.find(c.got), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("accepted"), std::string::npos);
    }
}

TEST(EngineInit, SetsTheStartUpState) {
    TempDir dir;
    writeEngineFixtures(dir);
    const ChildResult result = inFreshWindow(dir, kDemoMode, [] {
        // A non-zero start value, so that the 0 expected below proves EngineInit resets it.
        data->lastTimeUs = 77;
        EngineInit();
        // Starts as ones so that a query that wrote nothing could not pass for the expected zeros.
        GLfloat clear[4] = {1, 1, 1, 1};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        int keysHeld = 0;
        // Walks the key flags as consecutive bytes, which relies on escape to m lying side by side
        // in that order. The unsigned sum is 0 only when none is held.
        for (const uint8_t* b = &data->keys->escape; b <= &data->keys->m; ++b) keysHeld += *b;
        std::printf("state dirty %d last %d depth %d back %d clear %g %g %g %g max %d keys %d %d %d %d\n",
                    data->viewportDirty, data->lastTimeUs, glIsEnabled(GL_DEPTH_TEST) ? 1 : 0,
                    integer(GL_DRAW_BUFFER) == GL_BACK, clear[0], clear[1], clear[2], clear[3],
                    data->maxTextureSize == integer(GL_MAX_TEXTURE_SIZE), keysHeld, data->keys->shift,
                    data->keys->ctrl, data->keys->alt);
        std::printf("bias");
        // In column-major order elements 12 to 14 are the translation. A coordinate of -1 becomes
        // 0.5 * -1 + 0.5 = 0 and 1 becomes 1, which takes clip range to texture range.
        for (int i = 0; i < 16; ++i) std::printf(" %g", matrix_bias[i]);
        std::printf("\narrays %d\n", matrix_product != nullptr && data->cameraProjection != nullptr &&
                                         data->cameraModelview != nullptr);
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    // The start-up lines and their order: see the demo's end-to-end test.
    EXPECT_NE(result.out.find("\nstate dirty 1 last 0 depth 1 back 1 clear 0 0 0 0 max 1 keys 0 0 0 0\n"
                              "bias 0.5 0 0 0 0 0.5 0 0 0 0 0.5 0 0.5 0.5 0.5 1\narrays 1\n"),
              std::string::npos)
        << result.out;
}

TEST(Display, AppliesAReshapeInTheNextFrameAndRendersWithoutGlErrors) {
    TempDir dir;
    writeEngineFixtures(dir);
    const ChildResult result = inFreshWindow(dir, kDemoMode, [] {
        // Unbuffered, so lines printed before a crash still reach the parent. It comes before the
        // first output, as setvbuf requires.
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        EngineInit();
        display();
        std::printf("first dirty %d error %d\n", data->viewportDirty, static_cast<int>(glGetError()));
        reshape(640, 480);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        // The GL viewport is still the old 1366 x 768 here: reshape only marks it dirty, and the
        // next display applies the size and clears the mark.
        std::printf("reshaped dirty %d viewport %d %d\n", data->viewportDirty, viewport[2], viewport[3]);
        display();
        glGetIntegerv(GL_VIEWPORT, viewport);
        // In a perspective matrix element 5 is the focal factor and element 0 is that factor
        // divided by the aspect, so their quotient gives 640 / 480 = 1.3333.
        std::printf("displayed dirty %d viewport %d %d aspect %.4f error %d\n", data->viewportDirty, viewport[2],
                    viewport[3], data->cameraProjection[5] / data->cameraProjection[0],
                    static_cast<int>(glGetError()));
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("first dirty 0 error 0\nreshaped dirty 1 viewport 1366 768\n"
                              "displayed dirty 0 viewport 640 480 aspect 1.3333 error 0\n"),
              std::string::npos)
        << result.out;
}

TEST(EngineLoop, FirstIdleCallbackOnlyRecordsTheTime) {
    TempDir dir;
    writeEngineFixtures(dir);
    const ChildResult result = inFreshWindow(dir, kDemoMode, [] {
        EngineInit();
        // EngineInit left lastTimeUs at 0, so there is no earlier time to measure from and
        // sceneTime has to stay 0.
        engineLoop();
        std::printf("first %g recorded %d\n", data->sceneTime, data->lastTimeUs > 0);
        engineLoop();
        // At least the 10 ms sleep has passed: 0.00333 or more.
        std::printf("second advanced %d\n", data->sceneTime >= 10 * SCENE_TIME_PER_MS);
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("first 0 recorded 1\nsecond advanced 1\n"), std::string::npos) << result.out;
}

TEST(ShadowMapFailure, IncompleteFramebufferEndsStartUpWithStatusMinusOne) {
    TempDir dir;
    const ChildResult result = inFreshWindow(dir, kDemoMode, [] {
        data->maxTextureSize = 0;  // a map without texels cannot be a depth attachment
        // Called without EngineInit, which would replace the 0 with the driver's limit.
        initShadows();
        std::printf("continued\n");
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.status, 255) << result.out << result.err;
    EXPECT_EQ(result.out.find("continued"), std::string::npos);
    EXPECT_NE(result.out.find("using shadow map of 0x0\n"), std::string::npos) << result.out;
    const std::string failed = "GL_FRAMEBUFFER_COMPLETE_EXT failed, can't use FBO\n";
    // Guards the subtraction below, which would wrap on shorter output and make substr throw.
    ASSERT_GE(result.out.size(), failed.size());
    EXPECT_EQ(result.out.substr(result.out.size() - failed.size()), failed) << result.out;
}

}  // namespace
