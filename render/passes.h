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
// Row `index` (0..3) of a column-major 4x4 matrix; other indices leave row unchanged.
void getMatrixRow(float* row, float* matrix, int index);

#endif  // RENDER_PASSES_H
