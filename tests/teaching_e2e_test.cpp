// The teaching keys and the probe end to end: real key and mouse events sent
// through xdotool to the demo's window on an X server of the test's own. The
// view keys change the picture and come back to it, F12 saves a numbered
// picture, p stops the moving scene and starts it again, and a left click
// prints the probe of the pixel under the pointer.
#include <gtest/gtest.h>

#include <string>

#include "support/programs.h"
#include "support/test_support.h"
#include "support/x_display.h"

using testing_support::TempDir;
using testing_support::XWindow;

namespace {

const char kWindowTitle[] = "Shadow mapping demo";

// The demo on a private X server, its window found, its first frame shown.
class RunningDemo {
public:
    explicit RunningDemo(const std::vector<std::string>& options) : pixels_(server_.display()) {
        testing_support::writeEngineFixtures(dir_);
        if (server_.display().empty()) return;
        demo_ = testing_support::startDemo(dir_.path(), options, server_.display());
        // The key table is the last start-up output.
        if (!demo_->waitForOutput("F12 ")) return;
        window_ = XWindow::find(server_.display(), kWindowTitle);
    }
    bool ready() const { return demo_ != nullptr && !window_.id.empty() && pixels_.ready(); }

    // Sends a key and waits for the line it prints.
    bool press(const std::string& key, const std::string& printed) {
        const size_t from = demo_->out.size();
        return window_.send("key", key) && demo_->waitForOutput(printed, from, 20);
    }
    uint64_t settled() { return pixels_.settled(window_); }
    uint64_t waitFor(uint64_t wanted) {
        return pixels_.waitFor(window_, [&](uint64_t d) { return d == wanted; });
    }
    uint64_t waitForChange(uint64_t from) {
        return pixels_.waitFor(window_, [&](uint64_t d) { return d != 0 && d != from; });
    }
    uint64_t digest() { return pixels_.digest(window_); }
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

TEST(TeachingKeys, ViewKeysChangeThePictureAndF12SavesIt) {
    ASSERT_TRUE(testing_support::haveXdotool()) << "xdotool is needed to send key events";
    RunningDemo demo({"--scene-time", "0.5"});
    ASSERT_TRUE(demo.ready()) << "the demo's window did not come up";
    const uint64_t final = demo.settled();
    ASSERT_NE(final, 0u);

    ASSERT_TRUE(demo.press("v", "view: depth\n"));
    const uint64_t depth = demo.waitForChange(final);
    EXPECT_NE(depth, final);
    ASSERT_TRUE(demo.press("v", "view: lit\n"));
    ASSERT_TRUE(demo.press("v", "view: shadow\n"));
    ASSERT_TRUE(demo.press("v", "view: mask\n"));
    ASSERT_TRUE(demo.press("v", "view: final\n"));
    // Time is held, so the final view comes back exactly.
    EXPECT_EQ(demo.waitFor(final), final);
    ASSERT_TRUE(demo.press("2", "view: depth\n"));
    EXPECT_EQ(demo.waitFor(depth), depth);

    ASSERT_TRUE(demo.press("F12", "saved shadow-0001.png\n"));
    ASSERT_TRUE(demo.press("F12", "saved shadow-0002.png\n"));
    EXPECT_EQ(testing_support::readFile(demo.dir_.file("shadow-0001.png")).substr(1, 3), "PNG");
    EXPECT_EQ(demo.quit(), 1);
}

TEST(TeachingKeys, PauseStopsTheSceneAndAClickProbesItsPixel) {
    ASSERT_TRUE(testing_support::haveXdotool()) << "xdotool is needed to send key events";
    RunningDemo demo({});
    ASSERT_TRUE(demo.ready()) << "the demo's window did not come up";
    // The scene moves: the picture changes by itself.
    const uint64_t first = demo.digest();
    EXPECT_NE(demo.waitForChange(first), first);

    ASSERT_TRUE(demo.press("p", "scene time paused at "));
    const uint64_t paused = demo.settled();
    ASSERT_NE(paused, 0u);
    EXPECT_EQ(demo.digest(), paused);
    // The click lands on the floor in the middle of the window.
    const size_t from = demo.demo_->out.size();
    ASSERT_TRUE(demo.window_.send("mousemove", "683 600"));
    ASSERT_TRUE(demo.window_.send("click", "1"));
    ASSERT_TRUE(demo.demo_->waitForOutput("probe (683,600): world (", from, 20)) << demo.demo_->out;
    EXPECT_TRUE(demo.demo_->waitForOutput(" by ", from, 20)) << demo.demo_->out;
    EXPECT_EQ(demo.digest(), paused);

    ASSERT_TRUE(demo.press("p", "scene time running\n"));
    EXPECT_NE(demo.waitForChange(paused), paused);
    EXPECT_EQ(demo.quit(), 1);
    EXPECT_EQ(demo.demo_->out.find("GL Error"), std::string::npos);
}

}  // namespace
