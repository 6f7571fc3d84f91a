/*
 * Runs a private X server for tests, drives windows on a display through xdotool, and reads window
 * contents through Xlib. PrivateXServer keeps its server only if it reports a display number;
 * XWindow::find then turns a title into the window id that the sending methods and WindowPixels
 * use. Pictures are compared by digest, where 0 stands for no usable picture, and settled builds
 * on that to tell when a window has stopped changing.
 */
#include "support/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

namespace testing_support {

// Xvfb chooses a free display number itself and reports it through
// -displayfd once it accepts connections; -noreset keeps it from resetting
// (and refusing connections meanwhile) each time its last client leaves.
PrivateXServer::PrivateXServer() {
    int ready[2];
    if (pipe(ready) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        close(ready[0]);
        // The pipe's write end stays open across exec, so the server can be told its number on the
        // command line.
        const std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        // If Xvfb cannot be run, this exit closes the last write end and the parent's read returns
        // 0 at once instead of waiting out the poll.
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    // The number ends with a line feed; the server closes nothing before it.
    while (number.find('\n') == std::string::npos && poll(&wait, 1, 30000) > 0) {
        char chunk[16];
        const ssize_t got = read(ready[0], chunk, sizeof chunk);
        if (got <= 0) break;
        number.append(chunk, static_cast<size_t>(got));
    }
    close(ready[0]);
    if (pid > 0 && number.find('\n') != std::string::npos) {
        pid_ = pid;
        // A report of "99" and a line feed becomes ":99".
        display_ = ":" + number.substr(0, number.find('\n'));
    } else if (pid > 0) {
        // The server started but gave no complete number in time, so it is ended and reaped here;
        // pid_ is not set and the destructor leaves it alone.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

PrivateXServer::~PrivateXServer() {
    if (pid_ > 0) {
        // SIGTERM, unlike SIGKILL, lets the server remove its lock file and socket before it ends.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

bool haveXdotool() { return std::system("command -v xdotool >/dev/null") == 0; }

namespace {

std::string commandOutput(const std::string& command) {
    std::string result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result += buffer;
    pclose(pipe);
    return result;
}

}  // namespace

XWindow XWindow::find(const std::string& display, const std::string& title) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string found =
            commandOutput("DISPLAY=" + display + " xdotool search --name '^" + title + "$' 2>/dev/null");
        // Accepts exactly one match, whose only line feed is the last character. For "12\n34\n"
        // the first is at index 2 and not 5, so the search is repeated until one window is left or
        // time runs out.
        if (!found.empty() && found.find('\n') == found.size() - 1) {
            return {display, found.substr(0, found.size() - 1)};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // An empty id tells the caller that no single window was found.
    return {display, ""};
}

bool XWindow::send(const std::string& action, const std::string& arguments) const {
    const std::string command =
        "DISPLAY=" + display + " xdotool " + action + " --window " + id + " " + arguments + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

bool XWindow::type(const std::string& action, const std::string& arguments) const {
    // Separate runs: within one, a command after windowfocus would take the
    // focused window as its target and send to it directly.
    const std::string prefix = "DISPLAY=" + display + " xdotool ";
    // Typed keys go to whichever window has the focus, so --sync waits for the focus to arrive
    // before the action runs.
    return std::system((prefix + "windowfocus --sync " + id + " 2>/dev/null").c_str()) == 0 &&
           std::system((prefix + action + " " + arguments + " 2>/dev/null").c_str()) == 0;
}

bool XWindow::holdTyped(const std::string& key, int milliseconds) const {
    if (!type("keydown", key)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    type("keyup", key);
    return true;
}

bool XWindow::hold(const std::string& key, int milliseconds) const {
    if (!send("keydown", key)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    send("keyup", key);
    return true;
}

// A window that has gone makes the requests below fail; Xlib's default
// handler would end the test program, this one lets them return nothing.
WindowPixels::WindowPixels(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    // Xlib keeps one error handler for the whole process, so this also covers its other display
    // connections.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

WindowPixels::~WindowPixels() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

uint64_t WindowPixels::digest(const XWindow& window) {
    // The id must be a number: std::stoul throws on an empty one, so a failed find must be caught
    // before this call.
    const Window id = std::stoul(window.id);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, id, &attributes) == 0) return 0;
    XImage* image = XGetImage(display_, id, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), ~0UL, ZPixmap);
    if (image == nullptr) return 0;
    uint64_t hash = 1469598103934665603ULL;
    bool lit = false;
    const size_t size = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height);
    for (size_t i = 0; i < size; ++i) {
        const unsigned char byte = static_cast<unsigned char>(image->data[i]);
        lit = lit || byte != 0;
        // Multiplying after each byte makes the result depend on the order of the bytes as well as
        // on their values.
        hash = (hash ^ byte) * 1099511628211ULL;
    }
    XDestroyImage(image);
    // A picture whose bytes are all zero counts as not drawn yet, the same as a window that cannot
    // be read.
    return lit ? hash : 0;
}

uint64_t WindowPixels::settled(const XWindow& window) {
    uint64_t last = 0;
    int same = 0;
    for (int attempt = 0; attempt < 30 && same < 2; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        const uint64_t now = digest(window);
        // Two matches in a row are needed, that is three equal digests. The digests 5, 8, 8, 8
        // give 0, 0, 1, 2, so 8 is returned after four rounds, or 2.8 seconds of sleep. A digest
        // of 0 starts the count again.
        same = now != 0 && now == last ? same + 1 : 0;
        last = now;
    }
    return same == 2 ? last : 0;
}

}  // namespace testing_support
