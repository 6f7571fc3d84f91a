// pass_lighting.cpp — per-pass light and material set-up.
#include <epoxy/gl.h>

#include <GL/freeglut.h>

#include "lights/light.h"
#include "lights/light_motion.h"
#include "render/pass_lighting.h"
#include "state/state.h"

namespace {

// Size and tessellation of the light markers.
constexpr float kBulbRadius = 2.0f;
constexpr unsigned kBulbDetail = 8;

const GLfloat* glColour(Vec4* colour) {
    colour->array[0] = colour->x;
    colour->array[1] = colour->y;
    colour->array[2] = colour->z;
    colour->array[3] = colour->w;
    return colour->array;
}

const GLfloat* glVector(Vec3* vector, float w) {
    vector->array[0] = vector->x;
    vector->array[1] = vector->y;
    vector->array[2] = vector->z;
    vector->array[3] = w;
    return vector->array;
}

// The steps both light routines share: this frame's position, every GL light
// parameter, the switch and the marker. Runs with the camera's modelview loaded,
// so GL takes position and direction in world coordinates.
void applyLight(LightMotion* motion, bool on) {
    evaluateMotion(motion, data->sceneTime);
    Light* light = motion->light;
    const GLenum id = light->glLight;
    glLightfv(id, GL_AMBIENT, glColour(light->ambient));
    glLightfv(id, GL_DIFFUSE, glColour(light->diffuse));
    glLightfv(id, GL_SPECULAR, glColour(light->specular));
    glLightfv(id, GL_POSITION, glVector(light->position, light->directional ? 0.0f : 1.0f));
    glLightfv(id, GL_SPOT_DIRECTION, glVector(light->direction, 0.0f));
    glLightf(id, GL_SPOT_EXPONENT, light->spotExponent);
    glLightf(id, GL_SPOT_CUTOFF, light->spotCutoff);
    glLightf(id, GL_CONSTANT_ATTENUATION, light->constantAttenuation);
    glLightf(id, GL_LINEAR_ATTENUATION, light->linearAttenuation);
    glLightf(id, GL_QUADRATIC_ATTENUATION, light->quadraticAttenuation);
    if (on) {
        glEnable(id);
    } else {
        glDisable(id);
    }
    // Drawn even when the light is off, so both markers show in every lit pass.
    createLightBulb(light, kBulbRadius, kBulbDetail);
}

}  // namespace

void initMaterials(float ambientR, float ambientG, float ambientB, float ambientA,
                   float diffuseR, float diffuseG, float diffuseB, float diffuseA,
                   float specularR, float specularG, float specularB, float specularA,
                   float emissionR, float emissionG, float emissionB, float emissionA,
                   float shininess) {
    const GLfloat ambient[4] = {ambientR, ambientG, ambientB, ambientA};
    const GLfloat diffuse[4] = {diffuseR, diffuseG, diffuseB, diffuseA};
    const GLfloat specular[4] = {specularR, specularG, specularB, specularA};
    const GLfloat emission[4] = {emissionR, emissionG, emissionB, emissionA};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

void shadowCastingLight(bool on) {
    // Cyan specular marks the caster's marker.
    initMaterials(0.0f, 0.0f, 0.0f, 0.0f,
                  0.0f, 1.0f, 1.0f, 1.0f,
                  0.0f, 1.0f, 1.0f, 1.0f,
                  0.0f, 0.0f, 0.0f, 0.0f,
                  8.0f);
    applyLight(data->casterMotion, on);
}

void shadowingLight(bool on) {
    // Yellow specular marks the second light's marker.
    initMaterials(0.0f, 0.0f, 0.0f, 0.0f,
                  1.0f, 1.0f, 0.0f, 1.0f,
                  1.0f, 1.0f, 0.0f, 1.0f,
                  0.0f, 0.0f, 0.0f, 0.0f,
                  8.0f);
    applyLight(data->shadowLightMotion, on);
}

void fullLighting() {
    shadowCastingLight(true);
    shadowingLight(true);
}

void shadowLighting() {
    shadowCastingLight(false);
    shadowingLight(true);
}
