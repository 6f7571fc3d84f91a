// engine.h — start-up and the frame callbacks that freeglut calls.
#ifndef ENGINE_ENGINE_H
#define ENGINE_ENGINE_H

#include "state/state.h"

// Opens the demo's window (1366 x 768 at 0, 0, "Shadow mapping demo") with
// double buffering, RGBA, depth and accumulation buffers, after glutInit;
// ends the process with status -1 when GL cannot give those buffers.
void createWindow();

// Where an installed demo keeps its scene: share/shadow-demo beside the
// folder of its program (bin/); empty when there is no scene there, as for a
// demo run from its build tree, which reads the working directory.
std::string installedAssetDirectory();

// One-time start-up after the GL context exists.
void EngineInit();
// Idle callback: time step, redisplay, error report, keys, sleep.
void engineLoop();
// Display callback: clear, viewport when dirty, camera, passes, swap.
void display();
// Reshape callback: records the size; the next display applies it.
void reshape(int width, int height);

#endif  // ENGINE_ENGINE_H
