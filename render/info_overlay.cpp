// info_overlay.cpp — lines of text over the top left corner of the window.
#include <epoxy/gl.h>

#include <GL/freeglut.h>

#include "render/info_overlay.h"

#include "render/debug_views.h"
#include "state/state.h"

#include <algorithm>

namespace {

void* const FONT = GLUT_BITMAP_9_BY_15;
constexpr int LINE_HEIGHT = 18;  // pixels
constexpr int MARGIN = 8;        // pixels from the window's edges

}  // namespace

void drawInfoOverlay(const std::vector<std::string>& lines) {
    beginFlatDrawing();
    // Window pixels, origin at the lower left.
    glMatrixMode(GL_PROJECTION);
    glOrtho(0.0, data->width, 0.0, data->height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glViewport(0, 0, data->width, data->height);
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
    endFlatDrawing();
}
