// image.cpp — storing colours in a picture and saving it as PNG or PPM.
#include "image.h"

#include <IL/il.h>

#include <algorithm>
#include <cmath>

#include "file_output.h"

namespace scene_kit {

void Image::set(int x, int y, double r, double g, double b) {
    unsigned char* p = &rgb[(size_t(y) * size + x) * 3];
    auto byte = [](double c) { return (unsigned char)std::lround(std::clamp(c, 0.0, 1.0) * 255.0); };
    p[0] = byte(r);
    p[1] = byte(g);
    p[2] = byte(b);
}

bool writePng(const Image& img, const std::string& path) {
    ILuint name = 0;
    ilGenImages(1, &name);
    ilBindImage(name);
    ilEnable(IL_FILE_OVERWRITE);
    bool ok = ilTexImage(img.size, img.size, 1, 3, IL_RGB, IL_UNSIGNED_BYTE,
                         const_cast<unsigned char*>(img.rgb.data()));
    // ilTexImage takes the rows as bottom-up; ours run top to bottom, as the
    // PNG stores them, and saying so keeps DevIL from flipping the picture.
    if (ok) ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
    ok = ok && ilSaveImage(path.c_str());
    ilDeleteImages(1, &name);
    if (ilGetError() != IL_NO_ERROR) ok = false;
    if (!ok) return cannotWrite(path);
    return true;
}

// Binary PPM with the plainest header ("P6\n<w> <h>\n255\n"), so that the model
// library's own PPM reader takes it as well as DevIL does.
bool writePpm(const Image& img, const std::string& path) {
    std::string bytes = "P6\n" + std::to_string(img.size) + " " + std::to_string(img.size) + "\n255\n";
    bytes.append(img.rgb.begin(), img.rgb.end());
    return writeFile(path, bytes);
}

}  // namespace scene_kit
