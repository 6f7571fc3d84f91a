// pass_timers.cpp — wall-clock timing of the frame and of each pass.
#include <epoxy/gl.h>

#include "render/pass_timers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Times sections by draining GL and reading a steady clock at both ends, then derives medians,
// means and rates from the kept samples. FrameSection indexes these names and the arrays below, so
// their order must match the enum. Each section has one start slot: different sections may nest,
// but a second begin of the same one overwrites its start.
const char* const SECTION_NAMES[SECTION_COUNT] = {"frame", "depth pass", "lit pass", "shadow pass"};

PassTiming timing = PassTiming::Off;
// Static storage starts at zero, which is what a section never timed reports.
double latestMs[SECTION_COUNT];
std::chrono::steady_clock::time_point sectionStart[SECTION_COUNT];
std::vector<double> sectionSamplesMs[SECTION_COUNT];

// Takes a copy, so sorting leaves the stored samples in order. Samples 4, 1, 3, 2 give 0.5 * (2 +
// 3) = 2.5. Callers must exclude an empty vector, where n / 2 - 1 would wrap.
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

const char* sectionName(FrameSection section) { return SECTION_NAMES[section]; }

void setPassTiming(PassTiming on) { timing = on; }

PassTiming passTiming() { return timing; }

void beginSection(FrameSection section) {
    if (timing == PassTiming::Off) return;
    // Work queued before the section belongs to the one before it.
    glFinish();
    sectionStart[section] = std::chrono::steady_clock::now();
}

void endSection(FrameSection section) {
    if (timing == PassTiming::Off) return;
    // GL queues its work; without waiting for it the time would only count the calls.
    glFinish();
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - sectionStart[section];
    latestMs[section] = elapsed.count();
    // Only Summary grows the vectors; Latest just overwrites one value.
    if (timing == PassTiming::Summary) sectionSamplesMs[section].push_back(elapsed.count());
}

double latestSectionMs(FrameSection section) { return latestMs[section]; }

double sectionMedianMs(FrameSection section) {
    return sectionSamplesMs[section].empty() ? 0.0 : median(sectionSamplesMs[section]);
}

void clearPassTimes() {
    for (std::vector<double>& samples : sectionSamplesMs) samples.clear();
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
        // The rate comes from the mean, not the median: a 4 ms mean prints 250.0 per second. A
        // zero mean prints 0.0 instead of dividing by zero.
        std::printf("%s: median %.3f ms, mean %.3f ms, %.1f %s per second\n", SECTION_NAMES[section],
                    sectionMedianMs(static_cast<FrameSection>(section)), meanMs, meanMs > 0.0 ? 1000.0 / meanMs : 0.0,
                    section == SECTION_FRAME ? "frames" : "passes");
    }
    std::fflush(stdout);
}
