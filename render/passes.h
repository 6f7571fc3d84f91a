// passes.h — the three shadow-mapping passes.
#ifndef RENDER_PASSES_H
#define RENDER_PASSES_H

// How the passes draw the scene once their state is set: the depth pass with
// unit 1 active, the lit passes with unit 0 active. By default the scene list;
// the frame reference (bench/) draws the same triangles from vertex buffers,
// so that the two differ in the draw calls only.
enum class ScenePass { Depth, Lit };
using SceneDrawer = void (*)(ScenePass pass);
void setSceneDrawer(SceneDrawer drawer);

// Makes the next depth pass render the map even if nothing it depends on
// changed (after something outside its inputs changed the scene).
void invalidateShadowMap();
void shadowFirstPass();
// The lit pass (both lights where the comparison says the light sees the
// surface) and the shadow pass (the second light alone where it does not)
// split every pixel between them: their comparisons are complements, so the
// shares the map's filter gives them add up to one, and each pass alone is at
// most what its lights give unshadowed. Added to the accumulation buffer with
// one weight, the two make one shadowed rendering; renderings whose weights
// add up to one sum to no more than 1 in any channel.
void shadowSecondPass();
void shadowThirdPass();

#endif  // RENDER_PASSES_H
