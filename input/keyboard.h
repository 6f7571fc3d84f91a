// keyboard.h — held keys and modifiers, recorded by the keyboard callbacks and
// applied once per idle callback by processKeys.
#ifndef INPUT_KEYBOARD_H
#define INPUT_KEYBOARD_H

#include <cstdint>

struct KeyState {
    uint8_t escape, pageUp, pageDown, home, end, space;  // 1 while held
    uint8_t arrowUp, arrowDown, arrowLeft, arrowRight;   // 1 while held
    // One flag per letter, in keyboard row order.
    uint8_t q, w, e, r, t, y, u, i, o, p;
    uint8_t a, s, d, f, g, h, j, k, l;
    uint8_t z, x, c, v, b, n, m;
    int32_t shift;  // modifiers & GLUT_ACTIVE_SHIFT at the last key event: 0 or 1
    int32_t alt;    // modifiers & GLUT_ACTIVE_ALT: 0 or 4
    int32_t ctrl;   // modifiers & GLUT_ACTIVE_CTRL: 0 or 2
};

// Where modifiersStatus reads the modifier bits: glutGetModifiers, which is
// valid only inside an input callback; tests put a source of their own here.
extern int (*keyModifierSource)();

void modifiersStatus();
void normalKeyPressed(unsigned char key, int x, int y);
void normalKeyReleased(unsigned char key, int x, int y);
void specialKeyPressed(int key, int x, int y);
void specialKeyReleased(int key, int x, int y);

#endif  // INPUT_KEYBOARD_H
