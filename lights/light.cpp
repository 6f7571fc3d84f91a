// light.cpp — the marker drawn at a light.
#include <epoxy/gl.h>

#include <GL/freeglut.h>

#include "lights/light.h"
#include "state/state.h"

// Moves the origin to the light so sphere and line share it; position and direction are
// dereferenced unchecked, so both must be set.
void createLightBulb(Light* light, float radius, unsigned detail) {
    static const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);

    glPushMatrix();
    glTranslatef(light->position->x, light->position->y, light->position->z);
    glutSolidSphere(radius, static_cast<GLint>(detail), static_cast<GLint>(detail));
    glLineWidth(2.0f);
    glBegin(GL_LINES);
    glVertex3f(0.0f, 0.0f, 0.0f);
    // The translation makes this an offset: position (1, 2, 3) with direction (0, -2, 0) ends the
    // line at (1, 0, 3).
    glVertex3f(light->direction->x, light->direction->y, light->direction->z);
    glEnd();
    glPopMatrix();
}
