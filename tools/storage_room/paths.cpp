// paths.cpp — the key positions of the camera and the two lights, the
// clearance check of their loops, and the path files' text.
#include "paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "file_output.h"
#include "room_layout.h"

namespace storage_room {
namespace {

// The demo multiplies every vertex by this on loading and reads the path
// files in world units, after that scale, so positions are written already
// multiplied.
constexpr double kWorldScale = 5.0;

double catmullRom(double p0, double p1, double p2, double p3, double t) {
    return 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                  (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
}
// Position on the closed Catmull-Rom loop through the keys, as the demo evaluates it.
V3 loopPosition(const std::vector<Key>& keys, double time) {
    int n = int(keys.size());
    int i = int(std::floor(time));
    double u = time - i;
    auto p = [&](int k) { return keys[size_t(((k % n) + n) % n)].position; };
    V3 a = p(i - 1), b = p(i), c = p(i + 1), d = p(i + 2);
    return {catmullRom(a.x, b.x, c.x, d.x, u), catmullRom(a.y, b.y, c.y, d.y, u), catmullRom(a.z, b.z, c.z, d.z, u)};
}

double distanceToBox(V3 p, const Box3& b) {
    double dx = std::max({b.lo.x - p.x, 0.0, p.x - b.hi.x});
    double dy = std::max({b.lo.y - p.y, 0.0, p.y - b.hi.y});
    double dz = std::max({b.lo.z - p.z, 0.0, p.z - b.hi.z});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
// Distance from p to the nearest solid or room surface, in scene units.
double clearance(const ObjBuilder& b, V3 p) {
    double d = std::min({p.x + kRoomX, kRoomX - p.x, p.z + kRoomZ, kRoomZ - p.z, p.y, kRoomH - p.y});
    for (const Box3& s : b.solids) d = std::min(d, distanceToBox(p, s));
    return d;
}

}  // namespace

bool checkLoop(const ObjBuilder& b, const std::vector<Key>& keys, double needed, const char* what) {
    double worst = 1e9, at = 0;
    const int samples = 200;
    for (int s = 0; s < int(keys.size()) * samples; ++s) {
        double t = double(s) / samples;
        double d = clearance(b, loopPosition(keys, t));
        if (d < worst) worst = d, at = t;
    }
    if (worst < needed) {
        V3 p = loopPosition(keys, at);
        std::fprintf(stderr, "generate_storage_room: %s path comes within %.3f of geometry at time %.2f (%.2f %.2f %.2f)\n",
                     what, worst, at, p.x, p.y, p.z);
        return false;
    }
    return true;
}

std::string pathText(const std::vector<Key>& keys) {
    std::string out = std::to_string(keys.size()) + "\n";
    auto line = [&](V3 v) { out += number(v.x) + ", " + number(v.y) + ", " + number(v.z) + "\n"; };
    for (const Key& k : keys) {
        out += "\n";
        line(k.position * kWorldScale);
        line(k.direction);
        line(k.up);
    }
    return out;
}

// Camera: a walk at eye height through the open floor, the west passage, the
// two aisles and past the roller door, looking ahead along the way.
std::vector<Key> cameraKeys() {
    const double eye = 1.7;
    const V3 up{0, 1, 0};
    auto key = [&](double x, double z, V3 look) { return Key{{x, eye, z}, normalized(look) * 10.0, up}; };
    return {
        key(9.0, 5.6, {-1, -0.16, -0.42}),  key(1.5, 5.9, {-1, -0.12, -0.25}), key(-7.5, 6.3, {-1, -0.1, -0.3}),
        key(-13.9, 5.2, {0.15, -0.1, -1}),   key(-13.8, 0.5, {1, -0.1, -0.35}), key(-13.75, -2.0, {0.4, -0.1, -1}),
        key(-13.4, -4.5, {1, -0.1, 0.05}),
        key(-5.0, -4.5, {1, -0.08, -0.1}),  key(2.0, -4.3, {1, -0.1, -0.55}),  key(9.0, -4.0, {0.6, -0.1, 1}),
        key(11.5, 1.5, {-0.5, -0.1, 1}),
    };
}

// Shadow-casting light: one key per camera key, so that it keeps lighting
// what the camera looks at. It stays high, in front of and beside the view,
// aimed across the racks and stacks so that their shadows run long over the
// floor and the shelves and sweep as the light moves on.
std::vector<Key> casterKeys() {
    const double y = 4.95;
    auto key = [&](double x, double z, V3 target) {
        V3 p{x, y, z};
        return Key{p, normalized(target - p) * 8.0, {0, 1, 0}};
    };
    return {
        key(12.5, 0.0, {2.0, 0, 4.0}),     key(-3.0, 8.4, {-4.0, 0, 0.0}),   key(-9.5, 8.3, {-11.0, 0, 0.5}),
        key(-13.6, 6.0, {-13.0, 0, -2.0}), key(-13.6, -1.0, {-6.0, 0, 0.5}), key(-13.7, -2.1, {-11.0, 0, -6.0}),
        key(-13.6, -3.2, {-6.0, 0, -4.5}),
        key(-4.0, -3.3, {2.0, 0, -6.0}),   key(1.0, -3.3, {5.0, 0, -8.0}),   key(8.0, -3.2, {12.0, 0, 1.0}),
        key(13.0, -1.5, {8.0, 0, 5.0}),
    };
}

// Second light: follows the camera a little behind and above it and points
// where the camera looks, so that what lies in shadow stays readable.
std::vector<Key> fillKeys(const std::vector<Key>& camera) {
    std::vector<Key> keys;
    for (const Key& c : camera) {
        V3 ahead = normalized({c.direction.x, 0, c.direction.z});
        V3 p = c.position - ahead * 1.2;
        // Near the walls the light stays in front of them rather than behind the camera.
        p.x = std::clamp(p.x, -kRoomX + 1.3, kRoomX - 1.3);
        p.z = std::clamp(p.z, -kRoomZ + 1.3, kRoomZ - 1.3);
        p.y = 4.6;
        keys.push_back({p, normalized(ahead + V3{0, -0.9, 0}) * 6.0, {0, 1, 0}});
    }
    return keys;
}

}  // namespace storage_room
