// The camera: reading "camera_path.txt" at start-up, the choice between the path
// camera and the free camera, the stored modelview, and the viewport and
// perspective after size changes (including a zero height).
#include <epoxy/gl.h>

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "input/camera.h"
#include "lights/light_motion.h"
#include "support/engine_record.h"
#include "support/test_support.h"

using testing_support::ChildResult;
using testing_support::TempDir;

namespace {

// Each key takes three lines after the count: position, direction, up. The tests depend on these
// values: key 1, at (10, 5, -20) looking along (-1, 0, 1), is the view expected at scene time 1,
// and its x of 10 sets it apart from keys 0 and 2, both at x = 0.
const char kCameraPath[] =
    "3\n"
    "0, 5, -20\n0, 0, 1\n0, 1, 0\n"
    "10, 5, -20\n-1, 0, 1\n0, 1, 0\n"
    "0, 8, -30\n0, -0.5, 1\n0, 1, 0\n";

// Runs fn with `dir` as the working directory, where initCamera finds its file.
template <class Fn>
void inDirectory(const TempDir& dir, Fn fn) {
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The working directory belongs to the whole process, so it has to be put back before other
    // tests run. ASSERT_* returns from the enclosing function and needs it to be void, which is
    // why fn hands its results out through captures.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    fn();
    ASSERT_EQ(chdir(previous), 0);
}

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        record_.width = DEFAULT_WINDOW_WIDTH;
        record_.height = DEFAULT_WINDOW_HEIGHT;
        // The record points straight at the fixture's arrays, so the camera code under test writes
        // its matrices where the tests read them.
        record_.cameraProjection = projection_;
        record_.cameraModelview = modelview_;
    }
    void TearDown() override {
        // What initCamera made lives as long as the process, as in the demo.
        kept_->push_back(record_.cameraMotion);
        kept_->push_back(record_.camera);
    }

    // initCamera on `contents` as "camera_path.txt"; returns what it printed.
    std::string initCameraWith(const std::string& contents) {
        TempDir dir;
        dir.write("camera_path.txt", contents);
        std::string out;
        inDirectory(dir, [&] {
            // The capture begins inside the lambda, after the file is written, so the string holds
            // what initCamera printed and nothing earlier.
            testing::internal::CaptureStdout();
            initCamera();
            out = testing::internal::GetCapturedStdout();
        });
        return out;
    }

    // Failures end the process: they run in a child, never waiting for a key.
    static ChildResult initCameraInChild(const TempDir& dir) {
        return testing_support::runInChild(
            [&] {
                const int devNull = open("/dev/null", O_RDONLY);
                // With /dev/null as standard input, any wait for a key meets end of file at once
                // instead of blocking the child.
                dup2(devNull, STDIN_FILENO);
                testing_support::ScopedEngineData record;
                // 99 differs from both the 255 the tests expect and the 0 of a normal return, so a
                // failed chdir can't pass for either.
                if (chdir(dir.path().c_str()) != 0) std::_Exit(99);
                initCamera();
                // _Exit doesn't flush stdio, so without this flush buffered text would be lost.
                // The status 0 after it is reached only if initCamera returns, which the failure
                // tests would then report.
                std::fflush(stdout);
                std::_Exit(0);
            },
            20);
    }

    testing_support::ScopedEngineData scoped_;
    // Members are initialised in the order of their declaration, so scoped_ has to stay above this
    // reference to what it holds.
    EngineData& record_ = *scoped_;
    float projection_[16] = {};
    float modelview_[16] = {};
    // The vector is never deleted, and its pointers are stored but never followed. They stay
    // reachable until the process ends, so a leak checker doesn't count the cameras as lost.
    static inline std::vector<const void*>* const kept_ = new std::vector<const void*>();
};

// Failure paths first: they fork before this process opens its GL window.
TEST_F(CameraTest, MissingCameraPathEndsWithStatusMinusOneWithoutWaiting) {
    TempDir dir;
    const ChildResult result = initCameraInChild(dir);
    ASSERT_TRUE(result.exited);
    EXPECT_FALSE(result.timedOut);
    // An exit status keeps only its low eight bits, so -1 arrives as 255.
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.out, "Unable to read file \"camera_path.txt\"\n");
}

TEST_F(CameraTest, InvalidCameraPathCountEndsWithStatusMinusOne) {
    TempDir dir;
    // The count line has no number in it and is reported as 0, so this also covers a count of
    // zero.
    dir.write("camera_path.txt", "none\n0 0 0\n0 0 1\n0 1 0\n");
    const ChildResult result = initCameraInChild(dir);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.out, "Parsing path file \"camera_path.txt\"\nInvalid number of path positions, 0\n");
}

TEST_F(CameraTest, InitCameraFollowsThePathFromSceneTimeZero) {
    // A start value other than zero, so that the check for 0.0 below proves initCamera resets the
    // time.
    record_.sceneTime = 7.0;
    const std::string out = initCameraWith(kCameraPath);
    EXPECT_EQ(out, "Parsing path file \"camera_path.txt\"\nCreated path of 3 points\nadded 3 path points\n");
    ASSERT_NE(record_.cameraMotion, nullptr);
    EXPECT_EQ(record_.cameraMotion->addedPoints, 3);
    EXPECT_EQ(record_.followCameraPath, 1);
    EXPECT_EQ(record_.sceneTime, 0.0);
    const Camera* path = record_.cameraMotion->pathCamera;
    ASSERT_NE(path, nullptr);
    // These compare addresses, not coordinates: the path camera shares the vectors the three paths
    // update, so evaluating a path moves the camera without any copying.
    EXPECT_EQ(path->position, record_.cameraMotion->positionPath->current);
    EXPECT_EQ(path->direction, record_.cameraMotion->directionPath->current);
    EXPECT_EQ(path->up, record_.cameraMotion->upPath->current);

    const Camera* free = record_.camera;
    ASSERT_NE(free, nullptr);
    // The free camera starts ten units behind the origin, looking towards it along +z. Its left is
    // up x direction: (0, 1, 0) x (0, 0, 1) = (1, 0, 0).
    const struct {
        const Vec3* v;
        float x, y, z;
    } start[] = {{free->position, 0, 0, -10}, {free->direction, 0, 0, 1}, {free->up, 0, 1, 0}, {free->left, 1, 0, 0}};
    for (const auto& s : start) {
        EXPECT_EQ(s.v->x, s.x);
        EXPECT_EQ(s.v->y, s.y);
        EXPECT_EQ(s.v->z, s.z);
    }
}

// The modelview that gluLookAt gives for eye, centre = eye + direction, and up.
void lookAtMatrix(float eyeX, float eyeY, float eyeZ, float dirX, float dirY, float dirZ, float upX, float upY,
                  float upZ, float* matrix) {
    glMatrixMode(GL_MODELVIEW);
    // The push and pop keep the modelview that setupCamera loaded, which a test reads back after
    // calling this. A current GL context is required.
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(eyeX, eyeY, eyeZ, eyeX + dirX, eyeY + dirY, eyeZ + dirZ, upX, upY, upZ);
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
    glPopMatrix();
}

void expectMatrix(const float* actual, const float* expected) {
    // EXPECT_FLOAT_EQ allows a few units in the last place, enough for rounding differences
    // between two ways of computing the same view.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(actual[i], expected[i]) << "element " << i;
}

TEST_F(CameraTest, SetupCameraViewsFromThePathCameraAtSceneTime) {
    testing_support::ensureGlContext();
    initCameraWith(kCameraPath);
    record_.sceneTime = 1.0;  // exactly on key 1
    setupCamera();
    float expected[16];
    // The eye (10, 5, -20) plus the direction (-1, 0, 1) puts the centre at (9, 5, -19).
    lookAtMatrix(10, 5, -20, -1, 0, 1, 0, 1, 0, expected);
    expectMatrix(modelview_, expected);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    float loaded[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, loaded);
    expectMatrix(loaded, expected);
}

TEST_F(CameraTest, SetupCameraViewsFromTheFreeCameraOffThePath) {
    testing_support::ensureGlContext();
    initCameraWith(kCameraPath);
    record_.followCameraPath = 0;
    // A time between key 1 (x = 10) and key 2 (x = 0), so the evaluated path has an x other than
    // zero.
    record_.sceneTime = 1.5;
    setupCamera();
    float expected[16];
    lookAtMatrix(0, 0, -10, 0, 0, 1, 0, 1, 0, expected);
    expectMatrix(modelview_, expected);
    // The path is still evaluated, so the path camera is current when it returns.
    EXPECT_NE(record_.cameraMotion->positionPath->current->x, 0.0f);
}

TEST_F(CameraTest, PathWithoutCompleteKeyFallsBackToTheFreeCamera) {
    testing_support::ensureGlContext();
    // Four keys are announced but the only one is cut short: it has a position and a direction and
    // no up, so no key is added.
    const std::string out = initCameraWith("4\n1 2 3\n0 0 1\n");
    EXPECT_EQ(out, "Parsing path file \"camera_path.txt\"\nCreated path of 4 points\nadded 0 path points\n");
    // The flag still asks for the path, so the free camera's view below comes from the lack of
    // keys and not from the flag.
    EXPECT_EQ(record_.followCameraPath, 1);
    record_.sceneTime = 2.5;
    setupCamera();
    float expected[16];
    lookAtMatrix(0, 0, -10, 0, 0, 1, 0, 1, 0, expected);
    expectMatrix(modelview_, expected);
}

TEST_F(CameraTest, PerspectiveFollowsTheSectionSizeAndIsStored) {
    testing_support::ensureGlContext();
    // The cotangent of half the 45 degree field of view, about 2.414. A perspective matrix holds
    // it in element 5, and divided by the aspect in element 0.
    const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
    // For the aspect a zero side counts as 1: 200x0 gives 200 / 1, 0x300 gives 1 / 300 and 0x0
    // gives 1.
    const struct {
        int width, height;
        double aspect;
    } cases[] = {{800, 600, 800.0 / 600.0}, {1366, 768, 1366.0 / 768.0}, {200, 0, 200.0}, {0, 0, 1.0}, {0, 300, 1.0 / 300.0}};
    for (const auto& c : cases) {
        setSectionViewportPerspective(0, 0, c.width, c.height);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        // The viewport keeps the size as passed, zero included; only the aspect replaces a zero
        // side.
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.height);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_PROJECTION);
        float loaded[16];
        glGetFloatv(GL_PROJECTION_MATRIX, loaded);
        expectMatrix(projection_, loaded);
        // A zero side still gives a true perspective, never the identity.
        EXPECT_FLOAT_EQ(projection_[0], static_cast<float>(f / c.aspect)) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(projection_[5], static_cast<float>(f)) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(projection_[11], -1.0f);
        // Element 10 is -(far + near) / (far - near), here with near 0.5 and far 1024, about
        // -1.001.
        EXPECT_FLOAT_EQ(projection_[10], static_cast<float>(-(1024.0 + 0.5) / (1024.0 - 0.5)));
    }
    // The call leaves the projection matrix selected, so the mode is set back for whatever uses
    // this context next.
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(CameraTest, ReshapeOnlyRecordsTheSizeAndFullViewportAppliesIt) {
    testing_support::ensureGlContext();
    // A known square viewport and projection, so that any change made by reshape itself would show
    // in the checks before displayFullViewport.
    setSectionViewportPerspective(0, 0, 100, 100);
    reshape(800, 600);
    EXPECT_EQ(record_.width, 800);
    EXPECT_EQ(record_.height, 600);
    EXPECT_EQ(record_.viewportDirty, 1);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 100);
    EXPECT_FLOAT_EQ(projection_[0], projection_[5]);  // still the square projection

    displayFullViewport();
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
    // f / (f / aspect) leaves the aspect, 800 / 600, without needing the field of view.
    EXPECT_FLOAT_EQ(projection_[5] / projection_[0], 800.0f / 600.0f);
    glMatrixMode(GL_MODELVIEW);
    // GL keeps an error flagged until it is read, so one check at the end covers the calls above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
