// The teaching keys act at once in the press callback and say what they set;
// the map size never exceeds the GL's largest texture; paused time stands
// still and resumes without a jump; r restores the state the demo started
// in; the table of keys is the README's; F12 numbers its pictures; the
// overlay names every setting; a click probes its pixel and marks it.
#include <epoxy/gl.h>

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/controls.h"
#include "engine/engine.h"
#include "engine/options.h"
#include "input/camera.h"
#include "input/keyboard.h"
#include "lights/light.h"
#include "render/pass_timers.h"
#include "render/shadow_map.h"
#include "render/shadow_settings.h"
#include "support/test_support.h"

using testing_support::TempDir;

namespace {

int noModifiers() { return 0; }

class Controls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing_support::ensureGlContext();
        keyModifierSource = noModifiers;
        data = new EngineData();
        data->width = 256;
        data->height = 256;
        data->keys = new KeyState();
        data->camera = new Camera{new Vec3{0, 0, -10, {}}, new Vec3{0, 0, 1, {}}, new Vec3{0, 1, 0, {}},
                                  new Vec3{1, 0, 0, {}}};
        // The caster as the demo makes it, as far as the keys ask about it: a spot cut-off of 60 degrees.
        data->casterLight = new Light();
        data->casterLight->spotCutoff = 60.0f;
        createFrameMatrices();
        data->maxTextureSize = 2048;  // the map sizes stop below 4096 here
        testing::internal::CaptureStdout();
        initShadows();
        testing::internal::GetCapturedStdout();
        rememberStartingState(false);
    }
    void SetUp() override {
        data->sceneTime = 2.0;
        data->lastTimeUs = 0;
        testing::internal::CaptureStdout();
        resetControls();
        testing::internal::GetCapturedStdout();
    }

    // Presses the keys in turn and returns what they printed.
    static std::string press(const std::string& keys) {
        testing::internal::CaptureStdout();
        for (const char key : keys) {
            controlKeyPressed(static_cast<unsigned char>(key), 0, 0);
            normalKeyReleased(static_cast<unsigned char>(key), 0, 0);
        }
        return testing::internal::GetCapturedStdout();
    }

    static std::string lastLine(const std::string& out) {
        const size_t end = out.find_last_not_of('\n');
        const size_t start = out.rfind('\n', end);
        return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
    }

    static GLint mapParameter(GLenum name) {
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glBindTexture(GL_TEXTURE_2D, data->shadowTexture);
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        return value;
    }
    static GLint mapFilter() { return mapParameter(GL_TEXTURE_MAG_FILTER); }
    static float mapBorderDepth() {
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glBindTexture(GL_TEXTURE_2D, data->shadowTexture);
        GLfloat border[4] = {-1, -1, -1, -1};
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        return border[0];
    }
};

TEST_F(Controls, KeysSayWhatTheySet) {
    const struct {
        const char* keys;
        const char* lastLine;
    } cases[] = {
        {"BUUU", "depth bias: factor 1.10 units 4.0"},
        {"bbbbbbbbbbbbbbb", "depth bias: factor 0.00 units 1.0"},
        {"uuu", "depth bias: factor 1.00 units 0.0"},
        {"k", "depth pass culls: back"},
        {"kk", "depth pass culls: none"},
        {"kkk", "depth pass culls: front"},
        {"f", "shadow map filter: nearest"},
        {"ff", "shadow map filter: linear"},
        {"v", "view: depth"},
        {"vvvvv", "view: final"},
        {"3", "view: lit"},
        {"5", "view: mask"},
        {"m", "shadow map inset: on"},
        {"l", "light frustum: on"},
        {"i", "information overlay: on"},
        {"ii", "information overlay: off"},
        {".", "scene time 2.100"},
        {",,,,,,,,,,,,,,,,,,,,,,,,", "scene time 0.000"},
        {"p", "scene time paused at 2.000"},
        {"pp", "scene time running"},
        {"o", "outside the map: lit (GL_CLAMP_TO_BORDER, border depth 1)"},
        {"oo", "outside the map: shadow (GL_CLAMP_TO_BORDER, border depth 0)"},
        {"ooo", "outside the map: clamp (GL_CLAMP, the edge texels and the border, depth 0)"},
        {"j", "light's field of view: cone (120 degrees)"},
        {"jj", "light's field of view: fixed (45 degrees)"},
        // The unshifted number row of an AZERTY keyboard; e acute comes as its Latin-1 byte.
        {"v&", "view: final"},
        {"\xE9", "view: depth"},
        {"\"", "view: lit"},
        {"'", "view: shadow"},
        {"(", "view: mask"},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(lastLine(press(c.keys)), c.lastLine) << c.keys;
    }
}

TEST_F(Controls, SettingsFollowTheKeys) {
    press("BBuk4mlf");
    EXPECT_FLOAT_EQ(shadowSettings.offsetFactor, 1.2f);
    EXPECT_FLOAT_EQ(shadowSettings.offsetUnits, 0.0f);
    EXPECT_EQ(shadowSettings.culledFace, CulledFace::Back);
    EXPECT_EQ(shadowSettings.view, ShadowView::Shadow);
    EXPECT_TRUE(shadowSettings.mapInset);
    EXPECT_TRUE(shadowSettings.lightFrustum);
    EXPECT_TRUE(shadowSettings.nearestFilter);
    EXPECT_EQ(mapFilter(), GL_NEAREST);
    // What the map answers outside itself, and the light's field of view.
    const struct {
        const char* keys;
        OutsideMap outside;
        GLint wrap;
        float border;
    } outsides[] = {{"", OutsideMap::Clamp, GL_CLAMP, 0.0f},
                    {"o", OutsideMap::Lit, GL_CLAMP_TO_BORDER, 1.0f},
                    {"oo", OutsideMap::Shadow, GL_CLAMP_TO_BORDER, 0.0f},
                    {"ooo", OutsideMap::Clamp, GL_CLAMP, 0.0f}};
    for (const auto& c : outsides) {
        SetUp();
        press(c.keys);
        EXPECT_EQ(shadowSettings.outside, c.outside) << c.keys;
        EXPECT_EQ(mapParameter(GL_TEXTURE_WRAP_S), c.wrap) << c.keys;
        EXPECT_EQ(mapParameter(GL_TEXTURE_WRAP_T), c.wrap) << c.keys;
        EXPECT_EQ(mapBorderDepth(), c.border) << c.keys;
    }
    press("j");
    EXPECT_EQ(shadowSettings.lightFov, LightFov::Cone);
    // The flying keys' flags are left as they were: b, u, k ... are no flying keys.
    EXPECT_EQ(data->camera->position->z, -10.0f);
}

// Held, a key repeats as presses without releases: the bias and time steps
// act on every one, every other key only on the first.
TEST_F(Controls, HeldKeysActOnceAndOnlyTheStepsRepeat) {
    const struct {
        char key;
        int linesPerAction;
        int actions;  // of four presses
    } cases[] = {
        {'v', 1, 1}, {'1', 1, 1}, {'3', 1, 1}, {'m', 1, 1}, {'l', 1, 1}, {'k', 1, 1}, {'f', 1, 1},
        {'p', 1, 1}, {'i', 1, 1}, {'z', 2, 1}, {'b', 1, 4}, {'B', 1, 4}, {'u', 1, 4}, {'U', 1, 4},
        {',', 1, 4}, {'.', 1, 4},
    };
    for (const auto& c : cases) {
        SetUp();
        const unsigned char key = static_cast<unsigned char>(c.key);
        testing::internal::CaptureStdout();
        for (int i = 0; i < 4; ++i) controlKeyPressed(key, 0, 0);
        normalKeyReleased(key, 0, 0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), c.linesPerAction * c.actions) << c.key << "\n" << out;
        // Released, it acts again.
        const std::string again = press(std::string(1, c.key));
        EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), c.linesPerAction) << c.key;
    }
    // F12 and F1 once a press, too.
    testing::internal::CaptureStdout();
    controlSpecialKeyPressed(GLUT_KEY_F1, 0, 0);
    const size_t table = testing::internal::GetCapturedStdout().size();
    testing::internal::CaptureStdout();
    controlSpecialKeyPressed(GLUT_KEY_F1, 0, 0);
    specialKeyReleased(GLUT_KEY_F1, 0, 0);
    controlSpecialKeyPressed(GLUT_KEY_F1, 0, 0);
    specialKeyReleased(GLUT_KEY_F1, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout().size(), table);
}

// A key is the key X says it is, whatever character the modifiers make of
// it: Shift pressed while b is held repeats it as B, and a 1 released as !
// (Shift pressed meanwhile) is up again.
TEST_F(Controls, AKeyIsTheSameKeyWhateverTheModifiersMakeOfIt) {
    testing::internal::CaptureStdout();
    controlKeyPressed('b', 0, 0);
    controlKeyPressed('B', 0, 0);
    normalKeyReleased('B', 0, 0);
    EXPECT_FALSE(normalKeyDown('b'));
    controlKeyPressed('1', 0, 0);
    normalKeyReleased('!', 0, 0);
    EXPECT_FALSE(normalKeyDown('1'));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "depth bias: factor 0.90 units 1.0\ndepth bias: factor 1.00 units 1.0\nview: final\n");
    EXPECT_EQ(lastLine(press("1")), "view: final");
}

TEST_F(Controls, MapSizeCyclesThroughTheSizesTheGlCanHold) {
    std::vector<std::string> sizes;
    for (int i = 0; i < 4; ++i) {
        const std::string out = press("z");
        sizes.push_back(out.substr(0, out.find('\n')));
        GLint width = 0;
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glBindTexture(GL_TEXTURE_2D, data->shadowTexture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, data->shadowMapSize);
    }
    // From the default 2048 (the largest here): 512, 1024, 2048, 512.
    EXPECT_EQ(sizes, (std::vector<std::string>{"using shadow map of 512x512", "using shadow map of 1024x1024",
                                                "using shadow map of 2048x2048", "using shadow map of 512x512"}));
}

TEST_F(Controls, PausedTimeStandsStillAndResumesWithoutAJump) {
    data->lastTimeUs = 1;  // an earlier frame took a stamp
    press("p");
    ASSERT_TRUE(sceneTimePaused());
    engineLoop();
    engineLoop();
    EXPECT_EQ(data->sceneTime, 2.0);
    press(".");
    EXPECT_DOUBLE_EQ(data->sceneTime, 2.1);
    press("p");
    EXPECT_FALSE(sceneTimePaused());
    // The first frame after the pause only takes a time stamp.
    EXPECT_EQ(data->lastTimeUs, 0);
    engineLoop();
    EXPECT_DOUBLE_EQ(data->sceneTime, 2.1);
}

TEST_F(Controls, ResetReturnsToEveryDefault) {
    press("BBUkkfz5mlipoj");
    const std::string out = press("r");
    EXPECT_EQ(lastLine(out), "settings restored to those the demo started with");
    const ShadowSettings defaults;
    EXPECT_EQ(shadowSettings.view, defaults.view);
    EXPECT_EQ(shadowSettings.offsetFactor, defaults.offsetFactor);
    EXPECT_EQ(shadowSettings.offsetUnits, defaults.offsetUnits);
    EXPECT_EQ(shadowSettings.culledFace, defaults.culledFace);
    EXPECT_EQ(shadowSettings.nearestFilter, defaults.nearestFilter);
    EXPECT_EQ(shadowSettings.outside, defaults.outside);
    EXPECT_EQ(shadowSettings.lightFov, defaults.lightFov);
    EXPECT_FALSE(shadowSettings.mapInset);
    EXPECT_FALSE(shadowSettings.lightFrustum);
    EXPECT_FALSE(sceneTimePaused());
    EXPECT_EQ(data->shadowMapSize, 2048);
    EXPECT_EQ(mapFilter(), GL_LINEAR);
    EXPECT_EQ(mapParameter(GL_TEXTURE_WRAP_S), GL_CLAMP);
    EXPECT_EQ(lastLine(press("i")), "information overlay: on");  // it was off again
}

// A demo started with options: r goes back to what they set, map and held
// scene time included, not to the defaults.
TEST_F(Controls, ResetRestoresWhatTheOptionsSet) {
    DemoOptions started;
    started.view = ShadowView::Mask;
    started.offsetFactor = 0.0f;
    started.offsetUnits = 0.0f;
    started.culledFace = CulledFace::None;
    started.nearestFilter = true;
    started.outside = OutsideMap::Shadow;
    started.lightFov = LightFov::Cone;
    started.mapSize = 512;
    started.holdSceneTime = true;
    started.sceneTime = 1.7;
    applyViewOptions(started);
    testing::internal::CaptureStdout();
    resizeShadowMap(data->shadowMapSize);
    testing::internal::GetCapturedStdout();
    const DemoOptions saved = options;
    options = started;
    data->sceneTime = 1.7;
    rememberStartingState(false);

    press("BBUkkfzz1mlp..oo");
    ASSERT_NE(data->shadowMapSize, 512);
    press("r");
    EXPECT_EQ(shadowSettings.view, ShadowView::Mask);
    EXPECT_EQ(shadowSettings.offsetFactor, 0.0f);
    EXPECT_EQ(shadowSettings.offsetUnits, 0.0f);
    EXPECT_EQ(shadowSettings.culledFace, CulledFace::None);
    EXPECT_TRUE(shadowSettings.nearestFilter);
    EXPECT_EQ(mapFilter(), GL_NEAREST);
    EXPECT_EQ(shadowSettings.outside, OutsideMap::Shadow);
    EXPECT_EQ(mapParameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_BORDER);
    EXPECT_EQ(mapBorderDepth(), 0.0f);
    EXPECT_EQ(shadowSettings.lightFov, LightFov::Cone);
    EXPECT_EQ(data->shadowMapSize, 512);
    EXPECT_EQ(data->sceneTime, 1.7);
    EXPECT_FALSE(sceneTimePaused());
    EXPECT_FALSE(shadowSettings.mapInset);
    EXPECT_FALSE(shadowSettings.lightFrustum);

    // The other tests start from the defaults again.
    options = saved;
    shadowSettings = ShadowSettings();
    testing::internal::CaptureStdout();
    resizeShadowMap(2048);
    testing::internal::GetCapturedStdout();
    rememberStartingState(false);
    SetUp();
    EXPECT_EQ(mapFilter(), GL_LINEAR);
}

// The rows of the README's table of keys, "| key | effect |", as the program
// prints them, "  key   effect".
std::vector<std::pair<std::string, std::string>> readmeKeys() {
    std::ifstream readme(std::string(PROJECT_ROOT) + "/README.md");
    std::vector<std::pair<std::string, std::string>> rows;
    std::string line;
    bool inKeys = false;
    while (std::getline(readme, line)) {
        if (line.rfind("## ", 0) == 0) inKeys = line == "## Keys";
        if (!inKeys || line.rfind("| ", 0) != 0 || line.rfind("| Key", 0) == 0) continue;
        const size_t middle = line.find(" | ", 2);
        if (middle == std::string::npos) continue;
        rows.emplace_back(line.substr(2, middle - 2), line.substr(middle + 3, line.size() - middle - 5));
    }
    return rows;
}

TEST_F(Controls, KeyTableIsTheReadmesAndHAndF1PrintIt) {
    const std::string table = press("h");
    testing::internal::CaptureStdout();
    controlSpecialKeyPressed(GLUT_KEY_F1, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), table);
    std::istringstream printed(table);
    std::string line;
    std::getline(printed, line);
    EXPECT_EQ(line, "Keys:");
    std::vector<std::pair<std::string, std::string>> rows;
    while (std::getline(printed, line)) {
        // "  <key padded to 20 characters> <effect>", a UTF-8 sequence one character.
        size_t end = 2;
        for (int shown = 0; shown < 20 && end < line.size(); ++shown) {
            ++end;
            while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
        }
        const std::string key = line.substr(2, end - 2);
        rows.emplace_back(key.substr(0, key.find_last_not_of(' ') + 1), line.substr(end + 1));
    }
    EXPECT_EQ(rows, readmeKeys());
    EXPECT_GE(rows.size(), 28u);
}

TEST_F(Controls, F12SavesTheNextFreeNumberedPicture) {
    TempDir dir;
    dir.write("shadow-0001.png", "an earlier picture");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    controlSpecialKeyPressed(GLUT_KEY_F12, 0, 0);
    testing::internal::CaptureStdout();
    finishFrame();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(out, "saved shadow-0002.png\n");
    EXPECT_EQ(testing_support::readFile(dir.file("shadow-0001.png")), "an earlier picture");
    EXPECT_EQ(testing_support::readFile(dir.file("shadow-0002.png")).substr(1, 3), "PNG");
}

TEST_F(Controls, InformationOverlayWritesOnADarkBandInTheTopLeftCorner) {
    const auto topLeft = [] {
        std::vector<unsigned char> pixels(200 * 40 * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, data->height - 40, 200, 40, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        int dark = 0, white = 0;
        for (size_t i = 0; i < pixels.size(); i += 3) {
            if (pixels[i] < 128 && pixels[i + 1] < 128 && pixels[i + 2] < 128) ++dark;
            if (pixels[i] == 255 && pixels[i + 1] == 255 && pixels[i + 2] == 255) ++white;
        }
        return std::make_pair(dark, white);
    };
    glClearColor(0.8f, 0.8f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    finishFrame();
    EXPECT_EQ(topLeft().first, 0);
    press("i");
    EXPECT_EQ(passTiming(), PassTiming::Latest);  // the overlay shows each pass's time
    glClear(GL_COLOR_BUFFER_BIT);
    finishFrame();
    const auto [dark, white] = topLeft();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_GT(dark, 2000);
    EXPECT_GT(white, 100);
    press("i");
    EXPECT_EQ(passTiming(), PassTiming::Off);
}

TEST_F(Controls, LeftClickProbesItsPixelAtTheNextFrame) {
    glClear(GL_DEPTH_BUFFER_BIT);
    mouseClicked(GLUT_LEFT_BUTTON, GLUT_UP, 5, 6);
    mouseClicked(GLUT_RIGHT_BUTTON, GLUT_DOWN, 5, 6);
    mouseClicked(GLUT_LEFT_BUTTON, GLUT_DOWN, 5, 6);
    testing::internal::CaptureStdout();
    finishFrame();
    finishFrame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "probe (5,6): -> background\n");
}

// Pixels of the colour buffer: how many in a rectangle (x, y from the lower
// left) are pure white, and how many darker than mid grey.
struct Counts {
    int white = 0;
    int dark = 0;
};

Counts countPixels(int x, int y, int width, int height) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    Counts counts;
    for (size_t i = 0; i < pixels.size(); i += 3) {
        if (pixels[i] == 255 && pixels[i + 1] == 255 && pixels[i + 2] == 255) ++counts.white;
        if (pixels[i] < 128 && pixels[i + 1] < 128 && pixels[i + 2] < 128) ++counts.dark;
    }
    return counts;
}

// Draws a frame's end over a light grey picture and empty depth; returns what it printed.
std::string finishGreyFrame() {
    glClearColor(0.8f, 0.8f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    testing::internal::CaptureStdout();
    finishFrame();
    return testing::internal::GetCapturedStdout();
}

TEST_F(Controls, ProbeMarksItsPixelAndShowsItsLineUntilTheNextClickOrR) {
    finishGreyFrame();
    // Nothing marked yet: the bottom rows and the pixel's neighbourhood keep the picture.
    EXPECT_EQ(countPixels(0, 0, 256, 20).dark, 0);
    EXPECT_EQ(countPixels(120, 140, 17, 17).dark, 0);
    mouseClicked(GLUT_LEFT_BUTTON, GLUT_DOWN, 128, 107);  // window row 148 from the bottom
    finishGreyFrame();
    for (int frame = 0; frame < 2; ++frame) {
        // A cross of black-edged white arms around (128, 148), the pixel itself left alone.
        const Counts cross = countPixels(119, 139, 19, 19);
        EXPECT_GT(cross.white, 12) << frame;
        EXPECT_GT(cross.dark, 12) << frame;
        EXPECT_EQ(countPixels(127, 147, 3, 3).dark, 0) << frame;
        // The line on a dark band along the bottom.
        const Counts band = countPixels(0, 0, 256, 20);
        EXPECT_GT(band.dark, 1000) << frame;
        EXPECT_GT(band.white, 40) << frame;
        finishGreyFrame();
    }
    // A second click moves the mark.
    mouseClicked(GLUT_LEFT_BUTTON, GLUT_DOWN, 40, 60);
    finishGreyFrame();
    EXPECT_EQ(countPixels(119, 139, 19, 19).dark, 0);
    EXPECT_GT(countPixels(31, 186, 19, 19).white, 12);
    press("r");
    finishGreyFrame();
    EXPECT_EQ(countPixels(0, 0, 256, 20).dark, 0);
    EXPECT_EQ(countPixels(31, 186, 19, 19).dark, 0);
}

TEST_F(Controls, ProbeOutsideTheWindowSaysSo) {
    // Clicks outside come with a grabbed pointer; --probe takes any pixel.
    const struct {
        int x, y;
        ShadowView view;
    } cases[] = {{2147483647, 0, ShadowView::Final}, {2147483647, 0, ShadowView::Depth},
                 {0, 2147483647, ShadowView::Mask},  {256, 3, ShadowView::Depth},
                 {3, 256, ShadowView::Final},        {-3, 5, ShadowView::Depth},
                 {5, -1, ShadowView::Lit}};
    for (const auto& c : cases) {
        shadowSettings.view = c.view;
        queueProbe(c.x, c.y);
        EXPECT_EQ(finishGreyFrame(),
                  "probe (" + std::to_string(c.x) + "," + std::to_string(c.y) + "): outside the window (256 x 256)\n")
            << viewName(c.view);
    }
    shadowSettings.view = ShadowView::Final;
}

TEST_F(Controls, OverlayNamesTheSceneTimeAndEverySetting) {
    press("Bkfoojm");
    press("l");
    data->sceneTime = 1.7;
    std::vector<std::string> lines = informationOverlayLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find(" frames per second  scene time 1.700000"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[2], "view final  bias 1.10/1.0  filter nearest  culls back  map 2048x2048");
    EXPECT_EQ(lines[3], "outside shadow  light fov cone (120 degrees)  inset on  frustum on");
    press("p");
    data->sceneTime = 0.123456789;
    EXPECT_NE(informationOverlayLines()[0].find("scene time 0.123457 (paused)"), std::string::npos);
}

TEST_F(Controls, HelpHintShowsInAnInteractiveRunWhileTheOverlayIsOff) {
    const auto topLeftBand = [] { return countPixels(0, 256 - 24, 80, 24); };
    finishGreyFrame();
    EXPECT_EQ(topLeftBand().dark, 0);  // a run with --frames: no hint
    rememberStartingState(true);
    finishGreyFrame();
    const Counts hint = topLeftBand();
    EXPECT_GT(hint.dark, 400);
    EXPECT_GT(hint.white, 20);
    // Only the hint: the band is one short line.
    EXPECT_EQ(countPixels(0, 256 - 60, 200, 30).dark, 0);
    press("i");
    finishGreyFrame();
    EXPECT_GT(countPixels(0, 256 - 60, 200, 30).dark, 2000);  // the overlay instead
    rememberStartingState(false);
    press("i");
    finishGreyFrame();
    EXPECT_EQ(topLeftBand().dark, 0);
}

}  // namespace
