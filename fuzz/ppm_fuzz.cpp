// ppm_fuzz: the built-in binary PPM parser on hostile bytes.
//
// A parsed image must have positive sizes and a pixel buffer that really
// holds width * height RGB pixels: every byte of it is read, so a buffer that
// is shorter than announced shows up as an AddressSanitizer report.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "libraries/glm/glm_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int width = -1;
    int height = -1;
    unsigned char* pixels = __glmParsePPM(data, size, &width, &height);
    if (pixels == nullptr) return 0;
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "ppm_fuzz: image accepted with size %d x %d\n", width, height);
        std::abort();
    }
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    // Pixel bytes come from the input, so the image cannot hold more than it.
    if (bytes > size) {
        std::fprintf(stderr, "ppm_fuzz: %d x %d image from %zu input bytes\n", width, height, size);
        std::abort();
    }
    volatile unsigned sum = 0;
    for (size_t i = 0; i < bytes; ++i) sum = sum + pixels[i];
    std::free(pixels);
    return 0;
}
