// The pictures that show how the shadow comes about, read back from real GL
// on a small scene: the depth view, each pass alone and their sum, the shadow
// mask and its three classes, the light's view volume, what map size, filter,
// bias, the map's border and the light's field of view do to the shadow, the
// reuse of the map while time stands still, the probe's numbers against the
// same comparison worked out by hand, and the probe against the mask.
#include <epoxy/gl.h>

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/controls.h"
#include "lights/light.h"
#include "lights/light_motion.h"
#include "render/debug_views.h"
#include "render/depth_view.h"
#include "render/frame.h"
#include "render/passes.h"
#include "render/probe.h"
#include "render/scene.h"
#include "render/shadow_map.h"
#include "render/shadow_settings.h"
#include "state/state.h"
#include "support/box_scene.h"
#include "support/engine_record.h"
#include "support/pass_stand_ins.h"
#include "support/test_support.h"

using testing_support::accumulated;
using testing_support::drawAWallAtTheLight;
using testing_support::drawNothingIntoTheMap;
using testing_support::TempDir;

namespace {

// No texture: every pixel's colour comes from the lights alone.
const char kSceneMtl[] = "newmtl grey\nKa 0 0 0\nKd 0.6 0.6 0.6\nKs 0 0 0\nNs 10\nillum 2\n";

// The caster up and left of the box, looking down at 45 degrees: the box's
// shadow falls on the floor at x 6..12.5.
constexpr float kLight[3] = {-20.0f, 30.0f, 0.0f};
const char kCasterPath[] =
    "3\n"
    "-20 30 0\n1 -1 0\n0 1 0\n"
    "-20 30 0\n1 -1 0\n0 1 0\n"
    "-20 30 0\n1 -1 0\n0 1 0\n";

const char kSecondLightPath[] =
    "3\n"
    "-15 40 -15\n0 -1 0\n0 0 1\n"
    "-15 40 -15\n0 -1 0\n0 0 1\n"
    "-15 40 -15\n0 -1 0\n0 0 1\n";

const char kCameraPath[] = "1\n5 70 0\n0 -1 0\n0 0 -1\n";

constexpr int kWindowSize = 256;

// Floor points: one in the box's shadow, one the caster lights. The light's
// 45 degree view reaches the floor's line z = 0 from x = -7.5 to beyond 20.
constexpr float kShadowed[3] = {9.0f, 0.0f, 2.0f};
constexpr float kLit[3] = {-4.0f, 0.0f, 2.0f};
// A floor point beyond the map's edge at x = -7.5, well inside the spot's
// 60 degree cone: the map's edge and border decide it.
constexpr float kOutside[3] = {-12.0f, 0.0f, 2.0f};

struct Colour {
    double r, g, b;
    double brightness() const { return (r + g + b) / 3.0; }
};

using Pixels = std::vector<unsigned char>;

class TeachingViews : public ::testing::Test {
protected:
    // The scene is set up once for the process, as the demo's start-up does,
    // and the suites below share it; each test's TearDown resets the settings.
    static void SetUpTestSuite() {
        static bool ready = false;
        if (ready) return;
        ready = true;
        testing_support::ensureGlContext(kWindowSize, kWindowSize);
        static const TempDir dir;
        dir.write("INDOOR_STORAGE.obj", testing_support::kBoxSceneObj);
        dir.write("INDOOR_STORAGE.mtl", kSceneMtl);
        dir.write("shadow_caster.txt", kCasterPath);
        dir.write("shadow_light.txt", kSecondLightPath);
        dir.write("camera_path.txt", kCameraPath);
        testing_support::engineRecordForTheProcess();
        data->width = kWindowSize;
        data->height = kWindowSize;
        glEnable(GL_DEPTH_TEST);
        glDrawBuffer(GL_BACK);
        glClearColor(0, 0, 0, 0);
        createFrameMatrices();
        data->maxTextureSize = 1024;  // a 1024 map keeps the test quick
        setAssetDirectory(dir.path());
        testing::internal::CaptureStdout();
        initScene();
        initShadows();
        testing::internal::GetCapturedStdout();
        rememberStartingState(false);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        testing::internal::CaptureStdout();
        resetControls();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // One frame as the display callback draws it, read back before the swap:
    // by default the camera looks straight down from (5, 70, 0), x to the right.
    static Pixels render(const double* eye = kAbove, const double* centre = kBelow, const double* up = kNorth) {
        data->sceneTime = 0.0;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
        glViewport(0, 0, data->width, data->height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, 1.0, 0.5, 1024.0);
        glGetFloatv(GL_PROJECTION_MATRIX, data->cameraProjection);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(eye[0], eye[1], eye[2], centre[0], centre[1], centre[2], up[0], up[1], up[2]);
        glGetFloatv(GL_MODELVIEW_MATRIX, data->cameraModelview);
        displayShadowScene();
        Pixels pixels(static_cast<size_t>(kWindowSize) * kWindowSize * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kWindowSize, kWindowSize, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    static constexpr double kAbove[3] = {5.0, 70.0, 0.0};
    static constexpr double kBelow[3] = {5.0, 69.0, 0.0};
    static constexpr double kNorth[3] = {0.0, 0.0, -1.0};

    // Sets the map's filter or wrap as the keys do.
    static void useFilter(bool nearest) {
        shadowSettings.nearestFilter = nearest;
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glBindTexture(GL_TEXTURE_2D, data->shadowTexture);
        setShadowMapFilter();
    }
    static void useOutside(OutsideMap outside) {
        shadowSettings.outside = outside;
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glBindTexture(GL_TEXTURE_2D, data->shadowTexture);
        setShadowMapWrap();
    }

    static Pixels renderView(ShadowView view) {
        shadowSettings.view = view;
        return render();
    }

    // Window position (x, y from the lower left) of a world point in the camera view.
    static void project(const float* world, int* x, int* y) {
        double model[16], projection[16];
        for (int i = 0; i < 16; ++i) {
            model[i] = data->cameraModelview[i];
            projection[i] = data->cameraProjection[i];
        }
        const GLint viewport[4] = {0, 0, data->width, data->height};
        double wx = 0, wy = 0, wz = 0;
        gluProject(world[0], world[1], world[2], model, projection, viewport, &wx, &wy, &wz);
        *x = static_cast<int>(wx);
        *y = static_cast<int>(wy);
    }

    static Colour pixel(const Pixels& pixels, int x, int y) {
        const size_t at = (static_cast<size_t>(y) * kWindowSize + static_cast<size_t>(x)) * 3;
        return {pixels[at] / 255.0, pixels[at + 1] / 255.0, pixels[at + 2] / 255.0};
    }

    static Colour colourAt(const Pixels& pixels, const float* world) {
        int x = 0, y = 0;
        project(world, &x, &y);
        return pixel(pixels, x, y);
    }
};

TEST_F(TeachingViews, LitAndShadowPassesAloneAddUpToTheFinalFrame) {
    const Pixels final = renderView(ShadowView::Final);
    const Pixels lit = renderView(ShadowView::Lit);
    const Pixels shadow = renderView(ShadowView::Shadow);
    // The lit pass is black in the shadow, the shadow pass black where the caster lights.
    EXPECT_LT(colourAt(lit, kShadowed).brightness(), 0.02);
    EXPECT_GT(colourAt(lit, kLit).brightness(), 0.3);
    EXPECT_LT(colourAt(shadow, kLit).brightness(), 0.02);
    EXPECT_GT(colourAt(shadow, kShadowed).brightness(), 0.05);
    // Every pixel of the frame is the sum of the two, as the accumulation buffer sums.
    double worst = 0.0;
    for (size_t i = 0; i < final.size(); ++i) {
        const double expected = accumulated(lit[i] / 255.0, shadow[i] / 255.0);
        worst = std::max(worst, std::fabs(final[i] / 255.0 - expected));
    }
    EXPECT_LT(worst, 3.0 / 255.0);
}

// The lit and the shadow pass split every pixel: the share the comparison
// gives the lit pass and the share it gives the shadow pass add up to one, so
// their sum never passes what the lights give unshadowed and the accumulation
// buffer (which wraps a sum above 1 on Mesa) returns it as it is. Checked where
// the caster's light meets itself in the map (acne) as well as at the defaults.
struct SumCase {
    const char* name;
    CulledFace culled;
    float factor;
    float units;
    bool nearest;
};

const SumCase kSumCases[] = {
    {"defaults", CulledFace::Front, 1.0f, 1.0f, false},
    {"cull none, no offset", CulledFace::None, 0.0f, 0.0f, false},
    {"cull none, no offset, nearest", CulledFace::None, 0.0f, 0.0f, true},
    {"cull back", CulledFace::Back, 1.0f, 1.0f, false},
};

class PassSum : public TeachingViews {
protected:
    static void useFilter(bool nearest) {
        shadowSettings.nearestFilter = nearest;
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glBindTexture(GL_TEXTURE_2D, data->shadowTexture);
        setShadowMapFilter();
    }
    void TearDown() override {
        setSceneDrawer(nullptr);
        TeachingViews::TearDown();
    }
};

TEST_F(PassSum, FinalFrameIsTheSumOfThePassesAndNeverDarkerThanTheLitPass) {
    for (const SumCase& c : kSumCases) {
        SCOPED_TRACE(c.name);
        shadowSettings.culledFace = c.culled;
        shadowSettings.offsetFactor = c.factor;
        shadowSettings.offsetUnits = c.units;
        useFilter(c.nearest);
        const Pixels final = renderView(ShadowView::Final);
        const Pixels lit = renderView(ShadowView::Lit);
        const Pixels shadow = renderView(ShadowView::Shadow);
        double worstSum = 0.0;
        double worstDarker = 0.0;
        for (size_t i = 0; i < final.size(); ++i) {
            const double expected = accumulated(lit[i] / 255.0, shadow[i] / 255.0);
            worstSum = std::max(worstSum, std::fabs(final[i] / 255.0 - expected));
            worstDarker = std::max(worstDarker, (lit[i] - final[i]) / 255.0);
        }
        EXPECT_LT(worstSum, 3.0 / 255.0);
        EXPECT_LT(worstDarker, 3.0 / 255.0);
    }
}

TEST_F(PassSum, TheTwoPassesSharesOfEveryPixelAddUpToOne) {
    // Each pass unshadowed: the lit pass with nothing in the map, the shadow
    // pass with everything behind the wall.
    setSceneDrawer(drawNothingIntoTheMap);
    const Pixels allLit = renderView(ShadowView::Lit);
    const Pixels noShadow = renderView(ShadowView::Shadow);
    setSceneDrawer(drawAWallAtTheLight);
    const Pixels allShadow = renderView(ShadowView::Shadow);
    EXPECT_EQ(colourAt(renderView(ShadowView::Lit), kLit).brightness(), 0.0);
    setSceneDrawer(nullptr);

    for (const SumCase& c : kSumCases) {
        SCOPED_TRACE(c.name);
        shadowSettings.culledFace = c.culled;
        shadowSettings.offsetFactor = c.factor;
        shadowSettings.offsetUnits = c.units;
        useFilter(c.nearest);
        const Pixels lit = renderView(ShadowView::Lit);
        const Pixels shadow = renderView(ShadowView::Shadow);
        // Inside the map (outside it the empty map still blends in its border,
        // and the shadow pass shows there), in the channel where both passes
        // unshadowed are brightest: lit / unshadowed + shadow / unshadowed = 1.
        int checked = 0, partlyLit = 0;
        double worst = 0.0;
        for (size_t p = 0; p < lit.size(); p += 3) {
            if (noShadow[p] + noShadow[p + 1] + noShadow[p + 2] != 0) continue;
            size_t best = p;
            for (size_t ch = p; ch < p + 3; ++ch) {
                if (std::min(allLit[ch], allShadow[ch]) > std::min(allLit[best], allShadow[best])) best = ch;
            }
            if (std::min(allLit[best], allShadow[best]) < 60) continue;
            const double litShare = static_cast<double>(lit[best]) / allLit[best];
            const double shadowShare = static_cast<double>(shadow[best]) / allShadow[best];
            worst = std::max(worst, std::fabs(litShare + shadowShare - 1.0));
            ++checked;
            if (litShare > 0.1 && shadowShare > 0.1) ++partlyLit;
        }
        EXPECT_GT(checked, 5000);
        EXPECT_LT(worst, 0.05) << checked << " pixels checked, " << partlyLit << " partly lit";
    }
}

TEST_F(TeachingViews, MaskTintsTheShadowRedOutsideTheMapBlueAndLeavesLitPixelsAsTheyAre) {
    const Pixels final = renderView(ShadowView::Final);
    const Pixels mask = renderView(ShadowView::Mask);
    const Colour shadowed = colourAt(mask, kShadowed);
    const Colour before = colourAt(final, kShadowed);
    EXPECT_GT(shadowed.r, before.r + 0.3);
    EXPECT_LT(shadowed.g, before.g);
    EXPECT_LE(shadowed.b, before.b);
    int x = 0, y = 0;
    project(kLit, &x, &y);
    const size_t at = (static_cast<size_t>(y) * kWindowSize + static_cast<size_t>(x)) * 3;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(mask[at + c], final[at + c]) << "lit pixel, channel " << c;
    // Outside the map blue, whatever the map's edge and border answer there.
    for (const OutsideMap outside : {OutsideMap::Clamp, OutsideMap::Lit, OutsideMap::Shadow}) {
        useOutside(outside);
        const Colour plain = colourAt(renderView(ShadowView::Final), kOutside);
        const Colour tinted = colourAt(renderView(ShadowView::Mask), kOutside);
        EXPECT_NEAR(tinted.b, 0.5 * plain.b + 0.5, 0.02) << outsideMapName(outside);
        EXPECT_NEAR(tinted.r, 0.5 * plain.r, 0.02) << outsideMapName(outside);
        EXPECT_NEAR(tinted.g, 0.5 * plain.g, 0.02) << outsideMapName(outside);
    }
    // Pixels without any surface stay black.
    EXPECT_EQ(pixel(mask, 1, 1).brightness(), 0.0);
}

// Where a world point falls in the depth view, which shows the map in a square.
void mapPixel(const float* world, int* x, int* y) {
    const Light* light = data->casterMotion->light;
    double eye[4] = {0, 0, 0, 0}, clip[4] = {0, 0, 0, 0};
    const double p[4] = {world[0], world[1], world[2], 1.0};
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) eye[r] += light->modelview[k * 4 + r] * p[k];
    }
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) clip[r] += light->projection[k * 4 + r] * eye[k];
    }
    const PixelSquare square = depthViewSquare();
    *x = square.x + static_cast<int>((0.5 * clip[0] / clip[3] + 0.5) * square.side);
    *y = square.y + static_cast<int>((0.5 * clip[1] / clip[3] + 0.5) * square.side);
}

TEST_F(TeachingViews, DepthViewIsAGreyRampDarkerNearerTheLight) {
    // The map holds the faces turned away from the light: the box's far side
    // (x = 6) and bottom. Its top edge is nearer the light than its bottom edge.
    const Pixels depth = renderView(ShadowView::Depth);
    const float nearSide[3] = {6.0f, 5.0f, 0.0f};
    const float farSide[3] = {6.0f, 1.0f, 0.0f};
    int x = 0, y = 0;
    mapPixel(nearSide, &x, &y);
    const Colour nearer = pixel(depth, x, y);
    mapPixel(farSide, &x, &y);
    const Colour farther = pixel(depth, x, y);
    EXPECT_LT(nearer.brightness(), farther.brightness());
    EXPECT_EQ(nearer.r, nearer.g);
    EXPECT_EQ(nearer.g, nearer.b);
    // The lit floor is not in the map at all (its faces are culled): white.
    mapPixel(kLit, &x, &y);
    EXPECT_EQ(pixel(depth, x, y).brightness(), 1.0);
}

TEST_F(TeachingViews, GreyRampSpreadsTheDistancesTheMapHolds) {
    const float nearPlane = 0.5f, farPlane = 1024.0f;
    // The depth a distance d is stored as, for the same projection.
    const auto stored = [&](float d) {
        return 0.5f * ((farPlane + nearPlane) / (farPlane - nearPlane) - 2.0f * farPlane * nearPlane / ((farPlane - nearPlane) * d)) + 0.5f;
    };
    EXPECT_NEAR(linearDepth(stored(40.0f), nearPlane, farPlane), 40.0f, 0.01f);
    // Black at the nearest distance, light grey at the farthest, clamped
    // beyond both; white (nothing drawn) stays apart from the farthest grey.
    const float grey = DEPTH_VIEW_FARTHEST_GREY;
    ASSERT_LT(grey, 0.9f);
    EXPECT_NEAR(depthViewGrey(stored(30.0f), nearPlane, farPlane, 30.0f, 50.0f), 0.0f, 1e-3f);
    EXPECT_NEAR(depthViewGrey(stored(40.0f), nearPlane, farPlane, 30.0f, 50.0f), 0.5f * grey, 1e-3f);
    EXPECT_NEAR(depthViewGrey(stored(50.0f), nearPlane, farPlane, 30.0f, 50.0f), grey, 1e-3f);
    EXPECT_NEAR(depthViewGrey(stored(20.0f), nearPlane, farPlane, 30.0f, 50.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(depthViewGrey(stored(60.0f), nearPlane, farPlane, 30.0f, 50.0f), grey, 1e-6f);
    EXPECT_EQ(depthViewGrey(1.0f, nearPlane, farPlane, 30.0f, 50.0f), 1.0f);
    // A map holding one distance only: all of it black.
    EXPECT_EQ(depthViewGrey(stored(40.0f), nearPlane, farPlane, 40.0f, 40.0f), 0.0f);
}

// The map as GL holds it, size x size depths from the lower left, row by row.
std::vector<float> readMap() {
    const int size = data->shadowMapSize;
    std::vector<float> depth(static_cast<size_t>(size) * static_cast<size_t>(size), -1.0f);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D, data->shadowTexture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    return depth;
}

// The caster's projection planes (0.5 and 1024 in these tests).
constexpr float kLightNear = 0.5f;
constexpr float kLightFar = 1024.0f;

// The pixels of `square` that differ from the map's texel under them, as the
// ramp turns it into grey, by more than rounding.
int picturePixelsOffTheirTexel(const Pixels& pixels, const PixelSquare& square, const std::vector<float>& map,
                               const DepthRamp& ramp) {
    const int size = data->shadowMapSize;
    int off = 0;
    for (int py = 0; py < square.side; ++py) {
        for (int px = 0; px < square.side; ++px) {
            const long tx = (2L * px + 1) * size / (2L * square.side);
            const long ty = (2L * py + 1) * size / (2L * square.side);
            const float depth = map[static_cast<size_t>(ty) * static_cast<size_t>(size) + static_cast<size_t>(tx)];
            const double expected =
                255.0 * depthViewGrey(depth, kLightNear, kLightFar, ramp.nearest, ramp.farthest);
            const size_t at = (static_cast<size_t>(square.y + py) * kWindowSize + static_cast<size_t>(square.x + px)) * 3;
            const bool grey = pixels[at] == pixels[at + 1] && pixels[at + 1] == pixels[at + 2];
            if (!grey || std::fabs(pixels[at] - expected) > 1.5) ++off;
        }
    }
    return off;
}

// The nearest and farthest distance the map holds, from every texel.
DepthRamp rampOfTheWholeMap(const std::vector<float>& map) {
    float lowest = 1.0f, highest = 0.0f;
    for (float d : map) {
        if (d >= 1.0f) continue;
        lowest = std::min(lowest, d);
        highest = std::max(highest, d);
    }
    return {linearDepth(lowest, kLightNear, kLightFar), linearDepth(highest, kLightNear, kLightFar), lowest < 1.0f};
}

class DepthView : public TeachingViews {
protected:
    void TearDown() override {
        data->width = kWindowSize;
        data->height = kWindowSize;
        TeachingViews::TearDown();
    }
    static void useMapSize(int size) {
        if (data->shadowMapSize == size) return;
        testing::internal::CaptureStdout();
        resizeShadowMap(size);
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(DepthView, EveryPixelOfTheSquareShowsItsTexelOnTheRampOfTheMapsDistances) {
    struct Case {
        const char* name;
        int width, height, mapSize;
    };
    // Square, wide and tall windows; maps at and above the size the ramp's
    // ends are sampled at.
    const Case cases[] = {
        {"square window", 256, 256, 1024},
        {"wide window", 256, 128, 512},
        {"tall window", 160, 256, 2048},
        {"wide window, big map", 256, 100, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useMapSize(c.mapSize);
        data->width = c.width;
        data->height = c.height;
        const Pixels pixels = renderView(ShadowView::Depth);
        const PixelSquare square = depthViewSquare();
        ASSERT_GE(square.x, 0);
        ASSERT_GE(square.y, 0);
        ASSERT_LE(square.x + square.side, c.width);
        ASSERT_LE(square.y + square.side, c.height);
        EXPECT_GE(square.side, std::min(c.width, c.height) / 2);

        const std::vector<float> map = readMap();
        const DepthRamp ramp = depthViewRamp();
        const DepthRamp whole = rampOfTheWholeMap(map);
        ASSERT_TRUE(ramp.held);
        ASSERT_TRUE(whole.held);
        // The distances at depths a few float steps apart differ by 1e-5 of the span.
        const float span = whole.farthest - whole.nearest;
        const float rounding = 1e-5f * whole.farthest;
        EXPECT_GT(span, 1.0f);
        if (c.mapSize <= DEPTH_VIEW_SAMPLE_SIDE) {
            // The sample is the whole map.
            EXPECT_NEAR(ramp.nearest, whole.nearest, rounding);
            EXPECT_NEAR(ramp.farthest, whole.farthest, rounding);
        } else {
            // A texel of every (size / DEPTH_VIEW_SAMPLE_SIDE)² block: within
            // the map's span, and close to its ends, which the sample can
            // miss by a few texels of the box's edges (every eighth texel of
            // a 4096 map: 3 % of the span here).
            EXPECT_GE(ramp.nearest, whole.nearest - rounding);
            EXPECT_LE(ramp.farthest, whole.farthest + rounding);
            EXPECT_LT(ramp.nearest - whole.nearest, 0.05f * span);
            EXPECT_LT(whole.farthest - ramp.farthest, 0.05f * span);
        }
        EXPECT_EQ(picturePixelsOffTheirTexel(pixels, square, map, ramp), 0);

        // The legend lies right of the square or below it: left of the square
        // and above it the window stays black. The legend shows the ramp's
        // light grey end.
        int lit = 0, lightGrey = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const Colour colour = pixel(pixels, x, y);
                const bool inSquare = x >= square.x && x < square.x + square.side && y >= square.y &&
                                      y < square.y + square.side;
                if (inSquare) continue;
                if (x < square.x || y >= square.y + square.side) lit += colour.brightness() > 0.0 ? 1 : 0;
                lightGrey += colour.r == colour.g && colour.g == colour.b &&
                             std::fabs(colour.r - DEPTH_VIEW_FARTHEST_GREY) < 0.03;
            }
        }
        EXPECT_EQ(lit, 0);
        EXPECT_GT(lightGrey, 0);
    }
}

TEST_F(TeachingViews, MapInsetShowsTheMapInTheLowerRightCornerWithItsLegendAbove) {
    const Pixels plain = render();
    shadowSettings.mapInset = true;
    const Pixels inset = render();
    const int side = kWindowSize / 4;
    const PixelSquare square = mapInsetSquare();
    EXPECT_EQ(square.x, kWindowSize - side);
    EXPECT_EQ(square.y, 0);
    EXPECT_EQ(square.side, side);
    // The legend's band: a strip above the inset, at most twice its width
    // (the distances' text may need more than a small inset's width).
    const auto inBand = [&](int x, int y) { return y >= side && y < side + 24 && x >= kWindowSize - 2 * side; };
    int changedInside = 0, changedInBand = 0, changedOutside = 0;
    for (int y = 0; y < kWindowSize; ++y) {
        for (int x = 0; x < kWindowSize; ++x) {
            const size_t at = (static_cast<size_t>(y) * kWindowSize + static_cast<size_t>(x)) * 3;
            const bool changed = plain[at] != inset[at] || plain[at + 1] != inset[at + 1] || plain[at + 2] != inset[at + 2];
            if (x >= kWindowSize - side && y < side) {
                changedInside += changed ? 1 : 0;
            } else if (inBand(x, y)) {
                changedInBand += changed ? 1 : 0;
            } else {
                changedOutside += changed ? 1 : 0;
            }
        }
    }
    EXPECT_GT(changedInside, side * side / 2);
    EXPECT_GT(changedInBand, side);
    EXPECT_EQ(changedOutside, 0);
    // The inset is the depth view's picture, smaller: each pixel its texel's grey.
    EXPECT_EQ(picturePixelsOffTheirTexel(inset, square, readMap(), depthViewRamp()), 0);
}

TEST_F(DepthView, LeavesTheStateTheFrameEndsInAndTheNextFinalFrameAsItWas) {
    const Pixels before = renderView(ShadowView::Final);
    renderView(ShadowView::Depth);
    GLint value = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(static_cast<GLuint>(value), data->shadowTexture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, &value);
    EXPECT_EQ(value, GL_COMPARE_R_TO_TEXTURE_ARB);
    shadowSettings.mapInset = true;
    renderView(ShadowView::Final);
    shadowSettings.mapInset = false;
    EXPECT_EQ(renderView(ShadowView::Final), before);
}

TEST_F(DepthView, ProbeNamesTheTexelThePictureShowsAndNothingBesideTheMap) {
    data->width = 256;
    data->height = 128;
    renderView(ShadowView::Depth);
    const PixelSquare square = depthViewSquare();
    ASSERT_GT(square.x, 0);
    const std::vector<float> map = readMap();
    const int size = data->shadowMapSize;
    // Pixels of the square from its lower left: its corners and one inside.
    const int inside[][2] = {{0, 0}, {square.side - 1, square.side - 1}, {square.side / 3, square.side / 2}};
    for (const auto& at : inside) {
        const int x = square.x + at[0];
        const int y = data->height - 1 - (square.y + at[1]);  // from the top, as the mouse reports
        const int tx = (2 * at[0] + 1) * size / (2 * square.side);
        const int ty = (2 * at[1] + 1) * size / (2 * square.side);
        char expected[128];
        std::snprintf(expected, sizeof expected, "probe (%d,%d): map %.6f at texel (%d, %d)", x, y,
                      map[static_cast<size_t>(ty) * static_cast<size_t>(size) + static_cast<size_t>(tx)], tx, ty);
        EXPECT_EQ(probeDepthView(x, y), expected);
    }
    for (const int x : {square.x - 1, square.x + square.side, data->width - 1}) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "probe (%d,%d): -> beside the map", x, 40);
        EXPECT_EQ(probeDepthView(x, 40), expected);
    }
}

// The pixels a change touched, and how many of them turned magenta.
struct Difference {
    int changed = 0;
    int magenta = 0;
};

bool isMagenta(const unsigned char* p) { return p[0] > 200 && p[1] < 60 && p[2] > 200; }

Difference compare(const Pixels& before, const Pixels& after) {
    Difference difference;
    for (size_t i = 0; i < before.size(); i += 3) {
        if (before[i] == after[i] && before[i + 1] == after[i + 1] && before[i + 2] == after[i + 2]) continue;
        ++difference.changed;
        if (isMagenta(&after[i])) ++difference.magenta;
    }
    return difference;
}

TEST_F(TeachingViews, LightFrustumIsDrawnWhereTheLightsViewVolumeProjects) {
    const Pixels plain = render();
    shadowSettings.lightFrustum = true;
    const Pixels lines = render();
    const Difference difference = compare(plain, lines);
    EXPECT_GT(difference.magenta, 100);
    EXPECT_EQ(difference.magenta, difference.changed);
    // The volume's edges run from the light through the corners of its view:
    // forward (1, -1, 0) / sqrt 2, right (0, 0, 1), up (1, 1, 0) / sqrt 2, each
    // corner tan 22.5 right or left and up or down of forward.
    const float t = std::tan(22.5f * 3.14159265f / 180.0f);
    const float root = std::sqrt(2.0f);
    const float corner[3] = {(1.0f - t) / root, (-1.0f - t) / root, t};  // down and right
    const float onEdge[3] = {kLight[0] + 15.0f * corner[0], kLight[1] + 15.0f * corner[1], kLight[2] + 15.0f * corner[2]};
    int x = 0, y = 0;
    project(onEdge, &x, &y);
    bool found = false;
    for (int dy = -2; dy <= 2 && !found; ++dy) {
        for (int dx = -2; dx <= 2 && !found; ++dx) {
            const Colour c = pixel(lines, x + dx, y + dy);
            found = c.r > 0.8 && c.g < 0.25 && c.b > 0.8;
        }
    }
    EXPECT_TRUE(found) << "no line near pixel " << x << ", " << y;
}

TEST_F(TeachingViews, LightFrustumStopsAtTheScenesBoundsBehindSurfacesAndOffTheDepthView) {
    shadowSettings.lightFrustum = true;
    const Pixels lines = render();
    // The lines stop where the scene and the light end (x and z from -20 to
    // 20, y from 0 to the light's 30): none beyond that box's picture.
    int left = kWindowSize, right = 0, bottom = kWindowSize, top = 0;
    for (int corner = 0; corner < 8; ++corner) {
        const float point[3] = {corner & 1 ? 20.0f : -20.0f, corner & 2 ? 30.0f : 0.0f, corner & 4 ? 20.0f : -20.0f};
        int x = 0, y = 0;
        project(point, &x, &y);
        left = std::min(left, x - 2);
        right = std::max(right, x + 2);
        bottom = std::min(bottom, y - 2);
        top = std::max(top, y + 2);
    }
    int inside = 0, beyond = 0;
    for (int y = 0; y < kWindowSize; ++y) {
        for (int x = 0; x < kWindowSize; ++x) {
            if (!isMagenta(&lines[(static_cast<size_t>(y) * kWindowSize + static_cast<size_t>(x)) * 3])) continue;
            ++(x >= left && x <= right && y >= bottom && y <= top ? inside : beyond);
        }
    }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(beyond, 0);

    // Depth-tested: over a depth buffer at the near plane nothing shows, over
    // one at the far plane the lines do.
    const auto drawOverDepth = [](double depth) {
        glClearDepth(depth);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearDepth(1.0);
        drawLightFrustum();
        Pixels pixels(static_cast<size_t>(kWindowSize) * kWindowSize * 3);
        glReadPixels(0, 0, kWindowSize, kWindowSize, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        int magenta = 0;
        for (size_t i = 0; i < pixels.size(); i += 3) magenta += isMagenta(&pixels[i]) ? 1 : 0;
        return magenta;
    };
    EXPECT_EQ(drawOverDepth(0.0), 0);
    EXPECT_GT(drawOverDepth(1.0), 100);

    // The depth view is the map, not the scene: no lines over it.
    const Pixels depthWithLines = renderView(ShadowView::Depth);
    shadowSettings.lightFrustum = false;
    EXPECT_EQ(renderView(ShadowView::Depth), depthWithLines);
}

// Pixels across the shadow's side edge (the box's side z = 5 throws it along
// z = 5 on the floor) that are neither as dark as the shadow nor as bright as
// the lit floor, summed over four floor lines x = 8 .. 11.

class ShadowEdge : public TeachingViews {
protected:
    static int band(const Pixels& pixels) {
        int count = 0;
        for (float x = 8.0f; x <= 11.0f; x += 1.0f) {
            const float inShadow[3] = {x, 0.0f, 2.0f};
            const float inLight[3] = {x, 0.0f, 8.0f};
            const double dark = colourAt(pixels, inShadow).brightness();
            const double bright = colourAt(pixels, inLight).brightness();
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            project(inShadow, &x0, &y0);
            project(inLight, &x1, &y1);
            for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
                const double b = pixel(pixels, x0, y).brightness();
                if (b > dark + 0.03 && b < bright - 0.03) ++count;
            }
        }
        return count;
    }
};

TEST_F(ShadowEdge, CoarseMapsBlurTheEdgeWithLinearFilteringAndNearestKeepsItHard) {
    const int fine = band(render());
    testing::internal::CaptureStdout();
    resizeShadowMap(64);
    testing::internal::GetCapturedStdout();
    const int coarseLinear = band(render());
    useFilter(true);
    const int coarseNearest = band(render());
    // A texel of a 64 map covers about two pixels of floor here, one of a 1024 map a seventh.
    EXPECT_GT(coarseLinear, fine + 4) << "fine " << fine << ", coarse " << coarseLinear;
    EXPECT_LT(coarseNearest, coarseLinear) << "nearest " << coarseNearest;
    EXPECT_LE(coarseNearest, 4);
}

// Lit floor pixels that the comparison puts in shadow (the mask view tints
// them red): shadow acne, when the floor compares with its own depth.
class Acne : public TeachingViews {
protected:
    static int acnePixels() {
        const Pixels mask = renderView(ShadowView::Mask);
        const Pixels final = renderView(ShadowView::Final);
        int count = 0;
        // The lit floor inside the light's view, on both sides of the box's shadow.
        for (float x : {-6.0f, -5.0f, -4.0f, -3.0f, -2.0f, -1.0f, 14.0f, 15.0f, 16.0f, 17.0f, 18.0f, 19.0f}) {
            for (float z = -8.0f; z <= 8.0f; z += 0.5f) {
                const float point[3] = {x, 0.0f, z};
                const Colour tinted = colourAt(mask, point);
                const Colour plain = colourAt(final, point);
                if (tinted.r > plain.r + 0.1) ++count;
            }
        }
        return count;
    }
};

TEST_F(Acne, AppearsWithoutOffsetWhenLitFacesGoIntoTheMapAndNotWithTheDefaults) {
    const int withDefaults = acnePixels();
    shadowSettings.culledFace = CulledFace::None;
    shadowSettings.offsetFactor = 0.0f;
    shadowSettings.offsetUnits = 0.0f;
    const int withoutOffset = acnePixels();
    shadowSettings.offsetFactor = 1.0f;
    shadowSettings.offsetUnits = 1.0f;
    const int withDefaultOffset = acnePixels();
    EXPECT_EQ(withDefaults, 0);
    EXPECT_GT(withoutOffset, 40) << "of 396 floor points";
    EXPECT_EQ(withDefaultOffset, 0);
}

TEST_F(TeachingViews, HeldTimeReusesTheMapUntilSomethingItDependsOnChanges) {
    const Pixels first = render();
    const unsigned rendered = shadowMapGeneration();
    const Pixels again = render();
    EXPECT_EQ(shadowMapGeneration(), rendered);
    EXPECT_EQ(again, first);
    shadowSettings.offsetUnits = 2.0f;
    render();
    EXPECT_EQ(shadowMapGeneration(), rendered + 1);
    shadowSettings.culledFace = CulledFace::Back;
    render();
    EXPECT_EQ(shadowMapGeneration(), rendered + 2);
    data->sceneTime = 0.5;  // render() holds time at 0: any other moment moves the light
    invalidateShadowMap();
    render();
    EXPECT_EQ(shadowMapGeneration(), rendered + 3);
}

// The depth the light's projection (near 0.5, far 1024) gives a world point.
double lightDepth(const double* point) {
    const double n = 0.5, f = 1024.0;
    const double axis[3] = {1.0 / std::sqrt(2.0), -1.0 / std::sqrt(2.0), 0.0};
    double distance = 0.0;  // along the light's view axis
    for (int i = 0; i < 3; ++i) distance += (point[i] - kLight[i]) * axis[i];
    return 0.5 * ((f + n) / (f - n) - 2.0 * f * n / ((f - n) * distance)) + 0.5;
}

TEST_F(TeachingViews, ProbeGivesTheComparisonWorkedOutByHand) {
    // Without offset the map holds the surfaces' own depths.
    shadowSettings.offsetFactor = 0.0f;
    shadowSettings.offsetUnits = 0.0f;
    render();
    int x = 0, y = 0;
    project(kShadowed, &x, &y);
    const ProbeResult shadowed = probePixel(x, kWindowSize - 1 - y);
    ASSERT_FALSE(shadowed.background);
    EXPECT_NEAR(shadowed.world[0], kShadowed[0], 0.3);
    EXPECT_NEAR(shadowed.world[1], 0.0, 0.01);
    EXPECT_NEAR(shadowed.world[2], kShadowed[2], 0.3);
    // The ray from the light to the point leaves the box through its side x = 6,
    // a face turned away from the light, whose depth the map holds.
    const double point[3] = {shadowed.world[0], shadowed.world[1], shadowed.world[2]};
    const double s = (6.0 - kLight[0]) / (point[0] - kLight[0]);
    const double exit[3] = {6.0, kLight[1] + s * (point[1] - kLight[1]), kLight[2] + s * (point[2] - kLight[2])};
    ASSERT_GT(exit[1], 0.0);
    ASSERT_LT(exit[1], 6.0);
    EXPECT_NEAR(shadowed.lightDepth, lightDepth(point), 2e-6);
    EXPECT_NEAR(shadowed.mapDepth, lightDepth(exit), 2e-5);
    EXPECT_FALSE(shadowed.lit);
    EXPECT_NEAR(shadowed.margin, lightDepth(point) - lightDepth(exit), 2e-5);
    // In world units: the light's distances to the point and to the box's side.
    const auto distance = [](const double* p) {
        return std::sqrt((p[0] - kLight[0]) * (p[0] - kLight[0]) + (p[1] - kLight[1]) * (p[1] - kLight[1]) +
                         (p[2] - kLight[2]) * (p[2] - kLight[2]));
    };
    EXPECT_NEAR(shadowed.lightToPoint, distance(point), 1e-3);
    EXPECT_NEAR(shadowed.lightToSurface, distance(exit), 0.05);
    EXPECT_FALSE(shadowed.outsideMap);
    EXPECT_EQ(shadowed.litFraction, 0.0f);
    // The floor faces up: N.L is the height of the unit vector towards the light.
    ASSERT_TRUE(shadowed.haveNormal);
    EXPECT_NEAR(shadowed.normalDotLight, (kLight[1] - point[1]) / distance(point), 1e-4);
    const double axis[3] = {1.0 / std::sqrt(2.0), -1.0 / std::sqrt(2.0), 0.0};
    const double along = ((point[0] - kLight[0]) * axis[0] + (point[1] - kLight[1]) * axis[1]) / distance(point);
    EXPECT_NEAR(shadowed.spotAngle, std::acos(along) * 180.0 / M_PI, 1e-3);
    EXPECT_EQ(shadowed.spotCutoff, 60.0f);
    EXPECT_TRUE(shadowed.insideSpotCone);
    EXPECT_EQ(probeVerdict(shadowed), ProbeVerdict::InShadow);

    // The lit floor is not in the map (its faces are culled): the map holds 1 there.
    project(kLit, &x, &y);
    const ProbeResult lit = probePixel(x, kWindowSize - 1 - y);
    ASSERT_FALSE(lit.background);
    EXPECT_EQ(lit.mapDepth, 1.0f);
    EXPECT_TRUE(lit.lit);
    const double litPoint[3] = {lit.world[0], lit.world[1], lit.world[2]};
    EXPECT_NEAR(lit.margin, 1.0 - lightDepth(litPoint), 2e-6);
    EXPECT_EQ(lit.litFraction, 1.0f);
    EXPECT_LT(lit.lightToSurface, 0.0);  // nothing stored
    EXPECT_EQ(probeVerdict(lit), ProbeVerdict::Lit);

    // Beyond the floor, nothing.
    EXPECT_TRUE(probePixel(1, 1).background);
    EXPECT_EQ(describeProbe(1, 1, probePixel(1, 1)), "probe (1,1): -> background");
}

TEST_F(TeachingViews, ProbeFindsTheSideOfTheBoxTurnedAwayFromTheLight) {
    // Seen from the right, the box's side x = 6 faces away from the light:
    // the map holds that very side (the faces turned towards the light are
    // culled), which the offset puts just behind it, so the comparison alone
    // would call it lit by a hair.
    const double eye[3] = {40.0, 3.0, 0.0};
    const double centre[3] = {0.0, 3.0, 0.0};
    const double up[3] = {0.0, 1.0, 0.0};
    render(eye, centre, up);
    const float side[3] = {6.0f, 3.0f, 0.0f};
    int x = 0, y = 0;
    project(side, &x, &y);
    const ProbeResult result = probePixel(x, kWindowSize - 1 - y);
    ASSERT_FALSE(result.background);
    EXPECT_NEAR(result.world[0], 6.0f, 0.01f);
    ASSERT_TRUE(result.haveNormal);
    // N = (1, 0, 0); L from (6, 3, 0) towards the light (-20, 30, 0).
    EXPECT_NEAR(result.normalDotLight, -26.0 / std::sqrt(26.0 * 26.0 + 27.0 * 27.0), 0.01);
    EXPECT_TRUE(result.lit);
    EXPECT_LT(result.margin, 1e-4);
    EXPECT_EQ(probeVerdict(result), ProbeVerdict::FacingAway);
    const std::string line = describeProbe(x, kWindowSize - 1 - y, result);
    EXPECT_NE(line.find("-> facing away from the light (N.L -0.69"), std::string::npos) << line;
}

ProbeResult inTheMap() {
    ProbeResult result;
    result.background = false;
    result.world[0] = 9.0f;
    result.world[1] = 0.0f;
    result.world[2] = 2.5f;
    result.lightDepth = 0.9875f;
    result.mapDepth = 0.98125f;
    result.lit = false;
    result.margin = 0.00625f;
    result.mapCoordinates[0] = 0.5f;
    result.mapCoordinates[1] = 0.25f;
    result.litFraction = 0.0f;
    result.lightToPoint = 32.5;
    result.lightToSurface = 21.25;
    result.haveNormal = true;
    result.normalDotLight = 0.75f;
    result.spotAngle = 12.5f;
    result.spotCutoff = 60.0f;
    return result;
}

TEST_F(TeachingViews, ProbeLineNamesEveryFigureAndItsVerdict) {
    const std::string head = "probe (10,20): world (9.000, 0.000, 2.500)  light depth 0.987500  map 0.981250";
    const std::string tail = "  |  light to point 32.50, to stored surface 21.25  lit fraction 0.00 (linear)  N.L 0.750  "
                             "spot 12.5 of 60.0 degrees";
    EXPECT_EQ(describeProbe(10, 20, inTheMap()), head + "  -> in shadow by 0.006250" + tail);

    const struct {
        const char* name;
        void (*change)(ProbeResult&);
        ProbeVerdict verdict;
        const char* expected;  // a part of the line from the verdict on
    } cases[] = {
        {"lit", [](ProbeResult& r) { r.lit = true; r.litFraction = 1.0f; r.mapDepth = 0.99375f; },
         ProbeVerdict::Lit, "map 0.993750  -> lit by 0.006250  |  light to point 32.50, to stored surface 21.25  "
                            "lit fraction 1.00 (linear)"},
        {"partly", [](ProbeResult& r) { r.litFraction = 0.375f; }, ProbeVerdict::PartlyLit,
         "  -> partly lit (0.38)  |"},
        {"outside the map", [](ProbeResult& r) {
             r.outsideMap = true; r.edge = true; r.mapCoordinates[0] = 1.25f; r.litFraction = 0.5f; },
         ProbeVerdict::OutsideMap,
         "map 0.981250 (edge)  -> outside the map (s, t) = (1.250, 0.250): compared with the edge texels of the map "
         "and its border (depth 0) as GL_CLAMP does with linear filtering, lit fraction 0.50  |"},
        {"outside on the border", [](ProbeResult& r) {
             r.outsideMap = true; r.mapDepth = 0.0f; r.mapCoordinates[1] = -0.5f; r.lightToSurface = -1; },
         ProbeVerdict::OutsideMap,
         "map 0.000000 (border)  -> outside the map (s, t) = (0.500, -0.500): compared with the edge texels"},
        {"facing away", [](ProbeResult& r) { r.normalDotLight = -0.25f; r.outsideMap = true; },
         ProbeVerdict::FacingAway, "  -> facing away from the light (N.L -0.250)  |"},
        {"edge on", [](ProbeResult& r) { r.normalDotLight = 0.0f; }, ProbeVerdict::FacingAway,
         "  -> facing away from the light (N.L 0.000)  |"},
        {"outside the cone", [](ProbeResult& r) {
             r.spotAngle = 72.25f; r.insideSpotCone = false; r.normalDotLight = -1.0f; },
         ProbeVerdict::OutsideSpotCone, "  -> outside the spot cone by 12.2 degrees  |"},
        {"no normal", [](ProbeResult& r) { r.haveNormal = false; r.normalDotLight = -1.0f; },
         ProbeVerdict::InShadow, "lit fraction 0.00 (linear)  N.L unknown  spot 12.5 of 60.0 degrees"},
        {"nothing stored", [](ProbeResult& r) { r.mapDepth = 1.0f; r.lightToSurface = -1; },
         ProbeVerdict::InShadow, "light to point 32.50, nothing stored  lit"},
        {"behind the light", [](ProbeResult& r) { r.lightToSurface = -1; }, ProbeVerdict::InShadow,
         "light to point 32.50, behind the light  lit"},
        {"no cone", [](ProbeResult& r) { r.spotCutoff = 180.0f; r.spotAngle = 120.0f; }, ProbeVerdict::InShadow,
         "N.L 0.750  no spot cone"},
    };
    for (const auto& c : cases) {
        ProbeResult result = inTheMap();
        c.change(result);
        EXPECT_EQ(probeVerdict(result), c.verdict) << c.name;
        const std::string line = describeProbe(10, 20, result);
        EXPECT_EQ(line.rfind("probe (10,20): world (9.000, 0.000, 2.500)  light depth 0.987500  map ", 0), 0u) << line;
        EXPECT_NE(line.find(c.expected), std::string::npos) << c.name << ": " << line;
    }
    ProbeResult away;
    away.outsideWindow = true;
    EXPECT_EQ(describeProbe(300, 2, away), "probe (300,2): outside the window (256 x 256)");
}

// The probe against the mask, pixel by pixel: where the probe finds the
// point outside the map the mask must be the frame tinted blue by one half,
// where it finds a lit fraction F inside it the frame tinted red by
// 0.6 (1 - F) (not at all where F is 1).
class ProbeAndMask : public TeachingViews {
protected:
    struct Agreement {
        int inside = 0, insideAgreeing = 0;
        int outside = 0, outsideAgreeing = 0;
        int partly = 0;  // of the pixels inside, those the filter lights in part
    };

    static Agreement measure() {
        const Pixels final = renderView(ShadowView::Final);
        const Pixels mask = renderView(ShadowView::Mask);
        Agreement agreement;
        // Every eighth pixel of the window, from the fourth.
        for (int y = 4; y < kWindowSize; y += 8) {
            for (int x = 4; x < kWindowSize; x += 8) {
                const ProbeResult probe = probePixel(x, kWindowSize - 1 - y);
                if (probe.background) continue;
                const double tint = probe.outsideMap ? 0.5 : 0.6 * (1.0 - probe.litFraction);
                const double tintColour[3] = {probe.outsideMap ? 0.0 : 1.0, 0.0, probe.outsideMap ? 1.0 : 0.0};
                bool agrees = true;
                const size_t at = (static_cast<size_t>(y) * kWindowSize + static_cast<size_t>(x)) * 3;
                for (int c = 0; c < 3; ++c) {
                    const double expected = final[at + c] * (1.0 - tint) + 255.0 * tint * tintColour[c];
                    agrees = agrees && std::fabs(mask[at + c] - expected) <= 3.0;
                }
                if (probe.outsideMap) {
                    ++agreement.outside;
                    agreement.outsideAgreeing += agrees ? 1 : 0;
                } else {
                    ++agreement.inside;
                    agreement.insideAgreeing += agrees ? 1 : 0;
                    agreement.partly += probe.litFraction > 0.0f && probe.litFraction < 1.0f ? 1 : 0;
                }
                EXPECT_TRUE(agrees) << "pixel " << x << ", " << y << " mask (" << int(mask[at]) << ", "
                                    << int(mask[at + 1]) << ", " << int(mask[at + 2]) << ") frame (" << int(final[at])
                                    << ", " << int(final[at + 1]) << ", " << int(final[at + 2])
                                    << "): " << describeProbe(x, kWindowSize - 1 - y, probe);
            }
        }
        return agreement;
    }
};

TEST_F(ProbeAndMask, AgreeOnEveryPixelInsideAndOutsideTheMap) {
    Agreement total;
    for (const int size : {1024, 64}) {
        testing::internal::CaptureStdout();
        resizeShadowMap(size);
        testing::internal::GetCapturedStdout();
        for (const bool nearest : {false, true}) {
            for (const OutsideMap outside : {OutsideMap::Clamp, OutsideMap::Lit, OutsideMap::Shadow}) {
                useFilter(nearest);
                useOutside(outside);
                const Agreement a = measure();
                std::printf("probe and mask, map %d, %s, outside %s: inside %d of %d agree (%d partly lit), "
                            "outside %d of %d\n",
                            size, nearest ? "nearest" : "linear", outsideMapName(outside), a.insideAgreeing, a.inside,
                            a.partly, a.outsideAgreeing, a.outside);
                EXPECT_GT(a.inside, 100);
                EXPECT_GT(a.outside, 100);
                total.inside += a.inside;
                total.insideAgreeing += a.insideAgreeing;
                total.outside += a.outside;
                total.outsideAgreeing += a.outsideAgreeing;
                total.partly += a.partly;
            }
        }
    }
    // The coarse map with linear filtering blurs the box's shadow edge over
    // texels the filter lights in part.
    EXPECT_GT(total.partly, 4);
    std::printf("probe and mask: inside %d of %d agree, outside %d of %d\n", total.insideAgreeing, total.inside,
                total.outsideAgreeing, total.outside);
}

TEST_F(TeachingViews, OutsideTheMapTheWrapAndBorderGiveTheirAnswers) {
    // The same floor point beyond the map's edge in the final frame, against
    // the lit floor and the floor in the box's shadow.
    const struct {
        OutsideMap outside;
        bool nearest;
        float litFraction;  // what the probe finds there
    } cases[] = {
        {OutsideMap::Clamp, false, 0.5f},  // half the edge texel (nothing stored: lit), half the border (0)
        {OutsideMap::Clamp, true, 1.0f},   // the edge texel alone
        {OutsideMap::Lit, false, 1.0f},    {OutsideMap::Lit, true, 1.0f},
        {OutsideMap::Shadow, false, 0.0f}, {OutsideMap::Shadow, true, 0.0f},
    };
    for (const auto& c : cases) {
        useFilter(c.nearest);
        useOutside(c.outside);
        const Pixels frame = render();
        const double outside = colourAt(frame, kOutside).brightness();
        const double lit = colourAt(frame, kLit).brightness();
        const double shadowed = colourAt(frame, kShadowed).brightness();
        int x = 0, y = 0;
        project(kOutside, &x, &y);
        const ProbeResult probe = probePixel(x, kWindowSize - 1 - y);
        const std::string name = std::string(outsideMapName(c.outside)) + (c.nearest ? ", nearest" : ", linear");
        ASSERT_TRUE(probe.outsideMap) << name;
        EXPECT_EQ(probe.edge, c.outside == OutsideMap::Clamp) << name;
        EXPECT_NEAR(probe.litFraction, c.litFraction, 0.01) << name;
        EXPECT_EQ(probeVerdict(probe), ProbeVerdict::OutsideMap) << name;
        // The light falls off with distance: compare with margins, not equality.
        if (c.litFraction == 1.0f) {
            EXPECT_GT(outside, 0.8 * lit) << name;
        } else if (c.litFraction == 0.0f) {
            EXPECT_LT(outside, shadowed * 1.5) << name;
        } else {
            EXPECT_GT(outside, shadowed * 1.5) << name;
            EXPECT_LT(outside, 0.8 * lit) << name;
        }
    }
}

TEST_F(TeachingViews, LightFovFittedToTheConePutsAllTheSpotReachesIntoTheMap) {
    // Probes over the window: with the fixed 45 degrees much of what the spot
    // reaches lies outside the map; fitted to the 60 degree cut-off, nothing.
    const auto count = [] {
        render();
        int insideCone = 0, outsideMap = 0;
        for (int y = 4; y < kWindowSize; y += 8) {
            for (int x = 4; x < kWindowSize; x += 8) {
                const ProbeResult probe = probePixel(x, y);
                if (probe.background || !probe.insideSpotCone) continue;
                ++insideCone;
                outsideMap += probe.outsideMap ? 1 : 0;
            }
        }
        return std::make_pair(insideCone, outsideMap);
    };
    const auto [coneFixed, outsideFixed] = count();
    EXPECT_GT(outsideFixed, coneFixed / 4);
    shadowSettings.lightFov = LightFov::Cone;
    const auto [coneFitted, outsideFitted] = count();
    EXPECT_EQ(coneFitted, coneFixed);
    EXPECT_GT(coneFitted, 200);
    EXPECT_EQ(outsideFitted, 0);
    // A 120 degree perspective: 1 / tan 60 on the diagonal.
    EXPECT_NEAR(data->casterMotion->light->projection[0], 1.0 / std::sqrt(3.0), 1e-5);
    EXPECT_NEAR(data->casterMotion->light->projection[5], 1.0 / std::sqrt(3.0), 1e-5);
}

TEST_F(TeachingViews, MapSizeChangeMakesAWorkingMapOfThatSize) {
    testing::internal::CaptureStdout();
    resizeShadowMap(512);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "using shadow map of 512x512\ncreated frame buffer object (FBO)\n");
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D, data->shadowTexture);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 512);
    const Pixels frame = render();
    EXPECT_LT(colourAt(frame, kShadowed).brightness() * 1.5, colourAt(frame, kLit).brightness());
}

}  // namespace
