// timing.cpp — time stamps from the monotonic clock, the scene-time step and the idle sleep.
#include "engine/engine.h"

#include <cerrno>
#include <ctime>

namespace {

// Time stamps wrap at 2^31 - 1 microseconds (about 35.8 minutes).
constexpr int64_t TIME_STAMP_MODULUS = 2147483647;

// CLOCK_MONOTONIC counts nanoseconds: a counter with a fixed 1 GHz frequency.
constexpr int64_t MONOTONIC_FREQUENCY = 1000000000;

}  // namespace

uint32_t timeStampFromCounter(int64_t ticks, int64_t frequency) {
    if (frequency < 1) return 0;
    const int64_t ticksPerMicrosecond = frequency / 1000000;
    int64_t microseconds;
    if (ticksPerMicrosecond > 0) {
        microseconds = ticks / ticksPerMicrosecond;
    } else {
        // A counter slower than 1 MHz would make the tick count per microsecond
        // zero; scaling up instead keeps the stamps in true microseconds.
        microseconds = static_cast<int64_t>(static_cast<__int128>(ticks) * 1000000 / frequency);
    }
    int64_t stamp = microseconds % TIME_STAMP_MODULUS;
    if (stamp < 0) stamp += TIME_STAMP_MODULUS;
    return static_cast<uint32_t>(stamp);
}

uint32_t getLongCPUTimeuS() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t ticks = static_cast<int64_t>(now.tv_sec) * MONOTONIC_FREQUENCY + now.tv_nsec;
    return timeStampFromCounter(ticks, MONOTONIC_FREQUENCY);
}

void advanceSceneTime(uint32_t nowUs) {
    if (data->lastTimeUs > 0) {
        const uint32_t last = static_cast<uint32_t>(data->lastTimeUs);
        // The stamp runs modulo 2^31 - 1, so a stamp below the previous one has
        // wrapped: the real time elapsed is measured across that modulus, not
        // across 2^32, which would throw scene time about 715 units ahead.
        const uint32_t elapsed = nowUs >= last
            ? nowUs - last
            : static_cast<uint32_t>(nowUs + TIME_STAMP_MODULUS - last);
        const double step = static_cast<double>(elapsed) * SCENE_TIME_PER_MS / 1000.0;
        data->sceneTime = data->sceneTime + step;
    }
    data->lastTimeUs = static_cast<int32_t>(nowUs);
}

void updateSceneSpeed() { advanceSceneTime(getLongCPUTimeuS()); }

void idleSleep() {
    timespec left{0, IDLE_SLEEP_MS * 1000000L};
    // A signal cuts the sleep short; the rest is slept so the frame pacing holds.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
