// passes.h — the three shadow-mapping passes and the texture projection.
#ifndef RENDER_PASSES_H
#define RENDER_PASSES_H

void displayShadowScene();
void shadowFirstPass();
void shadowSecondPass();
void shadowThirdPass();
void positionCameraAtLight();
void restoreOriginalCamera();
void createTextureProjectionMatrix();
// The depth pass measures the alpha of the scene's textures once, to know
// whether the alpha test can discard anything there; call this whenever the
// scene model, its textures or the scene list change. A model released and
// another read in its place may sit at the same address, so the model itself
// cannot tell.
void sceneTexturesChanged();
// Row `index` (0..3) of a column-major 4x4 matrix; other indices leave row unchanged.
void getMatrixRow(float* row, float* matrix, int index);

#endif  // RENDER_PASSES_H
