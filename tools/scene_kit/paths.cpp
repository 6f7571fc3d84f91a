// paths.cpp — loop evaluation, the clearance check of a loop and the path
// files' text.
#include "paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "file_output.h"

namespace scene_kit {
namespace {

// Runs from p1 at t = 0 to p2 at t = 1; p0 and p3 only shape the slopes, (p2 - p0) / 2 at the
// start and (p3 - p1) / 2 at the end. Adjoining segments therefore meet with equal slope. For 0,
// 0, 1, 1 at t = 0.5 the sum is 0.5 * (0.5 + 0.75 - 0.25) = 0.5.
double catmullRom(double p0, double p1, double p2, double p3, double t) {
    return 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                  (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
}
V3 catmullRom(V3 a, V3 b, V3 c, V3 d, double t) {
    return {catmullRom(a.x, b.x, c.x, d.x, t), catmullRom(a.y, b.y, c.y, d.y, t), catmullRom(a.z, b.z, c.z, d.z, t)};
}

double distanceToBox(V3 p, const Box3& b) {
    // On each axis at most one difference is positive; the 0.0 takes over between the two faces. A
    // point inside the box thus gets distance 0, not a negative depth.
    double dx = std::max({b.lo.x - p.x, 0.0, p.x - b.hi.x});
    double dy = std::max({b.lo.y - p.y, 0.0, p.y - b.hi.y});
    double dz = std::max({b.lo.z - p.z, 0.0, p.z - b.hi.z});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
// Distance from p to the nearest solid or face of `inside`, in scene units.
double clearance(const ObjBuilder& b, const Box3& inside, V3 p) {
    // These six distances are signed: outside the box one turns negative, so a path that leaves it
    // fails checkLoop for any `needed` of 0 or more.
    double d = std::min({p.x - inside.lo.x, inside.hi.x - p.x, p.z - inside.lo.z, inside.hi.z - p.z,
                         p.y - inside.lo.y, inside.hi.y - p.y});
    for (const Box3& s : b.solids) d = std::min(d, distanceToBox(p, s));
    return d;
}

}  // namespace

// Needs at least one key, since the index is taken modulo the count. With 4 keys, time 3.25 gives
// i = 3 and u = 0.25 and blends keys 2, 3, 0 and 1. Direction and up are blended by component and
// not normalized again.
Key loopKey(const std::vector<Key>& keys, double time) {
    int n = int(keys.size());
    int i = int(std::floor(time));
    double u = time - i;
    // In C++ -1 % 4 is -1, so n is added and the remainder taken again, which gives 3, the last
    // key.
    auto k = [&](int j) { return keys[size_t(((j % n) + n) % n)]; };
    Key a = k(i - 1), b = k(i), c = k(i + 1), d = k(i + 2);
    return {catmullRom(a.position, b.position, c.position, d.position, u),
            catmullRom(a.direction, b.direction, c.direction, d.direction, u), catmullRom(a.up, b.up, c.up, d.up, u)};
}

bool checkLoop(const ObjBuilder& b, const std::vector<Key>& keys, double needed, const char* what,
               const Box3& inside) {
    double worst = 1e9, at = 0;
    const int samples = 200;
    // Takes 200 samples per segment and stops short of time n, which is time 0 again. What lies
    // between two samples is not measured, so `needed` should leave some slack. An empty path
    // takes no samples and passes.
    for (int s = 0; s < int(keys.size()) * samples; ++s) {
        double t = double(s) / samples;
        double d = clearance(b, inside, loopKey(keys, t).position);
        if (d < worst) worst = d, at = t;
    }
    if (worst < needed) {
        V3 p = loopKey(keys, at).position;
        std::fprintf(stderr, "%s: %s path comes within %.3f of geometry at time %.2f (%.2f %.2f %.2f)\n",
                     programName().c_str(), what, worst, at, p.x, p.y, p.z);
        return false;
    }
    return true;
}

std::string pathText(const std::vector<Key>& keys) {
    std::string out = std::to_string(keys.size()) + "\n";
    auto line = [&](V3 v) { out += number(v.x) + ", " + number(v.y) + ", " + number(v.z) + "\n"; };
    for (const Key& k : keys) {
        out += "\n";
        // Only the position is a place in the world; scaling the other two would change their
        // lengths.
        line(k.position * kWorldScale);
        line(k.direction);
        line(k.up);
    }
    return out;
}

}  // namespace scene_kit
