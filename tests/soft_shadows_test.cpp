// Soft shadows read back from real GL on the floor-and-box scene: how wide
// the box's shadow edge ramps in each mode (hard: a pixel or two, pcf: wider
// and the same all along, area: widening away from the box), the same
// pixels away from the edge in every mode, the refined sum against the
// average of its samples rendered one by one, the sum kept and refined from
// frame to frame and started again on a change, the mask and the probe on
// the averaged shadow, and where the samples lie.
#include <epoxy/gl.h>

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/controls.h"
#include "lights/light.h"
#include "lights/light_motion.h"
#include "lights/scene_lights.h"
#include "render/frame.h"
#include "render/light_projection.h"
#include "render/passes.h"
#include "render/probe.h"
#include "render/scene.h"
#include "render/shadow_map.h"
#include "render/shadow_settings.h"
#include "render/soft_samples.h"
#include "render/soft_shadows.h"
#include "state/state.h"
#include "support/box_scene.h"
#include "support/engine_record.h"
#include "support/pass_stand_ins.h"
#include "support/test_support.h"

using testing_support::drawAWallAtTheLight;
using testing_support::drawNothingIntoTheMap;
using testing_support::srgbDecode;
using testing_support::srgbEncode;
using testing_support::TempDir;

namespace {

const char kSceneMtl[] = "newmtl grey\nKa 0 0 0\nKd 0.6 0.6 0.6\nKs 0 0 0\nNs 10\nillum 2\n";

// The caster low beside the box, west of it, looking east and down: the
// box's vertical edge x = 0, z = 5 throws the shadow's side edge from its
// foot (0, 0, 5) out to (20, 0, 10), the top edge's shadow beyond. Along that
// side edge the occluding point climbs the box's edge: 3.4 units above the
// floor where the edge passes x = 8, 5.7 units where it passes x = 18, so an
// area light's penumbra widens from one to the other (about 0.8 to 1.8
// times the light's radius), while the map's texels there stay 0.09 to 0.13
// units wide.
const char kCasterPath[] =
    "3\n"
    "-20 12 0\n1 -0.4 0\n0 1 0\n"
    "-20 12 0\n1 -0.4 0\n0 1 0\n"
    "-20 12 0\n1 -0.4 0\n0 1 0\n";

const char kSecondLightPath[] =
    "3\n"
    "-15 40 -15\n0 -1 0\n0 0 1\n"
    "-15 40 -15\n0 -1 0\n0 0 1\n"
    "-15 40 -15\n0 -1 0\n0 0 1\n";

const char kCameraPath[] = "1\n12 30 0\n0 -1 0\n0 0 -1\n";

constexpr int kWindowSize = 256;
// A map texel about one pixel across the edge (the camera sees 0.097 units
// a pixel): hard shadows' linear filter ramps over one texel, so their edge
// has one or two pixels between lit and shadowed.
constexpr int kMapSize = 256;

using Pixels = std::vector<unsigned char>;

// Window pixel (x, y from the lower left) of a floor point in the camera's view.
std::pair<int, int> pixelOfFloor(double x, double z) {
    double model[16], projection[16];
    for (int i = 0; i < 16; ++i) {
        model[i] = data->cameraModelview[i];
        projection[i] = data->cameraProjection[i];
    }
    const GLint viewport[4] = {0, 0, data->width, data->height};
    double wx = 0, wy = 0, wz = 0;
    gluProject(x, 0.0, z, model, projection, viewport, &wx, &wy, &wz);
    return {static_cast<int>(wx), static_cast<int>(wy)};
}

// The brightest channel of a pixel: the floor is grey, the shadow's colour
// its share of both lights.
int value(const Pixels& pixels, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kWindowSize + static_cast<size_t>(x)) * 3;
    return std::max({pixels[at], pixels[at + 1], pixels[at + 2]});
}

class SoftShadowsTest : public ::testing::Test {
protected:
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
        data->maxTextureSize = kMapSize;
        setAssetDirectory(dir.path());
        testing::internal::CaptureStdout();
        initScene();
        initShadows();
        testing::internal::GetCapturedStdout();
        rememberStartingState(false);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void SetUp() override {
        data->sceneTime = 0.0;
        restartSoftShadows();
    }
    void TearDown() override {
        setSceneDrawer(nullptr);
        setCasterViewShift(kNoShift);
        setShadowLookupOffset(0.0f, 0.0f);
        data->sceneTime = 0.0;
        testing::internal::CaptureStdout();
        resetControls();
        testing::internal::GetCapturedStdout();
        restartSoftShadows();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    static constexpr float kNoShift[3] = {0.0f, 0.0f, 0.0f};

    // One frame as the display callback draws it (the accumulation buffer
    // kept while soft shadows keep their sum), read back before the swap. The
    // camera looks straight down from (12, 30, 0), x to the right.
    static Pixels frame(bool complete = false) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | (softShadowsKeepAccumulation() ? 0 : GL_ACCUM_BUFFER_BIT));
        glViewport(0, 0, data->width, data->height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, 1.0, 0.5, 1024.0);
        glGetFloatv(GL_PROJECTION_MATRIX, data->cameraProjection);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(12.0, 30.0, 0.0, 12.0, 29.0, 0.0, 0.0, 0.0, -1.0);
        glGetFloatv(GL_MODELVIEW_MATRIX, data->cameraModelview);
        displayShadowScene(complete);
        Pixels pixels(static_cast<size_t>(kWindowSize) * kWindowSize * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kWindowSize, kWindowSize, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    static void useSoft(SoftShadows soft, int n = 3, float lightSize = 2.0f) {
        shadowSettings.soft = soft;
        shadowSettings.softSamples = n;
        shadowSettings.lightSize = lightSize;
    }

    // The fully refined picture of a mode, its sum started afresh.
    static Pixels refined(SoftShadows soft, int n = 3, float lightSize = 2.0f) {
        useSoft(soft, n, lightSize);
        restartSoftShadows();
        return frame(true);
    }

    // The hard picture with every surface lit, or every surface in shadow.
    static Pixels unshadowed(SceneDrawer drawer) {
        const SoftShadows soft = shadowSettings.soft;
        shadowSettings.soft = SoftShadows::Hard;
        setSceneDrawer(drawer);
        invalidateShadowMap();
        const Pixels pixels = frame();
        setSceneDrawer(nullptr);
        invalidateShadowMap();
        shadowSettings.soft = soft;
        return pixels;
    }
};

constexpr float SoftShadowsTest::kNoShift[3];

// Where the shadow's side edge is crossed along z at floor position x, from
// z = 2 in the box's shadow to z = 11 in the light (still inside the map):
// the pixels that lie between the fully shadowed and the fully lit picture
// of the same pixel by more than rounding. `contrast` receives the smallest
// difference between those two along the way.
int edgeBand(const Pixels& picture, const Pixels& lit, const Pixels& shadowed, double x, int& contrast) {
    const auto [column, inside] = pixelOfFloor(x, 2.0);
    const int outside = pixelOfFloor(x, 11.0).second;
    int between = 0;
    for (int y = std::min(inside, outside); y <= std::max(inside, outside); ++y) {
        const int full = value(lit, column, y);
        const int none = value(shadowed, column, y);
        const int seen = value(picture, column, y);
        contrast = std::min(contrast, full - none);
        between += seen > none + 3 && seen < full - 3 ? 1 : 0;
    }
    return between;
}

TEST_F(SoftShadowsTest, EdgeIsNarrowWhenHardWiderWithPcfAndWidensAwayFromTheBoxWithAnAreaLight) {
    const Pixels lit = unshadowed(drawNothingIntoTheMap);
    const Pixels shadowed = unshadowed(drawAWallAtTheLight);
    const Pixels hard = refined(SoftShadows::Hard);
    const Pixels pcf = refined(SoftShadows::Pcf);
    const Pixels area = refined(SoftShadows::Area, 3, 1.0f);
    const double along[] = {8.0, 10.5, 13.0, 15.5, 18.0};
    int contrast = 255;
    std::vector<int> hardBands, pcfBands, areaBands;
    for (const double x : along) {
        hardBands.push_back(edgeBand(hard, lit, shadowed, x, contrast));
        pcfBands.push_back(edgeBand(pcf, lit, shadowed, x, contrast));
        areaBands.push_back(edgeBand(area, lit, shadowed, x, contrast));
    }
    EXPECT_GT(contrast, 30);
    const auto text = [](const std::vector<int>& bands) {
        std::string t;
        for (int b : bands) t += std::to_string(b) + " ";
        return t;
    };
    SCOPED_TRACE("bands from the box outwards: hard " + text(hardBands) + "pcf " + text(pcfBands) + "area " +
                 text(areaBands));
    for (size_t i = 0; i < std::size(along); ++i) {
        EXPECT_LE(hardBands[i], 2) << "at x " << along[i];
        EXPECT_GE(pcfBands[i], hardBands[i] + 2) << "at x " << along[i];
    }
    // Pcf blurs by the map's texels, whatever the distance to the occluder.
    const auto [pcfLeast, pcfMost] = std::minmax_element(pcfBands.begin(), pcfBands.end());
    EXPECT_LE(*pcfMost - *pcfLeast, 1);
    // The area light's penumbra grows with the distance from the box's corner.
    for (size_t i = 1; i < areaBands.size(); ++i) EXPECT_GE(areaBands[i], areaBands[i - 1]) << "at x " << along[i];
    EXPECT_GE(areaBands.back(), areaBands.front() + 5);
    EXPECT_GT(areaBands.back(), pcfBands.back() + 5);
}

// Rectangles of the floor and the box's top, world x and z, that no penumbra
// of these lights reaches: every mode must show them as hard shadows do.
struct Region {
    const char* name;
    double x0, x1, z0, z1;
    double y;
};
const Region kFarFromTheEdge[] = {
    {"floor in the box's shadow", 9.0, 20.0, -3.0, 3.0, 0.0},
    {"lit floor beside the shadow", 10.0, 14.0, -11.0, -10.0, 0.0},
    {"lit top of the box", 1.0, 5.0, -4.0, 4.0, 6.0},
};

// The window rectangle of a region (lower left and upper right pixel).
void regionPixels(const Region& region, int* x0, int* y0, int* x1, int* y1) {
    double model[16], projection[16];
    for (int i = 0; i < 16; ++i) {
        model[i] = data->cameraModelview[i];
        projection[i] = data->cameraProjection[i];
    }
    const GLint viewport[4] = {0, 0, kWindowSize, kWindowSize};
    double ax = 0, ay = 0, bx = 0, by = 0, depth = 0;
    gluProject(region.x0, region.y, region.z0, model, projection, viewport, &ax, &ay, &depth);
    gluProject(region.x1, region.y, region.z1, model, projection, viewport, &bx, &by, &depth);
    *x0 = static_cast<int>(std::min(ax, bx));
    *x1 = static_cast<int>(std::max(ax, bx));
    *y0 = static_cast<int>(std::min(ay, by));
    *y1 = static_cast<int>(std::max(ay, by));
}

double meanValue(const Pixels& pixels, const Region& region) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    regionPixels(region, &x0, &y0, &x1, &y1);
    double sum = 0.0;
    int count = 0;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x, ++count) sum += value(pixels, x, y);
    }
    return sum / std::max(count, 1);
}

TEST_F(SoftShadowsTest, FarFromTheEdgeEveryModeGivesTheSamePixels) {
    const Pixels hard = refined(SoftShadows::Hard);
    // The regions are what they are named: the second light alone in the shadow.
    EXPECT_LT(meanValue(hard, kFarFromTheEdge[0]), 0.7 * meanValue(hard, kFarFromTheEdge[1]));
    EXPECT_LT(meanValue(hard, kFarFromTheEdge[0]), 0.7 * meanValue(hard, kFarFromTheEdge[2]));
    for (const SoftShadows soft : {SoftShadows::Pcf, SoftShadows::Area}) {
        for (const int n : {2, 3, 8}) {
            const Pixels picture = refined(soft, n, 1.0f);
            for (const Region& region : kFarFromTheEdge) {
                SCOPED_TRACE(std::string(softShadowsName(soft)) + " " + std::to_string(n) + "x" + std::to_string(n) +
                             ", " + region.name);
                int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                regionPixels(region, &x0, &y0, &x1, &y1);
                int worst = 0, pixels = 0;
                for (int y = y0; y <= y1; ++y) {
                    for (int x = x0; x <= x1; ++x) {
                        for (int c = 0; c < 3; ++c) {
                            const size_t at = (static_cast<size_t>(y) * kWindowSize + static_cast<size_t>(x)) * 3 + c;
                            worst = std::max(worst, std::abs(picture[at] - hard[at]));
                        }
                        ++pixels;
                    }
                }
                EXPECT_GT(pixels, 30);
                // The sum's 16-bit channels round each sample down a little.
                EXPECT_LE(worst, 2);
            }
        }
    }
}

// The refined picture against its N x N samples rendered one by one as hard
// shadows, with the sample's lookup offset or viewpoint, and averaged as the
// accumulation buffer averages (decoded from sRGB): the same within what the
// buffer's rounding and the pictures' 8 bits allow. The lit and the shadow
// view average their own pass.
TEST_F(SoftShadowsTest, RefinedPictureIsTheAverageOfItsSamplesRenderedOneByOne) {
    const struct {
        SoftShadows soft;
        ShadowView view;
        int n;
    } cases[] = {
        {SoftShadows::Pcf, ShadowView::Final, 3},  {SoftShadows::Area, ShadowView::Final, 3},
        {SoftShadows::Pcf, ShadowView::Lit, 2},    {SoftShadows::Area, ShadowView::Shadow, 2},
        {SoftShadows::Area, ShadowView::Final, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(softShadowsName(c.soft)) + " " + std::to_string(c.n) + "x" + std::to_string(c.n) +
                     ", view " + viewName(c.view));
        shadowSettings.view = c.view;
        const Pixels sum = refined(c.soft, c.n, 1.5f);
        ASSERT_EQ(softShadowProgress().summed, c.n * c.n);

        shadowSettings.soft = SoftShadows::Hard;
        positionCameraAtShadowCaster();
        const Light* light = data->casterMotion->light;
        const float direction[3] = {light->direction->x, light->direction->y, light->direction->z};
        const float up[3] = {light->up->x, light->up->y, light->up->z};
        std::vector<double> average(sum.size(), 0.0);
        for (int k = 0; k < c.n * c.n; ++k) {
            if (c.soft == SoftShadows::Area) {
                float shift[3];
                areaLightOffset(direction, up, 1.5, c.n, k, shift);
                setCasterViewShift(shift);
            } else {
                float ds = 0.0f, dt = 0.0f;
                pcfLookupOffset(c.n, k, data->shadowMapSize, &ds, &dt);
                setShadowLookupOffset(ds, dt);
            }
            const Pixels one = frame();
            for (size_t i = 0; i < one.size(); ++i) average[i] += srgbDecode(one[i] / 255.0) / (c.n * c.n);
        }
        setCasterViewShift(kNoShift);
        setShadowLookupOffset(0.0f, 0.0f);

        int worst = 0, differing = 0;
        for (size_t i = 0; i < sum.size(); ++i) {
            const int expected = static_cast<int>(std::lround(255.0 * srgbEncode(average[i])));
            worst = std::max(worst, std::abs(sum[i] - expected));
            differing += sum[i] != expected ? 1 : 0;
        }
        EXPECT_LE(worst, 3) << differing << " channels differ";
    }
}

// While nothing changes, each frame adds samples to the same sum until all N²
// are in, and then the picture holds still; it is the picture one frame
// taking every sample makes. The first frame takes what its budget allows;
// after it the hard frame would reuse its map, so a pcf frame, whose samples
// cost the lit and shadow passes, takes two, and an area frame, whose
// samples cost a map as well, one.
TEST_F(SoftShadowsTest, SumRefinesFrameByFrameAndThenHoldsStill) {
    const struct {
        SoftShadows soft;
        int n;
        int perFrame;
    } cases[] = {{SoftShadows::Pcf, 8, 2}, {SoftShadows::Area, 4, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(softShadowsName(c.soft));
        const int wanted = c.n * c.n;
        const Pixels whole = refined(c.soft, c.n, 1.0f);
        restartSoftShadows();
        EXPECT_EQ(softShadowProgress().summed, 0);
        std::set<Pixels> pictures;
        int frames = 0;
        while (softShadowProgress().summed < wanted && frames < 2 * wanted) {
            const int before = softShadowProgress().summed;
            pictures.insert(frame());
            ++frames;
            const SoftShadowProgress progress = softShadowProgress();
            EXPECT_EQ(progress.wanted, wanted);
            EXPECT_EQ(progress.summed, before + softSamplesOfTheLatestFrame());
            if (frames == 1) {
                EXPECT_GE(softSamplesOfTheLatestFrame(), 1);
            } else {
                EXPECT_EQ(softSamplesOfTheLatestFrame(), std::min(c.perFrame, wanted - before));
            }
        }
        ASSERT_EQ(softShadowProgress().summed, wanted);
        // Every frame showed a picture of its own, nearer the whole one.
        EXPECT_EQ(pictures.size(), static_cast<size_t>(frames));
        for (int still = 0; still < 2; ++still) {
            EXPECT_TRUE(frame() == whole);
            EXPECT_EQ(softSamplesOfTheLatestFrame(), 0);
            EXPECT_EQ(softShadowProgress().summed, wanted);
        }
    }
}

// What the sum depends on starts it again; the inset and the frustum, drawn
// over the returned sum, do not.
TEST_F(SoftShadowsTest, AChangeOfTimeViewLightOrSettingStartsTheSumAgain) {
    const struct {
        const char* name;
        void (*change)();
        bool restarts;
    } cases[] = {
        {"frustum", [] { shadowSettings.lightFrustum = true; }, false},
        {"inset", [] { shadowSettings.mapInset = true; }, false},
        {"nothing", [] {}, false},
        {"scene time", [] { data->sceneTime = 0.25; }, true},
        {"view", [] { shadowSettings.view = ShadowView::Mask; }, true},
        {"bias", [] { shadowSettings.offsetUnits = 2.0f; }, true},
        {"filter", [] { shadowSettings.nearestFilter = true; }, true},
        {"outside", [] { shadowSettings.outside = OutsideMap::Lit; }, true},
        {"light's field of view", [] { shadowSettings.lightFov = LightFov::Cone; }, true},
        {"light size", [] { shadowSettings.lightSize = 1.5f; }, true},
        {"samples", [] { shadowSettings.softSamples = 2; }, true},
        {"mode", [] { shadowSettings.soft = SoftShadows::Area; }, true},
        {"window", [] { data->width = kWindowSize - 1; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        refined(SoftShadows::Pcf);
        ASSERT_EQ(softShadowProgress().summed, 9);
        c.change();
        frame();
        if (c.restarts) {
            EXPECT_EQ(softShadowProgress().summed, softSamplesOfTheLatestFrame());
            EXPECT_GE(softSamplesOfTheLatestFrame(), 1);
        } else {
            EXPECT_EQ(softShadowProgress().summed, 9);
            EXPECT_EQ(softSamplesOfTheLatestFrame(), 0);
        }
        data->width = kWindowSize;
        data->sceneTime = 0.0;
        testing::internal::CaptureStdout();
        resetControls();
        testing::internal::GetCapturedStdout();
    }
    // The camera too: another view of the same moment.
    refined(SoftShadows::Area);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    data->cameraModelview[12] += 1.0f;
    displayShadowScene(false);
    EXPECT_EQ(softShadowProgress().summed, softSamplesOfTheLatestFrame());
    // While time runs every frame is a new moment, with its own few samples.
    for (int i = 1; i <= 3; ++i) {
        data->sceneTime = 0.01 * i;
        frame();
        EXPECT_EQ(softShadowProgress().summed, softSamplesOfTheLatestFrame());
        EXPECT_GE(softSamplesOfTheLatestFrame(), 1);
        EXPECT_LE(softSamplesOfTheLatestFrame(), 9);
    }
}

// The mask over soft shadows tints by the samples' averaged shadow share, and
// the probe finds the same share: where the probe finds a lit fraction F
// (averaged over the samples), the mask is the frame tinted red by
// 0.6 (1 - F), across the whole penumbra, as it is over hard shadows.
TEST_F(SoftShadowsTest, MaskAndProbeAgreeOnTheAveragedShadow) {
    for (const SoftShadows soft : {SoftShadows::Hard, SoftShadows::Pcf, SoftShadows::Area}) {
        SCOPED_TRACE(softShadowsName(soft));
        shadowSettings.view = ShadowView::Final;
        const Pixels final = refined(soft, 3, 1.0f);
        shadowSettings.view = ShadowView::Mask;
        const Pixels mask = frame(true);
        int checked = 0, partly = 0, lit = 0, inShadow = 0;
        for (const double x : {8.0, 13.0, 18.0}) {
            const auto [column, inside] = pixelOfFloor(x, 2.0);
            const int outside = pixelOfFloor(x, 11.0).second;
            for (int y = std::min(inside, outside); y <= std::max(inside, outside); ++y) {
                const ProbeResult probe = probePixel(column, kWindowSize - 1 - y);
                ASSERT_FALSE(probe.background);
                ASSERT_FALSE(probe.outsideMap);
                const int samples = soft == SoftShadows::Hard ? 0 : 9;
                EXPECT_EQ(probe.samples, samples);
                EXPECT_LE(probe.samplesLit + probe.samplesInShadow, samples);
                if (probe.litFraction >= 1.0f) {
                    EXPECT_EQ(probe.samplesLit, samples);
                }
                if (probe.litFraction <= 0.0f) {
                    EXPECT_EQ(probe.samplesInShadow, samples);
                }
                const double tint = 0.6 * (1.0 - probe.litFraction);
                const size_t at = (static_cast<size_t>(y) * kWindowSize + static_cast<size_t>(column)) * 3;
                for (int c = 0; c < 3; ++c) {
                    const double expected = final[at + c] * (1.0 - tint) + (c == 0 ? 255.0 * tint : 0.0);
                    EXPECT_NEAR(mask[at + c], expected, 4.0)
                        << "pixel " << column << ", " << y << ": " << describeProbe(column, kWindowSize - 1 - y, probe);
                }
                ++checked;
                partly += probe.litFraction > 0.0f && probe.litFraction < 1.0f ? 1 : 0;
                lit += probe.litFraction >= 1.0f ? 1 : 0;
                inShadow += probe.litFraction <= 0.0f ? 1 : 0;
            }
        }
        EXPECT_GT(partly, soft == SoftShadows::Hard ? 0 : 8);
        EXPECT_GT(lit, 20);
        EXPECT_GT(inShadow, 20);
        EXPECT_EQ(checked, partly + lit + inShadow);
    }
}

TEST(SoftSamples, EveryCellComesOnceTheMiddleFirstAndTheNextFarFromIt) {
    for (int n = SOFT_SAMPLES_FEWEST; n <= SOFT_SAMPLES_MOST; ++n) {
        SCOPED_TRACE(n);
        std::set<std::pair<int, int>> cells;
        for (int k = 0; k < n * n; ++k) {
            int column = -1, row = -1;
            softSampleCell(n, k, &column, &row);
            ASSERT_GE(column, 0);
            ASSERT_LT(column, n);
            ASSERT_GE(row, 0);
            ASSERT_LT(row, n);
            cells.insert({column, row});
        }
        EXPECT_EQ(cells.size(), static_cast<size_t>(n * n));
        double a = 0.0, b = 0.0;
        softSamplePoint(n, 0, &a, &b);
        EXPECT_LE(std::hypot(a, b), std::sqrt(2.0) / n + 1e-9);  // the middle, or next to it
        // The second as far from the first as any cell.
        double a1 = 0.0, b1 = 0.0, farthest = 0.0;
        softSamplePoint(n, 1, &a1, &b1);
        for (int k = 1; k < n * n; ++k) {
            double ak = 0.0, bk = 0.0;
            softSamplePoint(n, k, &ak, &bk);
            farthest = std::max(farthest, std::hypot(ak - a, bk - b));
        }
        EXPECT_DOUBLE_EQ(std::hypot(a1 - a, b1 - b), farthest);
    }
}

TEST(SoftSamples, PcfLookupsSpreadOverTheKernelAFractionOfATexelApart) {
    for (int n = SOFT_SAMPLES_FEWEST; n <= SOFT_SAMPLES_MOST; ++n) {
        SCOPED_TRACE(n);
        std::set<float> across;
        double sum = 0.0;
        for (int k = 0; k < n * n; ++k) {
            float ds = 0.0f, dt = 0.0f;
            pcfLookupOffset(n, k, 1024, &ds, &dt);
            EXPECT_LE(std::fabs(ds) * 1024, PCF_KERNEL_TEXELS / 2);
            EXPECT_LE(std::fabs(dt) * 1024, PCF_KERNEL_TEXELS / 2);
            across.insert(ds);
            sum += ds + dt;
        }
        EXPECT_EQ(across.size(), static_cast<size_t>(n));
        EXPECT_NEAR(sum, 0.0, 1e-6);  // centred on the point's own place
        const double step = (*across.rbegin() - *across.begin()) * 1024 / (n - 1);
        EXPECT_NEAR(step, PCF_KERNEL_TEXELS / n, 1e-3);
        if (n >= 3) {
            EXPECT_LT(step, 1.0);
        }
    }
}

TEST(SoftSamples, AreaViewpointsLieOnTheLightsDiscAcrossItsDirection) {
    const struct {
        const char* name;
        float direction[3];
        float up[3];
    } lights[] = {
        {"looking down at 45 degrees", {1, -1, 0}, {0, 1, 0}},
        {"looking straight down", {0, -1, 0}, {0, 0, 1}},
        {"looking along its up vector", {0, 2, 0}, {0, 1, 0}},
    };
    for (const auto& light : lights) {
        for (const int n : {2, 3, 8}) {
            SCOPED_TRACE(std::string(light.name) + ", " + std::to_string(n));
            double length = std::sqrt(light.direction[0] * light.direction[0] + light.direction[1] * light.direction[1] +
                                      light.direction[2] * light.direction[2]);
            double mean[3] = {0, 0, 0};
            double farthest = 0.0;
            for (int k = 0; k < n * n; ++k) {
                float offset[3];
                areaLightOffset(light.direction, light.up, 2.5, n, k, offset);
                const double along = (offset[0] * light.direction[0] + offset[1] * light.direction[1] +
                                      offset[2] * light.direction[2]) / length;
                EXPECT_NEAR(along, 0.0, 1e-5);
                const double radius = std::sqrt(offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2]);
                EXPECT_LE(radius, 2.5 + 1e-5);
                farthest = std::max(farthest, radius);
                for (int i = 0; i < 3; ++i) mean[i] += offset[i] / (n * n);
            }
            // Spread over the disc, centred on the light.
            EXPECT_GT(farthest, 2.5 * (n - 1) / n - 1e-5);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(mean[i], 0.0, 1e-5);
        }
    }
}

TEST(SoftProbe, LineNamesTheSamplesThatLightThePoint) {
    ProbeResult result;
    result.background = false;
    result.world[0] = 9.0f;
    result.lightDepth = 0.9875f;
    result.mapDepth = 0.98125f;
    result.margin = 0.00625f;
    result.litFraction = 0.5f;
    result.soft = SoftShadows::Area;
    result.samples = 9;
    result.samplesLit = 4;
    result.samplesInShadow = 4;
    result.lightToPoint = 32.5;
    result.lightToSurface = 21.25;
    result.haveNormal = true;
    result.normalDotLight = 0.75f;
    result.spotAngle = 12.5f;
    result.spotCutoff = 60.0f;
    EXPECT_EQ(probeVerdict(result), ProbeVerdict::PartlyLit);
    const std::string line = describeProbe(10, 20, result);
    EXPECT_NE(line.find("  -> partly lit (0.50)  |  light to point 32.50, to stored surface 21.25  lit fraction 0.50 "
                        "over 9 samples (area 3x3, linear): 4 light it, 4 do not, 1 in part  N.L 0.750"),
              std::string::npos)
        << line;
    result.soft = SoftShadows::Pcf;
    result.samples = 64;
    result.samplesLit = 64;
    result.samplesInShadow = 0;
    result.litFraction = 1.0f;
    EXPECT_EQ(probeVerdict(result), ProbeVerdict::Lit);
    EXPECT_NE(describeProbe(10, 20, result).find("lit fraction 1.00 over 64 samples (pcf 8x8, linear): 64 light it, 0 do "
                                                 "not, 0 in part"),
              std::string::npos);
}

}  // namespace
