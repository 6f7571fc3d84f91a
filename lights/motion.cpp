// motion.cpp — closed Catmull-Rom paths and their evaluation at scene time.
#include "lights/motion.h"

#include <cfloat>
#include <cmath>

namespace {

// Cyclic index for any count of one or more, also for negative k.
int32_t wrapIndex(int32_t k, int32_t n) {
    const int32_t r = k % n;
    return r < 0 ? r + n : r;
}

// `segment` is floor(t) kept as a double: fmod is exact, so any finite scene
// time selects its key without an integer overflow.
void evaluatePath(MotionPath* path, double segment, float u) {
    if (path == nullptr || path->count < 1) return;
    const int32_t n = path->count;
    double wrapped = std::fmod(segment, static_cast<double>(n));
    if (wrapped < 0.0) wrapped += n;
    const int32_t f = static_cast<int32_t>(wrapped);
    const Vec3* p0 = path->points[wrapIndex(f - 1, n)];
    const Vec3* p1 = path->points[f];
    const Vec3* p2 = path->points[wrapIndex(f + 1, n)];
    const Vec3* p3 = path->points[wrapIndex(f + 2, n)];
    path->current->x = catmullRomSpline(p0->x, p1->x, p2->x, p3->x, u);
    path->current->y = catmullRomSpline(p0->y, p1->y, p2->y, p3->y, u);
    path->current->z = catmullRomSpline(p0->z, p1->z, p2->z, p3->z, u);
}

}  // namespace

MotionPath* createPath(const std::vector<Vec3>& points) {
    MotionPath* path = new MotionPath();
    path->current = new Vec3();
    path->capacity = static_cast<int32_t>(points.size());
    path->points = new Vec3*[points.size()]();
    for (const Vec3& point : points) {
        path->points[path->nextSlot] = new Vec3{point.x, point.y, point.z, {0.0f, 0.0f, 0.0f, 0.0f}};
        path->nextSlot++;
        path->count++;
    }
    return path;
}

float catmullRomSpline(float p0, float p1, float p2, float p3, float t) {
    const double a = p0, b = p1, c = p2, d = p3, s = t;
    const double result = 0.5 * (2.0 * b + (c - a) * s + (2.0 * a - 5.0 * b + 4.0 * c - d) * s * s +
                                 (-a + 3.0 * b - 3.0 * c + d) * s * s * s);
    return static_cast<float>(result);
}

void evaluatePaths(MotionPath* position, MotionPath* direction, MotionPath* up, double sceneTime) {
    // The time goes to single precision first, as every path key does; beyond
    // the float range it counts as 0.
    float t = sceneTime > static_cast<double>(FLT_MAX) || sceneTime < -static_cast<double>(FLT_MAX)
                  ? 0.0f
                  : static_cast<float>(sceneTime);
    if (!std::isfinite(t)) t = 0.0f;
    const double segment = std::floor(static_cast<double>(t));
    const float u = static_cast<float>(static_cast<double>(t) - segment);
    evaluatePath(position, segment, u);
    evaluatePath(direction, segment, u);
    evaluatePath(up, segment, u);
}
