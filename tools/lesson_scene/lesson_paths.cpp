// lesson_paths.cpp — the lesson scene's camera and light keys, and the check
// that the objects stay in view.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "lesson_scene.h"
#include "scene_kit/file_output.h"

namespace lesson_scene {
namespace {

// Where the camera and both lights look: the middle of the objects.
constexpr V3 kTarget{-0.6, 0.4, -0.2};

// A key at `p` looking at kTarget, its view turned about the line of sight
// by `rollDegrees` (positive: clockwise as seen from behind).
Key lookAt(V3 p, double length, double rollDegrees) {
    V3 forward = normalized(kTarget - p);
    V3 right = normalized(cross(forward, {0, 1, 0}));
    V3 up = cross(right, forward);
    double r = rollDegrees * kPi / 180.0;
    return {p, forward * length, up * std::cos(r) + right * std::sin(r)};
}

}  // namespace

// Camera: a slow swing around the south-east of the objects, high enough to
// see the floor between them and every shadow running east.
std::vector<Key> cameraKeys() {
    return {
        lookAt({3.5, 7.0, 10.0}, 10, 0), lookAt({6.0, 7.4, 9.2}, 10, 0), lookAt({7.6, 6.8, 7.6}, 10, 0),
        lookAt({6.4, 6.4, 8.8}, 10, 0),  lookAt({3.8, 6.6, 9.8}, 10, 0), lookAt({1.6, 7.0, 10.2}, 10, 0),
    };
}

// Shadow-casting light: low in the west, so that shadows run long over the
// floor and the light comes in below the plate's tilt. It stands far off (130
// world units): a coarse map's texels are then large on the floor, and a
// fixed depth offset moves the stored depths farther (depth resolution falls
// with the square of the distance), so both faults show plainly. It sways a
// little from north to south and up and down, always aimed at the objects;
// its view is rolled by 45 degrees so that the map's texel rows cross the
// post's shadow diagonally, one step per texel.
std::vector<Key> casterKeys() {
    const double roll = 45;
    return {
        lookAt({-25.5, 6.2, 0.0}, 8, roll),  lookAt({-25.3, 6.6, -2.4}, 8, roll), lookAt({-25.5, 6.0, -3.6}, 8, roll),
        lookAt({-25.7, 5.8, -1.4}, 8, roll), lookAt({-25.5, 6.2, 2.0}, 8, roll),  lookAt({-25.3, 6.7, 3.0}, 8, roll),
    };
}

// Second light: behind and a little below the camera, aimed at the objects,
// so that what lies in shadow stays readable and the faces in view are lit.
std::vector<Key> fillKeys() {
    std::vector<Key> keys;
    for (const Key& c : cameraKeys()) keys.push_back(lookAt(c.position + V3{0.5, -1.5, 1.5}, 6, 0));
    return keys;
}

bool checkInView(const ObjBuilder& b, const std::vector<Key>& keys, double fovYDegrees, double aspect,
                 double margin, const char* what) {
    const double ty = std::tan(fovYDegrees * kPi / 360.0) * (1 - margin), tx = ty * aspect;
    const int samples = 50;
    double worst = 0, at = 0;
    for (int s = 0; s < int(keys.size()) * samples; ++s) {
        double time = double(s) / samples;
        Key k = loopKey(keys, time);
        // The view's axes as gluLookAt makes them.
        V3 forward = normalized(k.direction);
        V3 right = normalized(cross(forward, k.up));
        V3 up = cross(right, forward);
        for (const Box3& box : b.solids)
            for (int c = 0; c < 8; ++c) {
                V3 p{c & 1 ? box.hi.x : box.lo.x, c & 2 ? box.hi.y : box.lo.y, c & 4 ? box.hi.z : box.lo.z};
                V3 d = p - k.position;
                double z = dot(d, forward);
                double reach =
                    z <= 0 ? 1e9 : std::max(std::fabs(dot(d, right)) / (z * tx), std::fabs(dot(d, up)) / (z * ty));
                if (reach > worst) worst = reach, at = time;
            }
    }
    if (worst > 1) {
        std::fprintf(stderr, "%s: the objects leave the %s's view at time %.2f (%.0f%% of its half-width)\n",
                     programName().c_str(), what, at, worst * 100 * (1 - margin));
        return false;
    }
    return true;
}

}  // namespace lesson_scene
