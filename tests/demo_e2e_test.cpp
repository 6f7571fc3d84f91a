// The demo executable end to end under the X server: start-up lines in order,
// frames without GL errors, real key events sent to its window (space toggles
// the camera path, c prints the free camera, held W moves it, Escape ends with
// status 1), start-up failures without waiting, and the headless options.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using testing_support::ChildResult;
using testing_support::TempDir;

namespace {

const char kWindowTitle[] = "Shadow mapping demo";

void writeFixtures(const TempDir& dir) {
    for (const char* name : {"INDOOR_STORAGE.obj", "camera_path.txt", "shadow_caster.txt", "shadow_light.txt"}) {
        dir.write(name, testing_support::readFile(std::string(PROJECT_ROOT) + "/tests/fixtures/engine/" + name));
    }
}

// The demo holds everything it made until it ends, and the GL driver's JIT code
// allocates where no leak suppression can name it; in sanitizer builds the demo
// therefore runs without the leak check at exit. Its other checks stay on.
struct NoLeakCheckInDemo : ::testing::Environment {
    void SetUp() override {
        const char* current = std::getenv("ASAN_OPTIONS");
        std::string value = current != nullptr && *current != '\0' ? std::string(current) + ":" : std::string();
        setenv("ASAN_OPTIONS", (value + "detect_leaks=0").c_str(), 1);
    }
};
const ::testing::Environment* const kNoLeakCheckInDemo =
    ::testing::AddGlobalTestEnvironment(new NoLeakCheckInDemo);

ChildResult runDemo(const TempDir& dir, const std::vector<std::string>& options, int timeoutSeconds = 120) {
    std::vector<std::string> argv = {DEMO_EXECUTABLE};
    argv.insert(argv.end(), options.begin(), options.end());
    return testing_support::runProgram(argv, dir.path(), timeoutSeconds);
}

// Checks that each of `lines` occurs in `out`, each after the previous one.
void expectInOrder(const std::string& out, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in:\n" << out;
        at = found + line.size();
    }
}

// The demo running in the background, its output collected while the test
// sends keys; killed at the end if it is still running.
class RunningDemo {
public:
    RunningDemo(const TempDir& dir, const std::vector<std::string>& options, const std::string& display) {
        int outPipe[2], errPipe[2];
        if (pipe(outPipe) != 0 || pipe(errPipe) != 0) std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            const int devNull = open("/dev/null", O_RDONLY);
            dup2(devNull, STDIN_FILENO);
            dup2(outPipe[1], STDOUT_FILENO);
            dup2(errPipe[1], STDERR_FILENO);
            close(outPipe[0]);
            close(errPipe[0]);
            if (chdir(dir.path().c_str()) != 0) _exit(127);
            setenv("DISPLAY", display.c_str(), 1);
            std::vector<std::string> args = {DEMO_EXECUTABLE};
            args.insert(args.end(), options.begin(), options.end());
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(outPipe[1]);
        close(errPipe[1]);
        outFd_ = outPipe[0];
        errFd_ = errPipe[0];
    }
    ~RunningDemo() {
        if (!ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(outFd_);
        close(errFd_);
    }
    RunningDemo(const RunningDemo&) = delete;
    RunningDemo& operator=(const RunningDemo&) = delete;

    // Reads output until standard output holds `text` after `from`.
    bool waitForOutput(const std::string& text, size_t from = 0, int seconds = 60) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (out.find(text, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !readSome(100)) return false;
        }
        return true;
    }

    // Exit status once the demo has ended, or -1 if it is still running after `seconds`.
    int waitForExit(int seconds = 30) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            readSome(50);
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                while (readSome(0)) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            }
        }
        return -1;
    }

    std::string out, err;

private:
    // One poll of both pipes; false once both are closed.
    bool readSome(int milliseconds) {
        pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
        if (poll(fds, 2, milliseconds) <= 0) return true;
        bool open = false;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) {
                open = true;
                continue;
            }
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
                open = true;
            }
        }
        return open;
    }

    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1;
    bool ended_ = false;
};

// An X server of the test's own. Key events go to a window found by its title,
// and other tests may run demos with the same title on the shared display at
// the same time; on a private server the only such window is this test's.
// Xvfb chooses a free display number itself and reports it through -displayfd
// once it accepts connections; -noreset keeps it from resetting (and refusing
// connections meanwhile) each time its last client leaves.
class PrivateXServer {
public:
    PrivateXServer() {
        int ready[2];
        if (pipe(ready) != 0) return;
        const pid_t pid = fork();
        if (pid == 0) {
            const int devNull = open("/dev/null", O_RDWR);
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            close(ready[0]);
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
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
        if (pid > 0 && !number.empty() && number.find('\n') != std::string::npos) {
            pid_ = pid;
            display_ = ":" + number.substr(0, number.find('\n'));
        } else if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    ~PrivateXServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

std::string commandOutput(const std::string& command) {
    std::string result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result += buffer;
    pclose(pipe);
    return result;
}

// The demo's window on `display`.
std::string findDemoWindow(const std::string& display) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string found = commandOutput("DISPLAY=" + display + " xdotool search --name '^" + kWindowTitle +
                                                "$' 2>/dev/null");
        if (!found.empty() && found.find('\n') == found.size() - 1) return found.substr(0, found.size() - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return "";
}

// A window on a display, and the key events sent to it.
struct DemoWindow {
    std::string display;
    std::string id;

    // Sends a key event; false when xdotool fails (the window has gone, for one).
    bool send(const std::string& action, const std::string& key) const {
        const std::string command =
            "DISPLAY=" + display + " xdotool " + action + " --window " + id + " " + key + " 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }

    // Keys are read once per idle callback: a held key must outlast a frame or
    // two. The release may find the window gone once the key has ended the demo.
    void hold(const std::string& key) const {
        ASSERT_TRUE(send("keydown", key)) << key;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        send("keyup", key);
    }
};

// A digest of the window's pixels as the X server holds them, through libX11
// loaded at run time.
class WindowPixels {
public:
    explicit WindowPixels(const std::string& displayName) {
        library_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) return;
        open_ = reinterpret_cast<Display* (*)(const char*)>(dlsym(library_, "XOpenDisplay"));
        close_ = reinterpret_cast<int (*)(Display*)>(dlsym(library_, "XCloseDisplay"));
        getImage_ = reinterpret_cast<XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>(
            dlsym(library_, "XGetImage"));
        if (open_ != nullptr) display_ = open_(displayName.c_str());
    }
    ~WindowPixels() {
        if (display_ != nullptr) close_(display_);
        if (library_ != nullptr) dlclose(library_);
    }
    bool ready() const { return display_ != nullptr && getImage_ != nullptr; }

    // A hash of the pixels, or 0 while the window shows no lit pixel (before
    // its first frame, for instance).
    uint64_t digest(const std::string& window) {
        XImage* image = getImage_(display_, std::stoul(window), 0, 0, 1366, 768, ~0UL, ZPixmap);
        if (image == nullptr) return 0;
        uint64_t hash = 1469598103934665603ULL;
        bool lit = false;
        const size_t size = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height);
        for (size_t i = 0; i < size; ++i) {
            const unsigned char byte = static_cast<unsigned char>(image->data[i]);
            lit = lit || byte != 0;
            hash = (hash ^ byte) * 1099511628211ULL;
        }
        XDestroyImage(image);
        return lit ? hash : 0;
    }

    // Polls until the window's digest satisfies `wanted`, for up to ten seconds.
    template <class Predicate>
    uint64_t waitFor(const std::string& window, Predicate wanted) {
        uint64_t now = 0;
        for (int attempt = 0; attempt < 50; ++attempt) {
            now = digest(window);
            if (wanted(now)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return now;
    }

private:
    void* library_ = nullptr;
    Display* display_ = nullptr;
    Display* (*open_)(const char*) = nullptr;
    int (*close_)(Display*) = nullptr;
    XImage* (*getImage_)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
};

const char kFreeCameraAtStart[] =
    "0.000000,0.000000,-10.000000\n0.000000,0.000000,1.000000\n0.000000,1.000000,0.000000\n";

TEST(DemoEndToEnd, StartsUpInOrderAndRendersFramesWithoutGlErrors) {
    TempDir dir;
    writeFixtures(dir);
    const ChildResult result = runDemo(dir, {"--frames", "20"});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    expectInOrder(result.out, {
        "GL_VENDOR: ", "\nGL_RENDERER: ", "\nGL_VERSION: ", "\nGL_DEPTH_BITS: ", "\nGL_MAX_LIGHTS: ",
        "\nGL_MAX_TEXTURE_SIZE: ",
        "\nParsing path file \"camera_path.txt\"\nCreated path of 3 points\nadded 3 path points\n",
        "Parsing path file \"shadow_caster.txt\"\nCreated path of 3 points\nadded 3 path points\n",
        "Parsing path file \"shadow_light.txt\"\nCreated path of 3 points\nadded 3 path points\n",
        "Scene created", "Scene initialized\n",
        "using shadow map of 4096x4096\ncreated frame buffer object (FBO)\n",
    });
    // Two banner lines come first, before the GL identity.
    const size_t vendor = result.out.find("GL_VENDOR: ");
    ASSERT_NE(vendor, std::string::npos);
    const std::string banner = result.out.substr(0, vendor);
    EXPECT_EQ(std::count(banner.begin(), banner.end(), '\n'), 2) << banner;
    EXPECT_EQ(result.out.find("GL Error"), std::string::npos) << result.out;
}

TEST(DemoEndToEnd, AnswersKeysSentToItsWindow) {
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is needed to send key events";
    PrivateXServer server;
    ASSERT_FALSE(server.display().empty()) << "no private X server could be started";
    TempDir dir;
    writeFixtures(dir);
    // A held scene time keeps both cameras still, so only the keys change the image.
    RunningDemo demo(dir, {"--scene-time", "0.5"}, server.display());
    ASSERT_TRUE(demo.waitForOutput("created frame buffer object (FBO)\n")) << demo.out << demo.err;
    const DemoWindow window{server.display(), findDemoWindow(server.display())};
    ASSERT_FALSE(window.id.empty()) << "no window named \"" << kWindowTitle << "\"";

    WindowPixels pixels(server.display());
    ASSERT_TRUE(pixels.ready()) << "libX11 could not open the display";
    // The path view of the fixture shows the lit floor; wait for it to settle.
    const uint64_t onPath =
        pixels.waitFor(window.id, [&](uint64_t d) { return d != 0 && d == pixels.digest(window.id); });
    ASSERT_NE(onPath, 0u) << "the window never showed a lit frame";

    // Space leaves the path: the view jumps to the free camera, which looks at
    // the floor edge-on and at the unlit side of the box.
    ASSERT_TRUE(window.send("key", "space"));
    EXPECT_NE(pixels.waitFor(window.id, [&](uint64_t d) { return d != onPath; }), onPath);
    // Space again returns to the path, which has not moved.
    ASSERT_TRUE(window.send("key", "space"));
    EXPECT_EQ(pixels.waitFor(window.id, [&](uint64_t d) { return d == onPath; }), onPath);

    // c prints the free camera at its start pose, at the press.
    size_t printed = demo.out.size();
    ASSERT_TRUE(window.send("key", "c"));
    ASSERT_TRUE(demo.waitForOutput(kFreeCameraAtStart, printed, 20)) << demo.out;

    // Held W moves the free camera forward along +z, even while the path is shown.
    window.hold("w");
    printed = demo.out.size();
    ASSERT_TRUE(window.send("key", "c"));
    ASSERT_TRUE(demo.waitForOutput("0.000000,1.000000,0.000000\n", printed, 20)) << demo.out;
    const std::string moved = demo.out.substr(printed);
    float x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(moved.c_str(), "%f,%f,%f", &x, &y, &z), 3) << moved;
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_GT(z, -10.0f) << moved;

    window.hold("Escape");
    EXPECT_EQ(demo.waitForExit(), 1) << demo.out << demo.err;
    EXPECT_EQ(demo.out.find("GL Error"), std::string::npos) << demo.out;
}

TEST(DemoEndToEnd, CameraPathProblemsEndStartUpWithoutWaiting) {
    const struct {
        const char* contents;  // null: no file
        const char* message;
    } cases[] = {
        {nullptr, "Unable to read file \"camera_path.txt\"\n"},
        {"0\n", "Invalid number of path positions, 0\n"},
        {"\n\n", "No count line in path file \"camera_path.txt\"\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeFixtures(dir);
        std::remove(dir.file("camera_path.txt").c_str());
        if (c.contents != nullptr) dir.write("camera_path.txt", c.contents);
        const ChildResult result = runDemo(dir, {}, 60);
        ASSERT_TRUE(result.exited) << c.message;
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.status, 255) << result.out;
        const std::string& out = result.out;
        ASSERT_GE(out.size(), std::strlen(c.message));
        // The message is the last line: nothing after it, the scene never loads.
        EXPECT_EQ(out.substr(out.size() - std::strlen(c.message)), c.message) << out;
        EXPECT_EQ(out.find("Scene"), std::string::npos);
    }
}

// The colour type byte of a PNG file's header chunk: 2 is RGB without alpha.
int pngColourType(const std::string& png) { return png.size() > 25 ? static_cast<unsigned char>(png[25]) : -1; }

TEST(DemoEndToEnd, ScreenshotOfAHeldSceneTimeIsAnRgbPngOfThatMoment) {
    TempDir dir;
    writeFixtures(dir);
    const auto shoot = [&](const char* time, const char* name) {
        const ChildResult result = runDemo(dir, {"--frames", "3", "--scene-time", time, "--screenshot", name});
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        return testing_support::readFile(dir.file(name));
    };
    const std::string first = shoot("0.5", "first.png");
    ASSERT_GT(first.size(), 33u);
    EXPECT_EQ(first.substr(1, 3), "PNG");
    EXPECT_EQ(pngColourType(first), 2);
    const auto bigEndian = [&](size_t at) {
        return (static_cast<unsigned char>(first[at]) << 24) | (static_cast<unsigned char>(first[at + 1]) << 16) |
               (static_cast<unsigned char>(first[at + 2]) << 8) | static_cast<unsigned char>(first[at + 3]);
    };
    EXPECT_EQ(bigEndian(16), 1366);
    EXPECT_EQ(bigEndian(20), 768);
    // Time held: the same moment gives the same picture, another moment another.
    EXPECT_EQ(shoot("0.5", "again.png"), first);
    EXPECT_NE(shoot("1.5", "later.png"), first);
    // The file is overwritten, not refused.
    EXPECT_EQ(shoot("0.5", "first.png"), first);
}

TEST(DemoEndToEnd, ScreenshotFormatFollowsTheExtension) {
    TempDir dir;
    writeFixtures(dir);
    const struct {
        const char* name;
        std::string magic;  // the file's first bytes
    } cases[] = {
        {"shot.jpg", "\xFF\xD8\xFF"},
        {"shot.JPEG", "\xFF\xD8\xFF"},
        {"shot.bmp", "BM"},
        {"shot.ppm", "P6"},
    };
    for (const auto& c : cases) {
        const ChildResult result = runDemo(dir, {"--frames", "1", "--scene-time", "0.5", "--screenshot", c.name});
        ASSERT_TRUE(result.exited) << c.name;
        EXPECT_EQ(result.status, 0) << c.name << result.out;
        EXPECT_EQ(testing_support::readFile(dir.file(c.name)).substr(0, c.magic.size()), c.magic) << c.name;
    }
}

// A screenshot that cannot be written fails the run with a message saying
// why, and leaves no file behind; what was at that name before stays whole.
TEST(DemoEndToEnd, ScreenshotThatCannotBeSavedFailsTheRun) {
    TempDir dir;
    writeFixtures(dir);
    const std::string kept = dir.write("kept.png", "an older picture");
    const auto shoot = [&](const std::string& path, const char* why) {
        const ChildResult result = runDemo(dir, {"--frames", "1", "--screenshot", path});
        ASSERT_TRUE(result.exited) << path;
        EXPECT_EQ(result.status, 1) << path << result.out;
        EXPECT_NE(result.out.find("Unable to save screenshot \"" + path + "\": " + why + "\n"), std::string::npos)
            << result.out;
    };
    // A device gets the bytes directly; this one takes none.
    const std::string full = dir.file("full.png");
    ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
    shoot(full, "No space left on device");
    shoot(dir.file("missing/shot.png"), "No such file or directory");
    shoot(kept + "/shot.png", "Not a directory");
    // A write that fails half-way (here at a file size limit the demo
    // inherits, as a full disk would) must not cut the older file short.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    shoot(kept, "File too large");
    signal(SIGXFSZ, oldHandler);
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(testing_support::readFile(kept), "an older picture");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".png."), std::string::npos) << entry.path();
    }
}

TEST(DemoEndToEnd, AssetsOptionReadsTheSceneFromAnotherFolder) {
    TempDir scene;
    writeFixtures(scene);
    TempDir elsewhere;
    const ChildResult result = runDemo(elsewhere, {"--assets", scene.path(), "--frames", "1"});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    expectInOrder(result.out, {"Parsing path file \"" + scene.file("camera_path.txt") + "\"\n",
                               "loading wavefront file object \"" + scene.file("INDOOR_STORAGE.obj") + "\"\n",
                               "Parsing path file \"" + scene.file("shadow_caster.txt") + "\"\n",
                               "Parsing path file \"" + scene.file("shadow_light.txt") + "\"\n", "Scene initialized\n"});
}

TEST(DemoEndToEnd, BenchmarkPrintsFrameAndPassTimes) {
    TempDir dir;
    writeFixtures(dir);
    const ChildResult result = runDemo(dir, {"--frames", "4", "--benchmark"});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    const size_t summary = result.out.find("benchmark: 4 frames\n");
    ASSERT_NE(summary, std::string::npos) << result.out;
    const std::string tail = result.out.substr(summary);
    for (const char* line : {"\nframe: median ", " frames per second\n", "\ndepth pass: ", "\nlit pass: ",
                             "\nshadow pass: "}) {
        EXPECT_NE(tail.find(line), std::string::npos) << line << " in " << tail;
    }
}

TEST(DemoEndToEnd, UnknownOptionPrintsUsageWithStatusTwo) {
    TempDir dir;
    writeFixtures(dir);
    const ChildResult result = runDemo(dir, {"--bogus"});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("unknown option \"--bogus\""), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("usage: shadow_demo"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("GL_VENDOR"), std::string::npos);
}

}  // namespace
