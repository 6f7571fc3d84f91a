// shadow_settings.h — what a learner can change about the technique while the
// demo runs: which picture the window shows, the depth pass's bias and
// culling, the shadow map's filter, what the comparison answers outside the
// map, and how wide the light's view is. The defaults are the demo's own frame.
#ifndef RENDER_SHADOW_SETTINGS_H
#define RENDER_SHADOW_SETTINGS_H

// What the window shows.
enum class ShadowView {
    Final,   // the sum of the lit and shadow passes: the demo's frame
    Depth,   // the shadow map as the light sees it, as a grey ramp
    Lit,     // the lit pass alone (shadowSecondPass)
    Shadow,  // the shadow pass alone (shadowThirdPass)
    Mask,    // the final frame, with what the comparison puts in shadow tinted red
};

// The faces the depth pass leaves out of the map.
enum class CulledFace { Front, Back, None };

// What the comparison answers for a point whose map coordinates fall outside
// the map: GL_CLAMP's blend of the edge texels and the border (depth 0), or
// GL_CLAMP_TO_BORDER with a border of depth 1 (lit) or 0 (in shadow).
enum class OutsideMap { Clamp, Lit, Shadow };

// The light's field of view: a fixed 45 degrees, or wide enough for its spot
// cone (twice the cut-off), which puts all the light reaches into the map at
// the price of texels per degree.
enum class LightFov { Fixed, Cone };

struct ShadowSettings {
    ShadowView view = ShadowView::Final;
    bool mapInset = false;                      // the shadow map in a corner of the window
    bool lightFrustum = false;                  // the caster light's view volume as lines
    float offsetFactor = 1.0f;                  // depth pass glPolygonOffset factor
    float offsetUnits = 1.0f;                   // depth pass glPolygonOffset units
    CulledFace culledFace = CulledFace::Front;  // faces turned away from the light go into the map
    bool nearestFilter = false;                 // map filter GL_NEAREST instead of GL_LINEAR
    OutsideMap outside = OutsideMap::Clamp;     // the map's wrap mode and border
    LightFov lightFov = LightFov::Fixed;        // the light's projection
};

extern ShadowSettings shadowSettings;

// Names used in messages, the information overlay and the options.
const char* viewName(ShadowView view);        // "final", "depth", "lit", "shadow", "mask"
const char* culledFaceName(CulledFace face);  // "front", "back", "none"
const char* outsideMapName(OutsideMap outside);  // "clamp", "lit", "shadow"
const char* lightFovName(LightFov fov);          // "fixed", "cone"

#endif  // RENDER_SHADOW_SETTINGS_H
