// scene_lights.cpp — the demo's two spot lights, created and moved along
// their path files, and the shadow-casting light's view.
#include <epoxy/gl.h>

#include <GL/glu.h>

#include "lights/light.h"
#include "lights/light_motion.h"
#include "lights/scene_lights.h"
#include "state/state.h"

#include <algorithm>

namespace {

// Everything that tells one light from the other; the vectors come from the path file.
struct LightSettings {
    float diffuse[4];
    float ambient[4];
    float specular[4];
    bool directional;
    float spotExponent;
    float spotCutoff;
    float constantAttenuation;
    float linearAttenuation;
    float quadraticAttenuation;
    unsigned int glLight;
};

// Bright, and the only light the shadow map is rendered from.
const LightSettings kCasterSettings = {
    {0.99f, 0.99f, 0.99f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.99f, 0.99f, 0.99f, 1.0f},
    false, 0.0f, 60.0f, 0.5f, 0.005f, 0.0f, GL_LIGHT0,
};

// Dim; it alone reaches what the caster cannot see, so shadows are never pitch black.
const LightSettings kShadowLightSettings = {
    {0.25f, 0.25f, 0.25f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.25f, 0.25f, 0.25f, 1.0f},
    false, 1.0f, 90.0f, 0.25f, 0.0f, 0.0f, GL_LIGHT1,
};

const char casterPathFile[] = "shadow_caster.txt";
const char shadowLightPathFile[] = "shadow_light.txt";

Vec4* newVec4(const float values[4]) {
    Vec4* v = new Vec4{values[0], values[1], values[2], values[3], {values[0], values[1], values[2], values[3]}};
    return v;
}

Vec3* newZeroVec3() { return new Vec3{0.0f, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}}; }

Light* createLight(const LightSettings& settings) {
    Light* light = new Light();
    light->diffuse = newVec4(settings.diffuse);
    light->ambient = newVec4(settings.ambient);
    light->specular = newVec4(settings.specular);
    // Placeholders until the motion binds the light to its paths' current points.
    light->position = newZeroVec3();
    light->direction = newZeroVec3();
    light->up = newZeroVec3();
    light->directional = settings.directional;
    light->spotExponent = settings.spotExponent;
    light->spotCutoff = settings.spotCutoff;
    light->constantAttenuation = settings.constantAttenuation;
    light->linearAttenuation = settings.linearAttenuation;
    light->quadraticAttenuation = settings.quadraticAttenuation;
    light->glLight = settings.glLight;
    for (int i = 0; i < 16; ++i) {
        light->projection[i] = 0.0f;
        light->modelview[i] = 0.0f;
    }
    return light;
}

// Reads the light's path file; the motion binds the light to its paths'
// current points, and the placeholder vectors it gives up are released.
LightMotion* moveAlongPath(Light* light, const char* pathFile) {
    Vec3* const placeholders[3] = {light->position, light->direction, light->up};
    std::string path = assetPath(pathFile);
    LightMotion* motion = new LightMotion(light, path.data());
    for (Vec3* placeholder : placeholders) {
        if (placeholder != light->position && placeholder != light->direction && placeholder != light->up) {
            delete placeholder;
        }
    }
    return motion;
}

}  // namespace

void initLights() {
    data->casterLight = createLight(kCasterSettings);
    data->casterMotion = moveAlongPath(data->casterLight, casterPathFile);
    data->shadowLight = createLight(kShadowLightSettings);
    data->shadowLightMotion = moveAlongPath(data->shadowLight, shadowLightPathFile);
}

double shadowCasterFieldOfView(const Light* light, bool fitSpotCone) {
    if (!fitSpotCone) return CASTER_FIELD_OF_VIEW;
    // A square view whose side planes touch the cone holds all of it.
    const double cone = 2.0 * static_cast<double>(light->spotCutoff);
    if (!(cone > 0.0)) return CASTER_FIELD_OF_VIEW;
    return std::min(cone, WIDEST_CASTER_FIELD_OF_VIEW);
}

void positionCameraAtShadowCaster(bool fitSpotCone) {
    evaluateMotion(data->casterMotion, data->sceneTime);
    Light* light = data->casterMotion->light;
    const Vec3& eye = *light->position;
    const Vec3& dir = *light->direction;
    const Vec3& up = *light->up;

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Aspect 1 because the shadow map is square.
    gluPerspective(shadowCasterFieldOfView(light, fitSpotCone), 1.0, 0.5, 1024.0);
    glGetFloatv(GL_PROJECTION_MATRIX, light->projection);
    glPopMatrix();

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(eye.x, eye.y, eye.z,
              static_cast<double>(eye.x) + dir.x, static_cast<double>(eye.y) + dir.y,
              static_cast<double>(eye.z) + dir.z,
              up.x, up.y, up.z);
    glGetFloatv(GL_MODELVIEW_MATRIX, light->modelview);
    glPopMatrix();
}
