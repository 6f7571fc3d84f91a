// debug_views.cpp — the shadow map as a picture, the shadow mask and the
// light's view volume.
#include <epoxy/gl.h>

#include "render/debug_views.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lights/light.h"
#include "lights/light_motion.h"
#include "render/light_projection.h"
#include "render/scene.h"
#include "render/shadow_map.h"
#include "state/state.h"

namespace {

// The grey picture of the map is at most this many texels a side: enough for
// any window, and a 4096 map is sampled every fourth texel.
constexpr int GREY_SIDE_LIMIT = 1024;

// How strongly the mask tints a pixel in full shadow.
constexpr float MASK_TINT = 0.6f;

GLuint greyTexture = 0;
unsigned greyGeneration = 0;  // shadowMapGeneration() the picture was made from; 0: none yet
bool greyMade = false;

const Light* caster() { return data->casterMotion->light; }

// Near and far plane of a perspective projection matrix (column-major).
void projectionPlanes(const float* projection, float* nearPlane, float* farPlane) {
    const float c = projection[10];
    const float d = projection[14];
    *nearPlane = d / (c - 1.0f);
    *farPlane = d / (c + 1.0f);
}

// Reads the map back and makes its grey picture, once per rendered map.
void updateGreyTexture() {
    if (greyMade && greyGeneration == shadowMapGeneration()) return;
    const int size = data->shadowMapSize;
    std::vector<float> depth(static_cast<size_t>(size) * static_cast<size_t>(size));
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D, data->shadowTexture);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());

    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    projectionPlanes(caster()->projection, &nearPlane, &farPlane);
    const int step = std::max(1, size / GREY_SIDE_LIMIT);
    const int side = size / step;
    std::vector<float> sampled(static_cast<size_t>(side) * static_cast<size_t>(side));
    float nearest = farPlane;
    float farthest = nearPlane;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float d = depth[static_cast<size_t>(y * step) * static_cast<size_t>(size) + static_cast<size_t>(x * step)];
            sampled[static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)] = d;
            if (d >= 1.0f) continue;
            const float distance = linearDepth(d, nearPlane, farPlane);
            nearest = std::min(nearest, distance);
            farthest = std::max(farthest, distance);
        }
    }
    std::vector<GLubyte> grey(sampled.size());
    for (size_t i = 0; i < sampled.size(); ++i) {
        grey[i] = static_cast<GLubyte>(std::lround(255.0f * depthViewGrey(sampled[i], nearPlane, farPlane, nearest, farthest)));
    }
    glActiveTextureARB(GL_TEXTURE0_ARB);
    if (greyTexture == 0) glGenTextures(1, &greyTexture);
    glBindTexture(GL_TEXTURE_2D, greyTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, side, side, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, grey.data());
    greyGeneration = shadowMapGeneration();
    greyMade = true;
}

// The grey picture of the map in a rectangle of the window (pixels).
void drawGreyMap(int x, int y, int width, int height) {
    updateGreyTexture();
    beginFlatDrawing();
    glViewport(x, y, width, height);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, greyTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    endFlatDrawing();
}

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

float linearDepth(float depth, float nearPlane, float farPlane) {
    const float ndc = 2.0f * depth - 1.0f;
    return 2.0f * nearPlane * farPlane / (farPlane + nearPlane - ndc * (farPlane - nearPlane));
}

float depthViewGrey(float depth, float nearPlane, float farPlane, float nearest, float farthest) {
    if (depth >= 1.0f) return 1.0f;
    if (!(farthest > nearest)) return 0.0f;
    const float grey = (linearDepth(depth, nearPlane, farPlane) - nearest) / (farthest - nearest);
    return std::clamp(grey, 0.0f, 1.0f);
}

void drawDepthView() { drawGreyMap(0, 0, data->width, data->height); }

void drawMapInset() {
    const int side = std::max(1, std::min(data->width, data->height) / 4);
    drawGreyMap(data->width - side, 0, side, side);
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
