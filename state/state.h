// state.h — the engine state record in which every subsystem meets, the
// vector types the subsystems share, and the two global matrices. It includes
// nothing of the demo, so that any subsystem can include it.
#ifndef STATE_STATE_H
#define STATE_STATE_H

#include <cstdint>
#include <string>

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

// The folder the scene and the path files are read from. Empty (the start)
// means the working directory, where they are opened by their bare names.
void setAssetDirectory(const std::string& directory);
// The path of the asset file `name`: the bare name while the folder is the
// working directory, otherwise the folder, a '/' and the name.
std::string assetPath(const char* name);

// Creates matrix_bias (filled), matrix_product and the two camera matrix
// arrays of `data`; part of start-up, and of anything that renders the passes
// without the whole start-up (tests, the frame reference).
void createFrameMatrices();

#endif  // STATE_STATE_H
