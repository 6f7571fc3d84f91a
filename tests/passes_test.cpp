// The shadow passes, the texture projection and the per-pass lighting, checked
// through the GL state they leave and through what they render.
#include <epoxy/gl.h>

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "lights/light.h"
#include "lights/scene_lights.h"
#include "render/frame.h"
#include "render/light_projection.h"
#include "render/pass_lighting.h"
#include "render/passes.h"
#include "render/scene.h"
#include "render/shadow_map.h"
#include "render/shadow_map.h"
#include "support/engine_record.h"
#include "support/test_support.h"

using testing_support::TempDir;

namespace {

TEST(GetMatrixRow, TakesEveryFourthElementStartingAtTheIndex) {
    float numbered[16];
    for (int i = 0; i < 16; ++i) numbered[i] = static_cast<float>(i);
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Case {
        float* matrix;
        int index;
        float expected[4];
    };
    const Case cases[] = {
        {numbered, 0, {0, 4, 8, 12}},
        {numbered, 1, {1, 5, 9, 13}},
        {numbered, 3, {3, 7, 11, 15}},
        {identity, 2, {0, 0, 1, 0}},
        {identity, 3, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        float row[4] = {-7, -7, -7, -7};
        getMatrixRow(row, c.matrix, c.index);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(row[i], c.expected[i]) << "index " << c.index << ", " << i;
    }
}

TEST(GetMatrixRow, LeavesTheRowUntouchedOutsideZeroToThree) {
    float numbered[16];
    for (int i = 0; i < 16; ++i) numbered[i] = static_cast<float>(i);
    for (int index : {-1, 4, 16, -2147483647 - 1, 2147483647}) {
        float row[4] = {-7, -6, -5, -4};
        getMatrixRow(row, numbered, index);
        EXPECT_EQ(row[0], -7) << index;
        EXPECT_EQ(row[1], -6) << index;
        EXPECT_EQ(row[2], -5) << index;
        EXPECT_EQ(row[3], -4) << index;
    }
}

// Three keys per light; scene times 0, 1 and 2 fall exactly on them.
const char kCasterPath[] =
    "3\n"
    "0 10 0\n0 -1 0\n0 0 1\n"
    "3 12 -2\n0 -2 1\n0 1 0\n"
    "-4 8 1\n1 -1 0\n0 1 0\n";

const char kSecondLightPath[] =
    "3\n"
    "1 20 2\n0 -1 0\n0 0 1\n"
    "2 21 3\n1 -1 0\n0 0 1\n"
    "3 22 4\n0 -1 1\n0 0 1\n";

constexpr int kWindowSize = 256;

// Engine state as start-up leaves it, with lights from the path files above
// and a shadow map of 512 texels; the scene list is set by each test.
class Passes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing_support::ensureGlContext(kWindowSize, kWindowSize);
        dir_ = new TempDir();
        dir_->write("shadow_caster.txt", kCasterPath);
        dir_->write("shadow_light.txt", kSecondLightPath);
        testing_support::engineRecordForTheProcess();
        data->width = kWindowSize;
        data->height = kWindowSize;
        data->maxTextureSize = 512;
        createFrameMatrices();
        glEnable(GL_DEPTH_TEST);
        glDrawBuffer(GL_BACK);
        glClearColor(0, 0, 0, 0);
        glEnable(GL_CULL_FACE);
        glEnable(GL_LIGHTING);
        char previous[4096];
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(dir_->path().c_str()), 0);
        initLights();
        ASSERT_EQ(chdir(previous), 0);
        initShadows();
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override {
        data->width = kWindowSize;
        data->height = kWindowSize;
        data->sceneTime = 0;
        setCamera(0, 0, 0);
    }

    // A camera at the origin looking down -z, translated by (x, y, z) in its modelview.
    static void setCamera(float x, float y, float z) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, 1.0, 0.5, 1024.0);
        glGetFloatv(GL_PROJECTION_MATRIX, data->cameraProjection);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(x, y, z);
        glGetFloatv(GL_MODELVIEW_MATRIX, data->cameraModelview);
    }

    static TempDir* dir_;
};

TempDir* Passes::dir_ = nullptr;

// out = a x b, column-major.
void multiply(const float* a, const float* b, float* out) {
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[column * 4 + k];
            out[column * 4 + row] = sum;
        }
    }
}

TEST_F(Passes, TextureProjectionIsBiasTimesLightProjectionTimesLightModelview) {
    data->sceneTime = 1.0;
    positionCameraAtShadowCaster();
    restoreOriginalCamera();
    glActiveTextureARB(GL_TEXTURE1_ARB);
    createTextureProjectionMatrix();

    const Light* light = data->casterLight;
    float biasProjection[16], expected[16];
    multiply(matrix_bias, light->projection, biasProjection);
    multiply(biasProjection, light->modelview, expected);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(matrix_product[i], expected[i], 1e-5f) << i;

    // The camera's modelview is the identity here, so the eye planes are the rows.
    const GLenum coordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
    for (int index = 0; index < 4; ++index) {
        float plane[4];
        glGetTexGenfv(coordinates[index], GL_EYE_PLANE, plane);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(plane[i], expected[index + 4 * i], 1e-5f) << index << " " << i;
    }
    float modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(modelview[i], data->cameraModelview[i]);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Passes, GeneratedShadowCoordinatesAreTheProductTimesTheWorldPosition) {
    // With a moved camera GL folds the camera's inverse into the planes, so a
    // world point still maps to matrix_product times that point.
    setCamera(3, -2, -30);
    positionCameraAtShadowCaster();
    restoreOriginalCamera();
    glActiveTextureARB(GL_TEXTURE1_ARB);
    createTextureProjectionMatrix();

    const float world[4] = {2, 1, -3, 1};
    float eye[4] = {0, 0, 0, 0};
    for (int row = 0; row < 4; ++row) {
        for (int k = 0; k < 4; ++k) eye[row] += data->cameraModelview[k * 4 + row] * world[k];
    }
    const GLenum coordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
    for (int index = 0; index < 4; ++index) {
        float plane[4];
        glGetTexGenfv(coordinates[index], GL_EYE_PLANE, plane);
        float generated = 0, expected = 0;
        for (int k = 0; k < 4; ++k) {
            generated += plane[k] * eye[k];
            expected += matrix_product[index + 4 * k] * world[k];
        }
        EXPECT_NEAR(generated, expected, 1e-3f) << index;
    }
}

TEST_F(Passes, InitMaterialsTakesItsArgumentsFourPerProperty) {
    initMaterials(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.15f, 0.25f, 0.35f,
                  0.45f, 0.55f, 0.65f, 0.75f, 17.0f);
    struct Property {
        GLenum name;
        float expected[4];
    };
    const Property properties[] = {
        {GL_AMBIENT, {0.1f, 0.2f, 0.3f, 0.4f}},
        {GL_DIFFUSE, {0.5f, 0.6f, 0.7f, 0.8f}},
        {GL_SPECULAR, {0.9f, 0.15f, 0.25f, 0.35f}},
        {GL_EMISSION, {0.45f, 0.55f, 0.65f, 0.75f}},
    };
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        for (const Property& p : properties) {
            float value[4];
            glGetMaterialfv(face, p.name, value);
            for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(value[i], p.expected[i]) << p.name << " " << i;
        }
        float shininess = 0;
        glGetMaterialfv(face, GL_SHININESS, &shininess);
        EXPECT_EQ(shininess, 17.0f);
    }
}

// What one lighting routine leaves: which lights are on, and each light's parameters.
struct LightingCase {
    const char* name;
    void (*lighting)();
    bool casterOn;
};

const LightingCase kLightingCases[] = {
    {"fullLighting", fullLighting, true},
    {"shadowLighting", shadowLighting, false},
};

void expectLight4(GLenum light, GLenum name, const float expected[4]) {
    float value[4];
    glGetLightfv(light, name, value);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(value[i], expected[i], 1e-5f) << name << " " << i;
}

void expectColour(GLenum light, GLenum name, const Vec4* expected) {
    const float colour[4] = {expected->x, expected->y, expected->z, expected->w};
    expectLight4(light, name, colour);
}

void expectLight1(GLenum light, GLenum name, float expected) {
    float value = -1;
    glGetLightfv(light, name, &value);
    EXPECT_NEAR(value, expected, 1e-6f) << name;
}

// Every parameter GL holds for `glLight` is the one the record `light` holds.
void expectLightFrom(GLenum glLight, const Light* light) {
    expectColour(glLight, GL_DIFFUSE, light->diffuse);
    expectColour(glLight, GL_SPECULAR, light->specular);
    expectColour(glLight, GL_AMBIENT, light->ambient);
    expectLight1(glLight, GL_SPOT_EXPONENT, light->spotExponent);
    expectLight1(glLight, GL_SPOT_CUTOFF, light->spotCutoff);
    expectLight1(glLight, GL_CONSTANT_ATTENUATION, light->constantAttenuation);
    expectLight1(glLight, GL_LINEAR_ATTENUATION, light->linearAttenuation);
    expectLight1(glLight, GL_QUADRATIC_ATTENUATION, light->quadraticAttenuation);
}

TEST_F(Passes, LightingRoutinesSwitchTheLightsAndSetTheirParametersInWorldCoordinates) {
    // The two lights must differ for a light's settings sent to the other GL
    // light to show.
    const Light* caster = data->casterLight;
    const Light* second = data->shadowLight;
    ASSERT_TRUE(caster->diffuse->x != second->diffuse->x || caster->spotCutoff != second->spotCutoff ||
                caster->constantAttenuation != second->constantAttenuation);

    // A camera translated by (1, 2, -3): GL stores positions in eye coordinates,
    // so a world position p reads back as p + (1, 2, -3); directions do not move.
    setCamera(1, 2, -3);
    data->sceneTime = 2.0;
    for (const LightingCase& c : kLightingCases) {
        SCOPED_TRACE(c.name);
        restoreOriginalCamera();
        c.lighting();
        EXPECT_EQ(glIsEnabled(GL_LIGHT0), c.casterOn ? GL_TRUE : GL_FALSE);
        EXPECT_EQ(glIsEnabled(GL_LIGHT1), GL_TRUE);

        const float casterPosition[4] = {-4 + 1, 8 + 2, 1 - 3, 1};
        const float casterDirection[4] = {1, -1, 0, 0};
        expectLight4(GL_LIGHT0, GL_POSITION, casterPosition);
        float direction[4] = {0, 0, 0, 0};
        glGetLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(direction[i], casterDirection[i], 1e-5f);
        expectLightFrom(GL_LIGHT0, caster);

        const float secondPosition[4] = {3 + 1, 22 + 2, 4 - 3, 1};
        expectLight4(GL_LIGHT1, GL_POSITION, secondPosition);
        glGetLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, direction);
        EXPECT_NEAR(direction[0], 0, 1e-5f);
        EXPECT_NEAR(direction[1], -1, 1e-5f);
        EXPECT_NEAR(direction[2], 1, 1e-5f);
        expectLightFrom(GL_LIGHT1, second);

        // The second light's routine runs last, and its marker whitens ambient and diffuse.
        const float white[4] = {1, 1, 1, 1};
        const float yellow[4] = {1, 1, 0, 1};
        const float none[4] = {0, 0, 0, 0};
        for (GLenum face : {GL_FRONT, GL_BACK}) {
            float value[4];
            const std::pair<GLenum, const float*> materials[] = {
                {GL_AMBIENT, white}, {GL_DIFFUSE, white}, {GL_SPECULAR, yellow}, {GL_EMISSION, none}};
            for (const auto& m : materials) {
                glGetMaterialfv(face, m.first, value);
                for (int i = 0; i < 4; ++i) EXPECT_EQ(value[i], m.second[i]) << m.first << " " << i;
            }
            glGetMaterialfv(face, GL_SHININESS, value);
            EXPECT_EQ(value[0], 8.0f);
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A scene of two big squares facing each other's way, so whichever face is
// culled the other is drawn; they fill every view used here.
GLuint bigSquaresList() {
    static GLuint list = 0;
    if (list != 0) return list;
    list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glNormal3f(0, 1, 0);
    glBegin(GL_QUADS);
    glVertex3f(-500, 0, 500);
    glVertex3f(500, 0, 500);
    glVertex3f(500, 0, -500);
    glVertex3f(-500, 0, -500);
    glVertex3f(-500, 0, -500);
    glVertex3f(500, 0, -500);
    glVertex3f(500, 0, 500);
    glVertex3f(-500, 0, 500);
    glEnd();
    glEndList();
    return list;
}

void expectViewport(int width, int height) {
    GLint viewport[4] = {-1, -1, -1, -1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], width);
    EXPECT_EQ(viewport[3], height);
}

TEST_F(Passes, AfterAResizeTheLitPassesUseTheWindowAndTheDepthPassTheWholeMap) {
    ASSERT_EQ(data->shadowMapSize, 512);
    data->sceneList = bigSquaresList();
    data->width = 200;
    data->height = 150;
    // The camera looks down at the squares from above.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 200.0 / 150.0, 0.5, 1024.0);
    glGetFloatv(GL_PROJECTION_MATRIX, data->cameraProjection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 30, 0, 0, 0, 0, 0, 0, -1);
    glGetFloatv(GL_MODELVIEW_MATRIX, data->cameraModelview);
    data->sceneTime = 0;  // the caster looks straight down from (0, 10, 0)

    glViewport(0, 0, kWindowSize, kWindowSize);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
    shadowFirstPass();
    expectViewport(200, 150);

    // The squares fill the light's view, so every texel of the map, up to its
    // far corner, holds their depth rather than the cleared 1.
    std::vector<float> depth(512 * 512, -1.0f);
    glBindTexture(GL_TEXTURE_2D, data->shadowTexture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    const size_t corners[] = {0, 511, 511 * 512, 512 * 512 - 1, 256 * 512 + 256};
    for (size_t at : corners) EXPECT_LT(depth[at], 0.999f) << "texel " << at;

    shadowSecondPass();
    expectViewport(200, 150);
    shadowThirdPass();
    expectViewport(200, 150);

    // What the lit passes drew covers the 200 x 150 window and nothing beyond it.
    unsigned char inside[3] = {0, 0, 0}, beyondWidth[3] = {9, 9, 9}, beyondHeight[3] = {9, 9, 9};
    glReadBuffer(GL_BACK);
    glReadPixels(100, 75, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, inside);
    glReadPixels(230, 75, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, beyondWidth);
    glReadPixels(100, 200, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, beyondHeight);
    EXPECT_GT(inside[0] + inside[1] + inside[2], 30);
    EXPECT_EQ(beyondWidth[0] + beyondWidth[1] + beyondWidth[2], 0);
    EXPECT_EQ(beyondHeight[0] + beyondHeight[1] + beyondHeight[2], 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Passes, EachPassSetsItsOwnStateAndTheFrameEndsInTheAgreedState) {
    data->sceneList = bigSquaresList();
    data->sceneTime = 0;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);

    shadowFirstPass();
    GLint value = -1;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(static_cast<GLuint>(value), data->shadowTexture);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_CULL_FACE_MODE, &value);
    EXPECT_EQ(value, GL_BACK);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (GLboolean m : mask) EXPECT_TRUE(m);

    shadowSecondPass();
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
    EXPECT_EQ(value, GL_MODULATE);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));

    glAccum(GL_ACCUM, 1.0f);
    shadowThirdPass();
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, &value);
    EXPECT_EQ(value, GL_GREATER);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));

    // The state every frame ends in, and the next depth pass starts from.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(static_cast<GLuint>(value), data->shadowTexture);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) {
        EXPECT_FALSE(glIsEnabled(gen)) << gen;
    }
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    glGetIntegerv(GL_CULL_FACE_MODE, &value);
    EXPECT_EQ(value, GL_BACK);
    glGetIntegerv(GL_MATRIX_MODE, &value);
    EXPECT_EQ(value, GL_MODELVIEW);
    expectViewport(kWindowSize, kWindowSize);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A floor beyond the caster's far plane (1024): the depth pass leaves it out,
// so the map holds its cleared depth 1 everywhere, and the floor's own depth,
// clamped to 1 for the comparison, equals the map's at every texel.
GLuint floorBeyondTheFarPlaneList() {
    static GLuint list = 0;
    if (list != 0) return list;
    list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glNormal3f(0, 1, 0);
    glBegin(GL_QUADS);
    glVertex3f(-2000, -1100, 2000);
    glVertex3f(2000, -1100, 2000);
    glVertex3f(2000, -1100, -2000);
    glVertex3f(-2000, -1100, -2000);
    glEnd();
    glEndList();
    return list;
}

TEST_F(Passes, AtTheMapsOwnDepthTheLitPassLightsAndTheShadowPassLeavesBlack) {
    data->sceneList = floorBeyondTheFarPlaneList();
    data->sceneTime = 0;  // the caster looks straight down from (0, 10, 0)
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, -1000, 0, 0, -1100, 0, 0, 0, -1);
    glGetFloatv(GL_MODELVIEW_MATRIX, data->cameraModelview);
    for (bool nearest : {false, true}) {
        SCOPED_TRACE(nearest ? "nearest" : "linear");
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glBindTexture(GL_TEXTURE_2D, data->shadowTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
        invalidateShadowMap();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        shadowFirstPass();
        const auto centre = []() {
            unsigned char rgb[3] = {0, 0, 0};
            glReadBuffer(GL_BACK);
            glReadPixels(kWindowSize / 2, kWindowSize / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
            return rgb[0] + rgb[1] + rgb[2];
        };
        shadowSecondPass();
        EXPECT_GT(centre(), 30);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        shadowThirdPass();
        EXPECT_EQ(centre(), 0);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Passes, DisplayShadowSceneLeavesTheFrameInTheBackBufferWithoutErrors) {
    data->sceneList = bigSquaresList();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
    displayShadowScene();
    GLint value = -1;
    glGetIntegerv(GL_READ_BUFFER, &value);
    EXPECT_EQ(value, GL_BACK);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The scene list: a name of 0 from glGenLists stops start-up with a message.
// glGenLists yields 0 between glBegin and glEnd; the check runs in a fresh
// process of this program, with a window of its own.
TEST(SceneListDeathHelper, DISABLED_RunCreateDisplayListsInsideBegin) {
    testing_support::ensureGlContext();
    testing_support::engineRecordForTheProcess();
    glBegin(GL_TRIANGLES);
    createDisplayLists();
    glEnd();
    std::printf("returned\n");
}

TEST(SceneList, NoListNameEndsStartUpWithAMessageAndStatusMinusOne) {
    const auto result =
        testing_support::runThisProgramsTest("SceneListDeathHelper.DISABLED_RunCreateDisplayListsInsideBegin", "");
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.status, 255) << result.out;
    EXPECT_NE(result.out.find("Unable to create the scene display list\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Scene created"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("returned"), std::string::npos);
}

}  // namespace
