// timing.cpp — time stamps from the monotonic clock, the scene-time step and the idle sleep.
#include "engine/timing.h"

#include "state/state.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {

// Time stamps wrap at 2^31 - 1 microseconds (about 35.8 minutes).
constexpr int64_t TIME_STAMP_MODULUS = 2147483647;

void sleepMs(long milliseconds) {
    timespec left{milliseconds / 1000, milliseconds % 1000 * 1000000L};
    // A signal cuts the sleep short; the rest is slept so the frame pacing holds.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

int frameDelayFromEnvironment() {
    const char* text = std::getenv("SHADOW_DEMO_TEST_FRAME_DELAY_MS");
    if (text == nullptr) return 0;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 10000) return 0;
    return static_cast<int>(value);
}

}  // namespace

uint32_t getLongCPUTimeuS() {
    // The steady clock never jumps with the wall clock, and its count in whole
    // microseconds is what a counter of a known frequency divided by its ticks
    // per microsecond gives.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const int64_t microseconds = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    return static_cast<uint32_t>(microseconds % TIME_STAMP_MODULUS);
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

void idleSleep() { sleepMs(IDLE_SLEEP_MS); }

void testFrameDelay() {
    static const int delay = frameDelayFromEnvironment();
    if (delay > 0) sleepMs(delay);
}
