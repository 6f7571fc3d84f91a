// light_projection.cpp — the camera at the shadow-casting light and back, and
// the projection of the shadow map onto the scene.
#include <epoxy/gl.h>

#include "render/light_projection.h"

#include "lights/light.h"
#include "lights/light_motion.h"
#include "state/state.h"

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
    glLoadMatrixf(matrix_bias);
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

void getMatrixRow(float* row, float* matrix, int index) {
    if (index < 0 || index > 3) return;
    row[0] = matrix[index];
    row[1] = matrix[index + 4];
    row[2] = matrix[index + 8];
    row[3] = matrix[index + 12];
}
