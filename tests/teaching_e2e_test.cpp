// The teaching keys and the probe end to end: real key and mouse events sent
// through xdotool to the demo's window on an X server of the test's own. The
// view keys change the picture and come back to it, also from an AZERTY
// keyboard's number row, F12 saves a numbered picture, p stops the moving
// scene and starts it again, a left click prints the probe of the pixel
// under the pointer and marks it in the window until r, o and j change what
// the map answers outside itself and how wide the light looks, and a probe
// outside the window says so.
#include <gtest/gtest.h>

#include <cstdlib>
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
    // `layout`: an XKB keyboard layout set on the server before the demo starts.
    explicit RunningDemo(const std::vector<std::string>& options, const std::string& layout = "")
        : pixels_(server_.display()) {
        testing_support::writeEngineFixtures(dir_);
        if (server_.display().empty()) return;
        if (!layout.empty()) {
            const std::string command = "setxkbmap -display " + server_.display() + " " + layout + " 2>/dev/null";
            if (std::system(command.c_str()) != 0) return;
        }
        demo_ = testing_support::startDemo(dir_.path(), options, server_.display());
        // The key table is the last start-up output.
        if (!demo_->waitForOutput("F12 ")) return;
        window_ = XWindow::find(server_.display(), kWindowTitle);
        if (!window_.id.empty() && pixels_.ready()) testing_support::waitForTheHelpHintToGo(pixels_, window_);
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
    EXPECT_TRUE(demo.demo_->waitForOutput(" -> ", from, 20)) << demo.demo_->out;
    EXPECT_TRUE(demo.demo_->waitForOutput("  |  light to point ", from, 20)) << demo.demo_->out;
    // The scene stands still; only the probe's cross and line come onto it.
    const uint64_t marked = demo.settled();
    EXPECT_NE(marked, paused);
    EXPECT_NE(marked, 0u);

    ASSERT_TRUE(demo.press("p", "scene time running\n"));
    EXPECT_NE(demo.waitForChange(marked), marked);
    EXPECT_EQ(demo.quit(), 1);
    EXPECT_EQ(demo.demo_->out.find("GL Error"), std::string::npos);
}

TEST(TeachingKeys, ProbeMarkStaysUntilRAndOutsideAndFieldOfViewKeysSayWhatTheySet) {
    ASSERT_TRUE(testing_support::haveXdotool()) << "xdotool is needed to send key events";
    RunningDemo demo({"--scene-time", "0.5"});
    ASSERT_TRUE(demo.ready()) << "the demo's window did not come up";
    const uint64_t plain = demo.settled();
    ASSERT_NE(plain, 0u);
    ASSERT_TRUE(demo.window_.send("mousemove", "683 600"));
    ASSERT_TRUE(demo.window_.send("click", "1"));
    ASSERT_TRUE(demo.demo_->waitForOutput("probe (683,600): ", 0, 20)) << demo.demo_->out;
    const uint64_t marked = demo.waitForChange(plain);
    EXPECT_NE(marked, plain);
    EXPECT_EQ(demo.settled(), marked);  // it stays
    ASSERT_TRUE(demo.press("r", "settings restored to those the demo started with\n"));
    EXPECT_EQ(demo.waitFor(plain), plain);

    ASSERT_TRUE(demo.press("o", "outside the map: lit (GL_CLAMP_TO_BORDER, border depth 1)\n"));
    ASSERT_TRUE(demo.press("o", "outside the map: shadow (GL_CLAMP_TO_BORDER, border depth 0)\n"));
    ASSERT_TRUE(demo.press("o", "outside the map: clamp (GL_CLAMP, the edge texels and the border, depth 0)\n"));
    EXPECT_EQ(demo.waitFor(plain), plain);
    ASSERT_TRUE(demo.press("j", "light's field of view: cone (120 degrees)\n"));
    EXPECT_NE(demo.waitForChange(plain), plain);
    ASSERT_TRUE(demo.press("j", "light's field of view: fixed (45 degrees)\n"));
    EXPECT_EQ(demo.waitFor(plain), plain);
    EXPECT_EQ(demo.quit(), 1);
}

TEST(TeachingKeys, AzertyNumberRowSelectsTheViews) {
    ASSERT_TRUE(testing_support::haveXdotool()) << "xdotool is needed to send key events";
    // A French layout: the unshifted number row gives & é " ' (, and é
    // reaches freeglut's callback as its Latin-1 byte.
    RunningDemo demo({"--scene-time", "0.5"}, "fr");
    ASSERT_TRUE(demo.ready()) << "the demo's window did not come up under a French keyboard layout";
    const struct {
        const char* key;  // the X key name xdotool types, on the key that has it unshifted
        const char* printed;
    } keys[] = {{"eacute", "view: depth\n"},   {"quotedbl", "view: lit\n"}, {"apostrophe", "view: shadow\n"},
                {"parenleft", "view: mask\n"}, {"ampersand", "view: final\n"}};
    for (const auto& k : keys) EXPECT_TRUE(demo.press(k.key, k.printed)) << k.key << ": " << demo.demo_->out;
    EXPECT_EQ(demo.quit(), 1);
}

TEST(TeachingKeys, ProbeOutsideTheWindowSaysSo) {
    TempDir dir;
    testing_support::writeEngineFixtures(dir);
    for (const char* view : {"final", "depth"}) {
        const testing_support::ChildResult result = testing_support::runDemo(
            dir.path(), {"--frames", "1", "--map-size", "512", "--view", view, "--probe", "2147483647,0"});
        ASSERT_TRUE(result.exited) << view;
        EXPECT_EQ(result.status, 0) << view << result.err;
        EXPECT_NE(result.out.find("\nprobe (2147483647,0): outside the window (1366 x 768)\n"), std::string::npos)
            << view << result.out;
    }
}

}  // namespace
