#include "lights/light.h"

void initLights() {}
void positionCameraAtShadowCaster() {}
void createLightBulb(Light*, float, unsigned) {}
