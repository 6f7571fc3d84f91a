// The demo executable end to end under the X server: start-up lines in order,
// frames without GL errors, real key events sent to its window (space toggles
// the camera path, c prints the free camera, held W moves it, Escape ends with
// status 1), start-up failures without waiting, and the headless options.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/programs.h"
#include "support/test_support.h"
#include "support/x_display.h"

using testing_support::ChildResult;
using testing_support::runDemo;
using testing_support::TempDir;
using testing_support::writeEngineFixtures;

namespace {

const char kWindowTitle[] = "Shadow mapping demo";

// Checks that each of `lines` occurs in `out`, each after the previous one.
void expectInOrder(const std::string& out, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in:\n" << out;
        at = found + line.size();
    }
}

const char kFreeCameraAtStart[] =
    "0.000000,0.000000,-10.000000\n0.000000,0.000000,1.000000\n0.000000,1.000000,0.000000\n";

TEST(DemoEndToEnd, StartsUpInOrderAndRendersFramesWithoutGlErrors) {
    TempDir dir;
    writeEngineFixtures(dir);
    const ChildResult result = runDemo(dir.path(), {"--frames", "20"});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    expectInOrder(result.out, {
        "GL_VENDOR: ", "\nGL_RENDERER: ", "\nGL_VERSION: ", "\nGL_DEPTH_BITS: ", "\nGL_MAX_LIGHTS: ",
        "\nGL_MAX_TEXTURE_SIZE: ",
        "\nParsing path file \"camera_path.txt\"\nCreated path of 3 points\nadded 3 path points\n",
        "loading wavefront file object \"INDOOR_STORAGE.obj\"\n",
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

// A GL that offers only version 1.0 (the driver told so) ends start-up with
// one line naming what is missing, before the scene and its texture are
// loaded (their upload needs GL 1.1), rather than in the loader's abort.
TEST(DemoEndToEnd, AGlOlderThanThePassesNeedEndsStartUpWithOneLine) {
    TempDir dir;
    writeEngineFixtures(dir);
    const std::string obj = testing_support::readFile(dir.file("INDOOR_STORAGE.obj"));
    dir.write("INDOOR_STORAGE.obj", "mtllib scene.mtl\nusemtl textured\n" + obj);
    dir.write("scene.mtl", "newmtl textured\nKd 1 1 1\nmap_Kd texture.ppm\n");
    dir.write("texture.ppm", "P6\n1 1\n255\n\xff\xff\xff");
    const ChildResult result = runDemo(dir.path(), {"--frames", "1"}, 120, {"MESA_GL_VERSION_OVERRIDE=1.0"});
    ASSERT_TRUE(result.exited) << result.out << result.err;
    EXPECT_EQ(result.status, 255) << result.out << result.err;
    const std::string line = "I require OpenGL 1.3 or later (this GL is 1.0 ";
    const size_t at = result.out.find("\n" + line);
    ASSERT_NE(at, std::string::npos) << result.out;
    // The last line of the output, after the GL's identity.
    EXPECT_EQ(result.out.find('\n', at + 1), result.out.size() - 1) << result.out;
    EXPECT_NE(result.out.find("GL_MAX_TEXTURE_SIZE: "), std::string::npos);
    EXPECT_EQ(result.out.find("loading wavefront file object"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
}

TEST(DemoEndToEnd, AnswersKeysSentToItsWindow) {
    ASSERT_TRUE(testing_support::haveXdotool()) << "xdotool is needed to send key events";
    testing_support::PrivateXServer server;
    ASSERT_FALSE(server.display().empty()) << "no private X server could be started";
    TempDir dir;
    writeEngineFixtures(dir);
    // A held scene time keeps both cameras still, so only the keys change the image.
    const auto running = testing_support::startDemo(dir.path(), {"--scene-time", "0.5"}, server.display());
    testing_support::BackgroundProgram& demo = *running;
    ASSERT_TRUE(demo.waitForOutput("created frame buffer object (FBO)\n")) << demo.out << demo.err;
    const auto window = testing_support::XWindow::find(server.display(), kWindowTitle);
    ASSERT_FALSE(window.id.empty()) << "no window named \"" << kWindowTitle << "\"";

    testing_support::WindowPixels pixels(server.display());
    ASSERT_TRUE(pixels.ready()) << "libX11 could not open the display";
    testing_support::waitForTheHelpHintToGo(pixels, window);
    // The path view of the fixture shows the lit floor; wait for it to settle.
    const uint64_t onPath = pixels.settled(window);
    ASSERT_NE(onPath, 0u) << "the window never showed a lit frame";

    // Space leaves the path: the view jumps to the free camera, which looks at
    // the floor edge-on and at the unlit side of the box.
    ASSERT_TRUE(window.send("key", "space"));
    EXPECT_NE(pixels.waitFor(window, [&](uint64_t d) { return d != onPath; }), onPath);
    // Space again returns to the path, which has not moved.
    ASSERT_TRUE(window.send("key", "space"));
    EXPECT_EQ(pixels.waitFor(window, [&](uint64_t d) { return d == onPath; }), onPath);

    // c prints the free camera at its start pose, at the press.
    size_t printed = demo.out.size();
    ASSERT_TRUE(window.send("key", "c"));
    ASSERT_TRUE(demo.waitForOutput(kFreeCameraAtStart, printed, 20)) << demo.out;

    // Held W moves the free camera forward along +z, even while the path is shown.
    ASSERT_TRUE(window.hold("w"));
    printed = demo.out.size();
    ASSERT_TRUE(window.send("key", "c"));
    ASSERT_TRUE(demo.waitForOutput("0.000000,1.000000,0.000000\n", printed, 20)) << demo.out;
    const std::string moved = demo.out.substr(printed);
    float x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(moved.c_str(), "%f,%f,%f", &x, &y, &z), 3) << moved;
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_GT(z, -10.0f) << moved;

    ASSERT_TRUE(window.hold("Escape"));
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
        writeEngineFixtures(dir);
        std::remove(dir.file("camera_path.txt").c_str());
        if (c.contents != nullptr) dir.write("camera_path.txt", c.contents);
        const ChildResult result = runDemo(dir.path(), {}, 60);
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
    writeEngineFixtures(dir);
    const auto shoot = [&](const char* time, const char* name) {
        const ChildResult result = runDemo(dir.path(), {"--frames", "3", "--scene-time", time, "--screenshot", name});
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
    writeEngineFixtures(dir);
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
        const ChildResult result = runDemo(dir.path(), {"--frames", "1", "--scene-time", "0.5", "--screenshot", c.name});
        ASSERT_TRUE(result.exited) << c.name;
        EXPECT_EQ(result.status, 0) << c.name << result.out;
        EXPECT_EQ(testing_support::readFile(dir.file(c.name)).substr(0, c.magic.size()), c.magic) << c.name;
    }
}

// The screenshot's temporary files are hidden files beside the target.
void expectNoTemporaryFiles(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name.rfind(".shot-", 0), 0u) << folder << "/" << name;
    }
}

// A screenshot that cannot be written fails the run with a message saying
// why, and leaves no file behind; what was at that name before stays whole.
TEST(DemoEndToEnd, ScreenshotThatCannotBeSavedFailsTheRun) {
    TempDir dir;
    writeEngineFixtures(dir);
    const std::string kept = dir.write("kept.png", "an older picture");
    const auto shoot = [&](const std::string& path, const std::string& why) {
        const ChildResult result = runDemo(dir.path(), {"--frames", "1", "--screenshot", path});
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
    // Links that lead nowhere a file can be made stay links.
    const std::string loop = dir.file("loop.png");
    ASSERT_EQ(symlink("loop2.png", loop.c_str()), 0);
    ASSERT_EQ(symlink("loop.png", dir.file("loop2.png").c_str()), 0);
    shoot(loop, "Too many levels of symbolic links");
    const std::string astray = dir.file("astray.png");
    ASSERT_EQ(symlink("missing/shot.png", astray.c_str()), 0);
    shoot(astray, "No such file or directory (it links to \"" + dir.path() + "/missing/shot.png\")");
    for (const std::string& link : {loop, astray}) {
        struct stat info;
        EXPECT_TRUE(lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) << link;
    }
    // A FIFO that nobody reads would take the picture only once someone does.
    const std::string fifo = dir.file("fifo.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    shoot(fifo, "it is a FIFO (named pipe) that no process reads");
    // A write that fails half-way (here at a file size limit the demo
    // inherits, as a full disk would) must not cut the older file short.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    // The limit cuts the PNG inside DevIL's writing or at the last flush,
    // depending on how well the frame compresses; the uncompressed BMP
    // always inside it.
    shoot(kept, "File too large");
    shoot(dir.file("kept.bmp"), "File too large");
    signal(SIGXFSZ, oldHandler);
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(testing_support::readFile(kept), "an older picture");
    expectNoTemporaryFiles(dir.path());
}

// A screenshot through a link replaces the file the link leads to (making it
// when there is none yet) and leaves the link as it was; a name as long as the
// system allows is saved too; a FIFO with a reader gets the picture.
TEST(DemoEndToEnd, ScreenshotGoesWhereLinksLeadToFilesAndPipes) {
    TempDir dir;
    writeEngineFixtures(dir);
    mkdir(dir.file("pictures").c_str(), 0700);
    dir.write("pictures/old.png", "an older picture");
    chmod(dir.file("pictures/old.png").c_str(), 0604);
    const struct {
        const char* link;
        std::string to;
        const char* lands;  // the file that holds the picture afterwards
    } cases[] = {
        {"dangling.png", "made.png", "made.png"},
        {"into.png", "pictures/old.png", "pictures/old.png"},
        {"first.png", "second.png", "chained.png"},
        {"second.png", "chained.png", "chained.png"},
        {"absolute.png", dir.file("pictures/absolute.png"), "pictures/absolute.png"},
    };
    for (const auto& c : cases) ASSERT_EQ(symlink(c.to.c_str(), dir.file(c.link).c_str()), 0) << c.link;
    for (const auto& c : cases) {
        if (std::string(c.link) == "second.png") continue;  // reached through first.png
        const ChildResult result = runDemo(dir.path(), {"--frames", "1", "--scene-time", "0.5", "--screenshot", c.link});
        ASSERT_TRUE(result.exited) << c.link;
        EXPECT_EQ(result.status, 0) << c.link << result.out;
        EXPECT_EQ(testing_support::readFile(dir.file(c.lands)).substr(1, 3), "PNG") << c.link;
    }
    for (const auto& c : cases) {
        char target[4096] = {};
        EXPECT_EQ(readlink(dir.file(c.link).c_str(), target, sizeof target - 1), static_cast<ssize_t>(c.to.size()))
            << c.link;
        EXPECT_EQ(target, c.to) << c.link;
    }
    // The replaced file keeps its mode.
    struct stat info;
    ASSERT_EQ(stat(dir.file("pictures/old.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);

    const std::string longest = std::string(NAME_MAX - 4, 'a') + ".png";
    ChildResult result = runDemo(dir.path(), {"--frames", "1", "--scene-time", "0.5", "--screenshot", longest});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(testing_support::readFile(dir.file(longest)).substr(1, 3), "PNG");

    // The reader is there before the demo looks for one, and reads until the
    // demo closes its end.
    const std::string fifo = dir.file("pipe.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string piped;
    std::thread drain([&] {
        for (int idle = 0; idle < 300;) {
            pollfd wait{reader, POLLIN, 0};
            if (poll(&wait, 1, 1000) <= 0) {
                ++idle;
                continue;
            }
            char buffer[65536];
            const ssize_t got = read(reader, buffer, sizeof buffer);
            if (got == 0 || (got < 0 && errno != EAGAIN)) break;
            if (got > 0) piped.append(buffer, static_cast<size_t>(got));
        }
    });
    result = runDemo(dir.path(), {"--frames", "1", "--scene-time", "0.5", "--screenshot", "pipe.png"});
    drain.join();
    close(reader);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(piped, testing_support::readFile(dir.file("made.png")));
    expectNoTemporaryFiles(dir.path());
    expectNoTemporaryFiles(dir.file("pictures"));
}

TEST(DemoEndToEnd, AssetsOptionReadsTheSceneFromAnotherFolder) {
    TempDir scene;
    writeEngineFixtures(scene);
    TempDir elsewhere;
    const ChildResult result = runDemo(elsewhere.path(), {"--assets", scene.path(), "--frames", "1"});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    for (const std::string& line : {"Parsing path file \"" + scene.file("camera_path.txt") + "\"\n",
                                    "loading wavefront file object \"" + scene.file("INDOOR_STORAGE.obj") + "\"\n",
                                    "Parsing path file \"" + scene.file("shadow_caster.txt") + "\"\n",
                                    "Parsing path file \"" + scene.file("shadow_light.txt") + "\"\n",
                                    std::string("Scene initialized\n")}) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line << " missing in:\n" << result.out;
    }
}

TEST(DemoEndToEnd, BenchmarkPrintsFrameAndPassTimes) {
    TempDir dir;
    writeEngineFixtures(dir);
    const ChildResult result = runDemo(dir.path(), {"--frames", "4", "--benchmark"});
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
    writeEngineFixtures(dir);
    const ChildResult result = runDemo(dir.path(), {"--bogus"});
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("unknown option \"--bogus\""), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("usage: shadow_demo"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("GL_VENDOR"), std::string::npos);
}

}  // namespace
