// main.cpp — process entry: banner, window, start-up, callbacks, main loop.
#include <epoxy/gl.h>

#include <GL/freeglut.h>

#include "engine/controls.h"
#include "engine/engine.h"
#include "engine/options.h"
#include "input/keyboard.h"
#include "render/pass_timers.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    data = new EngineData();
    data->width = DEFAULT_WINDOW_WIDTH;
    data->height = DEFAULT_WINDOW_HEIGHT;
    std::printf("Shadow mapping demo, written by the shadow mapping demo developers\n");
    std::printf("Contact: see README.md in the source tree for questions and bug reports\n");

    glutInit(&argc, argv);
    // freeglut has taken its own options; what is left is the demo's.
    parseDemoOptions(argc, argv);
    if (options.benchmark) {
        setPassTiming(PassTiming::Summary);
        std::atexit(printBenchmarkSummary);
    }

    // The scene comes from --assets, else from an installed demo's own
    // folder, else from the working directory.
    setAssetDirectory(options.assets != nullptr ? options.assets : installedAssetDirectory());

    createWindow();
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    checkMapSizeOption(maxTextureSize);
    applyViewOptions(options);

    EngineInit();
    if (options.holdSceneTime) data->sceneTime = options.sceneTime;
    rememberStartingState(options.frames == 0);
    printKeyTable();

    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    // With X's detectable auto-repeat the callbacks see every press and
    // release and tell repeats apart themselves; without it the toolkit's
    // filter is the best there is.
    glutIgnoreKeyRepeat(useDetectableAutoRepeat() ? 0 : 1);
    // The keys of the table act at once; each first goes where every key goes.
    glutKeyboardFunc(controlKeyPressed);
    glutKeyboardUpFunc(normalKeyReleased);
    glutSpecialFunc(controlSpecialKeyPressed);
    glutSpecialUpFunc(specialKeyReleased);
    glutMouseFunc(mouseClicked);
    glutIdleFunc(engineLoop);
    glutMainLoop();
    return 0;
}
