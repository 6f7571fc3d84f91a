#include "input/camera.h"

void initCamera() {}
void setupCamera() {}
void setSectionViewportPerspective(int, int, int, int) {}
void displayFullViewport() {}
