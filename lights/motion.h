// motion.h — motion paths read from path files, and their Catmull-Rom evaluation.
#ifndef LIGHTS_MOTION_H
#define LIGHTS_MOTION_H

#include <cstdint>

struct Vec3;
struct CameraMotion;
class Light;

// One closed path of control points.
struct MotionPath {
    Vec3* current;     // the point the last evaluation produced; starts at (0, 0, 0)
    Vec3** points;     // control points, each owned by the path; room for `capacity`
    int32_t capacity;  // room in points; grows on demand up to the declared number of points
    int32_t count;     // control points stored
    int32_t nextSlot;  // index of the next point stored; always equal to count
};

// The motion of one light along three coordinated paths.
class LightMotion {
public:
    // Reads the path file and binds the light's position, direction and up to the
    // paths' current points. Ends the process with status -1 on a missing or invalid file.
    LightMotion(Light* light, char* filename);

    Light* light;              // the light that the motion moves
    MotionPath* positionPath;  // positions (first line of each group)
    MotionPath* directionPath; // directions (second line of each group)
    MotionPath* upPath;        // up vectors (third line of each group)
    int32_t declaredPoints;    // the count from the count line
    int32_t addedPoints;       // complete groups read
};

// Reads a path file into the camera's motion with the same steps and messages as
// the LightMotion constructor; creates the path camera when the count line is read.
// Ends the process with status -1 on a missing or invalid file.
void readMotionFile(CameraMotion* motion, const char* filename);

// One coordinate of the uniform Catmull-Rom segment from p1 (t = 0) to p2 (t = 1).
float catmullRomSpline(float p0, float p1, float p2, float p3, float t);

// Evaluates the three paths at sceneTime into their current points. Every path is
// closed: control points are taken cyclically for any count of one or more; a
// path without points leaves its current point unchanged.
void evaluateMotion(LightMotion* motion, double sceneTime);
void evaluateMotion(CameraMotion* motion, double sceneTime);

#endif  // LIGHTS_MOTION_H
