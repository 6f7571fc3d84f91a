// engine.cpp — start-up and the frame callbacks.
#include <epoxy/gl.h>

#include <GL/freeglut.h>
#include <GL/glu.h>

#include "engine/controls.h"
#include "engine/diagnostics.h"
#include "engine/engine.h"
#include "engine/options.h"
#include "engine/screenshot.h"
#include "engine/timing.h"
#include "input/camera.h"
#include "input/key_processing.h"
#include "input/keyboard.h"
#include "render/frame.h"
#include "render/gl_errors.h"
#include "render/pass_timers.h"
#include "render/scene.h"
#include "render/shadow_map.h"

#include <libgen.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

// Frames presented so far, for --frames.
int framesShown = 0;

}  // namespace

void createWindow() {
    // The display string " acca rgba>=8 double depth>=24 " asks for the right
    // buffers, but this freeglut drops its accumulation part; the mode bits ask
    // for the same buffers and keep it. requireWindowBuffers checks the result.
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_ALPHA | GLUT_DEPTH | GLUT_ACCUM);
    glutInitWindowSize(data->width, data->height);
    glutInitWindowPosition(0, 0);
    glutCreateWindow("Shadow mapping demo");
    requireWindowBuffers();
}

std::string installedAssetDirectory() {
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) return "";
    program[length] = '\0';
    const std::string candidate = std::string(dirname(program)) + "/../share/shadow-demo";
    char* resolved = realpath(candidate.c_str(), nullptr);
    if (resolved == nullptr) return "";
    const std::string directory = resolved;
    std::free(resolved);
    return access((directory + "/INDOOR_STORAGE.obj").c_str(), R_OK) == 0 ? directory : "";
}

void EngineInit() {
    showOpenGLSpecs();
    // Before any call that needs more than GL 1.0: the scene's texture
    // uploads among them.
    requireShadowGl();
    data->viewportDirty = 1;
    glEnable(GL_DEPTH_TEST);
    glDrawBuffer(GL_BACK);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    data->lastTimeUs = 0;
    createFrameMatrices();
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    data->maxTextureSize = maxTextureSize;
    data->keys = new KeyState();
    initCamera();
    initScene();
    initShadows();
}

void engineLoop() {
    // A held scene time (--scene-time) or a paused one shows one moment of every motion.
    if (!options.holdSceneTime && !sceneTimePaused()) updateSceneSpeed();
    glutPostRedisplay();
    checkForErrors();
    processKeys();
    // The benchmark measures how fast frames can be made, so it does not pace them.
    if (!options.benchmark) idleSleep();
    glutIdleFunc(engineLoop);
}

void display() {
    beginSection(SECTION_FRAME);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
    if (data->viewportDirty) displayFullViewport();
    setupCamera();
    displayShadowScene();
    const bool lastFrame = options.frames > 0 && framesShown + 1 >= options.frames;
    // --probe asks about the last frame as a click does, so its picture shows the probe.
    if (lastFrame && options.probe != nullptr) queueProbe(options.probeX, options.probeY);
    finishFrame();
    if (lastFrame && options.screenshot != nullptr) {
        // The back buffer still holds the finished frame; after the swap its
        // contents are undefined.
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glReadBuffer(GL_BACK);
        // A picture that was asked for and not saved is a failed run.
        if (!saveWindowImage(options.screenshot, data->width, data->height)) std::exit(1);
    }
    glutSwapBuffers();
    glFlush();
    testFrameDelay();
    if (data->viewportDirty) data->viewportDirty = 0;
    endSection(SECTION_FRAME);
    ++framesShown;
    // Under --benchmark the summary is printed by the exit handler.
    if (lastFrame) std::exit(0);
}

void reshape(int width, int height) {
    data->width = width;
    data->height = height;
    data->viewportDirty = 1;
}
