// options.h — the demo's own command-line options, for pictures, scripts and
// tests. Without any, the demo is the interactive program it always was; they
// are read after freeglut has taken its own options.
#ifndef ENGINE_OPTIONS_H
#define ENGINE_OPTIONS_H

#include "render/shadow_settings.h"

struct DemoOptions {
    int frames = 0;                 // --frames N: render N frames, then exit 0; 0: run until Escape
    bool holdSceneTime = false;     // --scene-time T given
    double sceneTime = 0.0;         // the held scene time
    const char* screenshot = nullptr;  // --screenshot FILE (its extension names the format) after the last frame
    bool benchmark = false;         // --benchmark: no idle sleep; timing summary at the end
    const char* assets = nullptr;   // --assets DIR: the folder of the scene and path files
    ShadowView view = ShadowView::Final;         // --view final|depth|lit|shadow|mask
    int mapSize = 0;                // --map-size N: the shadow map's side; 0: the largest up to 4096
    float offsetFactor = 1.0f;      // --bias FACTOR,UNITS: the depth pass's polygon offset
    float offsetUnits = 1.0f;
    bool nearestFilter = false;     // --filter nearest|linear
    CulledFace culledFace = CulledFace::Front;  // --cull front|back|none
    OutsideMap outside = OutsideMap::Clamp;     // --outside clamp|lit|shadow
    LightFov lightFov = LightFov::Fixed;        // --light-fov fixed|cone
    const char* probe = nullptr;    // --probe X,Y: probe that pixel after the last frame, or null
    int probeX = 0;                 // window pixel, origin at the top left
    int probeY = 0;
};

extern DemoOptions options;

// Parses the arguments freeglut left. --help prints the usage on standard
// output and exits with status 0; an unknown or malformed option prints it on
// standard error and exits with status 2.
void parseDemoOptions(int argc, char** argv);

// Ends the process with the usage and status 2 when --map-size asks for more
// than the GL's largest texture (known once the window exists).
void checkMapSizeOption(int maxTextureSize);

#endif  // ENGINE_OPTIONS_H
