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

void displayShadowScene();
void shadowFirstPass();
void shadowSecondPass();
void shadowThirdPass();
void positionCameraAtLight();
void restoreOriginalCamera();
void createTextureProjectionMatrix();
// Row `index` (0..3) of a column-major 4x4 matrix; other indices leave row unchanged.
void getMatrixRow(float* row, float* matrix, int index);

#endif  // RENDER_PASSES_H
