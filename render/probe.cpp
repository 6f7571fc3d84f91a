// probe.cpp — the shadow comparison of one pixel, done again on the CPU as GL
// does it: the map's wrap mode, border and filter included; and what else
// decides the caster's light there, the spot cone and the surface's side.
#include <epoxy/gl.h>

#include <GL/glu.h>

#include "render/probe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "libraries/glm/glm.h"
#include "lights/light.h"
#include "lights/light_motion.h"
#include "render/depth_view.h"
#include "render/shadow_settings.h"
#include "state/state.h"

namespace {

constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

// m (column-major) times (x, y, z, 1).
void transform(const float* m, const double* p, double* out) {
    for (int row = 0; row < 4; ++row) {
        out[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
    }
}

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void subtract(const double* a, const double* b, double* out) {
    for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}

void cross(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

bool normalise(double* v) {
    const double length = std::sqrt(dot(v, v));
    if (!(length > 0.0) || !std::isfinite(length)) return false;
    for (int i = 0; i < 3; ++i) v[i] /= length;
    return true;
}

// One texel the filter reads along one axis: its index, or -1 for the
// border, and its weight.
struct Tap {
    int index;
    double weight;
};

// The texels GL's filter reads along one axis of an n-texel map at
// coordinate c, for the map's wrap mode: GL_CLAMP keeps c within [0, 1],
// GL_CLAMP_TO_BORDER within half a texel outside it; texels beyond the map
// are the border. Nearest filtering under GL_CLAMP takes the edge texel.
int filterTaps(double c, int n, bool nearest, bool toBorder, Tap* taps) {
    // A point in the light's own plane has no coordinate: far outside.
    if (!std::isfinite(c)) c = c < 0.0 ? -2.0 : 2.0;
    const double half = toBorder ? 0.5 / n : 0.0;
    c = std::clamp(c, -half, 1.0 + half);
    const auto inMap = [n](double i) { return i >= 0.0 && i < n ? static_cast<int>(i) : -1; };
    if (nearest) {
        double i = std::floor(c * n);
        if (!toBorder) i = std::clamp(i, 0.0, n - 1.0);
        taps[0] = {inMap(i), 1.0};
        return 1;
    }
    const double u = c * n - 0.5;
    const double i0 = std::floor(u);
    const double a = u - i0;
    taps[0] = {inMap(i0), 1.0 - a};
    taps[1] = {inMap(i0 + 1.0), a};
    return 2;
}

// The texel containing coordinate c, as the probe names it: under GL_CLAMP
// the nearest texel of the map, else -1 outside it.
int ownTexel(double c, int n, bool toBorder) {
    if (!std::isfinite(c)) c = c < 0.0 ? -2.0 : 2.0;
    c = std::clamp(c, -1.0, 2.0);
    double i = std::floor(c * n);
    if (!toBorder) i = std::clamp(i, 0.0, n - 1.0);
    return i >= 0.0 && i < n ? static_cast<int>(i) : -1;
}

// Reads texels of the map, the depth attachment of its framebuffer object.
class MapReader {
public:
    MapReader() { glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, data->shadowFBO); }
    ~MapReader() {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glReadBuffer(GL_BACK);
    }
    MapReader(const MapReader&) = delete;
    MapReader& operator=(const MapReader&) = delete;
    float depth(int x, int y) const {
        float value = 1.0f;
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &value);
        return value;
    }
};

// The map's side of the comparison at (s, t) for a point at depth r: the lit
// pass's GL_LEQUAL at every texel the filter reads, weighted as the filter
// weighs them. Fills the point's own texel too.
void compareWithMap(double s, double t, double r, ProbeResult& result) {
    const int n = data->shadowMapSize;
    const bool nearest = shadowSettings.nearestFilter;
    const bool toBorder = shadowSettings.outside != OutsideMap::Clamp;
    const float borderDepth = shadowSettings.outside == OutsideMap::Lit ? 1.0f : 0.0f;
    Tap across[2], up[2];
    const int columns = filterTaps(s, n, nearest, toBorder, across);
    const int rows = filterTaps(t, n, nearest, toBorder, up);

    const MapReader map;
    double passing = 0.0;
    double failing = 0.0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const double weight = across[column].weight * up[row].weight;
            if (weight <= 0.0) continue;
            const bool border = across[column].index < 0 || up[row].index < 0;
            const float stored = border ? borderDepth : map.depth(across[column].index, up[row].index);
            (r <= stored ? passing : failing) += weight;
        }
    }
    result.litFraction = failing <= 0.0 ? 1.0f : passing <= 0.0 ? 0.0f : static_cast<float>(passing / (passing + failing));

    const int x = ownTexel(s, n, toBorder);
    const int y = ownTexel(t, n, toBorder);
    result.edge = result.outsideMap && x >= 0 && y >= 0;
    result.texel[0] = x;
    result.texel[1] = y;
    result.mapDepth = x < 0 || y < 0 ? borderDepth : map.depth(x, y);
}

// The eye of the camera that drew the frame: the inverse of its modelview
// applied to the origin.
void cameraEye(double* eye) {
    const float* m = data->cameraModelview;
    for (int i = 0; i < 3; ++i) {
        eye[i] = -(m[i * 4] * m[12] + m[i * 4 + 1] * m[13] + m[i * 4 + 2] * m[14]);
    }
}

// Corner `index` (1-based) of the model, or false when the index is none.
bool vertex(const GlmModel* model, uint32_t index, double* out) {
    if (index < 1 || index > model->numvertices) return false;
    for (int i = 0; i < 3; ++i) out[i] = model->vertices[3 * static_cast<size_t>(index) + i];
    return true;
}

// The normal the scene's lighting uses where the ray from the camera's eye
// through `point` meets the model: among the triangles facing the camera (the
// lit passes cull the others) the one hit nearest `point`, its corners'
// normals blended there, or its facet normal when a corner has none. False
// when no triangle lies at the point (the pixel shows a light's marker).
bool surfaceNormal(const double* eye, const double* point, double* normal) {
    const GlmModel* model = data->model;
    if (model == nullptr || model->vertices == nullptr) return false;
    double ray[3];
    subtract(point, eye, ray);
    // A hit counts when it lies within this share of the distance from the
    // point: the depth buffer's own precision is far finer.
    constexpr double TOLERANCE = 0.01;
    constexpr double EDGE = 1e-4;  // barycentric slack, for rays along a shared edge
    double best = TOLERANCE;
    bool found = false;
    for (uint32_t k = 0; k < model->numtriangles; ++k) {
        const GlmTriangle& triangle = model->triangles[k];
        double corner[3][3];
        if (!vertex(model, triangle.vindices[0], corner[0]) || !vertex(model, triangle.vindices[1], corner[1]) ||
            !vertex(model, triangle.vindices[2], corner[2])) {
            continue;
        }
        double side1[3], side2[3], facet[3];
        subtract(corner[1], corner[0], side1);
        subtract(corner[2], corner[0], side2);
        cross(side1, side2, facet);
        if (dot(facet, ray) >= 0.0) continue;  // turned away from the camera, or edge on
        // Möller-Trumbore: the ray eye + t ray at barycentric (u, v).
        double p[3];
        cross(ray, side2, p);
        const double determinant = dot(side1, p);
        if (std::fabs(determinant) < 1e-30) continue;
        double fromCorner[3];
        subtract(eye, corner[0], fromCorner);
        const double u = dot(fromCorner, p) / determinant;
        if (u < -EDGE || u > 1.0 + EDGE) continue;
        double q[3];
        cross(fromCorner, side1, q);
        const double v = dot(ray, q) / determinant;
        if (v < -EDGE || u + v > 1.0 + EDGE) continue;
        const double t = dot(side2, q) / determinant;
        if (!(std::fabs(t - 1.0) < best)) continue;
        best = std::fabs(t - 1.0);
        found = true;
        bool blended = model->normals != nullptr;
        for (int c = 0; c < 3 && blended; ++c) {
            blended = triangle.nindices[c] != GLM_NO_INDEX && triangle.nindices[c] >= 1 &&
                      triangle.nindices[c] <= model->numnormals;
        }
        if (blended) {
            const double weights[3] = {1.0 - u - v, u, v};
            for (int i = 0; i < 3; ++i) normal[i] = 0.0;
            for (int c = 0; c < 3; ++c) {
                const float* n = &model->normals[3 * static_cast<size_t>(triangle.nindices[c])];
                for (int i = 0; i < 3; ++i) normal[i] += weights[c] * n[i];
            }
        }
        if (!blended || !normalise(normal)) {
            std::copy(facet, facet + 3, normal);
            normalise(normal);
        }
    }
    return found;
}

const char* filterName() { return shadowSettings.nearestFilter ? "nearest" : "linear"; }

// What the comparison meets outside the map, for the verdict.
const char* outsideAnswer() {
    switch (shadowSettings.outside) {
    case OutsideMap::Clamp:
        return shadowSettings.nearestFilter ? "the edge texel of the map as GL_CLAMP does with nearest filtering"
                                            : "the edge texels of the map and its border (depth 0) as GL_CLAMP "
                                              "does with linear filtering";
    case OutsideMap::Lit: return "the border, depth 1, as GL_CLAMP_TO_BORDER does";
    case OutsideMap::Shadow: return "the border, depth 0, as GL_CLAMP_TO_BORDER does";
    }
    return "";
}

}  // namespace

bool insideWindow(int x, int y) { return x >= 0 && y >= 0 && x < data->width && y < data->height; }

ProbeResult probePixel(int x, int y) {
    ProbeResult result;
    if (!insideWindow(x, y)) {
        result.outsideWindow = true;
        return result;
    }
    const int windowY = data->height - 1 - y;
    float depth = 1.0f;
    glReadBuffer(GL_BACK);
    glReadPixels(x, windowY, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    if (depth >= 1.0f) return result;
    result.background = false;

    // The window position back through the camera's matrices into the world.
    double modelview[16];
    double projection[16];
    for (int i = 0; i < 16; ++i) {
        modelview[i] = data->cameraModelview[i];
        projection[i] = data->cameraProjection[i];
    }
    const GLint viewport[4] = {0, 0, data->width, data->height};
    double world[3] = {0, 0, 0};
    gluUnProject(x + 0.5, windowY + 0.5, depth, modelview, projection, viewport, &world[0], &world[1], &world[2]);
    for (int i = 0; i < 3; ++i) result.world[i] = static_cast<float>(world[i]);

    // Then forward through the light's, as the generated texture coordinates
    // take it: (s, t) in the map, r its depth, each divided by q, and r
    // clamped to [0, 1] as the comparison clamps it.
    const Light* light = data->casterMotion->light;
    double eye[4];
    double clip[4];
    transform(light->modelview, world, eye);
    transform(light->projection, eye, clip);
    const double s = 0.5 * clip[0] / clip[3] + 0.5;
    const double t = 0.5 * clip[1] / clip[3] + 0.5;
    const double r = std::isfinite(clip[2] / clip[3]) ? std::clamp(0.5 * clip[2] / clip[3] + 0.5, 0.0, 1.0) : 1.0;
    result.lightDepth = static_cast<float>(r);
    result.mapCoordinates[0] = static_cast<float>(s);
    result.mapCoordinates[1] = static_cast<float>(t);
    result.outsideMap = !(s >= 0.0 && s < 1.0 && t >= 0.0 && t < 1.0);
    compareWithMap(s, t, r, result);
    result.lit = result.lightDepth <= result.mapDepth;
    result.margin = std::fabs(result.mapDepth - result.lightDepth);

    // Distances along the ray from the light: the point's, and the one the
    // compared depth stands for, from the light's distance along its axis.
    result.lightToPoint = std::sqrt(dot(eye, eye));
    const double pointAxis = -eye[2];
    const float* p = light->projection;
    const double ndc = 2.0 * result.mapDepth - 1.0;
    if (pointAxis > 0.0 && result.mapDepth < 1.0 && ndc + p[10] != 0.0) {
        const double surfaceAxis = p[14] / (ndc + p[10]);
        if (surfaceAxis > 0.0) result.lightToSurface = result.lightToPoint * surfaceAxis / pointAxis;
    }

    // The spot's cone, and the surface's side towards the light.
    const double lightPosition[3] = {light->position->x, light->position->y, light->position->z};
    double toPoint[3];
    subtract(world, lightPosition, toPoint);
    double axis[3] = {light->direction->x, light->direction->y, light->direction->z};
    result.spotCutoff = light->spotCutoff;
    if (normalise(toPoint) && normalise(axis)) {
        result.spotAngle = static_cast<float>(std::acos(std::clamp(dot(toPoint, axis), -1.0, 1.0)) * DEGREES_PER_RADIAN);
    }
    // GL's cut-off of 180 is no cone at all.
    result.insideSpotCone = result.spotCutoff >= 180.0f || result.spotAngle <= result.spotCutoff;

    double camera[3];
    cameraEye(camera);
    double normal[3];
    if (surfaceNormal(camera, world, normal)) {
        result.haveNormal = true;
        const double toLight[3] = {-toPoint[0], -toPoint[1], -toPoint[2]};
        result.normalDotLight = static_cast<float>(dot(normal, toLight));
    }
    return result;
}

ProbeVerdict probeVerdict(const ProbeResult& result) {
    if (result.outsideWindow) return ProbeVerdict::OutsideWindow;
    if (result.background) return ProbeVerdict::Background;
    if (!result.insideSpotCone) return ProbeVerdict::OutsideSpotCone;
    if (result.haveNormal && result.normalDotLight <= 0.0f) return ProbeVerdict::FacingAway;
    if (result.outsideMap) return ProbeVerdict::OutsideMap;
    if (result.litFraction >= 1.0f) return ProbeVerdict::Lit;
    if (result.litFraction <= 0.0f) return ProbeVerdict::InShadow;
    return ProbeVerdict::PartlyLit;
}

std::string probeDepthView(int x, int y) {
    char line[160];
    if (!insideWindow(x, y)) {
        std::snprintf(line, sizeof line, "probe (%d,%d): outside the window (%d x %d)", x, y, data->width, data->height);
        return line;
    }
    const int size = data->shadowMapSize;
    const int windowY = data->height - 1 - y;
    // The texel the picture shows at the pixel, worked out as its shader does.
    const PixelSquare square = depthViewSquare();
    const long px = x - square.x;
    const long py = windowY - square.y;
    if (px < 0 || py < 0 || px >= square.side || py >= square.side) {
        std::snprintf(line, sizeof line, "probe (%d,%d): -> beside the map", x, y);
        return line;
    }
    const int tx = std::clamp(static_cast<int>((2 * px + 1) * size / (2L * square.side)), 0, size - 1);
    const int ty = std::clamp(static_cast<int>((2 * py + 1) * size / (2L * square.side)), 0, size - 1);
    float depth = 1.0f;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, data->shadowFBO);
    glReadPixels(tx, ty, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glReadBuffer(GL_BACK);
    std::snprintf(line, sizeof line, "probe (%d,%d): map %.6f at texel (%d, %d)", x, y, depth, tx, ty);
    return line;
}

std::string describeProbe(int x, int y, const ProbeResult& result) {
    char text[512];
    const ProbeVerdict verdict = probeVerdict(result);
    if (verdict == ProbeVerdict::OutsideWindow) {
        std::snprintf(text, sizeof text, "probe (%d,%d): outside the window (%d x %d)", x, y, data->width, data->height);
        return text;
    }
    if (verdict == ProbeVerdict::Background) {
        std::snprintf(text, sizeof text, "probe (%d,%d): -> background", x, y);
        return text;
    }
    std::snprintf(text, sizeof text, "probe (%d,%d): world (%.3f, %.3f, %.3f)  light depth %.6f  map %.6f%s  -> ", x, y,
                  result.world[0], result.world[1], result.world[2], result.lightDepth, result.mapDepth,
                  !result.outsideMap ? "" : result.edge ? " (edge)" : " (border)");
    std::string line = text;
    switch (verdict) {
    case ProbeVerdict::OutsideSpotCone:
        std::snprintf(text, sizeof text, "outside the spot cone by %.1f degrees", result.spotAngle - result.spotCutoff);
        break;
    case ProbeVerdict::FacingAway:
        std::snprintf(text, sizeof text, "facing away from the light (N.L %.3f)", result.normalDotLight);
        break;
    case ProbeVerdict::OutsideMap:
        std::snprintf(text, sizeof text, "outside the map (s, t) = (%.3f, %.3f): compared with %s, lit fraction %.2f",
                      result.mapCoordinates[0], result.mapCoordinates[1], outsideAnswer(), result.litFraction);
        break;
    case ProbeVerdict::Lit: std::snprintf(text, sizeof text, "lit by %.6f", result.margin); break;
    case ProbeVerdict::InShadow: std::snprintf(text, sizeof text, "in shadow by %.6f", result.margin); break;
    default: std::snprintf(text, sizeof text, "partly lit (%.2f)", result.litFraction); break;
    }
    line += text;

    std::snprintf(text, sizeof text, "  |  light to point %.2f, ", result.lightToPoint);
    line += text;
    if (result.lightToSurface >= 0.0) {
        std::snprintf(text, sizeof text, "to stored surface %.2f", result.lightToSurface);
        line += text;
    } else {
        line += result.mapDepth >= 1.0f ? "nothing stored" : "behind the light";
    }
    std::snprintf(text, sizeof text, "  lit fraction %.2f (%s)", result.litFraction, filterName());
    line += text;
    if (result.haveNormal) {
        std::snprintf(text, sizeof text, "  N.L %.3f", result.normalDotLight);
        line += text;
    } else {
        line += "  N.L unknown";
    }
    if (result.spotCutoff >= 180.0f) {
        line += "  no spot cone";
    } else {
        std::snprintf(text, sizeof text, "  spot %.1f of %.1f degrees", result.spotAngle, result.spotCutoff);
        line += text;
    }
    return line;
}
