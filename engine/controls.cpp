// controls.cpp — the table of keys, what each teaching key does, the probe,
// the information overlay and numbered screenshots.
#include <epoxy/gl.h>

#include <GL/freeglut.h>

#include "engine/controls.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/options.h"
#include "engine/screenshot.h"
#include "input/keyboard.h"
#include "lights/light.h"
#include "lights/scene_lights.h"
#include "render/info_overlay.h"
#include "render/pass_timers.h"
#include "render/probe.h"
#include "render/shadow_map.h"
#include "render/shadow_settings.h"
#include "state/state.h"

namespace {

// Steps of the depth bias keys, and the largest values they reach.
constexpr float FACTOR_STEP = 0.1f;
constexpr float UNITS_STEP = 1.0f;
constexpr float FACTOR_LIMIT = 20.0f;
constexpr float UNITS_LIMIT = 10000.0f;
// Step of the scene-time keys.
constexpr double TIME_STEP = 0.1;
// The map sizes the `z` key goes through.
constexpr int MAP_SIZES[] = {512, 1024, 2048, 4096};
// The keys that act again at the keyboard's repeat rate while held: the
// steps of the bias and of scene time. Every other key acts once a press.
constexpr char REPEATING_KEYS[] = "bBuU,.";

bool paused = false;
bool infoOverlay = false;
std::vector<std::pair<int, int>> pendingProbes;  // window pixels clicked since the last frame
bool screenshotPending = false;
int lastScreenshotNumber = 0;

// What `r` restores: the state the demo started in, its options included.
struct StartingState {
    ShadowSettings settings;
    int mapSize = 0;            // 0: none noted, the map keeps its size
    bool holdsSceneTime = false;
    double sceneTime = 0.0;     // the held scene time
};
StartingState starting;

// The last probe: its pixel and its line stay in the window until the next.
struct ProbeMark {
    bool shown = false;
    int x = 0;
    int y = 0;
    std::string line;
};
ProbeMark probeMark;

// The hint shows in an interactive run for the first seconds, from the first
// frame on, while the overlay is off.
bool hintWanted = false;
bool hintStarted = false;
std::chrono::steady_clock::time_point hintSince;

// Frames per second over the last half second or more.
double framesPerSecond = 0.0;
int framesCounted = 0;
std::chrono::steady_clock::time_point countSince = std::chrono::steady_clock::now();

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
}

const char* onOff(bool on) { return on ? "on" : "off"; }

void showView(ShadowView view) {
    shadowSettings.view = view;
    say("view: %s", viewName(view));
}

void cycleView() { showView(static_cast<ShadowView>((static_cast<int>(shadowSettings.view) + 1) % 5)); }

void toggleInset() {
    shadowSettings.mapInset = !shadowSettings.mapInset;
    say("shadow map inset: %s", onOff(shadowSettings.mapInset));
}

void toggleFrustum() {
    shadowSettings.lightFrustum = !shadowSettings.lightFrustum;
    say("light frustum: %s", onOff(shadowSettings.lightFrustum));
}

// Keeps a bias value on its step's grid, so that many presses do not drift.
float stepped(float value, float step, float limit) {
    const float snapped = std::round(value / step) * step;
    return std::clamp(snapped, 0.0f, limit);
}

void sayBias() {
    say("depth bias: factor %.2f units %.1f", shadowSettings.offsetFactor, shadowSettings.offsetUnits);
}

void changeFactor(float by) {
    shadowSettings.offsetFactor = stepped(shadowSettings.offsetFactor + by, FACTOR_STEP, FACTOR_LIMIT);
    sayBias();
}

void changeUnits(float by) {
    shadowSettings.offsetUnits = stepped(shadowSettings.offsetUnits + by, UNITS_STEP, UNITS_LIMIT);
    sayBias();
}

void cycleCulledFace() {
    shadowSettings.culledFace = static_cast<CulledFace>((static_cast<int>(shadowSettings.culledFace) + 1) % 3);
    say("depth pass culls: %s", culledFaceName(shadowSettings.culledFace));
}

void applyFilter() {
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D, data->shadowTexture);
    setShadowMapFilter();
}

void applyWrap() {
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D, data->shadowTexture);
    setShadowMapWrap();
}

const char* outsideMeaning(OutsideMap outside) {
    switch (outside) {
    case OutsideMap::Clamp: return "GL_CLAMP, the edge texels and the border, depth 0";
    case OutsideMap::Lit: return "GL_CLAMP_TO_BORDER, border depth 1";
    case OutsideMap::Shadow: return "GL_CLAMP_TO_BORDER, border depth 0";
    }
    return "";
}

void cycleOutside() {
    shadowSettings.outside = static_cast<OutsideMap>((static_cast<int>(shadowSettings.outside) + 1) % 3);
    applyWrap();
    say("outside the map: %s (%s)", outsideMapName(shadowSettings.outside), outsideMeaning(shadowSettings.outside));
}

// The caster's field of view for the current setting, degrees; 0 before the
// lights exist.
double casterFieldOfView() {
    if (data->casterLight == nullptr) return 0.0;
    return shadowCasterFieldOfView(data->casterLight, shadowSettings.lightFov == LightFov::Cone);
}

void toggleLightFov() {
    shadowSettings.lightFov = shadowSettings.lightFov == LightFov::Fixed ? LightFov::Cone : LightFov::Fixed;
    say("light's field of view: %s (%.0f degrees)", lightFovName(shadowSettings.lightFov), casterFieldOfView());
}

void toggleFilter() {
    shadowSettings.nearestFilter = !shadowSettings.nearestFilter;
    applyFilter();
    say("shadow map filter: %s", shadowSettings.nearestFilter ? "nearest" : "linear");
}

// The next size of the list above the current one, wrapping round; never
// larger than the GL's largest texture.
void cycleMapSize() {
    int next = 0;
    for (int size : MAP_SIZES) {
        if (size > data->shadowMapSize && size <= data->maxTextureSize) {
            next = size;
            break;
        }
    }
    if (next == 0) next = MAP_SIZES[0];
    if (next == data->shadowMapSize) return;
    resizeShadowMap(next);
}

void togglePause() {
    paused = !paused;
    if (paused) {
        say("scene time paused at %.3f", data->sceneTime);
    } else {
        // The pause is no part of the scene's time: the first step after it
        // only takes a new time stamp.
        data->lastTimeUs = 0;
        say("scene time running");
    }
}

void stepTime(double by) {
    // Motions assume a scene time that is never negative.
    data->sceneTime = std::max(0.0, data->sceneTime + by);
    say("scene time %.3f", data->sceneTime);
}

void updateTimingForOverlay() {
    if (passTiming() == PassTiming::Summary) return;  // the benchmark keeps every time anyway
    setPassTiming(infoOverlay ? PassTiming::Latest : PassTiming::Off);
}

void toggleInfo() {
    infoOverlay = !infoOverlay;
    updateTimingForOverlay();
    say("information overlay: %s", onOff(infoOverlay));
}

void reset() {
    resetControls();
    say("settings restored to those the demo started with");
}

void requestScreenshot() { screenshotPending = true; }

// shadow-0001.png, shadow-0002.png, ...: the first number not yet taken in the
// working directory, so that pictures of earlier runs are kept.
std::string nextScreenshotName() {
    char name[32];
    struct stat info;
    do {
        ++lastScreenshotNumber;
        std::snprintf(name, sizeof name, "shadow-%04d.png", lastScreenshotNumber);
    } while (stat(name, &info) == 0);
    return name;
}

// A key of the table: what it is called and what it does. A row without an
// action names keys that act elsewhere (the flying keys, Space and c act in
// the keyboard callbacks and processKeys); a row without a label is a key
// that the row before it names too.
struct KeyRow {
    unsigned char character;  // the key's character, or 0
    int special;              // its GLUT special key code, or 0
    const char* label;        // how the table names it, or null
    const char* effect;
    void (*act)();
};

const KeyRow KEYS[] = {
    {0, 0, "W / S", "move forward / back", nullptr},
    {0, 0, "A / D", "move left / right", nullptr},
    {0, 0, "Page Up / Page Down", "move up / down", nullptr},
    {0, 0, "Up / Down", "pitch up / down", nullptr},
    {0, 0, "Left / Right", "yaw left / right", nullptr},
    {0, 0, "Q / E", "roll", nullptr},
    {0, 0, "Shift / Ctrl (held)", "steps x 4 / x 0.25", nullptr},
    {0, 0, "Space", "switch between the camera path and the free camera", nullptr},
    {0, 0, "C", "print the free camera's position, direction and up vector", nullptr},
    {0, 0, "Escape", "quit (exit status 1)", nullptr},
    {'v', 0, "v", "next view: final, depth, lit, shadow, mask", cycleView},
    {'1', 0, "1 - 5", "view 1 final frame, 2 shadow map (depth), 3 lit pass, 4 shadow pass, 5 shadow mask",
     [] { showView(ShadowView::Final); }},
    {'2', 0, nullptr, nullptr, [] { showView(ShadowView::Depth); }},
    {'3', 0, nullptr, nullptr, [] { showView(ShadowView::Lit); }},
    {'4', 0, nullptr, nullptr, [] { showView(ShadowView::Shadow); }},
    {'5', 0, nullptr, nullptr, [] { showView(ShadowView::Mask); }},
    // The same keys on an AZERTY keyboard, unshifted; freeglut hands over
    // the e acute as its Latin-1 byte.
    {'&', 0, "& é \" ' (", "views 1 - 5 on an AZERTY keyboard", [] { showView(ShadowView::Final); }},
    {0xE9, 0, nullptr, nullptr, [] { showView(ShadowView::Depth); }},
    {'"', 0, nullptr, nullptr, [] { showView(ShadowView::Lit); }},
    {'\'', 0, nullptr, nullptr, [] { showView(ShadowView::Shadow); }},
    {'(', 0, nullptr, nullptr, [] { showView(ShadowView::Mask); }},
    {'m', 0, "m", "shadow map inset in the corner on / off", toggleInset},
    {'l', 0, "l", "the shadow-casting light's view volume on / off", toggleFrustum},
    {'b', 0, "b / B", "depth bias factor down / up by 0.1", [] { changeFactor(-FACTOR_STEP); }},
    {'B', 0, nullptr, nullptr, [] { changeFactor(FACTOR_STEP); }},
    {'u', 0, "u / U", "depth bias units down / up by 1", [] { changeUnits(-UNITS_STEP); }},
    {'U', 0, nullptr, nullptr, [] { changeUnits(UNITS_STEP); }},
    {'k', 0, "k", "faces the depth pass culls: front, back, none", cycleCulledFace},
    {'f', 0, "f", "shadow map filter: linear / nearest", toggleFilter},
    {'z', 0, "z", "shadow map size: 512, 1024, 2048, 4096", cycleMapSize},
    {'o', 0, "o", "outside the map: clamp (GL_CLAMP), lit or shadow (a border of depth 1 or 0)", cycleOutside},
    {'j', 0, "j", "light's field of view: fixed 45 degrees / the spot cone", toggleLightFov},
    {'p', 0, "p", "pause / resume scene time", togglePause},
    {',', 0, ", / .", "scene time back / forward by 0.1", [] { stepTime(-TIME_STEP); }},
    {'.', 0, nullptr, nullptr, [] { stepTime(TIME_STEP); }},
    {0, 0, "left click", "probe the pixel: why it is lit or in shadow", nullptr},
    {'i', 0, "i", "information overlay on / off", toggleInfo},
    {'h', 0, "h / F1", "print this table", printKeyTable},
    {0, GLUT_KEY_F1, nullptr, nullptr, printKeyTable},
    {'r', 0, "r", "restore every setting from v to i as the demo started, options included", reset},
    {0, GLUT_KEY_F12, "F12", "save the window as shadow-0001.png, shadow-0002.png, ...", requestScreenshot},
};

void actOn(unsigned char character, int special) {
    for (const KeyRow& row : KEYS) {
        if (row.act == nullptr) continue;
        if ((character != 0 && row.character == character) || (special != 0 && row.special == special)) {
            row.act();
            return;
        }
    }
}

}  // namespace

std::vector<std::string> informationOverlayLines() {
    char line[200];
    std::vector<std::string> lines;
    // The scene time as --scene-time takes it, to a millionth (three microseconds
    // of real time), so that the moment can be had again.
    std::snprintf(line, sizeof line, "%.1f frames per second  scene time %.6f%s", framesPerSecond, data->sceneTime,
                  paused ? " (paused)" : options.holdSceneTime ? " (held)" : "");
    lines.push_back(line);
    std::snprintf(line, sizeof line, "depth pass %.1f ms  lit pass %.1f ms  shadow pass %.1f ms",
                  latestSectionMs(SECTION_DEPTH_PASS), latestSectionMs(SECTION_LIT_PASS),
                  latestSectionMs(SECTION_SHADOW_PASS));
    lines.push_back(line);
    std::snprintf(line, sizeof line, "view %s  bias %.2f/%.1f  filter %s  culls %s  map %dx%d",
                  viewName(shadowSettings.view), shadowSettings.offsetFactor, shadowSettings.offsetUnits,
                  shadowSettings.nearestFilter ? "nearest" : "linear", culledFaceName(shadowSettings.culledFace),
                  data->shadowMapSize, data->shadowMapSize);
    lines.push_back(line);
    std::snprintf(line, sizeof line, "outside %s  light fov %s (%.0f degrees)  inset %s  frustum %s",
                  outsideMapName(shadowSettings.outside), lightFovName(shadowSettings.lightFov), casterFieldOfView(),
                  onOff(shadowSettings.mapInset), onOff(shadowSettings.lightFrustum));
    lines.push_back(line);
    return lines;
}

namespace {

// Called once a frame: the hint's seconds count from the first frame on,
// whether the overlay hides it meanwhile or not.
bool hintShowing() {
    if (!hintWanted) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!hintStarted) {
        hintStarted = true;
        hintSince = now;
    }
    const std::chrono::duration<double> shown = now - hintSince;
    return !infoOverlay && shown.count() < HELP_HINT_SECONDS;
}

// Prints the probe of window pixel (x, y) for the frame just drawn and keeps
// it as the mark the window shows.
void probe(int x, int y) {
    const std::string line =
        shadowSettings.view == ShadowView::Depth ? probeDepthView(x, y) : describeProbe(x, y, probePixel(x, y));
    std::printf("%s\n", line.c_str());
    probeMark = {true, x, y, line};
}

void countFrame() {
    ++framesCounted;
    const auto now = std::chrono::steady_clock::now();
    const std::chrono::duration<double> elapsed = now - countSince;
    if (elapsed.count() >= 0.5) {
        framesPerSecond = framesCounted / elapsed.count();
        framesCounted = 0;
        countSince = now;
    }
}

}  // namespace

void printKeyTable() {
    std::printf("Keys:\n");
    for (const KeyRow& row : KEYS) {
        if (row.label == nullptr) continue;
        // Padded to 20 characters on screen: a UTF-8 sequence takes one.
        int shown = 0;
        for (const char* c = row.label; *c != '\0'; ++c) {
            if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) ++shown;
        }
        std::printf("  %s%*s %s\n", row.label, std::max(0, 20 - shown), "", row.effect);
    }
}

void controlKeyPressed(unsigned char key, int x, int y) {
    // A held key repeats as further presses; only the steps act on those.
    const bool repeat = normalKeyDown(key);
    normalKeyPressed(key, x, y);
    if (!repeat || (key != 0 && std::strchr(REPEATING_KEYS, key) != nullptr)) actOn(key, 0);
}

void controlSpecialKeyPressed(int key, int x, int y) {
    const bool repeat = specialKeyDown(key);
    specialKeyPressed(key, x, y);
    if (!repeat) actOn(0, key);
}

void mouseClicked(int button, int state, int x, int y) {
    // The depth buffer of the frame on screen is gone after the swap, so the
    // probe is taken when the next frame is drawn.
    if (button == GLUT_LEFT_BUTTON && state == GLUT_DOWN) pendingProbes.emplace_back(x, y);
}

void queueProbe(int x, int y) { pendingProbes.emplace_back(x, y); }

void applyViewOptions(const DemoOptions& options) {
    shadowSettings.view = options.view;
    shadowSettings.offsetFactor = options.offsetFactor;
    shadowSettings.offsetUnits = options.offsetUnits;
    shadowSettings.culledFace = options.culledFace;
    shadowSettings.nearestFilter = options.nearestFilter;
    shadowSettings.outside = options.outside;
    shadowSettings.lightFov = options.lightFov;
    if (options.mapSize > 0) data->shadowMapSize = options.mapSize;
}

void rememberStartingState(bool interactive) {
    starting.settings = shadowSettings;
    starting.mapSize = data->shadowMapSize;
    starting.holdsSceneTime = options.holdSceneTime;
    starting.sceneTime = options.sceneTime;
    hintWanted = interactive;
    hintStarted = false;
}

void resetControls() {
    shadowSettings = starting.settings;
    applyFilter();
    applyWrap();
    if (starting.mapSize > 0 && data->shadowMapSize != starting.mapSize) resizeShadowMap(starting.mapSize);
    if (starting.holdsSceneTime) data->sceneTime = starting.sceneTime;
    if (paused) {
        paused = false;
        data->lastTimeUs = 0;
    }
    infoOverlay = false;
    updateTimingForOverlay();
    probeMark = ProbeMark();
}

bool sceneTimePaused() { return paused; }

void finishFrame() {
    countFrame();
    // Probes read the depth the passes left, before anything is drawn over it.
    for (const auto& pixel : pendingProbes) probe(pixel.first, pixel.second);
    pendingProbes.clear();
    if (infoOverlay) drawInfoOverlay(informationOverlayLines());
    if (hintShowing()) drawInfoOverlay({"h: help"});
    if (probeMark.shown) {
        drawTextAtBottom(probeMark.line);
        // The cross goes on top: a probe near the bottom edge is under the text.
        if (insideWindow(probeMark.x, probeMark.y)) drawProbeCross(probeMark.x, probeMark.y);
    }
    if (screenshotPending) {
        screenshotPending = false;
        const std::string name = nextScreenshotName();
        glReadBuffer(GL_BACK);
        if (saveWindowImage(name.c_str(), data->width, data->height)) std::printf("saved %s\n", name.c_str());
    }
}
