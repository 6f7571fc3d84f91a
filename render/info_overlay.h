// info_overlay.h — lines of text over the top left corner of the window.
#ifndef RENDER_INFO_OVERLAY_H
#define RENDER_INFO_OVERLAY_H

#include <string>
#include <vector>

// Draws the lines in a bitmap font on a dark band, one under the other,
// leaving the GL state as it found it.
void drawInfoOverlay(const std::vector<std::string>& lines);

#endif  // RENDER_INFO_OVERLAY_H
