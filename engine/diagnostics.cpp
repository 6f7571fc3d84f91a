#include "engine/engine.h"

void checkForErrors() {}
void showOpenGLSpecs() {}
