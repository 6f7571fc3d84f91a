// options.cpp — the demo's headless options: a fixed number of frames, a held
// scene time, a screenshot of the last frame and a frame-time benchmark.
#include <epoxy/gl.h>

#include <GL/freeglut.h>

#include "engine/options.h"
#include "engine/screenshot.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

DemoOptions options = {};

namespace {

const char* const SECTION_NAMES[SECTION_COUNT] = {"frame", "depth pass", "lit pass", "shadow pass"};

double sectionStartMs[SECTION_COUNT];
std::vector<double> sectionSamplesMs[SECTION_COUNT];

double nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

[[noreturn]] void usage(const char* program, const char* problem, const char* argument) {
    const char* name = std::strrchr(program, '/');
    name = name != nullptr ? name + 1 : program;
    std::fprintf(stderr, "%s: %s \"%s\"\n", name, problem, argument);
    std::fprintf(stderr,
                 "usage: %s [--frames N] [--scene-time T] [--screenshot FILE] [--benchmark]\n"
                 "  --frames N             render N frames (N >= 1), then exit with status 0\n"
                 "  --scene-time T         hold the scene time at T (T >= 0) instead of advancing it\n"
                 "  --screenshot FILE      after the last frame, save the window as an RGB image "
                 "(needs --frames);\n"
                 "                         the extension chooses the format: %s\n"
                 "  --benchmark            no idle sleep; print frame and pass times at exit\n"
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

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return n % 2 == 1 ? samples[n / 2] : 0.5 * (samples[n / 2 - 1] + samples[n / 2]);
}

double mean(const std::vector<double>& samples) {
    double sum = 0.0;
    for (double sample : samples) sum += sample;
    return sum / static_cast<double>(samples.size());
}

}  // namespace

void parseDemoOptions(int argc, char** argv) {
    DemoOptions parsed = {};
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "shadow_demo";
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const bool takesValue = std::strcmp(argument, "--frames") == 0 ||
                                std::strcmp(argument, "--scene-time") == 0 ||
                                std::strcmp(argument, "--screenshot") == 0;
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

void beginSection(FrameSection section) {
    if (!options.benchmark || section < 0 || section >= SECTION_COUNT) return;
    // Work queued before the section belongs to the one before it.
    glFinish();
    sectionStartMs[section] = nowMs();
}

void endSection(FrameSection section) {
    if (!options.benchmark || section < 0 || section >= SECTION_COUNT) return;
    // GL queues its work; without waiting for it the time would only count the calls.
    glFinish();
    sectionSamplesMs[section].push_back(nowMs() - sectionStartMs[section]);
}

void printBenchmarkSummary() {
    const std::vector<double>& frames = sectionSamplesMs[SECTION_FRAME];
    if (frames.empty()) return;
    std::printf("benchmark: %zu frames\n", frames.size());
    for (int section = 0; section < SECTION_COUNT; ++section) {
        const std::vector<double>& samples = sectionSamplesMs[section];
        if (samples.empty()) {
            std::printf("%s: not timed\n", SECTION_NAMES[section]);
            continue;
        }
        const double meanMs = mean(samples);
        std::printf("%s: median %.3f ms, mean %.3f ms, %.1f %s per second\n", SECTION_NAMES[section],
                    median(samples), meanMs, meanMs > 0.0 ? 1000.0 / meanMs : 0.0,
                    section == SECTION_FRAME ? "frames" : "passes");
    }
    std::fflush(stdout);
}
