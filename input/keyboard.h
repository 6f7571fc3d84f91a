// keyboard.h — held keys and modifiers, recorded by the keyboard callbacks and
// applied once per idle callback by processKeys.
#ifndef INPUT_KEYBOARD_H
#define INPUT_KEYBOARD_H

#include <bitset>
#include <cstddef>
#include <cstdint>

// Key codes, characters and special key codes below this are told apart.
constexpr size_t TRACKED_KEYS = 512;

struct KeyState {
    uint8_t escape, pageUp, pageDown, home, end, space;  // 1 while held
    uint8_t arrowUp, arrowDown, arrowLeft, arrowRight;   // 1 while held
    // One flag per letter, in keyboard row order.
    uint8_t q, w, e, r, t, y, u, i, o, p;
    uint8_t a, s, d, f, g, h, j, k, l;
    uint8_t z, x, c, v, b, n, m;
    uint8_t quit;   // 1 once Escape has been pressed, also if it is up again before processKeys runs
    int32_t shift;  // modifiers & GLUT_ACTIVE_SHIFT at the last key event: 0 or 1
    int32_t alt;    // modifiers & GLUT_ACTIVE_ALT: 0 or 4
    int32_t ctrl;   // modifiers & GLUT_ACTIVE_CTRL: 0 or 2
    // Every key that is down, as the callbacks saw it go down and not yet up:
    // a press of a key that is down is the keyboard's auto-repeat. A key is
    // its X key code where X can tell (so that 'b' and 'B', '1' and '!' are
    // one key, whatever the modifiers at its release), else 256 + its
    // character with letters, typed with Ctrl or not, in lower case.
    std::bitset<TRACKED_KEYS> down;
    std::bitset<TRACKED_KEYS> specialDown;  // by GLUT special key code
};

// Turns on X's detectable auto-repeat for the display of the current GL
// context: a held key then repeats as presses alone, with no release between
// them, and a release is always the key's real release. Returns whether X
// agreed. Only then may the toolkit's own repeat filter be off
// (glutIgnoreKeyRepeat(0)): that filter asks X whether the key is down when
// it handles the release, which, when frames are slow, is long after the
// event, and it then drops a real release and the next real press with it.
bool useDetectableAutoRepeat();

// Whether a key is down (pressed and not released since), so that its next
// press is an auto-repeat.
bool normalKeyDown(unsigned char key);
bool specialKeyDown(int key);

// Where modifiersStatus reads the modifier bits: glutGetModifiers, which is
// valid only inside an input callback; tests put a source of their own here.
extern int (*keyModifierSource)();

void modifiersStatus();
// The callbacks record the key as down or up and set or clear its flag; a
// first press (not an auto-repeat) of the space bar switches the camera path,
// of c prints the free camera, and of Escape sets `quit`.
void normalKeyPressed(unsigned char key, int x, int y);
void normalKeyReleased(unsigned char key, int x, int y);
void specialKeyPressed(int key, int x, int y);
void specialKeyReleased(int key, int x, int y);

#endif  // INPUT_KEYBOARD_H
