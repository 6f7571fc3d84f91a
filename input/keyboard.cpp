// keyboard.cpp — the keyboard callbacks: they record held keys and modifiers for
// processKeys; only the space bar, c and Escape act at once.
#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <GL/freeglut.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include "input/keyboard.h"

#include "input/camera.h"
#include "state/state.h"

#include <cstdio>

// glutGetModifiers answers only inside a toolkit input callback; tests that call
// the callbacks directly replace it here.
int (*keyModifierSource)() = glutGetModifiers;

namespace {

// Letter flags indexed by letter - 'a'.
uint8_t KeyState::* const LETTER_FLAGS[26] = {
    &KeyState::a, &KeyState::b, &KeyState::c, &KeyState::d, &KeyState::e, &KeyState::f, &KeyState::g,
    &KeyState::h, &KeyState::i, &KeyState::j, &KeyState::k, &KeyState::l, &KeyState::m, &KeyState::n,
    &KeyState::o, &KeyState::p, &KeyState::q, &KeyState::r, &KeyState::s, &KeyState::t, &KeyState::u,
    &KeyState::v, &KeyState::w, &KeyState::x, &KeyState::y, &KeyState::z};

// A letter typed with Ctrl comes as a control character, 1 for a to 26 for z;
// 8, 9 and 13 are also what Backspace, Tab and Return send, so those three
// stay unread. -1 for any other character.
int controlLetter(unsigned char key) {
    return key >= 1 && key <= 26 && key != 8 && key != 9 && key != 13 ? key - 1 : -1;
}

// Upper and lower case, and a letter typed with Ctrl, share a flag, so a key
// released with other modifiers than it was pressed with is still cleared
// (and Ctrl slows the flying keys as it slows the special ones).
uint8_t* normalKeyFlag(unsigned char key) {
    KeyState* keys = data->keys;
    if (key == 27) return &keys->escape;
    if (key == ' ') return &keys->space;
    if (key >= 'a' && key <= 'z') return &(keys->*LETTER_FLAGS[key - 'a']);
    if (key >= 'A' && key <= 'Z') return &(keys->*LETTER_FLAGS[key - 'A']);
    if (controlLetter(key) >= 0) return &(keys->*LETTER_FLAGS[controlLetter(key)]);
    return nullptr;
}

uint8_t* specialKeyFlag(int key) {
    KeyState* keys = data->keys;
    switch (key) {
    case GLUT_KEY_LEFT: return &keys->arrowLeft;
    case GLUT_KEY_UP: return &keys->arrowUp;
    case GLUT_KEY_RIGHT: return &keys->arrowRight;
    case GLUT_KEY_DOWN: return &keys->arrowDown;
    case GLUT_KEY_PAGE_UP: return &keys->pageUp;
    case GLUT_KEY_PAGE_DOWN: return &keys->pageDown;
    case GLUT_KEY_HOME: return &keys->home;
    case GLUT_KEY_END: return &keys->end;
    default: return nullptr;
    }
}

void printVector(const Vec3* v) { std::printf("%f,%f,%f\n", v->x, v->y, v->z); }

// The X key symbol of a character the toolkit reports: Latin-1 characters
// are their own symbols, a few control characters stand for keys of their own.
KeySym symbolOf(unsigned char key) {
    switch (key) {
    case 8: return XK_BackSpace;
    case 9: return XK_Tab;
    case 13: return XK_Return;
    case 27: return XK_Escape;
    case 127: return XK_Delete;
    default:
        if (controlLetter(key) >= 0) return XK_a + static_cast<KeySym>(controlLetter(key));
        return (key >= 0x20 && key < 0x7f) || key >= 0xa0 ? KeySym{key} : NoSymbol;
    }
}

// Where a key is recorded in KeyState::down (see there).
size_t downIndex(unsigned char key) {
    Display* display = glXGetCurrentDisplay();
    const KeySym symbol = symbolOf(key);
    if (display != nullptr && symbol != NoSymbol) {
        const KeyCode code = XKeysymToKeycode(display, symbol);
        if (code != 0) return code;
    }
    size_t folded = key;
    if (key >= 'A' && key <= 'Z') folded = key - 'A' + 'a';
    if (controlLetter(key) >= 0) folded = 'a' + static_cast<size_t>(controlLetter(key));
    return 256 + folded;
}

bool specialTracked(int key) { return key >= 0 && static_cast<size_t>(key) < TRACKED_KEYS; }

}  // namespace

bool useDetectableAutoRepeat() {
    Display* display = glXGetCurrentDisplay();
    if (display == nullptr) return false;
    Bool supported = False;
    return XkbSetDetectableAutoRepeat(display, True, &supported) == True && supported == True;
}

bool normalKeyDown(unsigned char key) { return data->keys->down.test(downIndex(key)); }

bool specialKeyDown(int key) { return specialTracked(key) && data->keys->specialDown.test(static_cast<size_t>(key)); }

void modifiersStatus() {
    const int bits = keyModifierSource();
    data->keys->shift = bits & GLUT_ACTIVE_SHIFT;
    data->keys->alt = bits & GLUT_ACTIVE_ALT;
    data->keys->ctrl = bits & GLUT_ACTIVE_CTRL;
}

void normalKeyPressed(unsigned char key, int, int) {
    modifiersStatus();
    const size_t index = downIndex(key);
    const bool repeat = data->keys->down.test(index);
    data->keys->down.set(index);
    uint8_t* flag = normalKeyFlag(key);
    if (flag == nullptr) return;
    *flag = 1;
    if (repeat) return;
    // Escape quits at the next idle callback even when it is released before:
    // a tap between two slow frames is pressed and released in one go.
    if (key == 27) data->keys->quit = 1;
    if (key == ' ') data->followCameraPath = data->followCameraPath ? 0 : 1;
    // The free camera is printed even while the view follows the path: it is
    // the pose the user is flying and may want to put into a path file.
    if ((key == 'c' || key == 'C') && data->camera != nullptr) {
        printVector(data->camera->position);
        printVector(data->camera->direction);
        printVector(data->camera->up);
    }
}

void normalKeyReleased(unsigned char key, int, int) {
    modifiersStatus();
    data->keys->down.reset(downIndex(key));
    uint8_t* flag = normalKeyFlag(key);
    if (flag != nullptr) *flag = 0;
}

void specialKeyPressed(int key, int, int) {
    modifiersStatus();
    if (specialTracked(key)) data->keys->specialDown.set(static_cast<size_t>(key));
    uint8_t* flag = specialKeyFlag(key);
    if (flag != nullptr) *flag = 1;
}

void specialKeyReleased(int key, int, int) {
    modifiersStatus();
    if (specialTracked(key)) data->keys->specialDown.reset(static_cast<size_t>(key));
    uint8_t* flag = specialKeyFlag(key);
    if (flag != nullptr) *flag = 0;
}
