// image.h — a square RGB picture as the generators draw their textures, and
// how it is saved, as PNG through DevIL or as binary PPM.
#pragma once

#include <string>
#include <vector>

namespace scene_kit {

// A square RGB picture, 8 bits a channel.
struct Image {
    int size = 0;                    // side in pixels
    std::vector<unsigned char> rgb;  // rows top to bottom, as the picture is seen
    explicit Image(int side) : size(side), rgb(size_t(side) * side * 3) {}
    // Stores a colour given in [0, 1] per channel; values outside are clamped.
    void set(int x, int y, double r, double g, double b);
};

// writePng needs ilInit() first. Both return false, after a message, when the
// file cannot be written.
bool writePng(const Image& img, const std::string& path);
bool writePpm(const Image& img, const std::string& path);

}  // namespace scene_kit
