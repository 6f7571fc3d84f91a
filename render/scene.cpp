// scene.cpp — loads the scene model, sets the fixed lighting state, compiles the scene list.
#include <epoxy/gl.h>

#include <GL/freeglut.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "libraries/glm/glm.h"
#include "lights/scene_lights.h"
#include "render/scene.h"
#include "state/state.h"

namespace {

const char kSceneFile[] = "INDOOR_STORAGE.obj";

// The lowest alpha of the scene's textures, measured when the list is compiled.
float sceneTextureAlpha = 0.0f;

// The lowest alpha that texture `name` can hand a fragment on GL_TEXTURE_2D,
// filtering and border included. The active unit's binding is kept.
float lowestTextureAlpha(GLuint name) {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, name);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    float lowest = 1.0f;
    // Without an image the unit is left out and alpha passes through.
    if (width > 0 && height > 0) {
        std::vector<GLubyte> alpha(static_cast<size_t>(width) * static_cast<size_t>(height));
        GLint packAlignment = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
        glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
        // Smaller mipmap levels average level 0, and filtering blends its texels,
        // so neither goes below level 0's lowest texel.
        lowest = static_cast<float>(*std::min_element(alpha.begin(), alpha.end())) / 255.0f;
        GLint wrapS = GL_REPEAT, wrapT = GL_REPEAT;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        const auto blendsBorder = [](GLint wrap) { return wrap == GL_CLAMP || wrap == GL_CLAMP_TO_BORDER; };
        if (blendsBorder(wrapS) || blendsBorder(wrapT)) {
            float border[4] = {0, 0, 0, 0};
            glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
            lowest = std::min(lowest, border[3]);
        }
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return lowest;
}

// The textures the scene list may bind: the model's, and texture name 0,
// which it binds for materials without a texture.
float measureSceneTextureAlpha() {
    float lowest = lowestTextureAlpha(0);
    for (uint32_t i = 0; i < data->model->numtextures; ++i) {
        lowest = std::min(lowest, lowestTextureAlpha(data->model->textures[i].id));
    }
    return lowest;
}

// Vertex normals, the materials' diffuse textures and their GL materials (2 + 4 + 16).
constexpr unsigned kSceneDrawMode = MODE_SMOOTH | MODE_TEXTURE | MODE_MATERIAL;

}  // namespace

void initScene() {
    data->model = glmReadOBJ(assetPath(kSceneFile).c_str());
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
    sceneTextureAlpha = measureSceneTextureAlpha();
}

float lowestSceneTextureAlpha() { return sceneTextureAlpha; }

unsigned sceneGeometryList() {
    static GLuint list = 0;
    static GLuint compiledFor = 0;  // the sceneList the geometry list belongs to
    if (list == 0 || compiledFor != data->sceneList) {
        if (list != 0) glDeleteLists(list, 1);
        list = glmList(data->model, MODE_NONE);
        compiledFor = data->sceneList;
    }
    return list;
}

void staticScene(unsigned mode) {
    glmDraw(data->model, static_cast<int>(mode));
    std::printf("Scene created\n");
}
