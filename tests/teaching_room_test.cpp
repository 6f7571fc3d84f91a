// The probe against the shadow mask in the shipped storage room, where most
// of what the camera sees lies outside the light's 45 degree view: at the
// moment the README's pictures show (scene time 1.7), every probed pixel
// the mask tints blue is one the probe finds outside the map, and inside
// the map the red tint is the share the probe finds in shadow.
#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "input/camera.h"
#include "input/keyboard.h"
#include "render/frame.h"
#include "render/probe.h"
#include "render/scene.h"
#include "render/shadow_map.h"
#include "render/shadow_settings.h"
#include "state/state.h"
#include "support/engine_record.h"
#include "support/test_support.h"

namespace {

// Half the demo's window, same shape: the same picture at a quarter of the cost.
constexpr int kWidth = DEFAULT_WINDOW_WIDTH / 2;
constexpr int kHeight = DEFAULT_WINDOW_HEIGHT / 2;
constexpr double kSceneTime = 1.7;

using Pixels = std::vector<unsigned char>;

class StorageRoom : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing_support::ensureGlContext(kWidth, kHeight);
        testing_support::engineRecordForTheProcess();
        data->width = kWidth;
        data->height = kHeight;
        glEnable(GL_DEPTH_TEST);
        glDrawBuffer(GL_BACK);
        glClearColor(0, 0, 0, 0);
        createFrameMatrices();
        data->maxTextureSize = 2048;  // the map the demo would make below 4096, at a quarter of the cost
        data->keys = new KeyState();
        setAssetDirectory(std::string(PROJECT_ROOT) + "/assets");
        testing::internal::CaptureStdout();
        initCamera();
        initScene();
        initShadows();
        testing::internal::GetCapturedStdout();
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    // One frame of the camera path at the scene time, as the display callback draws it.
    static Pixels render(ShadowView view) {
        shadowSettings.view = view;
        data->sceneTime = kSceneTime;
        data->followCameraPath = 1;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
        displayFullViewport();
        setupCamera();
        displayShadowScene();
        Pixels pixels(static_cast<size_t>(kWidth) * kHeight * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    static void use(bool nearest, OutsideMap outside) {
        shadowSettings.nearestFilter = nearest;
        shadowSettings.outside = outside;
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glBindTexture(GL_TEXTURE_2D, data->shadowTexture);
        setShadowMapFilter();
        setShadowMapWrap();
    }
};

TEST_F(StorageRoom, ProbeAndMaskAgreeInsideAndOutsideTheMap) {
    int inside = 0, insideAgreeing = 0, outside = 0, outsideAgreeing = 0;
    const struct {
        bool nearest;
        OutsideMap outside;
    } cases[] = {{false, OutsideMap::Clamp}, {true, OutsideMap::Clamp}, {false, OutsideMap::Shadow}};
    for (const auto& c : cases) {
        use(c.nearest, c.outside);
        const Pixels final = render(ShadowView::Final);
        const Pixels mask = render(ShadowView::Mask);
        int caseInside = 0, caseOutside = 0, caseDisagreeing = 0;
        // A grid over the window, 24 pixels apart.
        for (int y = 12; y < kHeight; y += 24) {
            for (int x = 12; x < kWidth; x += 24) {
                const ProbeResult probe = probePixel(x, kHeight - 1 - y);
                if (probe.background) continue;
                const double tint = probe.outsideMap ? 0.5 : 0.6 * (1.0 - probe.litFraction);
                const double tintColour[3] = {probe.outsideMap ? 0.0 : 1.0, 0.0, probe.outsideMap ? 1.0 : 0.0};
                const size_t at = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 3;
                bool agrees = true;
                for (int k = 0; k < 3; ++k) {
                    const double expected = final[at + k] * (1.0 - tint) + 255.0 * tint * tintColour[k];
                    agrees = agrees && std::fabs(mask[at + k] - expected) <= 3.0;
                }
                ++(probe.outsideMap ? caseOutside : caseInside);
                if (agrees) {
                    ++(probe.outsideMap ? outsideAgreeing : insideAgreeing);
                } else {
                    ++caseDisagreeing;
                }
                EXPECT_TRUE(agrees) << "pixel " << x << ", " << y << " mask (" << int(mask[at]) << ", "
                                    << int(mask[at + 1]) << ", " << int(mask[at + 2]) << ") frame (" << int(final[at])
                                    << ", " << int(final[at + 1]) << ", " << int(final[at + 2])
                                    << "): " << describeProbe(x, kHeight - 1 - y, probe);
            }
        }
        std::printf("storage room at %.1f, %s, outside %s: %d pixels inside the map, %d outside, %d disagreeing\n",
                    kSceneTime, c.nearest ? "nearest" : "linear", outsideMapName(c.outside), caseInside, caseOutside,
                    caseDisagreeing);
        EXPECT_GT(caseInside, 50);
        EXPECT_GT(caseOutside, 100);
        inside += caseInside;
        outside += caseOutside;
    }
    std::printf("storage room: inside the map %d of %d agree, outside %d of %d\n", insideAgreeing, inside,
                outsideAgreeing, outside);
}

}  // namespace
