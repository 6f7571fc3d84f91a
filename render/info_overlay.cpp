// info_overlay.cpp — lines of text over the top left corner of the window.
#include <epoxy/gl.h>

#include <GL/freeglut.h>

#include "render/info_overlay.h"

#include "engine/state.h"

#include <algorithm>

namespace {

void* const FONT = GLUT_BITMAP_9_BY_15;
constexpr int LINE_HEIGHT = 18;  // pixels
constexpr int MARGIN = 8;        // pixels from the window's edges

}  // namespace

void drawInfoOverlay(const std::vector<std::string>& lines) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Window pixels, origin at the lower left.
    glOrtho(0.0, data->width, 0.0, data->height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, data->width, data->height);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    for (GLenum unit : {GL_TEXTURE1_ARB, GL_TEXTURE0_ARB}) {
        glActiveTextureARB(unit);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
    }
    // A dark band behind the text keeps it readable over a bright frame.
    int widest = 0;
    for (const std::string& line : lines) {
        widest = std::max(widest, glutBitmapLength(FONT, reinterpret_cast<const unsigned char*>(line.c_str())));
    }
    const int top = data->height - MARGIN / 2;
    const int bottom = top - static_cast<int>(lines.size()) * LINE_HEIGHT - MARGIN / 2;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.0f, 0.0f, 0.0f, 0.6f);
    glRecti(MARGIN / 2, bottom, MARGIN + widest + MARGIN / 2, top);
    glDisable(GL_BLEND);
    glColor3f(1.0f, 1.0f, 1.0f);
    int y = data->height - MARGIN - 12;
    for (const std::string& line : lines) {
        glRasterPos2i(MARGIN, y);
        glutBitmapString(FONT, reinterpret_cast<const unsigned char*>(line.c_str()));
        y -= LINE_HEIGHT;
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}
