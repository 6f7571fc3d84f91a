// options.cpp — parsing the demo's headless options: a fixed number of frames,
// a held scene time, a screenshot of the last frame and a frame-time benchmark.
#include "engine/options.h"
#include "engine/screenshot.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

DemoOptions options = {};

namespace {

[[noreturn]] void usage(const char* program, const char* problem, const char* argument) {
    const char* name = std::strrchr(program, '/');
    name = name != nullptr ? name + 1 : program;
    std::fprintf(stderr, "%s: %s \"%s\"\n", name, problem, argument);
    std::fprintf(stderr,
                 "usage: %s [--frames N] [--scene-time T] [--screenshot FILE] [--benchmark] [--assets DIR]\n"
                 "  --frames N             render N frames (N >= 1), then exit with status 0\n"
                 "  --scene-time T         hold the scene time at T (T >= 0) instead of advancing it\n"
                 "  --screenshot FILE      after the last frame, save the window as an RGB image "
                 "(needs --frames);\n"
                 "                         the extension chooses the format: %s\n"
                 "  --benchmark            no idle sleep; print frame and pass times at exit\n"
                 "  --assets DIR           read the scene and the path files from DIR\n"
                 "Without options the demo runs interactively until Escape.\n",
                 name, screenshotExtensions());
    std::exit(2);
}

bool parseFrames(const char* text, int& frames) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > INT_MAX) return false;
    frames = static_cast<int>(value);
    return true;
}

bool parseSceneTime(const char* text, double& sceneTime) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    // Motions assume a scene time that is finite and never negative.
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value) || value < 0.0) return false;
    sceneTime = value;
    return true;
}

}  // namespace

void parseDemoOptions(int argc, char** argv) {
    DemoOptions parsed = {};
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "shadow_demo";
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const bool takesValue = std::strcmp(argument, "--frames") == 0 ||
                                std::strcmp(argument, "--scene-time") == 0 ||
                                std::strcmp(argument, "--screenshot") == 0 || std::strcmp(argument, "--assets") == 0;
        if (takesValue && i + 1 >= argc) usage(program, "missing value after", argument);
        if (std::strcmp(argument, "--frames") == 0) {
            if (!parseFrames(argv[++i], parsed.frames)) usage(program, "--frames needs a whole number >= 1, not", argv[i]);
        } else if (std::strcmp(argument, "--scene-time") == 0) {
            if (!parseSceneTime(argv[++i], parsed.sceneTime)) {
                usage(program, "--scene-time needs a finite number >= 0, not", argv[i]);
            }
            parsed.holdSceneTime = true;
        } else if (std::strcmp(argument, "--screenshot") == 0) {
            if (argv[++i][0] == '\0') usage(program, "--screenshot needs a file name, not", argv[i]);
            if (screenshotFormat(argv[i]) == 0) {
                usage(program, "--screenshot needs a name ending in an image extension, not", argv[i]);
            }
            parsed.screenshot = argv[i];
        } else if (std::strcmp(argument, "--assets") == 0) {
            struct stat info;
            if (stat(argv[++i], &info) != 0 || !S_ISDIR(info.st_mode)) {
                usage(program, "--assets needs an existing folder, not", argv[i]);
            }
            parsed.assets = argv[i];
        } else if (std::strcmp(argument, "--benchmark") == 0) {
            parsed.benchmark = true;
        } else {
            usage(program, "unknown option", argument);
        }
    }
    // Without a frame count there is no last frame to take the picture of.
    if (parsed.screenshot != nullptr && parsed.frames == 0) {
        usage(program, "--screenshot needs --frames; screenshot", parsed.screenshot);
    }
    options = parsed;
}
