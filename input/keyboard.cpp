// keyboard.cpp — the keyboard callbacks: they record held keys and modifiers for
// processKeys; only the space bar and c act at once.
#include <epoxy/gl.h>

#include <GL/freeglut.h>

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

// Upper and lower case share a flag, so a key released with a different Shift
// state than it was pressed with is still cleared.
uint8_t* normalKeyFlag(unsigned char key) {
    KeyState* keys = data->keys;
    if (key == 27) return &keys->escape;
    if (key == ' ') return &keys->space;
    if (key >= 'a' && key <= 'z') return &(keys->*LETTER_FLAGS[key - 'a']);
    if (key >= 'A' && key <= 'Z') return &(keys->*LETTER_FLAGS[key - 'A']);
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

}  // namespace

void modifiersStatus() {
    const int bits = keyModifierSource();
    data->keys->shift = bits & GLUT_ACTIVE_SHIFT;
    data->keys->alt = bits & GLUT_ACTIVE_ALT;
    data->keys->ctrl = bits & GLUT_ACTIVE_CTRL;
}

void normalKeyPressed(unsigned char key, int, int) {
    modifiersStatus();
    uint8_t* flag = normalKeyFlag(key);
    if (flag == nullptr) return;
    *flag = 1;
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
    uint8_t* flag = normalKeyFlag(key);
    if (flag != nullptr) *flag = 0;
}

void specialKeyPressed(int key, int, int) {
    modifiersStatus();
    uint8_t* flag = specialKeyFlag(key);
    if (flag != nullptr) *flag = 1;
}

void specialKeyReleased(int key, int, int) {
    modifiersStatus();
    uint8_t* flag = specialKeyFlag(key);
    if (flag != nullptr) *flag = 0;
}
