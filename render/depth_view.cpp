// depth_view.cpp — the shadow map drawn by GL as a grey picture of distances,
// with its legend, over the window or in a corner.
#include <epoxy/gl.h>

#include <GL/freeglut.h>

#include "render/depth_view.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "lights/light.h"
#include "lights/light_motion.h"
#include "render/debug_views.h"
#include "render/shadow_map.h"
#include "state/state.h"

namespace {

// The legend beside the depth view, and the band above the inset or below a
// depth view too narrow for the legend beside it (pixels).
void* const LEGEND_FONT = GLUT_BITMAP_8_BY_13;
constexpr int LEGEND_WIDTH = 112;
constexpr int LEGEND_GAP = 12;
constexpr int LEGEND_BAR_WIDTH = 16;
constexpr int BAND_HEIGHT = 20;
constexpr int BAND_BAR_HEIGHT = 4;

// The picture's fragment shader: each pixel shows the texel under it, turned
// back into distance from the light and spread over the ramp. The texel is
// worked out in whole numbers, as the probe does, so that both name the same one.
const char kPictureShader[] =
    "#version 130\n"
    "uniform sampler2D map;\n"
    "uniform ivec2 corner;\n"
    "uniform int side;\n"
    "uniform int mapSide;\n"
    "uniform vec2 planes;\n"
    "uniform vec2 ramp;\n"
    "uniform float farthestGrey;\n"
    "void main() {\n"
    "    ivec2 pixel = ivec2(gl_FragCoord.xy) - corner;\n"
    "    ivec2 texel = clamp(((2 * pixel + 1) * mapSide) / (2 * side), ivec2(0), ivec2(mapSide - 1));\n"
    "    float depth = texelFetch(map, texel, 0).r;\n"
    "    float grey = 1.0;\n"
    "    if (depth < 1.0) {\n"
    "        float ndc = 2.0 * depth - 1.0;\n"
    "        float distance = 2.0 * planes.x * planes.y / (planes.y + planes.x - ndc * (planes.y - planes.x));\n"
    "        grey = ramp.y > ramp.x ? farthestGrey * clamp((distance - ramp.x) / (ramp.y - ramp.x), 0.0, 1.0) : 0.0;\n"
    "    }\n"
    "    gl_FragColor = vec4(grey, grey, grey, 1.0);\n"
    "}\n";

// The compiled picture program; 0 before the first picture, and after a
// failure, which is reported once.
GLuint pictureProgram = 0;
bool pictureProgramFailed = false;

struct PictureUniforms {
    GLint map, corner, side, mapSide, planes, ramp, farthestGrey;
} uniforms;

// The sample the ramp's ends were found in, and the map it was taken from.
struct RampSample {
    GLuint texture = 0;
    GLuint framebuffer = 0;
    int side = 0;
    bool made = false;
    unsigned generation = 0;  // shadowMapGeneration() of the map sampled
    DepthRamp ramp{0.0f, 0.0f, false};
} sample;

const Light* caster() { return data->casterMotion->light; }

// Near and far plane of a perspective projection matrix (column-major).
void projectionPlanes(const float* projection, float* nearPlane, float* farPlane) {
    const float c = projection[10];
    const float d = projection[14];
    *nearPlane = d / (c - 1.0f);
    *farPlane = d / (c + 1.0f);
}

GLuint compilePictureProgram() {
    if (epoxy_gl_version() < 30) {
        std::printf("depth view: needs OpenGL 3.0 for its shader, this GL is %d.%d\n", epoxy_gl_version() / 10,
                    epoxy_gl_version() % 10);
        return 0;
    }
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    const char* source = kPictureShader;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    GLint linked = GL_FALSE;
    if (compiled == GL_TRUE) {
        glLinkProgram(program);
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
    }
    if (linked != GL_TRUE) {
        char log[1024] = "";
        if (compiled == GL_TRUE) {
            glGetProgramInfoLog(program, sizeof log, nullptr, log);
        } else {
            glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        }
        std::printf("depth view: GL could not build the picture's shader: %s\n", log);
        glDeleteProgram(program);
        glDeleteShader(shader);
        return 0;
    }
    glDetachShader(program, shader);
    glDeleteShader(shader);
    uniforms.map = glGetUniformLocation(program, "map");
    uniforms.corner = glGetUniformLocation(program, "corner");
    uniforms.side = glGetUniformLocation(program, "side");
    uniforms.mapSide = glGetUniformLocation(program, "mapSide");
    uniforms.planes = glGetUniformLocation(program, "planes");
    uniforms.ramp = glGetUniformLocation(program, "ramp");
    uniforms.farthestGrey = glGetUniformLocation(program, "farthestGrey");
    return program;
}

// A depth-only framebuffer of side x side texels for the ramp's sample, made
// like the map so that a blit may copy depth between the two.
void makeSampleTarget(int side) {
    if (sample.framebuffer != 0 && sample.side == side) return;
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (sample.texture == 0) glGenTextures(1, &sample.texture);
    glBindTexture(GL_TEXTURE_2D, sample.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, side, side, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    if (sample.framebuffer == 0) glGenFramebuffersEXT(1, &sample.framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, sample.framebuffer);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, sample.texture, 0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    sample.side = side;
}

// Finds the ramp's ends in the current map, once per rendered map: the
// nearest and farthest distance of the texels the sample holds something at.
void updateRamp() {
    if (sample.made && sample.generation == shadowMapGeneration()) return;
    const int size = data->shadowMapSize;
    const int side = std::min(size, DEPTH_VIEW_SAMPLE_SIDE);
    if (side < size) {
        // One texel in each (size / side)² block, picked by the blit on the GL's side.
        makeSampleTarget(side);
        glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, data->shadowFBO);
        glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, sample.framebuffer);
        glBlitFramebufferEXT(0, 0, size, size, 0, 0, side, side, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, sample.framebuffer);
    } else {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, data->shadowFBO);
    }
    std::vector<float> depth(static_cast<size_t>(side) * static_cast<size_t>(side), 1.0f);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, side, side, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);

    // Distance grows with stored depth, so the ends are those of the depths.
    float lowest = 1.0f;
    float highest = 0.0f;
    for (float d : depth) {
        if (d >= 1.0f) continue;
        lowest = std::min(lowest, d);
        highest = std::max(highest, d);
    }
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    projectionPlanes(caster()->projection, &nearPlane, &farPlane);
    sample.ramp.held = lowest < 1.0f;
    sample.ramp.nearest = sample.ramp.held ? linearDepth(lowest, nearPlane, farPlane) : 0.0f;
    sample.ramp.farthest = sample.ramp.held ? linearDepth(highest, nearPlane, farPlane) : 0.0f;
    sample.generation = shadowMapGeneration();
    sample.made = true;
}

// The map's texels as the ramp's greys in `square`.
void drawPicture(const PixelSquare& square, const DepthRamp& ramp) {
    if (pictureProgram == 0 && !pictureProgramFailed) {
        pictureProgram = compilePictureProgram();
        pictureProgramFailed = pictureProgram == 0;
    }
    if (pictureProgram == 0) return;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    projectionPlanes(caster()->projection, &nearPlane, &farPlane);

    beginFlatDrawing();
    glViewport(square.x, square.y, square.side, square.side);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D, data->shadowTexture);
    // The shader reads the stored depths themselves, not the comparison's answer.
    GLint compareMode = GL_COMPARE_R_TO_TEXTURE_ARB;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, &compareMode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, GL_NONE);
    glUseProgram(pictureProgram);
    glUniform1i(uniforms.map, 1);
    glUniform2i(uniforms.corner, square.x, square.y);
    glUniform1i(uniforms.side, square.side);
    glUniform1i(uniforms.mapSide, data->shadowMapSize);
    glUniform2f(uniforms.planes, nearPlane, farPlane);
    // An empty map has no ramp: every texel holds 1 and shows white.
    glUniform2f(uniforms.ramp, ramp.nearest, ramp.farthest);
    glUniform1f(uniforms.farthestGrey, DEPTH_VIEW_FARTHEST_GREY);
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glUseProgram(0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, compareMode);
    endFlatDrawing();
}

// Flat drawing in window pixels, origin at the lower left.
void beginLegend() {
    beginFlatDrawing();
    glViewport(0, 0, data->width, data->height);
    glMatrixMode(GL_PROJECTION);
    glOrtho(0.0, data->width, 0.0, data->height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
}

int textWidth(const char* text) {
    return glutBitmapLength(LEGEND_FONT, reinterpret_cast<const unsigned char*>(text));
}

void drawText(int x, int y, const char* text) {
    glRasterPos2i(x, y);
    glutBitmapString(LEGEND_FONT, reinterpret_cast<const unsigned char*>(text));
}

// A dark band behind legend text that may lie over the picture or the frame.
void drawBacking(int left, int bottom, int right, int top) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.0f, 0.0f, 0.0f, 0.6f);
    glRecti(left, bottom, right, top);
    glDisable(GL_BLEND);
}

// A rectangle shaded from black at one end to the ramp's farthest grey at the other.
void drawRampBar(int left, int bottom, int right, int top, bool vertical) {
    const float g = DEPTH_VIEW_FARTHEST_GREY;
    glShadeModel(GL_SMOOTH);
    glBegin(GL_QUADS);
    glColor3f(0.0f, 0.0f, 0.0f);
    glVertex2i(left, bottom);
    glColor3f(vertical ? 0.0f : g, vertical ? 0.0f : g, vertical ? 0.0f : g);
    glVertex2i(right, bottom);
    glColor3f(g, g, g);
    glVertex2i(right, top);
    glColor3f(vertical ? g : 0.0f, vertical ? g : 0.0f, vertical ? g : 0.0f);
    glVertex2i(left, top);
    glEnd();
}

void formatDistance(char* text, size_t size, float distance) { std::snprintf(text, size, "%.1f", distance); }

// Beside the depth view: the ramp upright, the farthest distance at its light
// grey top, the nearest at its black foot, and white for "nothing".
void drawViewLegend(const PixelSquare& square, const DepthRamp& ramp) {
    beginLegend();
    const int left = square.x + square.side + LEGEND_GAP;
    const int middle = square.y + square.side / 2;
    const int barBottom = middle - square.side / 4;
    const int barTop = middle + square.side / 4;
    glColor3f(1.0f, 1.0f, 1.0f);
    drawText(left, barTop + 28, "distance");
    drawText(left, barTop + 14, "from light");
    if (ramp.held) {
        drawRampBar(left, barBottom, left + LEGEND_BAR_WIDTH, barTop, true);
        char text[32];
        glColor3f(1.0f, 1.0f, 1.0f);
        formatDistance(text, sizeof text, ramp.farthest);
        drawText(left + LEGEND_BAR_WIDTH + 6, barTop - 10, text);
        formatDistance(text, sizeof text, ramp.nearest);
        drawText(left + LEGEND_BAR_WIDTH + 6, barBottom, text);
    } else {
        drawText(left, middle, "map empty");
    }
    glColor3f(1.0f, 1.0f, 1.0f);
    glRecti(left, barBottom - 30, left + LEGEND_BAR_WIDTH, barBottom - 18);
    drawText(left + LEGEND_BAR_WIDTH + 6, barBottom - 29, "nothing");
    endFlatDrawing();
}

// A band along a side of a picture `square`: the ramp from black at the left
// to light grey at the right on the edge that touches the picture, the
// nearest distance over its left end and the farthest over its right. The
// band is as wide as the picture, or as the text needs, and keeps to its
// right edge.
void drawBandLegend(const PixelSquare& square, const DepthRamp& ramp, bool above) {
    char nearText[32] = "map empty";
    char farText[32] = "";
    if (ramp.held) {
        formatDistance(nearText, sizeof nearText, ramp.nearest);
        formatDistance(farText, sizeof farText, ramp.farthest);
    }
    const int width = std::max(square.side, textWidth(nearText) + textWidth(farText) + 12);
    const int right = square.x + square.side;
    const int left = right - width;
    const int bottom = above ? square.y + square.side : square.y - BAND_HEIGHT;
    const int barBottom = above ? bottom : bottom + BAND_HEIGHT - BAND_BAR_HEIGHT;
    const int textBottom = above ? bottom + BAND_BAR_HEIGHT + 3 : bottom + 4;
    beginLegend();
    drawBacking(left, bottom, right, bottom + BAND_HEIGHT);
    if (ramp.held) drawRampBar(left, barBottom, right, barBottom + BAND_BAR_HEIGHT, false);
    glColor3f(1.0f, 1.0f, 1.0f);
    drawText(left + 2, textBottom, nearText);
    drawText(right - 2 - textWidth(farText), textBottom, farText);
    endFlatDrawing();
}

// Where the depth view puts its legend: beside the square (at its right), or
// in a band below it, whichever leaves the map bigger.
struct DepthViewLayout {
    PixelSquare square;
    bool legendBeside;
};

DepthViewLayout depthViewLayout() {
    const int width = std::max(1, data->width);
    const int height = std::max(1, data->height);
    const int besideSide = std::max(1, std::min(height, width - LEGEND_WIDTH - LEGEND_GAP));
    const int belowSide = std::max(1, std::min(width, height - BAND_HEIGHT));
    if (besideSide >= belowSide) {
        const int x = std::max(0, (width - LEGEND_WIDTH - LEGEND_GAP - besideSide) / 2);
        return {{x, (height - besideSide) / 2, besideSide}, true};
    }
    const int y = BAND_HEIGHT + std::max(0, (height - BAND_HEIGHT - belowSide) / 2);
    return {{(width - belowSide) / 2, y, belowSide}, false};
}

}  // namespace

float linearDepth(float depth, float nearPlane, float farPlane) {
    const float ndc = 2.0f * depth - 1.0f;
    return 2.0f * nearPlane * farPlane / (farPlane + nearPlane - ndc * (farPlane - nearPlane));
}

float depthViewGrey(float depth, float nearPlane, float farPlane, float nearest, float farthest) {
    if (depth >= 1.0f) return 1.0f;
    if (!(farthest > nearest)) return 0.0f;
    const float share = (linearDepth(depth, nearPlane, farPlane) - nearest) / (farthest - nearest);
    return DEPTH_VIEW_FARTHEST_GREY * std::clamp(share, 0.0f, 1.0f);
}

PixelSquare depthViewSquare() { return depthViewLayout().square; }

PixelSquare mapInsetSquare() {
    const int side = std::max(1, std::min(data->width, data->height) / 4);
    return {data->width - side, 0, side};
}

DepthRamp depthViewRamp() {
    updateRamp();
    return sample.ramp;
}

void drawDepthView() {
    const DepthRamp ramp = depthViewRamp();
    const DepthViewLayout layout = depthViewLayout();
    drawPicture(layout.square, ramp);
    if (layout.legendBeside) {
        drawViewLegend(layout.square, ramp);
    } else {
        drawBandLegend(layout.square, ramp, false);
    }
}

void drawMapInset() {
    const DepthRamp ramp = depthViewRamp();
    const PixelSquare square = mapInsetSquare();
    drawPicture(square, ramp);
    drawBandLegend(square, ramp, true);
}
