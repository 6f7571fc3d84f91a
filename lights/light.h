// light.h — a spot light and the marker drawn at it.
#ifndef LIGHTS_LIGHT_H
#define LIGHTS_LIGHT_H

struct Vec3;
struct Vec4;

class Light {
public:
    Vec4* diffuse;               // diffuse colour
    Vec4* ambient;               // ambient colour
    Vec4* specular;              // specular colour
    Vec3* position;              // world position: the current point of the position path
    Vec3* direction;             // spot direction, not normalised
    Vec3* up;                    // up vector of the light's view
    bool directional;            // true: GL position w = 0
    float spotExponent;          // GL_SPOT_EXPONENT
    float spotCutoff;            // GL_SPOT_CUTOFF, degrees
    float constantAttenuation;   // GL_CONSTANT_ATTENUATION
    float linearAttenuation;     // GL_LINEAR_ATTENUATION
    float quadraticAttenuation;  // GL_QUADRATIC_ATTENUATION
    unsigned int glLight;        // GL_LIGHT0 or GL_LIGHT1
    float projection[16];        // projection of the light's view, column-major
    float modelview[16];         // modelview of the light's view, column-major
};

// Draws a sphere at the light and a line along its direction.
void createLightBulb(Light* light, float radius, unsigned detail);

#endif  // LIGHTS_LIGHT_H
