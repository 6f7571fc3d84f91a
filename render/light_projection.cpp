// light_projection.cpp — the camera at the shadow-casting light and back, and
// the projection of the shadow map onto the scene.
#include <epoxy/gl.h>

#include "render/light_projection.h"

#include "lights/light.h"
#include "lights/light_motion.h"
#include "state/state.h"

namespace {

float lookupOffset[2] = {0.0f, 0.0f};
float casterShift[3] = {0.0f, 0.0f, 0.0f};

}  // namespace

void positionCameraAtLight() {
    Light* light = data->casterMotion->light;
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(light->projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(light->modelview);
}

void restoreOriginalCamera() {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(data->cameraProjection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(data->cameraModelview);
}

void createTextureProjectionMatrix() {
    Light* light = data->casterMotion->light;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    if (lookupOffset[0] != 0.0f || lookupOffset[1] != 0.0f) {
        // A translation in (s, t) before the divide by q: s / q + ds.
        glLoadIdentity();
        glTranslatef(lookupOffset[0], lookupOffset[1], 0.0f);
        glMultMatrixf(matrix_bias);
    } else {
        glLoadMatrixf(matrix_bias);
    }
    glMultMatrixf(light->projection);
    glMultMatrixf(light->modelview);
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix_product);
    glPopMatrix();

    // GL applies the inverse of the camera's modelview to these planes, so the
    // generated coordinates are matrix_product times the world position.
    const GLenum coordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
    for (int index = 0; index < 4; ++index) {
        float row[4];
        getMatrixRow(row, matrix_product, index);
        glTexGenfv(coordinates[index], GL_EYE_PLANE, row);
    }
}

void setShadowLookupOffset(float ds, float dt) {
    lookupOffset[0] = ds;
    lookupOffset[1] = dt;
}

void setCasterViewShift(const float offset[3]) {
    for (int i = 0; i < 3; ++i) casterShift[i] = offset[i];
}

void shiftCasterView() {
    if (casterShift[0] == 0.0f && casterShift[1] == 0.0f && casterShift[2] == 0.0f) return;
    // The view from eye + o towards the same direction is the view from the
    // eye of the world moved by -o: M' = M T(-o), whose last column is
    // M's last column minus M's rotation applied to o.
    float* m = data->casterMotion->light->modelview;
    for (int row = 0; row < 3; ++row) {
        m[12 + row] -= m[row] * casterShift[0] + m[4 + row] * casterShift[1] + m[8 + row] * casterShift[2];
    }
}

void getMatrixRow(float* row, float* matrix, int index) {
    if (index < 0 || index > 3) return;
    row[0] = matrix[index];
    row[1] = matrix[index + 4];
    row[2] = matrix[index + 8];
    row[3] = matrix[index + 12];
}
