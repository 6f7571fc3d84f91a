// debug_views.h — pictures that show how the shadow comes about: the shadow
// map itself (whole window or a corner inset), the shadow mask over the frame,
// and the shadow-casting light's view volume. Each leaves the GL state as it
// found it.
#ifndef RENDER_DEBUG_VIEWS_H
#define RENDER_DEBUG_VIEWS_H

// The shadow map over the whole window, as the light sees it: the stored depth
// turned back into distance from the light (between its near and far plane),
// spread over the distances the map holds, nearest black; texels where
// nothing was drawn are white.
void drawDepthView();
// The same picture in the lower right corner of the window.
void drawMapInset();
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

// The grey picture's value for a stored depth, given the light's projection
// near and far planes and the nearest and farthest distances in the map:
// 0 at `nearest`, 1 at `farthest`; 1 for depth 1 (nothing drawn).
float depthViewGrey(float depth, float nearPlane, float farPlane, float nearest, float farthest);
// Distance from the light of a stored depth (0..1), for a perspective
// projection with the given near and far planes.
float linearDepth(float depth, float nearPlane, float farPlane);

#endif  // RENDER_DEBUG_VIEWS_H
