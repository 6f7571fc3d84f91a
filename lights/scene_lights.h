// scene_lights.h — the demo's two spot lights and the shadow-casting light's view.
#ifndef LIGHTS_SCENE_LIGHTS_H
#define LIGHTS_SCENE_LIGHTS_H

// Creates both lights and reads "shadow_caster.txt", then "shadow_light.txt".
void initLights();
// Evaluates the caster's motion and stores its view matrices.
void positionCameraAtShadowCaster();

#endif  // LIGHTS_SCENE_LIGHTS_H
