// camera.h — the free camera, the camera path and the view set-up.
#ifndef INPUT_CAMERA_H
#define INPUT_CAMERA_H

#include <cstdint>

#include "state/state.h"

struct MotionPath;

struct Camera {
    Vec3* position;   // eye position
    Vec3* direction;  // view direction: the eye looks at position + direction
    Vec3* up;         // up vector of the view
    Vec3* left;       // the viewer's left; moved by the keys, not used for the view
};

// The camera's motion: the layout of LightMotion with a camera in place of the light.
struct CameraMotion {
    Camera* pathCamera;        // camera whose vectors are the paths' current points
    MotionPath* positionPath;  // keys of the eye position
    MotionPath* directionPath; // keys of the view direction
    MotionPath* upPath;        // keys of the up vector
    int32_t declaredPoints;    // key count from the file's first line
    int32_t addedPoints;       // complete keys read
};

// Reads a camera path file into a new motion whose path camera's position,
// direction and up are the paths' current points. Ends the process with
// status -1 on a missing or invalid file.
CameraMotion* readCameraMotion(const char* filename);
// Evaluates the motion's three paths at sceneTime, which moves the path camera.
void evaluateMotion(CameraMotion* motion, double sceneTime);

// Reads "camera_path.txt", follows the path from scene time 0, creates the free camera.
void initCamera();
// Sets and stores the modelview matrix from the path camera or the free camera.
void setupCamera();
// Viewport and 45 degree perspective (near 0.5, far 1024), stored in cameraProjection.
void setSectionViewportPerspective(int x, int y, int width, int height);
// setSectionViewportPerspective over the whole window.
void displayFullViewport();

#endif  // INPUT_CAMERA_H
