// The platform stand-ins: time stamps and the scene-time step (the first call
// that only records, the step per elapsed time and the stamp's wrap), the idle
// sleep and the console pause.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/timing.h"
#include "state/console.h"
#include "state/state.h"
#include "support/engine_record.h"
#include "support/test_support.h"

namespace {

TEST(TimeStamp, ClockStampsStayInRangeAndAdvanceOverTheIdleSleep) {
    const uint32_t before = getLongCPUTimeuS();
    idleSleep();
    const uint32_t after = getLongCPUTimeuS();
    EXPECT_LE(before, 2147483646u);
    EXPECT_LE(after, 2147483646u);
    // Measured across the stamp's modulus, as the frame step does.
    const uint32_t elapsed = after >= before ? after - before : after + 2147483647u - before;
    EXPECT_GE(elapsed, 10000u);
}

class SceneTimeStep : public ::testing::Test {
protected:
    testing_support::ScopedEngineData record_;
};

TEST_F(SceneTimeStep, FirstCallOnlyRecordsTheStamp) {
    advanceSceneTime(5000000);
    EXPECT_EQ(data->sceneTime, 0.0);
    EXPECT_EQ(data->lastTimeUs, 5000000);
}

TEST_F(SceneTimeStep, FirstRealCallLeavesSceneTimeAtZero) {
    updateSceneSpeed();
    EXPECT_EQ(data->sceneTime, 0.0);
    EXPECT_GT(data->lastTimeUs, 0);
}

struct StepCase {
    uint32_t last;
    uint32_t now;
    double step;
};

TEST_F(SceneTimeStep, AdvancesPointThreeThreeThreePerSecondAlsoAcrossTheWrap) {
    const StepCase cases[] = {
        {1000000, 2000000, 0.333},          // one second
        {1000000, 1001000, 0.000333},       // one millisecond
        {1000000, 1000000, 0.0},            // no time
        {2147483000, 353, 0.000333},        // 1000 us across the wrap, not 2^31 more
        {2147483646, 0, 0.000000333},       // the smallest step across the wrap
        {1, 2147483646, 2147483645 * 0.000333 / 1000.0},
    };
    for (const StepCase& c : cases) {
        *record_ = EngineData{};
        data->sceneTime = 10.0;
        data->lastTimeUs = static_cast<int32_t>(c.last);
        advanceSceneTime(c.now);
        EXPECT_NEAR(data->sceneTime - 10.0, c.step, 1e-12) << c.last << " -> " << c.now;
        EXPECT_EQ(data->lastTimeUs, static_cast<int32_t>(c.now));
    }
}

TEST_F(SceneTimeStep, StepsAccumulate) {
    advanceSceneTime(1000);
    for (uint32_t now = 11000; now <= 101000; now += 10000) advanceSceneTime(now);
    EXPECT_NEAR(data->sceneTime, 100 * 0.000333, 1e-12);
}

TEST(ConsolePause, ReturnsAtOnceWithoutATerminal) {
    const testing_support::ChildResult result = testing_support::runInChild(
        [] {
            const int devNull = open("/dev/null", O_RDONLY);
            dup2(devNull, STDIN_FILENO);
            consolePause();
            std::printf("resumed\n");
        },
        20);
    ASSERT_TRUE(result.exited);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.out, "resumed\n");
}

TEST(ConsolePause, WaitsForEnterOnATerminal) {
    const testing_support::ChildResult result = testing_support::runInChild(
        [] {
            const int master = posix_openpt(O_RDWR | O_NOCTTY);
            if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::_Exit(98);
            const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
            if (terminal < 0) std::_Exit(97);
            dup2(terminal, STDIN_FILENO);
            // Typed ahead: the pause must consume this whole line, and no more.
            const char typed[] = "some words\nnext\n";
            if (write(master, typed, sizeof typed - 1) != static_cast<ssize_t>(sizeof typed - 1)) std::_Exit(96);
            consolePause();
            char rest[16] = {};
            if (std::fgets(rest, sizeof rest, stdin) == nullptr) std::_Exit(95);
            std::printf("resumed, left %s", rest);
        },
        20);
    ASSERT_TRUE(result.exited);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Press Enter to continue . . .\nresumed, left next\n");
}

}  // namespace
