// debug_views.cpp — the shadow mask and the light's view volume, and the
// flat drawing state the teaching pictures share.
#include <epoxy/gl.h>

#include "render/debug_views.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "libraries/glm/glm.h"

#include "lights/light.h"
#include "lights/light_motion.h"
#include "render/light_projection.h"
#include "render/scene.h"
#include "state/state.h"

namespace {

// How strongly the mask tints a pixel in full shadow, and one outside the map.
constexpr float MASK_TINT = 0.6f;
constexpr float OUTSIDE_TINT = 0.5f;

// The frustum's colour: no material of the scenes is anywhere near magenta,
// and the mask's tints are pure red and blue.
constexpr float FRUSTUM_COLOUR[3] = {1.0f, 0.0f, 1.0f};

GLuint mapSquareTextures[2] = {0, 0};  // alpha 1 inside the map's square, 0 outside; and the reverse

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

// A 1 x 1 alpha texture whose single texel answers for the inside of the
// map's square and whose border for the outside. Projected as the map is,
// with GL_CLAMP_TO_BORDER and nearest filtering, it reads its texel exactly
// where the map coordinates lie in [0, 1) and its border everywhere else.
// Binds it on the active unit.
void bindMapSquareTexture(bool inside) {
    GLuint& name = mapSquareTextures[inside ? 0 : 1];
    if (name == 0) {
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        const GLubyte texel = inside ? 255 : 0;
        const GLfloat border[4] = {0.0f, 0.0f, 0.0f, inside ? 0.0f : 1.0f};
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 1, 1, 0, GL_ALPHA, GL_UNSIGNED_BYTE, &texel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    }
    glBindTexture(GL_TEXTURE_2D, name);
}

// Texture coordinates on the active unit generated as the lit passes make
// them on unit 1: the shadow map's (s, t, r, q) of each world point.
void projectMapCoordinates() {
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
    glEnable(GL_TEXTURE_GEN_Q);
    createTextureProjectionMatrix();
}

// Tints every pixel of the frame towards (r, g, b) by the share the scene's
// geometry leaves in the window's alpha: `share` times what the texture
// units make of it, at the surface the depth buffer holds. The share is
// written, not blended, so that surfaces drawn twice at the same depth (a
// decal on a wall, two faces of one box) tint once, as the probe sees them;
// then one rectangle over the window blends the colour in by that share.
void tintByShare(float r, float g, float b, float share) {
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1.0f, 1.0f, 1.0f, share);
    glCallList(sceneGeometryList());

    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    for (GLenum unit : {GL_TEXTURE1_ARB, GL_TEXTURE0_ARB}) {
        glActiveTextureARB(unit);
        glDisable(GL_TEXTURE_2D);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor4f(r, g, b, 1.0f);
    glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

// The scene model's bounds in the world, for the frustum's lines; false
// without a model or vertices.
bool sceneBounds(float* lowest, float* highest) {
    const GlmModel* model = data->model;
    if (model == nullptr || model->vertices == nullptr || model->numvertices == 0) return false;
    for (int axis = 0; axis < 3; ++axis) {
        lowest[axis] = std::numeric_limits<float>::infinity();
        highest[axis] = -std::numeric_limits<float>::infinity();
    }
    for (uint32_t i = 1; i <= model->numvertices; ++i) {
        const float* v = &model->vertices[3 * static_cast<size_t>(i)];
        for (int axis = 0; axis < 3; ++axis) {
            if (!std::isfinite(v[axis])) continue;
            lowest[axis] = std::min(lowest[axis], v[axis]);
            highest[axis] = std::max(highest[axis], v[axis]);
        }
    }
    return lowest[0] <= highest[0] && lowest[1] <= highest[1] && lowest[2] <= highest[2];
}

// Cuts the segment a-b to the box (Liang-Barsky); false when none of it is inside.
bool clipToBox(float* a, float* b, const float* lowest, const float* highest) {
    double enter = 0.0;
    double leave = 1.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double delta = static_cast<double>(b[axis]) - a[axis];
        const double toLow = lowest[axis] - static_cast<double>(a[axis]);
        const double toHigh = highest[axis] - static_cast<double>(a[axis]);
        if (delta == 0.0) {
            if (toLow > 0.0 || toHigh < 0.0) return false;
            continue;
        }
        double t0 = toLow / delta;
        double t1 = toHigh / delta;
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    float from[3], to[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double delta = static_cast<double>(b[axis]) - a[axis];
        from[axis] = static_cast<float>(a[axis] + enter * delta);
        to[axis] = static_cast<float>(a[axis] + leave * delta);
    }
    std::copy(from, from + 3, a);
    std::copy(to, to + 3, b);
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
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    // Unit 0 answers 1 inside the map's square and 0 outside it, so that the
    // red below tints only what the map covers.
    glActiveTextureARB(GL_TEXTURE0_ARB);
    bindMapSquareTexture(true);
    glEnable(GL_TEXTURE_2D);
    projectMapCoordinates();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Unit 1 compares as the lit pass does, but answers 1 where that pass
    // would not light (farther than the map): that answer becomes the tint's
    // share, so a lit pixel gets 0 and keeps its colour.
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D, data->shadowTexture);
    glEnable(GL_TEXTURE_2D);
    projectMapCoordinates();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, GL_GREATER);
    glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE_ARB, GL_ALPHA);
    tintByShare(1.0f, 0.0f, 0.0f, MASK_TINT);
    glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE_ARB, GL_LUMINANCE);
    // Outside the square the comparison meets the map's edge or border, not
    // the depth of anything in that direction: tinted blue, whatever it answers.
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    bindMapSquareTexture(false);
    tintByShare(0.0f, 0.0f, 1.0f, OUTSIDE_TINT);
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
    // The far plane lies far beyond any scene: the lines stop at the bounds
    // of the scene and the light, and surfaces in front of them hide them.
    float lowest[3], highest[3];
    const bool bounded = sceneBounds(lowest, highest);
    if (bounded) {
        const float light[3] = {caster()->position->x, caster()->position->y, caster()->position->z};
        for (int axis = 0; axis < 3; ++axis) {
            lowest[axis] = std::min(lowest[axis], light[axis]);
            highest[axis] = std::max(highest[axis], light[axis]);
        }
    }
    // Corner i has x from bit 0, y from bit 1, near/far from bit 2.
    static const int EDGES[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4},
                                     {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    beginFlatDrawing();
    restoreOriginalCamera();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glLineWidth(2.0f);
    glColor3fv(FRUSTUM_COLOUR);
    glBegin(GL_LINES);
    for (const auto& edge : EDGES) {
        float from[3], to[3];
        std::copy(corners[edge[0]], corners[edge[0]] + 3, from);
        std::copy(corners[edge[1]], corners[edge[1]] + 3, to);
        if (bounded && !clipToBox(from, to, lowest, highest)) continue;
        glVertex3fv(from);
        glVertex3fv(to);
    }
    glEnd();
    endFlatDrawing();
}
