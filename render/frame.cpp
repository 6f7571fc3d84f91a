// frame.cpp — what one frame shows: the depth pass, then the current view.
#include <epoxy/gl.h>

#include "render/frame.h"

#include "render/debug_views.h"
#include "render/depth_view.h"
#include "render/pass_timers.h"
#include "render/passes.h"
#include "render/shadow_settings.h"

namespace {

// One shadowed rendering, the lit and the shadow pass, added to the
// accumulation buffer `weight` times.
void accumulateShadowedRendering(float weight) {
    beginSection(SECTION_LIT_PASS);
    shadowSecondPass();
    glAccum(GL_ACCUM, weight);
    endSection(SECTION_LIT_PASS);

    beginSection(SECTION_SHADOW_PASS);
    shadowThirdPass();
    glAccum(GL_ACCUM, weight);
    endSection(SECTION_SHADOW_PASS);
}

}  // namespace

void displayShadowScene() {
    glReadBuffer(GL_BACK);

    beginSection(SECTION_DEPTH_PASS);
    shadowFirstPass();
    endSection(SECTION_DEPTH_PASS);

    const ShadowView view = shadowSettings.view;
    if (view == ShadowView::Final || view == ShadowView::Mask) {
        accumulateShadowedRendering(1.0f);
        // Mesa's accumulation buffer wraps a sum above 1 instead of clamping
        // it; the two passes' split of each pixel keeps the sum within 1.
        glAccum(GL_RETURN, 1.0f);
        if (view == ShadowView::Mask) drawShadowMask();
    } else if (view == ShadowView::Lit) {
        // Each pass alone: the back buffer holds its picture, nothing is summed.
        beginSection(SECTION_LIT_PASS);
        shadowSecondPass();
        endSection(SECTION_LIT_PASS);
    } else if (view == ShadowView::Shadow) {
        beginSection(SECTION_SHADOW_PASS);
        shadowThirdPass();
        endSection(SECTION_SHADOW_PASS);
    } else {
        drawDepthView();
    }
    // The depth view is the map itself, not a picture of the scene.
    if (shadowSettings.lightFrustum && view != ShadowView::Depth) drawLightFrustum();
    if (shadowSettings.mapInset) drawMapInset();
}
