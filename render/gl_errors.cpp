// gl_errors.cpp — reporting a pending GL error.
#include <epoxy/gl.h>

#include <GL/glu.h>

#include "render/gl_errors.h"

#include <cstdio>

// Fetches and clears one GL error flag per call, leaving others pending.
void checkForErrors() {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    const GLubyte* text = gluErrorString(error);
    // GLU returns null for a code it doesn't know, which %s must not receive.
    std::printf("GL Error %d, %s\n", static_cast<int>(error),
                text != nullptr ? reinterpret_cast<const char*>(text) : "unknown error");
}
