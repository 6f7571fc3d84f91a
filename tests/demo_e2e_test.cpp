// The demo executable end to end under the X server: start-up lines in order,
// frames without GL errors, real key events sent to its window (space toggles
// the camera path, c prints the free camera, held W moves it, Escape ends with
// status 1), start-up failures without waiting, and the headless options.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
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

// A screenshot that cannot be written fails the run with a message saying
// why, and leaves no file behind; what was at that name before stays whole.
TEST(DemoEndToEnd, ScreenshotThatCannotBeSavedFailsTheRun) {
    TempDir dir;
    writeEngineFixtures(dir);
    const std::string kept = dir.write("kept.png", "an older picture");
    const auto shoot = [&](const std::string& path, const char* why) {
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
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.find(".png.") == std::string::npos && name.find(".bmp.") == std::string::npos) << name;
    }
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
