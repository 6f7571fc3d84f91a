// info_overlay.cpp — lines of text over the window, and the probe's cross.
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

namespace {

int textWidth(const std::string& text) {
    return glutBitmapLength(FONT, reinterpret_cast<const unsigned char*>(text.c_str()));
}

// The lines on a dark band, the first one's top `top` pixels above the
// window's bottom edge.
void drawBand(const std::vector<std::string>& lines, int top) {
    beginFlatDrawing();
    // Window pixels, origin at the lower left.
    glMatrixMode(GL_PROJECTION);
    glOrtho(0.0, data->width, 0.0, data->height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glViewport(0, 0, data->width, data->height);
    // A dark band behind the text keeps it readable over a bright frame.
    int widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, textWidth(line));
    const int bottom = top - static_cast<int>(lines.size()) * LINE_HEIGHT - MARGIN / 2;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.0f, 0.0f, 0.0f, 0.6f);
    glRecti(MARGIN / 2, bottom, MARGIN + widest + MARGIN / 2, top);
    glDisable(GL_BLEND);
    glColor3f(1.0f, 1.0f, 1.0f);
    int y = top + MARGIN / 2 - MARGIN - 12;
    for (const std::string& line : lines) {
        glRasterPos2i(MARGIN, y);
        glutBitmapString(FONT, reinterpret_cast<const unsigned char*>(line.c_str()));
        y -= LINE_HEIGHT;
    }
    endFlatDrawing();
}

}  // namespace

void drawInfoOverlay(const std::vector<std::string>& lines) { drawBand(lines, data->height - MARGIN / 2); }

void drawTextAtBottom(const std::string& text) {
    const std::vector<std::string> lines = wrapText(text, data->width - 2 * MARGIN);
    drawBand(lines, static_cast<int>(lines.size()) * LINE_HEIGHT + MARGIN);
}

std::vector<std::string> wrapText(const std::string& text, int width) {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        // The next word with the blanks before it.
        size_t end = text.find_first_not_of(' ', at);
        if (end == std::string::npos) break;
        end = text.find(' ', end);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!line.empty() && textWidth(line + word) > width) {
            lines.push_back(line);
            line = word.substr(word.find_first_not_of(' '));
        } else {
            line += line.empty() ? word.substr(word.find_first_not_of(' ')) : word;
        }
        at = end;
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

void drawProbeCross(int x, int y) {
    // Arms from 3 to 9 pixels out from the pixel's centre.
    constexpr float GAP = 3.0f;
    constexpr float ARM = 9.0f;
    const float cx = static_cast<float>(x) + 0.5f;
    const float cy = static_cast<float>(data->height - 1 - y) + 0.5f;
    beginFlatDrawing();
    glMatrixMode(GL_PROJECTION);
    glOrtho(0.0, data->width, 0.0, data->height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glViewport(0, 0, data->width, data->height);
    const float widths[2] = {4.0f, 2.0f};
    const float shades[2] = {0.0f, 1.0f};
    for (int layer = 0; layer < 2; ++layer) {
        glLineWidth(widths[layer]);
        glColor3f(shades[layer], shades[layer], shades[layer]);
        glBegin(GL_LINES);
        for (const float direction : {-1.0f, 1.0f}) {
            glVertex2f(cx + direction * GAP, cy);
            glVertex2f(cx + direction * ARM, cy);
            glVertex2f(cx, cy + direction * GAP);
            glVertex2f(cx, cy + direction * ARM);
        }
        glEnd();
    }
    endFlatDrawing();
}
