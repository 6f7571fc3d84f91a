// timing.h — time stamps, the scene-time step of every frame and the idle sleep.
#ifndef ENGINE_TIMING_H
#define ENGINE_TIMING_H

#include <cstdint>

// Scene time advances this much per millisecond of real time (0.333 per second).
constexpr double SCENE_TIME_PER_MS = 0.000333;

// Sleep at the end of every idle callback.
constexpr int IDLE_SLEEP_MS = 10;

// Current time stamp in microseconds of the monotonic clock, modulo
// 2147483647: in [0, 2147483646].
uint32_t getLongCPUTimeuS();
// Advances sceneTime by the real time elapsed since the previous call.
void updateSceneSpeed();
// The frame step of updateSceneSpeed for a given time stamp `nowUs`. Across the
// stamp's wrap at 2147483647 the step is the real elapsed time, not 2^31 more.
void advanceSceneTime(uint32_t nowUs);
// Sleeps the idle callback's IDLE_SLEEP_MS.
void idleSleep();
// Sleeps the milliseconds that the environment variable
// SHADOW_DEMO_TEST_FRAME_DELAY_MS asks for (0 to 10000; unset or anything
// else: none). Called once a frame, it makes frames as slow as a big scene on
// a slow GL would, for tests of what happens between frames.
void testFrameDelay();

#endif  // ENGINE_TIMING_H
