// debug_views.cpp — the shadow mask and the light's view volume, and the
// flat drawing state the teaching pictures share.
#include <epoxy/gl.h>

#include "render/debug_views.h"

#include <algorithm>
#include <cmath>

#include "lights/light.h"
#include "lights/light_motion.h"
#include "render/light_projection.h"
#include "render/scene.h"
#include "state/state.h"

namespace {

// How strongly the mask tints a pixel in full shadow.
constexpr float MASK_TINT = 0.6f;

const Light* caster() { return data->casterMotion->light; }

// column-major 4 x 4 product a * b.
void multiply(const float* a, const float* b, float* out) {
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[column * 4 + k];
            out[column * 4 + row] = sum;
        }
    }
}

// Inverse of a column-major 4 x 4 matrix by Gauss-Jordan elimination in
// double precision; false when it is singular.
bool invert(const float* m, double* inverse) {
    double a[4][8];
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            a[row][column] = m[column * 4 + row];
            a[row][column + 4] = row == column ? 1.0 : 0.0;
        }
    }
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int row = column + 1; row < 4; ++row) {
            if (std::fabs(a[row][column]) > std::fabs(a[pivot][column])) pivot = row;
        }
        if (std::fabs(a[pivot][column]) < 1e-12) return false;
        std::swap(a[pivot], a[column]);
        const double scale = 1.0 / a[column][column];
        for (double& value : a[column]) value *= scale;
        for (int row = 0; row < 4; ++row) {
            if (row == column) continue;
            const double factor = a[row][column];
            for (int k = 0; k < 8; ++k) a[row][k] -= factor * a[column][k];
        }
    }
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) inverse[column * 4 + row] = a[row][column + 4];
    }
    return true;
}

}  // namespace

void beginFlatDrawing() {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    for (GLenum unit : {GL_TEXTURE1_ARB, GL_TEXTURE0_ARB}) {
        glActiveTextureARB(unit);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
    }
}

void endFlatDrawing() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

void drawShadowMask() {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    restoreOriginalCamera();
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glDisable(GL_TEXTURE_2D);
    // Unit 1 compares as the lit pass does, but answers 1 where that pass
    // would not light (farther than the map): that answer becomes the alpha
    // of a red fragment, so a lit pixel gets alpha 0 and keeps its colour.
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D, data->shadowTexture);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
    glEnable(GL_TEXTURE_GEN_Q);
    createTextureProjectionMatrix();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, GL_GREATER);
    glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE_ARB, GL_ALPHA);
    glColor4f(1.0f, 0.0f, 0.0f, MASK_TINT);
    glCallList(sceneGeometryList());
    glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE_ARB, GL_LUMINANCE);
    glPopAttrib();
}

void drawLightFrustum() {
    float lightMatrix[16];
    multiply(caster()->projection, caster()->modelview, lightMatrix);
    double inverse[16];
    if (!invert(lightMatrix, inverse)) return;
    // The corners of the clip cube, taken back into the world: near face first.
    float corners[8][3];
    for (int i = 0; i < 8; ++i) {
        const double ndc[4] = {(i & 1) ? 1.0 : -1.0, (i & 2) ? 1.0 : -1.0, (i & 4) ? 1.0 : -1.0, 1.0};
        double world[4] = {0, 0, 0, 0};
        for (int row = 0; row < 4; ++row) {
            for (int k = 0; k < 4; ++k) world[row] += inverse[k * 4 + row] * ndc[k];
        }
        for (int axis = 0; axis < 3; ++axis) corners[i][axis] = static_cast<float>(world[axis] / world[3]);
    }
    beginFlatDrawing();
    restoreOriginalCamera();
    glLineWidth(2.0f);
    glColor3f(1.0f, 1.0f, 0.0f);
    // Corner i has x from bit 0, y from bit 1, near/far from bit 2.
    static const int EDGES[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4},
                                     {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    glBegin(GL_LINES);
    for (const auto& edge : EDGES) {
        glVertex3fv(corners[edge[0]]);
        glVertex3fv(corners[edge[1]]);
    }
    glEnd();
    endFlatDrawing();
}
