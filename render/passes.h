// passes.h — the three shadow-mapping passes and the texture projection.
#ifndef RENDER_PASSES_H
#define RENDER_PASSES_H

// How the passes draw the scene once their state is set: the depth pass with
// unit 1 active, the lit passes with unit 0 active. By default the scene list;
// the frame reference (bench/) draws the same triangles from vertex buffers,
// so that the two differ in the draw calls only.
enum class ScenePass { Depth, Lit };
using SceneDrawer = void (*)(ScenePass pass);
void setSceneDrawer(SceneDrawer drawer);

// The depth pass, then what the current view shows (by default the lit and
// shadow passes summed in the accumulation buffer), then the light frustum
// and the map inset when they are on.
void displayShadowScene();
// Counts the depth passes that rendered the map (a skipped pass does not).
unsigned shadowMapGeneration();
// Makes the next depth pass render the map even if nothing it depends on
// changed (after something outside its inputs changed the scene).
void invalidateShadowMap();
void shadowFirstPass();
void shadowSecondPass();
void shadowThirdPass();
void positionCameraAtLight();
void restoreOriginalCamera();
void createTextureProjectionMatrix();
// Row `index` (0..3) of a column-major 4x4 matrix; other indices leave row unchanged.
void getMatrixRow(float* row, float* matrix, int index);

#endif  // RENDER_PASSES_H
