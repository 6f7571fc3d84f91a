// soft_shadows.cpp — the soft shadows' sum in the accumulation buffer, kept
// and refined from frame to frame.
#include <epoxy/gl.h>

#include "render/soft_shadows.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "lights/light.h"
#include "lights/light_motion.h"
#include "lights/scene_lights.h"
#include "render/debug_views.h"
#include "render/light_projection.h"
#include "render/pass_timers.h"
#include "render/passes.h"
#include "render/shadow_map.h"
#include "render/shadow_settings.h"
#include "render/soft_samples.h"
#include "state/state.h"

namespace {

// Everything the sum's picture depends on, as of the frame that started it.
struct SumInputs {
    double sceneTime;
    float cameraProjection[16];
    float cameraModelview[16];
    int width;
    int height;
    int mapSize;
    uint32_t texture;
    uint32_t sceneList;
    ShadowView view;
    float offsetFactor;
    float offsetUnits;
    CulledFace culledFace;
    bool nearestFilter;
    OutsideMap outside;
    LightFov lightFov;
    SoftShadows soft;
    int softSamples;
    float lightSize;

    // What the map of the light's own position depends on: when it changed,
    // a hard frame would render its map again.
    bool sameMap(const SumInputs& other) const {
        return sceneTime == other.sceneTime && mapSize == other.mapSize && texture == other.texture &&
               sceneList == other.sceneList && offsetFactor == other.offsetFactor &&
               offsetUnits == other.offsetUnits && culledFace == other.culledFace && lightFov == other.lightFov;
    }
    bool operator==(const SumInputs& other) const {
        return sameMap(other) &&
               std::equal(cameraProjection, cameraProjection + 16, other.cameraProjection) &&
               std::equal(cameraModelview, cameraModelview + 16, other.cameraModelview) && width == other.width &&
               height == other.height && view == other.view && nearestFilter == other.nearestFilter &&
               outside == other.outside && soft == other.soft && softSamples == other.softSamples &&
               lightSize == other.lightSize;
    }
};

SumInputs currentInputs() {
    SumInputs inputs{};
    inputs.sceneTime = data->sceneTime;
    std::copy(data->cameraProjection, data->cameraProjection + 16, inputs.cameraProjection);
    std::copy(data->cameraModelview, data->cameraModelview + 16, inputs.cameraModelview);
    inputs.width = data->width;
    inputs.height = data->height;
    inputs.mapSize = data->shadowMapSize;
    inputs.texture = data->shadowTexture;
    inputs.sceneList = data->sceneList;
    inputs.view = shadowSettings.view;
    inputs.offsetFactor = shadowSettings.offsetFactor;
    inputs.offsetUnits = shadowSettings.offsetUnits;
    inputs.culledFace = shadowSettings.culledFace;
    inputs.nearestFilter = shadowSettings.nearestFilter;
    inputs.outside = shadowSettings.outside;
    inputs.lightFov = shadowSettings.lightFov;
    inputs.soft = shadowSettings.soft;
    inputs.softSamples = std::clamp(shadowSettings.softSamples, SOFT_SAMPLES_FEWEST, SOFT_SAMPLES_MOST);
    inputs.lightSize = shadowSettings.lightSize;
    return inputs;
}

using Clock = std::chrono::steady_clock;

struct Sum {
    bool started = false;
    SumInputs inputs{};
    int summed = 0;
    int wanted = 0;
    int frames = 0;                // frames that added to it
    Clock::time_point startedAt;  // when the frame that started it began
};
Sum sum;
int latestFrameSamples = 0;

// What the passes cost lately, milliseconds (below 0: not measured yet),
// for the frames' sample budget: a depth pass that renders the map, and one
// sample's lit and shadow passes with their accumulation. They are measured
// for one way of drawing (soft mode, view, map and window size) and forgotten
// when it changes.
struct Costs {
    double depthMs = -1.0;
    double sampleMs = -1.0;
    SoftShadows soft = SoftShadows::Hard;
    ShadowView view = ShadowView::Final;
    int mapSize = 0;
    int width = 0;
    int height = 0;
};
Costs costs;

double millisecondsSince(Clock::time_point start) {
    // GL queues its work: the time is the work's only once it is done.
    glFinish();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Recent measurements weigh most, without one slow frame swinging the budget.
void note(double& estimate, double ms) { estimate = estimate < 0.0 ? ms : 0.7 * estimate + 0.3 * ms; }

void forgetCostsOnChange(const SumInputs& inputs) {
    if (costs.soft == inputs.soft && costs.view == inputs.view && costs.mapSize == inputs.mapSize &&
        costs.width == inputs.width && costs.height == inputs.height) {
        return;
    }
    costs = Costs{-1.0, -1.0, inputs.soft, inputs.view, inputs.mapSize, inputs.width, inputs.height};
}

// The samples a frame may add: as many as keep its passes within twice what
// the hard frame's passes cost at this moment. The hard frame renders its map
// only when the map's inputs changed (`mapChanged`); it draws one shadowed
// rendering. A pcf frame renders the map as the hard frame does and each
// sample costs the passes; an area sample costs a map and the passes.
int sampleBudget(bool mapChanged) {
    if (costs.sampleMs <= 0.0) return 1;
    const double depth = std::max(costs.depthMs, 0.0);
    const double hard = (mapChanged ? depth : 0.0) + costs.sampleMs;
    const bool area = shadowSettings.soft == SoftShadows::Area;
    const double fixed = area || !mapChanged ? 0.0 : depth;
    const double each = area ? depth + costs.sampleMs : costs.sampleMs;
    const double budget = std::floor((2.0 * hard - fixed) / each);
    return budget >= 1.0 ? static_cast<int>(std::min(budget, 64.0)) : 1;
}

// One shadowed rendering of the view added to the sum with `weight`. The
// mask's sum carries the red tint's share in its alpha: none for the lit
// pass, the comparison's for the shadow pass.
void addRendering(ShadowView view, float weight) {
    if (view != ShadowView::Shadow) {
        beginSection(SECTION_LIT_PASS);
        shadowSecondPass();
        if (view == ShadowView::Mask) {
            glPushAttrib(GL_COLOR_BUFFER_BIT);
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glPopAttrib();
        }
        glAccum(GL_ACCUM, weight);
        endSection(SECTION_LIT_PASS);
    }
    if (view != ShadowView::Lit) {
        beginSection(SECTION_SHADOW_PASS);
        shadowThirdPass();
        if (view == ShadowView::Mask) writeShadowShareToAlpha();
        glAccum(GL_ACCUM, weight);
        endSection(SECTION_SHADOW_PASS);
    }
}

// The depth pass, timed for the budget when it renders a map.
void depthPass() {
    const unsigned before = shadowMapGeneration();
    const Clock::time_point start = Clock::now();
    beginSection(SECTION_DEPTH_PASS);
    shadowFirstPass();
    endSection(SECTION_DEPTH_PASS);
    if (shadowMapGeneration() != before) note(costs.depthMs, millisecondsSince(start));
}

const float NO_SHIFT[3] = {0.0f, 0.0f, 0.0f};

// Samples `first` .. `first + count - 1` of the sum, each weighted 1 / N².
void addSamples(int first, int count) {
    const int n = sum.inputs.softSamples;
    const float weight = 1.0f / static_cast<float>(sum.wanted);
    const ShadowView view = sum.inputs.view;
    const bool area = sum.inputs.soft == SoftShadows::Area;
    const bool coneFov = shadowSettings.lightFov == LightFov::Cone;
    // Work queued before belongs to no sample.
    glFinish();
    if (area) {
        // The disc faces the light's direction of this moment.
        positionCameraAtShadowCaster(coneFov);
    } else {
        depthPass();
    }
    const Light* light = data->casterMotion->light;
    const float direction[3] = {light->direction->x, light->direction->y, light->direction->z};
    const float up[3] = {light->up->x, light->up->y, light->up->z};
    for (int k = first; k < first + count; ++k) {
        if (area) {
            float shift[3];
            areaLightOffset(direction, up, sum.inputs.lightSize, n, k, shift);
            setCasterViewShift(shift);
            depthPass();
        } else {
            float ds = 0.0f, dt = 0.0f;
            pcfLookupOffset(n, k, sum.inputs.mapSize, &ds, &dt);
            setShadowLookupOffset(ds, dt);
        }
        glFinish();
        const Clock::time_point start = Clock::now();
        addRendering(view, weight);
        note(costs.sampleMs, millisecondsSince(start));
    }
    setShadowLookupOffset(0.0f, 0.0f);
    if (area) {
        setCasterViewShift(NO_SHIFT);
        // The probe, the frustum and the inset ask the light's own view.
        positionCameraAtShadowCaster(coneFov);
    }
}

// The depth buffer as the passes leave it, without adding anything: for a
// frame whose sum is complete, so that the probe, the frustum and the mask
// still meet the scene's surfaces.
void layDownDepth(ShadowView view) {
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    if (view == ShadowView::Lit) {
        shadowSecondPass();
    } else {
        shadowThirdPass();
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

}  // namespace

bool softShadowsKeepAccumulation() { return shadowSettings.soft != SoftShadows::Hard; }

void displaySoftShadows(bool complete) {
    const Clock::time_point frameStart = Clock::now();
    const SumInputs inputs = currentInputs();
    const bool continuing = sum.started && sum.inputs == inputs;
    const bool mapChanged = !sum.started || !sum.inputs.sameMap(inputs);
    forgetCostsOnChange(inputs);
    if (!continuing) {
        glClear(GL_ACCUM_BUFFER_BIT);
        sum.started = true;
        sum.inputs = inputs;
        sum.summed = 0;
        sum.wanted = inputs.softSamples * inputs.softSamples;
        sum.frames = 0;
        sum.startedAt = frameStart;
    }
    const int missing = sum.wanted - sum.summed;
    const int adding = complete ? missing : std::min(missing, sampleBudget(mapChanged));
    if (adding > 0) {
        addSamples(sum.summed, adding);
        sum.summed += adding;
        ++sum.frames;
    } else {
        layDownDepth(inputs.view);
    }
    latestFrameSamples = adding;
    if (shadowSettings.mapInset && inputs.soft == SoftShadows::Area) {
        // The inset shows the light's own map, not the last sample's.
        beginSection(SECTION_DEPTH_PASS);
        shadowFirstPass();
        endSection(SECTION_DEPTH_PASS);
    }
    // Each sample is at most 1 in any channel, so the sum of weights
    // summed / wanted never passes 1 either (Mesa wraps it round when it
    // does); returned scaled up, it is the samples' average.
    glAccum(GL_RETURN, static_cast<float>(sum.wanted) / static_cast<float>(sum.summed));
    if (inputs.view == ShadowView::Mask) drawShadowMaskFromAlpha();
    // The benchmark tells how long a still picture takes to refine.
    if (adding > 0 && sum.summed == sum.wanted && passTiming() == PassTiming::Summary) {
        std::printf("soft shadows: all %d samples of %s %dx%d summed in %d frame%s, %.1f ms from the start of the "
                    "sum's first frame\n",
                    sum.wanted, softShadowsName(inputs.soft), inputs.softSamples, inputs.softSamples, sum.frames,
                    sum.frames == 1 ? "" : "s", millisecondsSince(sum.startedAt));
    }
}

void restartSoftShadows() {
    sum.started = false;
    sum.summed = 0;
}

SoftShadowProgress softShadowProgress() {
    const int n = std::clamp(shadowSettings.softSamples, SOFT_SAMPLES_FEWEST, SOFT_SAMPLES_MOST);
    const bool current = sum.started && sum.inputs.soft == shadowSettings.soft && sum.inputs.softSamples == n &&
                         sum.inputs.view == shadowSettings.view;
    return {current ? sum.summed : 0, n * n};
}

int softSamplesOfTheLatestFrame() { return latestFrameSamples; }
