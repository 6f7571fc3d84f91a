// scene.cpp — loads the scene model, sets the fixed lighting state, compiles the scene list.
#include <epoxy/gl.h>

#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>

#include "engine/engine.h"
#include "libraries/glm/glm.h"
#include "lights/light.h"
#include "render/scene.h"
#include "render/passes.h"

namespace {

const char kSceneFile[] = "INDOOR_STORAGE.obj";

// Vertex normals, the materials' diffuse textures and their GL materials (2 + 4 + 16).
constexpr unsigned kSceneDrawMode = MODE_SMOOTH | MODE_TEXTURE | MODE_MATERIAL;

}  // namespace

void initScene() {
    data->model = glmReadOBJ(kSceneFile);
    glmScale(data->model, SCENE_SCALE);

    // Back faces stay the culled ones; only the depth pass turns this round.
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);

    initLights();

    // Every bit of light in the picture comes from the two spot lights.
    static const GLfloat noAmbient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, noAmbient);

    createDisplayLists();
    std::printf("Scene initialized\n");
}

void createDisplayLists() {
    data->sceneList = glGenLists(1);
    if (data->sceneList == 0) {
        // Name 0 is no list: compiling into it fails and every pass would draw nothing.
        std::printf("Unable to create the scene display list\n");
        std::fflush(stdout);
        std::exit(-1);
    }
    glNewList(data->sceneList, GL_COMPILE);
    staticScene(kSceneDrawMode);
    glEndList();
    sceneTexturesChanged();
}

void staticScene(unsigned mode) {
    glmDraw(data->model, static_cast<int>(mode));
    std::printf("Scene created\n");
}
