// diagnostics.h — what the GL implementation is, and whether the window got
// the buffers the passes need.
#ifndef ENGINE_DIAGNOSTICS_H
#define ENGINE_DIAGNOSTICS_H

// Prints the GL vendor, renderer, version and three limits.
void showOpenGLSpecs();
// Ends the process with a message and status -1 unless the current window has
// double buffering, RGBA of at least 8 bits, depth of at least 24 bits and an
// accumulation buffer with alpha.
void requireWindowBuffers();

#endif  // ENGINE_DIAGNOSTICS_H
