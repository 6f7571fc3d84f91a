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

// Soft shadows move the map's lookups and the light's viewpoint a little for
// each of their samples; both are zero for hard shadows, and then nothing of
// the matrices changes.
//
// The shadow coordinates' offset (ds, dt), in map coordinates (1 / map size
// is one texel): createTextureProjectionMatrix puts it in front of the bias,
// so that every lookup falls that far from the point's own place in the map.
void setShadowLookupOffset(float ds, float dt);
// The caster's viewpoint moved by `offset` (world units), its direction and
// up kept: shiftCasterView applies it to the light's modelview as the depth
// pass computes it, so that the map and the lookups see the scene from there.
void setCasterViewShift(const float offset[3]);
void shiftCasterView();

// Row `index` (0..3) of a column-major 4x4 matrix; other indices leave row unchanged.
void getMatrixRow(float* row, float* matrix, int index);

#endif  // RENDER_LIGHT_PROJECTION_H
