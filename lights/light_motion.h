// light_motion.h — the motion of a light along the paths of its path file.
#ifndef LIGHTS_LIGHT_MOTION_H
#define LIGHTS_LIGHT_MOTION_H

#include <cstdint>

#include "lights/motion.h"

class Light;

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

// Evaluates the motion's three paths at sceneTime, which moves its light.
void evaluateMotion(LightMotion* motion, double sceneTime);

#endif  // LIGHTS_LIGHT_MOTION_H
