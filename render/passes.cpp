#include "render/passes.h"

void displayShadowScene() {}
void shadowFirstPass() {}
void shadowSecondPass() {}
void shadowThirdPass() {}
void positionCameraAtLight() {}
void restoreOriginalCamera() {}
void createTextureProjectionMatrix() {}
void getMatrixRow(float*, float*, int) {}
