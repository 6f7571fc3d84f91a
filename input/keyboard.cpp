#include "input/keyboard.h"

void modifiersStatus() {}
void normalKeyPressed(unsigned char, int, int) {}
void normalKeyReleased(unsigned char, int, int) {}
void specialKeyPressed(int, int, int) {}
void specialKeyReleased(int, int, int) {}
