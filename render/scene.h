// scene.h — loads the scene model, sets the fixed lighting state, compiles the scene list.
#ifndef RENDER_SCENE_H
#define RENDER_SCENE_H

// Factor applied to the scene model after reading.
constexpr float SCENE_SCALE = 5.0f;

void initScene();
// Compiles the scene model into a new sceneList; also measures the lowest
// alpha of the textures the list may bind (below).
void createDisplayLists();
void staticScene(unsigned mode);

// A display list of the scene's triangles alone (positions, no normals,
// materials or textures), compiled on first use for the current sceneList.
unsigned sceneGeometryList();

// The lowest alpha that any texture the scene list may bind (the model's, and
// texture name 0 for materials without one) can give a fragment, as measured
// by the last createDisplayLists. The depth pass asks it whether the alpha
// test can discard anything there.
float lowestSceneTextureAlpha();

#endif  // RENDER_SCENE_H
