// gl_errors.h — reporting a pending GL error, once per frame and after the
// shadow map's set-up.
#ifndef RENDER_GL_ERRORS_H
#define RENDER_GL_ERRORS_H

// Prints one pending GL error, if any, as "GL Error %d, %s".
void checkForErrors();

#endif  // RENDER_GL_ERRORS_H
