// shadow_map.cpp — the shadow map's depth texture and the framebuffer object
// that renders into it, on texture unit 1.
#include <epoxy/gl.h>

#include <GL/freeglut.h>

#include "render/shadow_map.h"

#include "render/gl_errors.h"
#include "render/shadow_settings.h"
#include "state/state.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// The GL version the passes and the teaching views need: texture objects and
// polygon offset (1.1), edge clamping (1.2), border clamping (1.3: the mask
// and the --outside answers lit and shadow).
constexpr int REQUIRED_GL_VERSION = 13;

// The extensions they need, in the order the message names them: depth
// textures and their comparison, and the entry points of texture units and
// framebuffer objects (without those the loader would abort on the first
// call instead of saying what is missing).
const char* const REQUIRED_EXTENSIONS[] = {"ARB_depth_texture", "ARB_shadow", "ARB_multitexture",
                                           "EXT_framebuffer_object"};

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

}  // namespace

std::string missingGlRequirements(int version, const char* versionText, const std::function<bool(const char*)>& has) {
    std::vector<std::string> missing;
    if (version < REQUIRED_GL_VERSION) {
        char text[96];
        std::snprintf(text, sizeof text, "OpenGL %d.%d or later (this GL is %.40s)", REQUIRED_GL_VERSION / 10,
                      REQUIRED_GL_VERSION % 10, versionText != nullptr ? versionText : "of no known version");
        missing.push_back(text);
    }
    std::vector<std::string> extensions;
    for (const char* extension : REQUIRED_EXTENSIONS) {
        if (!has((std::string("GL_") + extension).c_str())) extensions.push_back(extension);
    }
    if (!extensions.empty()) missing.push_back(listed(extensions) + (extensions.size() > 1 ? " extensions" : " extension"));
    return missing.empty() ? std::string() : "I require " + listed(missing);
}

void requireShadowGl() {
    const GLubyte* version = glGetString(GL_VERSION);
    const std::string missing =
        missingGlRequirements(epoxy_gl_version(), reinterpret_cast<const char*>(version),
                              [](const char* extension) { return epoxy_has_gl_extension(extension); });
    if (missing.empty()) return;
    std::printf("%s\n", missing.c_str());
    std::exit(-1);
}

void initShadows() {
    requireShadowGl();
    if (data->shadowMapSize <= 0) data->shadowMapSize = defaultShadowMapSize(data->maxTextureSize);
    std::printf("using shadow map of %dx%d\n", data->shadowMapSize, data->shadowMapSize);
    createShadowTexture();
    // Texels of the model's textures with alpha below one half are holes
    // (foliage, fences) in every pass, also in the depth pass.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GEQUAL, 0.5f);
}

int defaultShadowMapSize(int maxTextureSize) {
    return maxTextureSize > SHADOW_MAP_CEILING - 1 ? SHADOW_MAP_CEILING : maxTextureSize;
}

void setShadowMapFilter() {
    // With GL_LINEAR the comparison is made at the four nearest texels and the
    // results blended, which softens the shadow's staircase edge.
    const GLint filter = shadowSettings.nearestFilter ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

void setShadowMapWrap() {
    // The depth of a border is the first component of its colour. GL_CLAMP
    // keeps coordinates within [0, 1], where linear filtering still reaches
    // half a texel past the edge into the border: points outside the map are
    // compared with a blend of the edge texels and the border. Clamping to the
    // border gives them the border alone, whatever the filter.
    const bool clamp = shadowSettings.outside == OutsideMap::Clamp;
    const GLint wrap = clamp ? GL_CLAMP : GL_CLAMP_TO_BORDER;
    const GLfloat depth = shadowSettings.outside == OutsideMap::Lit ? 1.0f : 0.0f;
    const GLfloat border[4] = {depth, depth, depth, depth};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
}

void resizeShadowMap(int size) {
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glDeleteFramebuffersEXT(1, &data->shadowFBO);
    glDeleteTextures(1, &data->shadowTexture);
    data->shadowMapSize = size;
    std::printf("using shadow map of %dx%d\n", data->shadowMapSize, data->shadowMapSize);
    createShadowTexture();
}

void createShadowTexture() {
    // Unit 1 holds the shadow map for the whole run and stays the active unit:
    // the depth pass relies on finding it active.
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glGenTextures(1, &data->shadowTexture);
    glBindTexture(GL_TEXTURE_2D, data->shadowTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, data->shadowMapSize, data->shadowMapSize, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, nullptr);
    setShadowMapFilter();
    setShadowMapWrap();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGeni(GL_Q, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    // A comparison result reads as luminance: white where lit, black in shadow.
    glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE_ARB, GL_LUMINANCE);

    glGenFramebuffersEXT(1, &data->shadowFBO);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, data->shadowFBO);
    // A depth-only framebuffer: without these it would be incomplete for lack
    // of a colour attachment.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, data->shadowTexture, 0);
    const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    checkForErrors();
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
        std::printf("GL_FRAMEBUFFER_COMPLETE_EXT failed, can't use FBO\n");
        std::exit(-1);
    }
    std::printf("created frame buffer object (FBO)\n");
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

namespace {
unsigned renderedMaps = 0;
}  // namespace

unsigned shadowMapGeneration() { return renderedMaps; }

void countShadowMapRendered() { ++renderedMaps; }
