// SPDX-License-Identifier: MIT
// Texture loading: an image file read and checked (image.cpp), decoded
// (image_decode.cpp), and uploaded into a new GL texture. Linking this file
// is what makes the reader load textures: it registers glmLoadTexture with
// the core as the program starts (or as the shared object is loaded).
#include <GL/gl.h>
#include <GL/glu.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libraries/glm/glm_internal.h"
#include "libraries/glm/reader_scanner.h"

namespace {

// Loading without a GL context, or with one too old, is reported once, not
// once per texture; models may be loaded on several threads at once.
std::atomic<bool> warnedNoContext{false};
std::atomic<bool> warnedOldContext{false};

// Texture objects (glGenTextures, glBindTexture), and the proxy textures with
// which GLU's mipmap builder sizes its levels, came with GL 1.1; every
// version of OpenGL ES has them.
bool hasTextureObjects(const char* version) {
    if (std::strncmp(version, "OpenGL ES", 9) == 0) return true;
    int major = 0;
    int minor = 0;
    if (std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
    return major > 1 || (major == 1 && minor >= 1);
}

// A file name comes from a material library as often as not, and may be as
// long as its line: messages quote it as far as a texture-map line is quoted.
constexpr int kQuotedName = static_cast<int>(glm_reader::MAP_LINE_LIMIT);

// A texture that failed to load has id 0, which the core never releases.
void releaseTexture(unsigned int id) {
    const GLuint name = id;
    glDeleteTextures(1, &name);
}

// The core calls GL only through what is registered here. A static link
// pulls this object in through the link option objmodel_gl carries
// (--undefined=glmLoadTexture), whether or not the program calls anything
// of the GL part; a shared object runs this as it is loaded.
struct Registration {
    Registration() { __glmRegisterTextureFunctions(glmLoadTexture, releaseTexture); }
};
[[maybe_unused]] const Registration registration;

}  // namespace

void __glmReportErrors(void) {
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        __glmWarning("GL error: %s", reinterpret_cast<const char*>(gluErrorString(error)));
    }
}

unsigned int glmLoadTexture(const char* filename, bool alpha, bool repeat, bool filtering,
                            bool mipmaps, float* texcoordwidth, float* texcoordheight) {
    // Textures live on GL_TEXTURE_2D, whose coordinates run 0..1 whatever the
    // image's size, so the extents are always 1. Callers that keep the extents of a failed texture still read defined values.
    if (texcoordwidth != nullptr) *texcoordwidth = 1.0f;
    if (texcoordheight != nullptr) *texcoordheight = 1.0f;

    // Without a context GL calls do nothing and glGetString gives null, which
    // GLU's mipmap builder would dereference.
    const GLubyte* version = glGetString(GL_VERSION);
    if (version == nullptr) {
        if (!warnedNoContext.exchange(true, std::memory_order_relaxed)) {
            __glmWarning("glmLoadTexture(): no current GL context, textures are not loaded");
        }
        return 0;
    }
    // An older context lacks the calls below: none of them is made.
    if (!hasTextureObjects(reinterpret_cast<const char*>(version))) {
        if (!warnedOldContext.exchange(true, std::memory_order_relaxed)) {
            __glmWarning("glmLoadTexture(): the GL context predates GL 1.1, textures are not loaded");
        }
        return 0;
    }
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const int maxSide = largest > 0 && largest < GLM_MAX_IMAGE_SIDE ? largest : GLM_MAX_IMAGE_SIDE;

    size_t size = 0;
    const char* problem = nullptr;
    bool openFailed = false;
    unsigned char* file = __glmReadImageFile(filename, &size, &problem, &openFailed);
    if (openFailed) __glmMessage("%.*s: %s", kQuotedName, filename, problem);
    int width = 0;
    int height = 0;
    int type = 0;
    unsigned char* pixels = nullptr;
    if (file != nullptr) {
        pixels = __glmDecodeImage(file, size, alpha, maxSide, &width, &height, &type);
        std::free(file);
    }
    if (pixels == nullptr) {
        __glmWarning("glmLoadTexture() failed: Unable to load texture from %.*s!", kQuotedName, filename);
        return 0;
    }

    size_t bytesPerPixel = 0;
    switch (type) {
    case GL_RGBA: bytesPerPixel = 4; break;
    case GL_RGB: bytesPerPixel = 3; break;
    case GL_LUMINANCE: bytesPerPixel = 1; break;
    default:
        std::free(pixels);
        __glmFatalError("glmLoadTexture(): unknown type 0x%x", static_cast<unsigned>(type));
    }

    // Rows are packed without padding; GL's default alignment of 4 would skew
    // every row whose length in bytes is not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, bytesPerPixel * static_cast<size_t>(width) % 4 == 0 ? 4 : 1);

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);

    const bool buildMipmaps = mipmaps;
    const GLint magFilter = filtering ? GL_LINEAR : GL_NEAREST;
    GLint minFilter = magFilter;
    if (buildMipmaps) minFilter = filtering ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);

    const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);

    if (buildMipmaps) {
        gluBuild2DMipmaps(GL_TEXTURE_2D, type, width, height, static_cast<GLenum>(type),
                          GL_UNSIGNED_BYTE, pixels);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, type, width, height, 0, static_cast<GLenum>(type),
                     GL_UNSIGNED_BYTE, pixels);
    }
    std::free(pixels);
    return texture;
}
