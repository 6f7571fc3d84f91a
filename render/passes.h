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
void shadowSecondPass();
void shadowThirdPass();

#endif  // RENDER_PASSES_H
