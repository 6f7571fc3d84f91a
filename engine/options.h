// options.h — the demo's own command-line options for headless use. They are
// off by default, so that without options the demo runs as an interactive
// program; they are read after freeglut has taken its own options.
#ifndef ENGINE_OPTIONS_H
#define ENGINE_OPTIONS_H

struct DemoOptions {
    int frames;              // --frames N: render N frames, then exit 0; 0: run until Escape
    bool holdSceneTime;      // --scene-time T given
    double sceneTime;        // the held scene time
    const char* screenshot;  // --screenshot FILE (its extension names the format) after the last frame, or null
    bool benchmark;          // --benchmark: no idle sleep; timing summary at the end
    const char* assets;      // --assets DIR: the folder of the scene and path files, or null
};

extern DemoOptions options;

// Parses the arguments freeglut left; on an unknown or malformed option prints
// the usage on standard error and exits with status 2.
void parseDemoOptions(int argc, char** argv);

#endif  // ENGINE_OPTIONS_H
