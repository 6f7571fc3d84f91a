#include "render/pass_lighting.h"

void initMaterials(float, float, float, float, float, float, float, float, float, float, float, float,
                   float, float, float, float, float) {}
void shadowCastingLight(bool) {}
void shadowingLight(bool) {}
void fullLighting() {}
void shadowLighting() {}
