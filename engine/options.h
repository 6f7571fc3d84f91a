// options.h — the demo's own command-line options for headless use. They are
// off by default, so that without options the demo runs as an interactive
// program; they are read after freeglut has taken its own options.
#ifndef ENGINE_OPTIONS_H
#define ENGINE_OPTIONS_H

// Index of each timed section of a frame in DemoOptions::sectionMs.
enum FrameSection { SECTION_FRAME = 0, SECTION_DEPTH_PASS, SECTION_LIT_PASS, SECTION_SHADOW_PASS, SECTION_COUNT };

struct DemoOptions {
    int frames;              // --frames N: render N frames, then exit 0; 0: run until Escape
    bool holdSceneTime;      // --scene-time T given
    double sceneTime;        // the held scene time
    const char* screenshot;  // --screenshot FILE (its extension names the format) after the last frame, or null
    bool benchmark;          // --benchmark: no idle sleep; timing summary at the end
};

extern DemoOptions options;

// Parses the arguments freeglut left; on an unknown or malformed option prints
// the usage on standard error and exits with status 2.
void parseDemoOptions(int argc, char** argv);

// Benchmark timing: a section's start and end (milliseconds, monotonic);
// recorded only with --benchmark. The passes call these around themselves.
void beginSection(FrameSection section);
void endSection(FrameSection section);

// Prints the frame count and, for the frame and each pass, the median and mean
// milliseconds (and frames per second for the frame); nothing when no frame was
// timed. Registered with atexit under --benchmark, so it runs at every exit.
void printBenchmarkSummary();

#endif  // ENGINE_OPTIONS_H
