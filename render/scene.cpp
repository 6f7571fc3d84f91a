#include "render/scene.h"

void initScene() {}
void createDisplayLists() {}
void staticScene(unsigned) {}
