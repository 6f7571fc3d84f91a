// camera.cpp — the free camera, the camera path and the view set-up.
#include <epoxy/gl.h>

#include <GL/freeglut.h>
#include <GL/glu.h>

#include "input/camera.h"

#include "lights/motion.h"
#include "lights/path_file.h"
#include "state/state.h"

namespace {

const char* const CAMERA_PATH_FILE = "camera_path.txt";

// The perspective of the camera view.
constexpr double FIELD_OF_VIEW_DEGREES = 45.0;
constexpr double NEAR_PLANE = 0.5;
constexpr double FAR_PLANE = 1024.0;

Vec3* newVec3(float x, float y, float z) {
    Vec3* v = new Vec3();
    v->x = x;
    v->y = y;
    v->z = z;
    return v;
}

}  // namespace

CameraMotion* readCameraMotion(const char* filename) {
    PathKeys keys;
    const PathFileResult result = readPathFile(filename, &keys);
    if (result != PathFileResult::Read) endStartUpAfter(result);
    CameraMotion* motion = new CameraMotion();
    motion->declaredPoints = keys.declaredPoints;
    motion->addedPoints = static_cast<int32_t>(keys.positions.size());
    motion->positionPath = createPath(keys.positions);
    motion->directionPath = createPath(keys.directions);
    motion->upPath = createPath(keys.ups);
    // The path camera's vectors are the paths' current points, so every
    // evaluation of the motion moves it.
    Camera* camera = new Camera();
    camera->position = motion->positionPath->current;
    camera->direction = motion->directionPath->current;
    camera->up = motion->upPath->current;
    motion->pathCamera = camera;
    return motion;
}

void evaluateMotion(CameraMotion* motion, double sceneTime) {
    if (motion == nullptr) return;
    evaluatePaths(motion->positionPath, motion->directionPath, motion->upPath, sceneTime);
}

void initCamera() {
    data->cameraMotion = readCameraMotion(assetPath(CAMERA_PATH_FILE).c_str());
    data->followCameraPath = 1;
    data->sceneTime = 0.0;

    // Ten units back from the origin, looking along +z; left = up x direction.
    Camera* camera = new Camera();
    camera->position = newVec3(0.0f, 0.0f, -10.0f);
    camera->direction = newVec3(0.0f, 0.0f, 1.0f);
    camera->up = newVec3(0.0f, 1.0f, 0.0f);
    camera->left = newVec3(1.0f, 0.0f, 0.0f);
    data->camera = camera;
}

void setupCamera() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    CameraMotion* motion = data->cameraMotion;
    // Evaluated whichever camera is shown, so the path camera is current when the
    // space bar switches back to it.
    evaluateMotion(motion, data->sceneTime);
    const bool onPath = data->followCameraPath && motion != nullptr && motion->addedPoints > 0;
    const Camera* camera = onPath ? motion->pathCamera : data->camera;
    const Vec3* eye = camera->position;
    const Vec3* direction = camera->direction;
    const Vec3* up = camera->up;
    gluLookAt(eye->x, eye->y, eye->z, static_cast<double>(eye->x + direction->x),
              static_cast<double>(eye->y + direction->y), static_cast<double>(eye->z + direction->z), up->x,
              up->y, up->z);
    glGetFloatv(GL_MODELVIEW_MATRIX, data->cameraModelview);
}

void setSectionViewportPerspective(int x, int y, int width, int height) {
    glViewport(x, y, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A window minimised to zero height (or width) would give an aspect ratio of
    // infinity or zero, which gluPerspective rejects silently, leaving the
    // identity. Sides below one pixel count as one, so the projection stays a
    // true perspective until the window grows again.
    const double aspect = static_cast<double>(width > 1 ? width : 1) / static_cast<double>(height > 1 ? height : 1);
    gluPerspective(FIELD_OF_VIEW_DEGREES, aspect, NEAR_PLANE, FAR_PLANE);
    glGetFloatv(GL_PROJECTION_MATRIX, data->cameraProjection);
}

void displayFullViewport() { setSectionViewportPerspective(0, 0, data->width, data->height); }
