// engine.h — the engine state record that every subsystem meets in, the
// shared vector types, the two global matrices and the frame callbacks.
#ifndef ENGINE_ENGINE_H
#define ENGINE_ENGINE_H

#include <cstdint>

struct GlmModel;
struct KeyState;
struct Camera;
struct CameraMotion;
class Light;
class LightMotion;

// A position, direction or up vector; `array` receives (x, y, z, w) when the
// vector is handed to GL, with w chosen by the caller.
struct Vec3 {
    float x, y, z;
    float array[4];
};

// A colour (r, g, b, a in x, y, z, w); `array` receives a copy for GL.
struct Vec4 {
    float x, y, z, w;
    float array[4];
};

// Window size the demo asks for.
constexpr int DEFAULT_WINDOW_WIDTH = 1366;
constexpr int DEFAULT_WINDOW_HEIGHT = 768;

// Scene time advances this much per millisecond of real time (0.333 per second).
constexpr double SCENE_TIME_PER_MS = 0.000333;

// Sleep at the end of every idle callback.
constexpr int IDLE_SLEEP_MS = 10;

struct EngineData {
    uint32_t sceneList;             // display list of the static scene
    int32_t lastTimeUs;             // time stamp (µs) of the previous frame step; 0: none yet
    int32_t width;                  // window width, pixels
    int32_t height;                 // window height, pixels
    double sceneTime;               // parameter of every motion path; 1 unit per path key
    uint8_t followCameraPath;       // 1: view from the camera path; 0: free camera
    uint8_t viewportDirty;          // 1: next display sets viewport and projection
    KeyState* keys;                 // held keys and modifiers
    Camera* camera;                 // free camera moved by the keyboard
    CameraMotion* cameraMotion;     // camera path from "camera_path.txt"
    Light* casterLight;             // shadow-casting spot light (GL_LIGHT0)
    Light* shadowLight;             // dim second light (GL_LIGHT1)
    LightMotion* casterMotion;      // motion of casterLight
    LightMotion* shadowLightMotion; // motion of shadowLight
    int32_t maxTextureSize;         // GL_MAX_TEXTURE_SIZE
    uint32_t shadowTexture;         // depth texture of the shadow map
    int32_t shadowMapSize;          // side of the square shadow map, texels
    GlmModel* model;                // the scene model
    float* cameraProjection;        // 16 floats, column-major, read back from GL
    float* cameraModelview;         // 16 floats, column-major, read back from GL
    uint32_t shadowFBO;             // framebuffer object rendering into shadowTexture
};

extern EngineData* data;
extern float* matrix_bias;     // clip [-1, 1] to texture [0, 1], column-major
extern float* matrix_product;  // bias x light projection x light modelview, per lit pass

// Creates matrix_bias (filled), matrix_product and the two camera matrix
// arrays of `data`; part of EngineInit, and of anything that renders the
// passes without the whole start-up (tests, the frame reference).
void createFrameMatrices();

// One-time start-up after the GL context exists.
void EngineInit();
// Idle callback: time step, redisplay, error report, keys, sleep.
void engineLoop();
// Display callback: clear, viewport when dirty, camera, passes, swap.
void display();
// Reshape callback: records the size; the next display applies it.
void reshape(int width, int height);

// Current time stamp in microseconds, in [0, 2147483646].
uint32_t getLongCPUTimeuS();
// Advances sceneTime by the real time elapsed since the previous call.
void updateSceneSpeed();
// The time stamp of a counter value `ticks` at `frequency` ticks per second:
// microseconds modulo 2147483647. Frequencies below 1 MHz are converted exactly
// instead of dividing by a zero tick count; a frequency below 1 gives 0.
uint32_t timeStampFromCounter(int64_t ticks, int64_t frequency);
// The frame step of updateSceneSpeed for a given time stamp `nowUs`. Across the
// stamp's wrap at 2147483647 the step is the real elapsed time, not 2^31 more.
void advanceSceneTime(uint32_t nowUs);
// Sleeps the idle callback's IDLE_SLEEP_MS.
void idleSleep();
// Waits for Enter when standard input is a terminal, so that a failure message
// can be read before the console closes; returns at once otherwise (scripts, CI).
void consolePause();
// Ends the process with a message and status -1 unless the current window has
// double buffering, RGBA of at least 8 bits, depth of at least 24 bits and an
// accumulation buffer with alpha.
void requireWindowBuffers();

// Prints one pending GL error, if any, as "GL Error %d, %s".
void checkForErrors();
// Prints the GL vendor, renderer, version and three limits.
void showOpenGLSpecs();

#endif  // ENGINE_ENGINE_H
