// scene.h — loads the scene model, sets the fixed lighting state, compiles the scene list.
#ifndef RENDER_SCENE_H
#define RENDER_SCENE_H

// Factor applied to the scene model after reading.
constexpr float SCENE_SCALE = 5.0f;

void initScene();
void createDisplayLists();
void staticScene(unsigned mode);

#endif  // RENDER_SCENE_H
