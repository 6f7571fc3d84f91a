// The two lights: their records, their creation from the path files, the
// shadow-casting light's view and the light markers.
#include <epoxy/gl.h>

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "lights/light.h"
#include "lights/light_motion.h"
#include "lights/scene_lights.h"
#include "support/engine_record.h"
#include "support/test_support.h"

using testing_support::TempDir;

namespace {

// Key 1 of the caster is the edge case of a light straight above the origin.
const char kCasterPath[] =
    "3\n"
    "-5 10 0\n1 -1 0\n0 1 0\n"
    "0 10 0\n0 -1 0\n0 0 1\n"
    "5 10 0\n-1 -1 0\n0 1 0\n";

// Each file starts with its number of keys, then gives three lines per key: position, direction
// and up vector. Key 2 here puts the light at (3, 20, 4) looking straight down with +z up.
const char kSecondLightPath[] =
    "3\n"
    "1 20 2\n0 -1 0\n0 0 1\n"
    "2 20 3\n0 -1 0\n0 0 1\n"
    "3 20 4\n0 -1 0\n0 0 1\n";

// Runs initLights in `dir` and returns to the previous working directory.
void initLightsIn(const TempDir& dir) {
    // The ASSERT macros return from the function they stand in, so this helper has to return void,
    // and a failed step ends the helper but not the test that called it.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    testing_support::engineRecordForTheProcess();
    initLights();
    ASSERT_EQ(chdir(previous), 0);
}

class Lights : public ::testing::Test {
protected:
    // Runs once for the suite, so its tests share one set of lights and whatever an earlier test
    // did to them. A test that reads a position therefore evaluates the motion or sets sceneTime
    // first.
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        dir_->write("shadow_caster.txt", kCasterPath);
        dir_->write("shadow_light.txt", kSecondLightPath);
        initLightsIn(*dir_);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static TempDir* dir_;
};

TempDir* Lights::dir_ = nullptr;

// The lights are reached through functions because data's members are filled in by initLights,
// long after the static table below is built. Lambdas without captures convert to these plain
// function pointers.
struct LightBinding {
    const char* name;
    Light* (*light)();
    LightMotion* (*motion)();
    unsigned glLight;
};

const LightBinding kLights[] = {
    {"caster", [] { return data->casterLight; }, [] { return data->casterMotion; }, GL_LIGHT0},
    {"second light", [] { return data->shadowLight; }, [] { return data->shadowLightMotion; }, GL_LIGHT1},
};

TEST_F(Lights, EachLightIsBoundToItsGlLightAndToItsMotion) {
    for (const LightBinding& e : kLights) {
        SCOPED_TRACE(e.name);
        Light* light = e.light();
        LightMotion* motion = e.motion();
        ASSERT_NE(light, nullptr);
        ASSERT_NE(motion, nullptr);
        // These are comparisons of addresses: the motion must hold the very Light that data holds,
        // and the light must point into the motion's paths.
        EXPECT_EQ(motion->light, light);
        EXPECT_FALSE(light->directional);
        EXPECT_EQ(light->glLight, e.glLight);
        // Evaluating the motion moves the light without copying.
        EXPECT_EQ(light->position, motion->positionPath->current);
        EXPECT_EQ(light->direction, motion->directionPath->current);
        EXPECT_EQ(light->up, motion->upPath->current);
        // Three is the count on the first line of both path files.
        EXPECT_EQ(motion->addedPoints, 3);
    }
}

// Time 2.0 falls on the third key, so the exact values 3 and 4 are expected without a tolerance
// for interpolation.
TEST_F(Lights, EvaluatingTheSecondLightsMotionMovesTheLight) {
    evaluateMotion(data->shadowLightMotion, 2.0);
    EXPECT_EQ(data->shadowLight->position->x, 3.0f);
    EXPECT_EQ(data->shadowLight->position->z, 4.0f);
}

// OpenGL stores matrices by column, so element i is row i % 4 of column i / 4; a failure at
// element 14 concerns the z translation.
void expectMatrixNear(const float* actual, const float* expected) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "element " << i;
}

TEST_F(Lights, ShadowCasterViewLooksFromTheLightAlongItsDirection) {
    testing_support::ensureGlContext();
    data->sceneTime = 1.0;  // key 1: at (0, 10, 0) looking down, +z up

    // The stacks must come back as they were, with the modelview stack selected.
    const float marker[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    // The marker, a scale by 2 with a translation by (1, 2, 3), differs from the identity and from
    // both expected matrices, so a top of stack left replaced would show.
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(marker);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(marker);
    // The texture stack is selected on purpose: finding the modelview mode afterwards then proves
    // that the call selected it.
    glMatrixMode(GL_TEXTURE);
    GLint projectionDepth = 0, modelviewDepth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewDepth);

    positionCameraAtShadowCaster();

    // Stored by column. With forward (0, -1, 0) and up (0, 0, 1), the side vector is their cross
    // product (-1, 0, 0), and the rows are side, up and minus forward. The eye's height of 10
    // becomes the translation -10 in z.
    const float lookDown[16] = {-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, -10, 1};
    expectMatrixNear(data->casterLight->modelview, lookDown);
    // The cotangent of half the field of view: M_PI / 8 is 22.5 degrees, so the view spans 45
    // degrees in both directions, and f is about 2.414.
    const float f = static_cast<float>(1.0 / std::tan(M_PI / 8.0));
    // The terms fit a near plane at 0.5 and a far plane at 1024: their sum is 1024.5, their
    // difference 1023.5 and twice their product 1024.
    const float perspective[16] = {f, 0, 0, 0, 0, f, 0, 0, 0, 0, -1024.5f / 1023.5f, -1,
                                   0, 0, -1024.0f / 1023.5f, 0};
    expectMatrixNear(data->casterLight->projection, perspective);

    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    // Equal depths show that pushes and pops balance; the matrices read below show that the
    // entries on top are the old ones too.
    GLint depth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, projectionDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, modelviewDepth);
    float current[16];
    glGetFloatv(GL_PROJECTION_MATRIX, current);
    expectMatrixNear(current, marker);
    glGetFloatv(GL_MODELVIEW_MATRIX, current);
    expectMatrixNear(current, marker);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Lights, ShadowCasterViewFollowsSceneTime) {
    testing_support::ensureGlContext();
    data->sceneTime = 0.0;  // key 0: at (-5, 10, 0)
    positionCameraAtShadowCaster();
    EXPECT_EQ(data->casterLight->position->x, -5.0f);
    // The light's eye sits at the origin of its own view: the modelview maps it there.
    const float* m = data->casterLight->modelview;
    // The product of the matrix with (-5, 10, 0, 1). The third column is left out because z is 0.
    const float ex = m[0] * -5 + m[4] * 10 + m[12];
    const float ey = m[1] * -5 + m[5] * 10 + m[13];
    const float ez = m[2] * -5 + m[6] * 10 + m[14];
    EXPECT_NEAR(ex, 0, 1e-4);
    EXPECT_NEAR(ey, 0, 1e-4);
    EXPECT_NEAR(ez, 0, 1e-4);
}

// Light marker drawn unlit in white under an orthographic view: 10 pixels per unit.
class LightBulb : public ::testing::Test {
protected:
    // The GL context outlives a test, so the state that could tint, hide or move the drawing is
    // set anew each time. The view spans 25.6 units over 256 pixels, with the origin at pixel 128.
    void SetUp() override {
        testing_support::ensureGlContext();
        glViewport(0, 0, 256, 256);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-12.8, 12.8, -12.8, 12.8, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glColor3f(1, 1, 1);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // The direction's length matters here: the line runs from x = -3 over 5 units to x = 2.
        position = Vec3{-3, 0, 0, {0, 0, 0, 0}};
        direction = Vec3{5, 0, 0, {0, 0, 0, 0}};
        up = Vec3{0, 1, 0, {0, 0, 0, 0}};
        light = Light{};
        light.position = &position;
        light.direction = &direction;
        light.up = &up;
    }

    // Reads the back buffer, so it must run before any buffer swap. For example, x = -3 reads
    // column 128 - 30 = 98.
    static unsigned char redAt(float x, float y) {
        unsigned char rgb[3] = {0, 0, 0};
        glReadBuffer(GL_BACK);
        glReadPixels(static_cast<int>(128 + x * 10), static_cast<int>(128 + y * 10), 1, 1, GL_RGB,
                     GL_UNSIGNED_BYTE, rgb);
        return rgb[0];
    }

    Vec3 position{}, direction{}, up{};
    Light light{};
};

TEST_F(LightBulb, DrawsSphereAtTheLightAndLineAsLongAsTheDirection) {
    createLightBulb(&light, 2.0f, 8);
    EXPECT_EQ(redAt(-3, 0), 255) << "sphere centre";
    EXPECT_EQ(redAt(-3, 1.5f), 255) << "inside the radius";
    EXPECT_EQ(redAt(-3, 2.6f), 0) << "outside the radius";
    // A sphere of radius 2 around x = -3 ends at x = -1, so white at 1.5 can come from the line
    // alone.
    EXPECT_EQ(redAt(1.5f, 0), 255) << "on the line, beyond the sphere";
    EXPECT_EQ(redAt(2.6f, 0), 0) << "past the line's end at -3 + 5";
}

TEST_F(LightBulb, SetsWhiteAmbientAndDiffuseAndLeavesTheRestOfTheState) {
    // Specular without blue and a shininess of 8 are recognisable values: they would not survive a
    // call that set the whole material.
    const float specular[4] = {1, 1, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 8);
    const float translated[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    glLoadMatrixf(translated);

    createLightBulb(&light, 2.0f, 8);

    // glGetMaterialfv takes one face at a time, unlike the setters, which accept
    // GL_FRONT_AND_BACK.
    const GLenum faces[] = {GL_FRONT, GL_BACK};
    for (GLenum face : faces) {
        float value[4];
        glGetMaterialfv(face, GL_AMBIENT, value);
        EXPECT_EQ(value[0], 1.0f);
        EXPECT_EQ(value[3], 1.0f);
        glGetMaterialfv(face, GL_DIFFUSE, value);
        EXPECT_EQ(value[1], 1.0f);
        EXPECT_EQ(value[2], 1.0f);
        glGetMaterialfv(face, GL_SPECULAR, value);
        EXPECT_EQ(value[2], 0.0f);
        glGetMaterialfv(face, GL_SHININESS, value);
        EXPECT_EQ(value[0], 8.0f);
    }
    float width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    // GL starts with a line width of 1, so the 2 expected here is state that the drawing leaves
    // behind.
    EXPECT_EQ(width, 2.0f);
    float modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(modelview[i], translated[i]);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Failures run in a fresh process of this program, in a working directory of
// their own: a forked copy of a process that holds a GL window cannot end
// cleanly.
TEST(InitLightsChild, DISABLED_InitLightsInWorkingDirectory) {
    // The DISABLED_ prefix keeps this out of ordinary runs, where it would end the whole test
    // program; the next test starts it by name in a process of its own.
    testing_support::engineRecordForTheProcess();
    initLights();
}

TEST(InitLights, MissingSecondLightFileEndsTheProcessAfterTheCasterMessages) {
    TempDir dir;
    dir.write("shadow_caster.txt", kCasterPath);
    const auto result = testing_support::runThisProgramsTest(
        "InitLightsChild.DISABLED_InitLightsInWorkingDirectory", dir.path());
    ASSERT_TRUE(result.exited);
    // An exit status keeps the low eight bits, so exit(-1) arrives as 255.
    EXPECT_EQ(result.status, 255);  // -1
    const size_t caster = result.out.find("added 3 path points\n");
    const size_t missing = result.out.find("Unable to read file \"shadow_light.txt\"\n");
    ASSERT_NE(caster, std::string::npos) << result.out;
    ASSERT_NE(missing, std::string::npos) << result.out;
    EXPECT_LT(caster, missing);
    // The file must be found missing before its parsing is announced.
    EXPECT_EQ(result.out.find("Parsing path file \"shadow_light.txt\""), std::string::npos);
}

}  // namespace
