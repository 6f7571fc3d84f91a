// engine.cpp — the engine state record, start-up and the frame callbacks.
#include <epoxy/gl.h>

#include <GL/freeglut.h>
#include <GL/glu.h>

#include "engine/engine.h"
#include "engine/options.h"
#include "engine/screenshot.h"
#include "input/camera.h"
#include "input/key_processing.h"
#include "input/keyboard.h"
#include "render/passes.h"
#include "render/scene.h"
#include "render/shadow_map.h"

#include <cstdlib>

EngineData* data = nullptr;
float* matrix_bias = nullptr;
float* matrix_product = nullptr;

namespace {

// Scale by 0.5 then translate by 0.5: clip coordinates [-1, 1] to texture [0, 1].
constexpr float BIAS_MATRIX[16] = {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f,
                                   0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f};

// Frames presented so far, for --frames.
int framesShown = 0;

}  // namespace

void createFrameMatrices() {
    matrix_bias = new float[16];
    for (int i = 0; i < 16; ++i) matrix_bias[i] = BIAS_MATRIX[i];
    matrix_product = new float[16]();
    data->cameraProjection = new float[16]();
    data->cameraModelview = new float[16]();
}

void EngineInit() {
    showOpenGLSpecs();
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
    // A held scene time (--scene-time) shows one moment of every motion.
    if (!options.holdSceneTime) updateSceneSpeed();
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
