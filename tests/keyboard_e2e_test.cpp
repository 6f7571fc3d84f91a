// Every key press counts once, at any frame rate: real key events (through
// the X server's input devices, so that it keeps the keys' state and repeats
// held keys as a keyboard does) sent to the demo on an X server of the
// test's own, at five taps a second, with frames of about 400 ms (a 4096 map
// and a frame delay that only tests ask for) and at the demo's own pace.
// Taps count once each; a held toggle or view key acts once, a held bias
// step repeats; Escape and Space act on a tap between frames; the flying
// keys fly while held.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "support/programs.h"
#include "support/test_support.h"
#include "support/x_display.h"

using testing_support::TempDir;
using testing_support::XWindow;

namespace {

const char kWindowTitle[] = "Shadow mapping demo";

size_t countOf(const std::string& text, const std::string& what, size_t from) {
    size_t count = 0;
    for (size_t at = text.find(what, from); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

class KeyTaps : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::haveXdotool()) << "xdotool is needed to send key events";
        ASSERT_FALSE(server_.display().empty()) << "no private X server could be started";
        testing_support::writeEngineFixtures(dir_);
        // A held scene time keeps the cameras still, so only the keys change
        // the picture; the bias starts where ten steps down stay above 0.
        demo_ = testing_support::startDemo(dir_.path(), {"--scene-time", "0.5", "--map-size", "4096", "--bias", "5,1"},
                                           server_.display(),
                                           {"SHADOW_DEMO_TEST_FRAME_DELAY_MS=" + std::to_string(GetParam())});
        ASSERT_TRUE(demo_->waitForOutput("F12 ")) << demo_->out << demo_->err;
        window_ = XWindow::find(server_.display(), kWindowTitle);
        ASSERT_FALSE(window_.id.empty()) << "no window named \"" << kWindowTitle << "\"";
        ASSERT_TRUE(pixels_.ready());
        ASSERT_NE(pixels_.settled(window_), 0u) << "the window never showed a lit frame";
    }

    // Types `keys` (xdotool key arguments), then k, which says what it set
    // once every key typed before it has been handled; returns the output
    // the keys made before k's line.
    std::string typeAndFlush(const std::string& keys) {
        const size_t from = demo_->out.size();
        EXPECT_TRUE(window_.type("key", keys)) << keys;
        return flush(from);
    }
    std::string flush(size_t from) {
        const size_t before = demo_->out.size();
        EXPECT_TRUE(window_.type("key", "k"));
        if (!demo_->waitForOutput("depth pass culls: ", before, 60)) {
            ADD_FAILURE() << "k was never handled:\n" << demo_->out;
            return "";
        }
        // The whole line, so that the next keys' output starts after it.
        const size_t line = demo_->out.find("depth pass culls: ", before);
        EXPECT_TRUE(demo_->waitForOutput("\n", line, 60));
        return demo_->out.substr(from, line - from);
    }

    TempDir dir_;
    testing_support::PrivateXServer server_;
    testing_support::WindowPixels pixels_{server_.display()};
    std::unique_ptr<testing_support::BackgroundProgram> demo_;
    XWindow window_;
};

TEST_P(KeyTaps, EachTapCountsOnceAndHeldKeysActOnceUnlessTheyStep) {
    // Ten taps of b at five a second: ten steps of 0.1 down from 5.
    std::string out = typeAndFlush("--delay 200 b b b b b b b b b b");
    EXPECT_EQ(countOf(out, "depth bias: ", 0), 10u) << out;
    EXPECT_NE(out.find("depth bias: factor 4.00 units 1.0\n"), std::string::npos) << out;

    // Three taps of z step the map three times from 4096.
    out = typeAndFlush("--delay 400 z z z");
    EXPECT_EQ(out.find("using shadow map of 512x512\n"), 0u) << out;
    EXPECT_EQ(countOf(out, "using shadow map of ", 0), 3u) << out;
    EXPECT_NE(out.find("using shadow map of 2048x2048\n"), std::string::npos) << out;

    // Held for two seconds, past the keyboard's repeat delay: v and p act once.
    size_t from = demo_->out.size();
    ASSERT_TRUE(window_.holdTyped("v", 2000));
    out = flush(from);
    EXPECT_EQ(out, "view: depth\n");
    from = demo_->out.size();
    ASSERT_TRUE(window_.holdTyped("p", 2000));
    out = flush(from);
    EXPECT_EQ(out, "scene time paused at 0.500\n");

    // A held bias step repeats at the keyboard's rate.
    from = demo_->out.size();
    ASSERT_TRUE(window_.holdTyped("u", 2000));
    out = flush(from);
    EXPECT_GT(countOf(out, "depth bias: ", 0), 1u) << out;
    EXPECT_EQ(out.find("depth bias: factor 4.00 units 0.0\n"), 0u) << out;

    // A Space tap leaves the camera path for the free camera, which looks at
    // the floor edge-on: the picture goes dark.
    out = typeAndFlush("1");
    ASSERT_EQ(out, "view: final\n");
    const uint64_t onPath = pixels_.settled(window_);
    ASSERT_NE(onPath, 0u);
    ASSERT_TRUE(window_.type("key", "space"));
    EXPECT_NE(pixels_.waitFor(window_, [&](uint64_t d) { return d != onPath; }), onPath);

    // W held flies the free camera forward along +z: c, typed while W is
    // still down, prints it moved once a frame or two has passed, however
    // long frames take.
    ASSERT_TRUE(window_.type("keydown", "w"));
    float z = -10.0f;
    for (int attempt = 0; attempt < 60 && z == -10.0f; ++attempt) {
        const size_t printed = demo_->out.size();
        ASSERT_TRUE(window_.type("key", "c"));
        ASSERT_TRUE(demo_->waitForOutput("0.000000,1.000000,0.000000\n", printed, 60)) << demo_->out;
        float x = 0, y = 0;
        ASSERT_EQ(std::sscanf(demo_->out.c_str() + printed, "%f,%f,%f", &x, &y, &z), 3) << demo_->out.substr(printed);
        EXPECT_EQ(x, 0.0f);
        EXPECT_EQ(y, 0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(window_.type("keyup", "w"));
    EXPECT_GT(z, -10.0f) << "held W never moved the free camera";

    // An Escape tap ends the demo.
    ASSERT_TRUE(window_.type("key", "Escape"));
    EXPECT_EQ(demo_->waitForExit(60), 1) << demo_->out << demo_->err;
    EXPECT_EQ(demo_->out.find("GL Error"), std::string::npos) << demo_->out;
}

// 0: the demo's own pace; 300: frames of about 400 ms.
INSTANTIATE_TEST_SUITE_P(FrameDelays, KeyTaps, ::testing::Values(0, 300),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "FrameDelay" + std::to_string(info.param) + "ms";
                         });

}  // namespace
