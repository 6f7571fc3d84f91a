// light_projection.h — the shadow-casting light's matrices as the passes and
// the teaching views use them: the camera placed at the light and back, and
// the texture projection that takes a world position into the shadow map.
#ifndef RENDER_LIGHT_PROJECTION_H
#define RENDER_LIGHT_PROJECTION_H

// Loads the light's projection and modelview matrices.
void positionCameraAtLight();
// Loads the camera's projection and modelview matrices, as stored by the frame.
void restoreOriginalCamera();
// matrix_product = bias x light projection x light modelview, handed to the
// active unit's eye-linear texture generation (the camera's modelview must be
// current, so that the planes are taken in world coordinates).
void createTextureProjectionMatrix();
// Row `index` (0..3) of a column-major 4x4 matrix; other indices leave row unchanged.
void getMatrixRow(float* row, float* matrix, int index);

#endif  // RENDER_LIGHT_PROJECTION_H
