// diagnostics.cpp — the GL identity and the check of the window's buffers.
#include <epoxy/gl.h>

#include <GL/freeglut.h>

#include "engine/diagnostics.h"

#include <cstdio>
#include <cstdlib>

namespace {

int getInteger(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

const char* glText(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "(unknown)";
}

}  // namespace

void showOpenGLSpecs() {
    std::printf("GL_VENDOR: %s\n", glText(GL_VENDOR));
    std::printf("GL_RENDERER: %s\n", glText(GL_RENDERER));
    std::printf("GL_VERSION: %s\n", glText(GL_VERSION));
    std::printf("GL_DEPTH_BITS: %d\n", getInteger(GL_DEPTH_BITS));
    std::printf("GL_MAX_LIGHTS: %d\n", getInteger(GL_MAX_LIGHTS));
    std::printf("GL_MAX_TEXTURE_SIZE: %d\n", getInteger(GL_MAX_TEXTURE_SIZE));
}

void requireWindowBuffers() {
    // The toolkit creates a window even when it cannot honour the whole request
    // (freeglut drops the accumulation part of a display string here), and the
    // passes would then fail with a GL error in every frame. The buffers are
    // therefore checked once the window exists, and a missing one ends start-up.
    GLboolean doubleBuffer = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffer);
    const int red = getInteger(GL_RED_BITS), green = getInteger(GL_GREEN_BITS);
    const int blue = getInteger(GL_BLUE_BITS), alpha = getInteger(GL_ALPHA_BITS);
    const int depth = getInteger(GL_DEPTH_BITS);
    const int accumRed = getInteger(GL_ACCUM_RED_BITS), accumGreen = getInteger(GL_ACCUM_GREEN_BITS);
    const int accumBlue = getInteger(GL_ACCUM_BLUE_BITS), accumAlpha = getInteger(GL_ACCUM_ALPHA_BITS);
    const bool enough = doubleBuffer == GL_TRUE && red >= 8 && green >= 8 && blue >= 8 && alpha >= 8 &&
                        depth >= 24 && accumRed > 0 && accumGreen > 0 && accumBlue > 0 && accumAlpha > 0;
    if (enough) return;
    std::printf("The window lacks the buffers the demo needs (double buffering, RGBA of 8 bits, "
                "depth of 24 bits, accumulation with alpha); got double buffering %d, RGBA %d/%d/%d/%d, "
                "depth %d, accumulation %d/%d/%d/%d\n",
                doubleBuffer == GL_TRUE ? 1 : 0, red, green, blue, alpha, depth, accumRed, accumGreen,
                accumBlue, accumAlpha);
    std::exit(-1);
}
