// debug_views.h — pictures that show how the shadow comes about: the shadow
// mask over the frame and the shadow-casting light's view volume (the map
// itself is depth_view.h's). Each leaves the GL state as it found it.
#ifndef RENDER_DEBUG_VIEWS_H
#define RENDER_DEBUG_VIEWS_H

// Over the finished frame, three classes: every pixel whose surface the
// shadow comparison puts in shadow (farther from the light than the map's
// depth) tinted red, as far as the filter puts it there; every pixel whose
// surface lies outside the map (its map coordinates outside [0, 1)) tinted
// blue, whatever the map's edge or border answers there; lit pixels keep
// their colour exactly.
void drawShadowMask();
// The shadow-casting light's view volume, the part of the scene its map
// covers, as magenta lines seen from the camera: cut at the bounds of the
// scene model and the light, and hidden behind the surfaces in front of them.
void drawLightFrustum();

// Saves every GL state and both matrices, then sets a plain state for flat
// drawing over the window: no lighting, depth test, culling, alpha test,
// blending or texturing, identity matrices, unit 0 active. endFlatDrawing puts
// everything back.
void beginFlatDrawing();
void endFlatDrawing();

#endif  // RENDER_DEBUG_VIEWS_H
