#include "lights/motion.h"

LightMotion::LightMotion(Light* l, char*) : light(l), positionPath(nullptr), directionPath(nullptr), upPath(nullptr), declaredPoints(0), addedPoints(0) {}
float catmullRomSpline(float, float, float, float, float) { return 0.0f; }
void evaluateMotion(LightMotion*, double) {}
void evaluateMotion(CameraMotion*, double) {}
