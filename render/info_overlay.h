// info_overlay.h — lines of text over the window, and the probe's cross.
#ifndef RENDER_INFO_OVERLAY_H
#define RENDER_INFO_OVERLAY_H

#include <string>
#include <vector>

// Draws the lines in a bitmap font on a dark band, one under the other,
// leaving the GL state as it found it.
void drawInfoOverlay(const std::vector<std::string>& lines);
// Draws `text` the same way along the bottom of the window, broken between
// words into as many lines as the window's width needs.
void drawTextAtBottom(const std::string& text);
// A small cross centred on window pixel (x, y), origin at the top left, with
// the pixel itself left free: white on a black outline, to be seen on any
// picture.
void drawProbeCross(int x, int y);

// `text` broken between words into lines of at most `width` pixels in the
// overlay's font; a word wider than that stands on a line of its own.
std::vector<std::string> wrapText(const std::string& text, int width);

#endif  // RENDER_INFO_OVERLAY_H
