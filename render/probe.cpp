// probe.cpp — the shadow comparison of one pixel, done again on the CPU.
#include <epoxy/gl.h>

#include <GL/glu.h>

#include "render/probe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "lights/light.h"
#include "lights/light_motion.h"
#include "render/depth_view.h"
#include "state/state.h"

namespace {

// m (column-major) times (x, y, z, 1).
void transform(const float* m, const double* p, double* out) {
    for (int row = 0; row < 4; ++row) {
        out[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
    }
}

}  // namespace

ProbeResult probePixel(int x, int y) {
    ProbeResult result;
    const int windowY = data->height - 1 - y;
    if (x < 0 || y < 0 || x >= data->width || windowY < 0) return result;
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

    // Then forward through the light's: its depth and where it falls in the map.
    const Light* light = data->casterMotion->light;
    double eye[4];
    double clip[4];
    transform(light->modelview, world, eye);
    transform(light->projection, eye, clip);
    const double s = 0.5 * clip[0] / clip[3] + 0.5;
    const double t = 0.5 * clip[1] / clip[3] + 0.5;
    result.lightDepth = static_cast<float>(std::clamp(0.5 * clip[2] / clip[3] + 0.5, 0.0, 1.0));
    const int size = data->shadowMapSize;
    result.texel[0] = static_cast<int>(std::floor(s * size));
    result.texel[1] = static_cast<int>(std::floor(t * size));
    // Outside the map, or behind the light, the map's GL_CLAMP wrapping hands
    // the comparison its border, whose depth is 0: nothing there is lit.
    result.border = clip[3] <= 0.0 || result.texel[0] < 0 || result.texel[0] >= size || result.texel[1] < 0 ||
                    result.texel[1] >= size;
    if (result.border) {
        result.mapDepth = 0.0f;
    } else {
        // The map is the depth attachment of its framebuffer object, read there.
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, data->shadowFBO);
        glReadPixels(result.texel[0], result.texel[1], 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &result.mapDepth);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glReadBuffer(GL_BACK);
    }

    result.lit = result.lightDepth <= result.mapDepth;
    result.margin = std::fabs(result.mapDepth - result.lightDepth);
    return result;
}

std::string probeDepthView(int x, int y) {
    const int size = data->shadowMapSize;
    const int windowY = data->height - 1 - y;
    // The texel the picture shows at the pixel, worked out as its shader does.
    const PixelSquare square = depthViewSquare();
    const long px = x - square.x;
    const long py = windowY - square.y;
    char line[128];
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
    char line[256];
    if (result.background) {
        std::snprintf(line, sizeof line, "probe (%d,%d): -> background", x, y);
    } else {
        std::snprintf(line, sizeof line,
                      "probe (%d,%d): world (%.3f, %.3f, %.3f)  light depth %.6f  map %.6f%s  -> %s by %.6f", x, y,
                      result.world[0], result.world[1], result.world[2], result.lightDepth, result.mapDepth,
                      result.border ? " (border)" : "", result.lit ? "lit" : "in shadow", result.margin);
    }
    return line;
}
