// light_motion.cpp — a light's motion, read from its path file.
#include "lights/light_motion.h"

#include "lights/light.h"
#include "lights/path_file.h"

LightMotion::LightMotion(Light* target, char* filename)
    : light(target), positionPath(nullptr), directionPath(nullptr), upPath(nullptr),
      declaredPoints(0), addedPoints(0) {
    PathKeys keys;
    const PathFileResult result = readPathFile(filename, &keys);
    if (result != PathFileResult::Read) endStartUpAfter(result);
    declaredPoints = keys.declaredPoints;
    addedPoints = static_cast<int32_t>(keys.positions.size());
    positionPath = createPath(keys.positions);
    directionPath = createPath(keys.directions);
    upPath = createPath(keys.ups);
    // From here on every evaluation of the motion moves the light, without copying.
    if (light != nullptr) {
        light->position = positionPath->current;
        light->direction = directionPath->current;
        light->up = upPath->current;
    }
}

void evaluateMotion(LightMotion* motion, double sceneTime) {
    if (motion == nullptr) return;
    evaluatePaths(motion->positionPath, motion->directionPath, motion->upPath, sceneTime);
}
