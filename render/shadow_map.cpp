#include "render/shadow_map.h"

void initShadows() {}
void createShadowTexture() {}
