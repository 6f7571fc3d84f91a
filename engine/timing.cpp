#include "engine/engine.h"

uint32_t getLongCPUTimeuS() { return 0; }
void updateSceneSpeed() {}
