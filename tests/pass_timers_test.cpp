// Frame and pass timing for the benchmark summary: nothing is recorded while
// timing is off, and the summary names every section that was timed.
#include <gtest/gtest.h>

#include <string>

#include "render/pass_timers.h"
#include "support/test_support.h"

namespace {

std::string summary() {
    testing::internal::CaptureStdout();
    printBenchmarkSummary();
    return testing::internal::GetCapturedStdout();
}

TEST(PassTimers, RecordNothingWhileOffAndEverySectionOnceOn) {
    testing_support::ensureGlContext();
    beginSection(SECTION_FRAME);
    endSection(SECTION_FRAME);
    EXPECT_EQ(summary(), "");

    setPassTiming(PassTiming::Summary);
    for (int frame = 0; frame < 3; ++frame) {
        beginSection(SECTION_FRAME);
        beginSection(SECTION_DEPTH_PASS);
        endSection(SECTION_DEPTH_PASS);
        endSection(SECTION_FRAME);
    }
    setPassTiming(PassTiming::Off);
    const std::string out = summary();
    EXPECT_EQ(out.rfind("benchmark: 3 frames\nframe: median ", 0), 0u) << out;
    EXPECT_NE(out.find(" frames per second\ndepth pass: median "), std::string::npos) << out;
    EXPECT_NE(out.find("\nlit pass: not timed\nshadow pass: not timed\n"), std::string::npos) << out;
}

}  // namespace
