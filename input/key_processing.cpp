// key_processing.cpp — held keys fly the free camera, once per idle callback.
#include "input/key_processing.h"

#include "input/camera.h"
#include "input/keyboard.h"
#include "state/state.h"

#include <cmath>
#include <cstdlib>

namespace {

// Per idle callback at speed 1: a step of 0.2 scene units and a turn of 0.01 radians.
constexpr double STEP_LENGTH = 0.2;
constexpr double TURN_ANGLE = 0.01;

void addScaled(Vec3* target, float factor, const Vec3* v) {
    target->x = target->x + factor * v->x;
    target->y = target->y + factor * v->y;
    target->z = target->z + factor * v->z;
}

// Right-handed rotation about `axis`, taken as it is: the vectors are never
// renormalised, so their drift over many turns is visible rather than hidden.
void rotate(Vec3* v, const Vec3* axis, float c, float s) {
    const float t = 1.0f - c;
    const float x = axis->x, y = axis->y, z = axis->z;
    const float vx = v->x, vy = v->y, vz = v->z;
    v->x = (c + x * x * t) * vx + (x * y * t - z * s) * vy + (x * z * t + y * s) * vz;
    v->y = (x * y * t + z * s) * vx + (c + y * y * t) * vy + (y * z * t - x * s) * vz;
    v->z = (x * z * t - y * s) * vx + (y * z * t + x * s) * vy + (c + z * z * t) * vz;
}

void turn(Vec3* first, Vec3* second, const Vec3* axis, float angle) {
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    rotate(first, axis, c, s);
    rotate(second, axis, c, s);
}

}  // namespace

void processKeys() {
    const KeyState* keys = data->keys;
    Camera* camera = data->camera;

    float speed = keys->shift ? 4.0f : 1.0f;
    if (keys->ctrl) speed = speed * 0.25f;
    const float step = static_cast<float>(STEP_LENGTH * speed);
    const float angle = static_cast<float>(TURN_ANGLE * speed);

    if (keys->w) addScaled(camera->position, step, camera->direction);
    if (keys->s) addScaled(camera->position, -step, camera->direction);
    if (keys->a) addScaled(camera->position, step, camera->left);
    if (keys->d) addScaled(camera->position, -step, camera->left);
    if (keys->pageDown) addScaled(camera->position, -step, camera->up);
    if (keys->pageUp) addScaled(camera->position, step, camera->up);

    if (keys->arrowUp) turn(camera->direction, camera->up, camera->left, -angle);
    if (keys->arrowDown) turn(camera->direction, camera->up, camera->left, angle);
    if (keys->arrowLeft) turn(camera->direction, camera->left, camera->up, angle);
    if (keys->arrowRight) turn(camera->direction, camera->left, camera->up, -angle);
    if (keys->q) turn(camera->left, camera->up, camera->direction, angle);
    if (keys->e) turn(camera->left, camera->up, camera->direction, -angle);

    if (keys->escape || keys->quit) std::exit(1);
}
