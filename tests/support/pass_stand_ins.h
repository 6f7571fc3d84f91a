// pass_stand_ins.h — what the pixel tests put in place of the depth pass, and
// what Mesa's accumulation buffer makes of the sums they read back.
#ifndef TESTS_SUPPORT_PASS_STAND_INS_H
#define TESTS_SUPPORT_PASS_STAND_INS_H

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "render/passes.h"
#include "state/state.h"

namespace testing_support {

// Depth pass drawers whose maps give every surface inside the map the same
// answer, from any of the light's viewpoints: nothing in the map (all lit),
// or a wall just in front of the light (all in shadow). The lit passes draw
// the scene as usual.
inline void drawNothingIntoTheMap(ScenePass pass) {
    if (pass == ScenePass::Lit) glCallList(data->sceneList);
}

inline void drawAWallAtTheLight(ScenePass pass) {
    if (pass == ScenePass::Lit) {
        glCallList(data->sceneList);
        return;
    }
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);  // both windings, so that whichever face is culled one stays
    const float z = -0.999f;
    glVertex3f(-1, -1, z);
    glVertex3f(1, -1, z);
    glVertex3f(1, 1, z);
    glVertex3f(-1, 1, z);
    glVertex3f(-1, 1, z);
    glVertex3f(1, 1, z);
    glVertex3f(1, -1, z);
    glVertex3f(-1, -1, z);
    glEnd();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// Mesa's accumulation buffer sums colours decoded from sRGB and encodes the
// sum again (clamped to 1 here; the tests keep their sums at most 1).
inline double srgbDecode(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
inline double srgbEncode(double c) {
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// Two pictures' colours added and returned by the accumulation buffer.
inline double accumulated(double a, double b) { return srgbEncode(srgbDecode(a) + srgbDecode(b)); }

}  // namespace testing_support

#endif  // TESTS_SUPPORT_PASS_STAND_INS_H
