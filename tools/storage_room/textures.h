// textures.h — the storage room's six procedurally drawn textures (wood,
// cardboard, block wall, concrete, brushed metal, corrugated sheet) and how
// they are saved, as PNG through DevIL or as binary PPM.
#pragma once

#include <string>
#include <vector>

namespace storage_room {

// A square RGB picture, 8 bits a channel.
struct Image {
    int size = 0;                    // side in pixels
    std::vector<unsigned char> rgb;  // rows top to bottom, as the picture is seen
    explicit Image(int side) : size(side), rgb(size_t(side) * side * 3) {}
    // Stores a colour given in [0, 1] per channel; values outside are clamped.
    void set(int x, int y, double r, double g, double b);
};

// Every texture tiles without seams.
Image drawWood();        // planks along the width, 512 pixels
Image drawCardboard();   // kraft board with tape and a shipping label, 256
Image drawBlockWall();   // painted concrete blocks in running bond, 512
Image drawConcrete();    // floor slab with a saw-cut joint, 256
Image drawMetal();       // brushed steel, tinted by the materials, 256
Image drawCorrugated();  // ribbed sheet for the roof and the roller door, 256

// writePng needs ilInit() first. Both return false, after a message, when the
// file cannot be written.
bool writePng(const Image& img, const std::string& path);
bool writePpm(const Image& img, const std::string& path);

}  // namespace storage_room
