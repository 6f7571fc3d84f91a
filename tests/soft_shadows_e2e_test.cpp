// Soft shadows end to end: real key events through xdotool to the demo's
// window on an X server of the test's own, where n while time is paused
// refines the picture over several frames and then holds it still, and hard
// shadows come back exactly as they were; and --screenshot after --frames,
// whose picture has every sample however few frames ran.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/programs.h"
#include "support/test_support.h"
#include "support/x_display.h"

using testing_support::TempDir;
using testing_support::XWindow;

namespace {

const char kWindowTitle[] = "Shadow mapping demo";

class RunningDemo {
public:
    RunningDemo(const std::vector<std::string>& options, const testing_support::Environment& environment)
        : pixels_(server_.display()) {
        testing_support::writeEngineFixtures(dir_);
        if (server_.display().empty()) return;
        demo_ = testing_support::startDemo(dir_.path(), options, server_.display(), environment);
        if (!demo_->waitForOutput("F12 ")) return;
        window_ = XWindow::find(server_.display(), kWindowTitle);
        if (!window_.id.empty() && pixels_.ready()) testing_support::waitForTheHelpHintToGo(pixels_, window_);
    }
    bool ready() const { return demo_ != nullptr && !window_.id.empty() && pixels_.ready(); }

    bool press(const std::string& key, const std::string& printed) {
        const size_t from = demo_->out.size();
        return window_.send("key", key) && demo_->waitForOutput(printed, from, 20);
    }

    // Watches the window until its picture has not changed for `still`
    // (far longer than any frame takes, even slowed down and under load);
    // returns the pictures it saw, the last one the still one, or none if
    // the picture never stood still within two minutes.
    std::vector<uint64_t> watchUntilStill(std::chrono::milliseconds still = std::chrono::milliseconds(4000)) {
        std::vector<uint64_t> seen;
        auto since = std::chrono::steady_clock::now();
        const auto end = since + std::chrono::minutes(2);
        while (std::chrono::steady_clock::now() < end) {
            const uint64_t now = pixels_.digest(window_);
            if (now != 0 && (seen.empty() || seen.back() != now)) {
                seen.push_back(now);
                since = std::chrono::steady_clock::now();
            } else if (!seen.empty() && std::chrono::steady_clock::now() - since >= still) {
                return seen;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }

    int quit() {
        window_.hold("Escape");
        return demo_->waitForExit();
    }

    TempDir dir_;
    testing_support::PrivateXServer server_;
    testing_support::WindowPixels pixels_;
    std::unique_ptr<testing_support::BackgroundProgram> demo_;
    XWindow window_;
};

TEST(SoftShadowKeys, NWhilePausedRefinesTheWindowOverSeveralFramesThenHoldsItStill) {
    ASSERT_TRUE(testing_support::haveXdotool()) << "xdotool is needed to send key events";
    // A coarse map, so that pcf's few texels show; 36 samples, which a
    // paused frame adds two (pcf) or one (area) at a time; frames slowed
    // down, so that the refinement is seen frame by frame.
    RunningDemo demo({"--map-size", "256", "--soft-samples", "6", "--light-size", "3"},
                     {"SHADOW_DEMO_TEST_FRAME_DELAY_MS=150"});
    ASSERT_TRUE(demo.ready()) << "the demo's window did not come up";
    ASSERT_TRUE(demo.press("p", "scene time paused at "));
    const std::vector<uint64_t> paused = demo.watchUntilStill();
    ASSERT_FALSE(paused.empty());
    const uint64_t hard = paused.back();
    uint64_t previous = hard;

    for (const char* printed : {"soft shadows: pcf 6x6\n", "soft shadows: area 6x6, light size 3.00\n"}) {
        SCOPED_TRACE(printed);
        ASSERT_TRUE(demo.press("n", printed));
        std::vector<uint64_t> refining = demo.watchUntilStill();
        ASSERT_FALSE(refining.empty()) << "the picture never stood still";
        // The window may still show the frame before the key on the first look.
        if (refining.front() == previous) refining.erase(refining.begin());
        // Partial sums, one after the other, each its own picture, none the hard one.
        EXPECT_GE(refining.size(), 4u);
        EXPECT_EQ(std::set<uint64_t>(refining.begin(), refining.end()).size(), refining.size());
        for (const uint64_t picture : refining) EXPECT_NE(picture, hard);
        // And then it holds.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        EXPECT_EQ(demo.pixels_.digest(demo.window_), refining.back());
        previous = refining.back();
    }
    ASSERT_TRUE(demo.press("n", "soft shadows: hard\n"));
    const std::vector<uint64_t> back = demo.watchUntilStill();
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.back(), hard);
    EXPECT_EQ(demo.quit(), 1);
    EXPECT_EQ(demo.demo_->out.find("GL Error"), std::string::npos);
}

TEST(SoftShadowPictures, ScreenshotAfterAnyNumberOfFramesHasEverySample) {
    TempDir dir;
    testing_support::writeEngineFixtures(dir);
    for (const char* soft : {"pcf", "area"}) {
        SCOPED_TRACE(soft);
        std::string pictures[2];
        const char* frames[2] = {"1", "4"};
        for (int i = 0; i < 2; ++i) {
            const std::string name = dir.file(std::string(soft) + frames[i] + ".ppm");
            const testing_support::ChildResult result = testing_support::runDemo(
                dir.path(), {"--frames", frames[i], "--scene-time", "0.5", "--map-size", "256", "--soft", soft,
                             "--soft-samples", "4", "--light-size", "3", "--probe", "683,600", "--screenshot", name});
            ASSERT_TRUE(result.exited);
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_NE(result.out.find(std::string(" over 16 samples (") + soft + " 4x4, linear): "), std::string::npos)
                << result.out;
            pictures[i] = testing_support::readFile(name);
        }
        EXPECT_EQ(pictures[0].substr(0, 2), "P6");
        EXPECT_TRUE(pictures[0] == pictures[1]) << "one frame and four frames differ";
        const testing_support::ChildResult hard = testing_support::runDemo(
            dir.path(), {"--frames", "1", "--scene-time", "0.5", "--map-size", "256", "--probe", "683,600",
                         "--screenshot", dir.file("hard.ppm")});
        ASSERT_EQ(hard.status, 0) << hard.err;
        EXPECT_FALSE(testing_support::readFile(dir.file("hard.ppm")) == pictures[0]);
    }
}

}  // namespace
