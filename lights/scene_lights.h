// scene_lights.h — the demo's two spot lights and the shadow-casting light's view.
#ifndef LIGHTS_SCENE_LIGHTS_H
#define LIGHTS_SCENE_LIGHTS_H

// Creates both lights and reads "shadow_caster.txt", then "shadow_light.txt".
void initLights();
class Light;

// The caster's field of view, degrees, when it is fixed.
constexpr double CASTER_FIELD_OF_VIEW = 45.0;
// The widest field of view fitted to a spot cone: a perspective projection
// cannot reach 180 degrees, and near it the map's texels spread over ever
// wider angles at the edges.
constexpr double WIDEST_CASTER_FIELD_OF_VIEW = 170.0;

// The field of view, degrees, of the caster's projection: the fixed 45, or
// when fitted to the spot cone twice its cut-off, at most the widest above.
double shadowCasterFieldOfView(const Light* light, bool fitSpotCone);
// Evaluates the caster's motion and stores its view matrices, with the field
// of view above.
void positionCameraAtShadowCaster(bool fitSpotCone = false);

#endif  // LIGHTS_SCENE_LIGHTS_H
