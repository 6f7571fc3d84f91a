// End-to-end rendering of a small scene: a floor, a box on it and the
// shadow-casting light beside it. Pixels are read back from real GL; the demo
// executable is run on the same files.
#include <epoxy/gl.h>

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <IL/il.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "libraries/glm/glm.h"
#include "render/frame.h"
#include "render/light_projection.h"
#include "render/passes.h"
#include "render/scene.h"
#include "render/shadow_map.h"
#include "render/shadow_map.h"
#include "support/box_scene.h"
#include "support/engine_record.h"
#include "support/programs.h"
#include "support/test_support.h"

using testing_support::TempDir;

namespace {

// The white texture changes no colour; it is there so that the scene list binds
// a model texture, which must land on unit 0 in the lit passes and never
// replace the shadow map on unit 1.
const char kSceneMtl[] =
    "newmtl grey\nKa 0 0 0\nKd 0.6 0.6 0.6\nKs 0 0 0\nNs 10\nillum 2\nmap_Kd white.ppm\n";

std::string whitePpm() { return "P6\n4 4\n255\n" + std::string(4 * 4 * 3, '\xff'); }

// Key 0: the caster left of the box, its shadow falls on x 6..12.5.
// Key 1: the caster right of the box, its shadow falls on x -6.5..0.
// Directions are short so that the marker lines stay beside the markers, out of view.
const char kCasterPath[] =
    "3\n"
    "-20 30 0\n1 -1 0\n0 1 0\n"
    "26 30 0\n-1 -1 0\n0 1 0\n"
    "-20 30 0\n1 -1 0\n0 1 0\n";

// The dim light high up in a corner, out of view, reaching the whole floor.
const char kSecondLightPath[] =
    "3\n"
    "-15 40 -15\n0 -1 0\n0 0 1\n"
    "-15 40 -15\n0 -1 0\n0 0 1\n"
    "-15 40 -15\n0 -1 0\n0 0 1\n";

// The camera looks straight down from above the floor, x to the right.
const char kCameraPath[] =
    "3\n"
    "5 70 0\n0 -1 0\n0 0 -1\n"
    "5 70 0\n0 -1 0\n0 0 -1\n"
    "5 70 0\n0 -1 0\n0 0 -1\n";

void writeScene(const TempDir& dir) {
    dir.write("INDOOR_STORAGE.obj", testing_support::kBoxSceneObj);
    dir.write("INDOOR_STORAGE.mtl", kSceneMtl);
    dir.write("white.ppm", whitePpm());
    dir.write("shadow_caster.txt", kCasterPath);
    dir.write("shadow_light.txt", kSecondLightPath);
    dir.write("camera_path.txt", kCameraPath);
}

struct Colour {
    double r, g, b;
    double brightness() const { return (r + g + b) / 3.0; }
};

constexpr int kWindowSize = 256;
constexpr double kEyeX = 5.0, kEyeY = 70.0, kEyeZ = 0.0;

// Everything the engine's start-up sets before and around the scene set-up.
void initEngineState() {
    testing_support::engineRecordForTheProcess();
    data->width = kWindowSize;
    data->height = kWindowSize;
    data->viewportDirty = 1;
    glEnable(GL_DEPTH_TEST);
    glDrawBuffer(GL_BACK);
    glClearColor(0, 0, 0, 0);
    createFrameMatrices();
    data->maxTextureSize = 1024;  // a 1024 map keeps the test quick
}

// One frame as the display callback draws it, read back before the swap.
std::vector<unsigned char> renderFrame(double sceneTime) {
    data->sceneTime = sceneTime;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
    glViewport(0, 0, data->width, data->height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(data->width) / data->height, 0.5, 1024.0);
    glGetFloatv(GL_PROJECTION_MATRIX, data->cameraProjection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(kEyeX, kEyeY, kEyeZ, kEyeX, kEyeY - 1.0, kEyeZ, 0, 0, -1);
    glGetFloatv(GL_MODELVIEW_MATRIX, data->cameraModelview);

    displayShadowScene();

    std::vector<unsigned char> pixels(static_cast<size_t>(data->width) * data->height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, data->width, data->height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The mean colour of the 3 x 3 pixels around where a world point appears.
Colour colourAt(const std::vector<unsigned char>& pixels, double x, double y, double z) {
    double model[16], projection[16];
    for (int i = 0; i < 16; ++i) {
        model[i] = data->cameraModelview[i];
        projection[i] = data->cameraProjection[i];
    }
    const GLint viewport[4] = {0, 0, data->width, data->height};
    double wx = 0, wy = 0, wz = 0;
    gluProject(x, y, z, model, projection, viewport, &wx, &wy, &wz);
    const int cx = static_cast<int>(wx), cy = static_cast<int>(wy);
    Colour sum{0, 0, 0};
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const size_t at = (static_cast<size_t>(cy + dy) * data->width + (cx + dx)) * 3;
            sum.r += pixels[at] / 255.0;
            sum.g += pixels[at + 1] / 255.0;
            sum.b += pixels[at + 2] / 255.0;
        }
    }
    return {sum.r / 9, sum.g / 9, sum.b / 9};
}

class RenderedScene : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing_support::ensureGlContext(kWindowSize, kWindowSize);
        dir_ = new TempDir();
        writeScene(*dir_);
        char previous[4096];
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(dir_->path().c_str()), 0);
        initEngineState();
        initScene();
        initShadows();
        ASSERT_EQ(chdir(previous), 0);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static TempDir* dir_;
};

TempDir* RenderedScene::dir_ = nullptr;

TEST_F(RenderedScene, SceneSetUpScalesTheModelByFiveAndSetsTheFixedLightingState) {
    float largest = 0;
    for (uint32_t i = 3; i < 3 * (data->model->numvertices + 1); ++i) {
        largest = std::max(largest, std::fabs(data->model->vertices[i]));
    }
    EXPECT_EQ(largest, 20.0f);  // the floor's corner at 4 model units
    EXPECT_NE(data->sceneList, 0u);
    EXPECT_TRUE(glIsList(data->sceneList));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    GLint value = 0;
    glGetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &value);
    EXPECT_EQ(value, 1);
    glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &value);
    EXPECT_EQ(value, GL_NICEST);
    float ambient[4] = {-1, -1, -1, -1};
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
    EXPECT_EQ(ambient[0], 0.0f);
    EXPECT_EQ(ambient[1], 0.0f);
    EXPECT_EQ(ambient[2], 0.0f);
    EXPECT_EQ(ambient[3], 1.0f);
}

// A floor point in the caster's shadow and one it sees, at two scene times.
struct ShadowCase {
    const char* name;
    double sceneTime;
    double shadowedX;
    double litX;
};

const ShadowCase kShadowCases[] = {
    {"caster left of the box", 0.0, 9.0, -3.0},
    {"caster right of the box", 1.0, -3.0, 9.0},
};

// Floor points off the line z = 0 under the camera, where nothing else is drawn.
constexpr double kFloorZ = 2.0;

TEST_F(RenderedScene, SeenFloorIsBrighterThanShadowedFloorWhichTheSecondLightStillReaches) {
    for (const ShadowCase& c : kShadowCases) {
        SCOPED_TRACE(c.name);
        const auto pixels = renderFrame(c.sceneTime);
        const Colour shadowed = colourAt(pixels, c.shadowedX, 0, kFloorZ);
        const Colour lit = colourAt(pixels, c.litX, 0, kFloorZ);
        EXPECT_GT(shadowed.brightness(), 0.15) << "the second light must reach the shadow";
        EXPECT_GT(lit.brightness(), shadowed.brightness() * 1.5);
        EXPECT_GT(lit.brightness(), 0.5);
    }
}

TEST_F(RenderedScene, ShadowMovesWhenTheLightPathMovesTheLight) {
    // The same floor point is shadowed at one scene time and lit at the other.
    const auto first = renderFrame(0.0);
    const auto second = renderFrame(1.0);
    const double atNineFirst = colourAt(first, 9.0, 0, kFloorZ).brightness();
    const double atNineSecond = colourAt(second, 9.0, 0, kFloorZ).brightness();
    const double atMinusThreeFirst = colourAt(first, -3.0, 0, kFloorZ).brightness();
    const double atMinusThreeSecond = colourAt(second, -3.0, 0, kFloorZ).brightness();
    EXPECT_LT(atNineFirst * 1.5, atNineSecond);
    EXPECT_LT(atMinusThreeSecond * 1.5, atMinusThreeFirst);
}

TEST_F(RenderedScene, PixelsWithoutGeometryStayBlack) {
    const auto pixels = renderFrame(0.0);
    // Beyond the floor's edge at x = 20, and near the window's corners.
    const double points[][3] = {{28.0, 0, 0}, {28.0, 0, 20.0}, {-18.0, 0, -26.0}};
    for (const auto& p : points) {
        const Colour c = colourAt(pixels, p[0], p[1], p[2]);
        EXPECT_LT(c.r, 1.0 / 255) << p[0] << " " << p[2];
        EXPECT_LT(c.g, 1.0 / 255);
        EXPECT_LT(c.b, 1.0 / 255);
    }
}

// An uncompressed 32-bit TGA of 4 x 4 pixels, white with the given alpha.
std::string whiteTga(unsigned char alpha) {
    std::string tga(18, '\0');
    tga[2] = 2;    // true colour, uncompressed
    tga[12] = 4;   // width
    tga[14] = 4;   // height
    tga[16] = 32;  // bits per pixel
    tga[17] = 8;   // alpha bits
    for (int i = 0; i < 16; ++i) tga += std::string("\xff\xff\xff") + static_cast<char>(alpha);
    return tga;
}

// The fixture scene with the box in a material of its own, textured with `tga`.
GlmModel* loadSceneWithBoxTexture(const TempDir& dir, const std::string& tga) {
    std::string obj = testing_support::kBoxSceneObj;
    obj.replace(obj.find("g box\nusemtl grey"), std::strlen("g box\nusemtl grey"), "g box\nusemtl box");
    dir.write("scene.obj", obj);
    dir.write("INDOOR_STORAGE.mtl", std::string(kSceneMtl) +
                                         "newmtl box\nKa 0 0 0\nKd 0.6 0.6 0.6\nKs 0 0 0\nNs 10\nillum 2\n"
                                         "map_Kd box.tga\n");
    dir.write("white.ppm", whitePpm());
    dir.write("box.tga", tga);
    GlmModel* model = glmReadOBJ(dir.file("scene.obj").c_str());
    glmScale(model, 5.0f);
    return model;
}

TEST_F(RenderedScene, AlphaTestStillDecidesWhatCastsShadowsInTheDepthPass) {
    // A texture that passes the alpha test everywhere changes nothing; one whose
    // alpha is 0 has the box's fragments discarded in every pass, the depth
    // pass included, so the box casts no shadow.
    struct Case {
        const char* name;
        unsigned char alpha;
        bool shadowed;
    };
    const Case cases[] = {{"opaque box texture", 255, true}, {"alpha-0 box texture", 0, false}};
    GlmModel* const sceneModel = data->model;
    const GLuint sceneList = data->sceneList;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        data->model = loadSceneWithBoxTexture(dir, whiteTga(c.alpha));
        testing::internal::CaptureStdout();  // "Scene created"
        createDisplayLists();
        testing::internal::GetCapturedStdout();
        renderFrame(0.0);  // the next depth pass starts from the state a frame leaves
        const auto pixels = renderFrame(0.0);
        const double shadowPoint = colourAt(pixels, 9.0, 0, kFloorZ).brightness();
        const double litPoint = colourAt(pixels, -3.0, 0, kFloorZ).brightness();
        if (c.shadowed) {
            EXPECT_LT(shadowPoint * 1.5, litPoint);
        } else {
            EXPECT_NEAR(shadowPoint, litPoint, 0.25) << "no shadow expected";
            EXPECT_GT(shadowPoint, 0.5);
        }
        glDeleteLists(data->sceneList, 1);
        glmDelete(data->model);
    }
    // The fixture's scene again, with its textures measured anew.
    data->model = sceneModel;
    glDeleteLists(sceneList, 1);
    testing::internal::CaptureStdout();
    createDisplayLists();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderedScene, FramesRaiseNoGlError) {
    renderFrame(0.0);
    renderFrame(0.5);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The demo executable on the same files.

TEST(DemoExecutable, ScreenshotShowsTheBoxShadowOnTheFloorWithoutGlErrorsOrLibraryWarnings) {
    TempDir dir;
    writeScene(dir);
    const std::string shot = dir.file("shot.png");
    const auto result =
        testing_support::runDemo(dir.path(), {"--frames", "3", "--scene-time", "0", "--screenshot", shot}, 180);
    ASSERT_TRUE(result.exited) << result.err;
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out.find("GL Error"), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find("GLM: "), std::string::npos) << result.err;

    ilInit();
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    ASSERT_TRUE(ilLoadImage(shot.c_str())) << "no screenshot at " << shot;
    const int width = ilGetInteger(IL_IMAGE_WIDTH);
    const int height = ilGetInteger(IL_IMAGE_HEIGHT);
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    ilCopyPixels(0, 0, 0, width, height, 1, IL_RGB, IL_UNSIGNED_BYTE, pixels.data());
    ilDeleteImages(1, &image);

    // The demo's camera is the same view as the in-process frames, at the demo's window size.
    testing_support::ScopedEngineData view;
    view->width = width;
    view->height = height;
    float projection[16], modelview[16];
    {
        testing_support::ensureGlContext(kWindowSize, kWindowSize);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        gluPerspective(45.0, static_cast<double>(width) / height, 0.5, 1024.0);
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        gluLookAt(kEyeX, kEyeY, kEyeZ, kEyeX, kEyeY - 1.0, kEyeZ, 0, 0, -1);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        glPopMatrix();
    }
    view->cameraProjection = projection;
    view->cameraModelview = modelview;
    const Colour shadowed = colourAt(pixels, 9.0, 0, kFloorZ);
    const Colour lit = colourAt(pixels, -3.0, 0, kFloorZ);
    const Colour background = colourAt(pixels, 28.0, 0, kFloorZ);
    EXPECT_GT(shadowed.brightness(), 0.15);
    EXPECT_GT(lit.brightness(), shadowed.brightness() * 1.5);
    EXPECT_LT(background.brightness(), 1.0 / 255);
}

}  // namespace
