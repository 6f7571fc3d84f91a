// vector_math.h — the scene generators' geometry types: points and
// directions in scene coordinates, axis-aligned boxes, and the orthonormal
// frame that turns an object's local axes into scene axes.
#pragma once

#include <cmath>

namespace scene_kit {

inline constexpr double kPi = 3.14159265358979323846;

struct V3 {
    double x, y, z;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 normalized(V3 a) {
    double l = length(a);
    return l > 0 ? a * (1.0 / l) : a;
}

// Axis-aligned box in scene coordinates.
struct Box3 {
    V3 lo, hi;
};

// Orthonormal frame of an object: local x, y, z axes in scene coordinates.
struct Frame {
    V3 ax{1, 0, 0}, ay{0, 1, 0}, az{0, 0, 1};
    V3 apply(V3 local) const { return ax * local.x + ay * local.y + az * local.z; }
};
// Frame turned about the vertical axis by `degrees`.
inline Frame yawFrame(double degrees) {
    double a = degrees * kPi / 180.0;
    Frame f;
    f.ax = {std::cos(a), 0, -std::sin(a)};
    f.az = {std::sin(a), 0, std::cos(a)};
    return f;
}

}  // namespace scene_kit
