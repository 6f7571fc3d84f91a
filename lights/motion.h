// motion.h — closed Catmull-Rom paths through control points, evaluated at
// scene time. A motion (of a light or of the camera) is three such paths:
// position, direction and up.
#ifndef LIGHTS_MOTION_H
#define LIGHTS_MOTION_H

#include <cstdint>
#include <vector>

#include "state/state.h"

// One closed path of control points.
struct MotionPath {
    Vec3* current;     // the point the last evaluation produced; starts at (0, 0, 0)
    Vec3** points;     // control points, each owned by the path; room for `capacity`
    int32_t capacity;  // room in points: the points given when the path was made
    int32_t count;     // control points stored
    int32_t nextSlot;  // index of the next point stored; always equal to count
};

// A path through copies of `points`, its current point at (0, 0, 0).
MotionPath* createPath(const std::vector<Vec3>& points);

// One coordinate of the uniform Catmull-Rom segment from p1 (t = 0) to p2 (t = 1).
float catmullRomSpline(float p0, float p1, float p2, float p3, float t);

// Evaluates a motion's three paths at sceneTime into their current points.
// Every path is closed: control points are taken cyclically for any count of
// one or more; a path without points leaves its current point unchanged.
void evaluatePaths(MotionPath* position, MotionPath* direction, MotionPath* up, double sceneTime);

#endif  // LIGHTS_MOTION_H
