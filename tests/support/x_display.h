// x_display.h — an X server of a test's own, a window found on it by its
// title, keyboard and mouse events sent to that window (through xdotool), and
// a digest of the pixels the window shows.
#ifndef TESTS_SUPPORT_X_DISPLAY_H
#define TESTS_SUPPORT_X_DISPLAY_H

#include <sys/types.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace testing_support {

// An Xvfb server of the test's own (24-bit, 1920 x 1080), stopped at
// destruction. Events go to a window found by its title, and other tests may
// run programs with the same title on the shared display at the same time; on
// a private server the only such window is this test's. display() is empty
// when the server could not be started.
class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    const std::string& display() const { return display_; }  // ":N"

private:
    pid_t pid_ = -1;
    std::string display_;
};

// True when xdotool, which sends the events, is installed.
bool haveXdotool();

// A window on a display, and the events sent to it.
struct XWindow {
    std::string display;  // ":N"
    std::string id;       // X window id in decimal; empty when none was found

    // The one window titled exactly `title` on `display`, waited for up to 30 s.
    static XWindow find(const std::string& display, const std::string& title);

    // Runs "xdotool ACTION --window ID ARGUMENTS" (key, keydown, keyup,
    // mousemove, click, mousedown, mouseup, ...); false when xdotool fails
    // (the window has gone, for one).
    bool send(const std::string& action, const std::string& arguments) const;

    // Runs "xdotool ACTION ARGUMENTS" with this window focused first, so that
    // the events come as from the keyboard: through the server's input
    // devices (XTEST) to the focused window. The server then keeps the keys'
    // state and auto-repeats a held key as it would a real one; events that
    // send() delivers to the window directly are neither.
    bool type(const std::string& action, const std::string& arguments) const;

    // Holds a key for `milliseconds` and releases it. A program that reads
    // held keys once a frame must see the key for a frame or two; the release
    // may find the window gone once the key has ended the program.
    bool hold(const std::string& key, int milliseconds = 600) const;
    // The same as from the keyboard (see type()), auto-repeat included.
    bool holdTyped(const std::string& key, int milliseconds) const;
};

// The pixels of windows on a display as the X server holds them.
class WindowPixels {
public:
    explicit WindowPixels(const std::string& display);
    ~WindowPixels();
    WindowPixels(const WindowPixels&) = delete;
    WindowPixels& operator=(const WindowPixels&) = delete;
    bool ready() const { return display_ != nullptr; }

    // A hash of the window's pixels, or 0 while it shows no lit pixel (before
    // its first frame, for instance).
    uint64_t digest(const XWindow& window);

    // The window's digest once the picture has stopped changing (the same on
    // three grabs spread over more than a second, longer than a frame takes
    // on a loaded machine), or 0 if it never does. Two grabs in a row can fall
    // within one frame and see the frame drawn before a key took effect.
    uint64_t settled(const XWindow& window);

    // Polls until the window's digest satisfies `wanted`, for up to ten
    // seconds, and returns the last digest.
    template <class Predicate>
    uint64_t waitFor(const XWindow& window, Predicate wanted) {
        uint64_t now = 0;
        for (int attempt = 0; attempt < 50; ++attempt) {
            now = digest(window);
            if (wanted(now)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return now;
    }

private:
    Display* display_ = nullptr;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_X_DISPLAY_H
