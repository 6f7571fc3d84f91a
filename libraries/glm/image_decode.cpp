// SPDX-License-Identifier: MIT
// Image bytes to pixels: DevIL on bytes whose header was checked (image.cpp),
// then the built-in binary PPM reader (image_ppm.cpp).
//
// Orientation. DevIL is asked for its origin at the lower left, so an image it
// loads arrives bottom row first: for a PPM file that DevIL reads itself, the
// last row of the file lands at t = 0. The built-in PPM reader hands the rows
// over in file order, so there the first row of the file lands at t = 0. The
// built-in reader only sees P6 headers that the check or DevIL refuses (a
// maximum value of 0 or above 255, for instance).
#include <GL/gl.h>
#include <IL/il.h>

#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "libraries/glm/glm_internal.h"

namespace {

// DevIL keeps one bound image, one error stack, its settings and its memory
// functions for the whole process, and so does the tracking below: two loads
// at once would decode into one image and free each other's blocks. Every
// DevIL call of the library, and every use of the hooks' state, holds this.
std::mutex devilLock;

// ---- DevIL's memory ----

// DevIL loses blocks when a decoder gives up half way: libpng's error jump
// skips the release of DevIL's row pointers, 8 bytes a row for every PNG whose
// data libpng rejects. DevIL's allocations are routed through here, so that
// what a failed load leaves behind once its image is deleted is released.
void* alignedAlloc(size_t size) {
    // DevIL's own allocator hands out 16-byte aligned blocks for its vector code.
    void* block = nullptr;
    return posix_memalign(&block, 16, size == 0 ? 16 : size) == 0 ? block : nullptr;
}
void plainFree(void* block) { std::free(block); }

GlmAllocHook baseAlloc = alignedAlloc;
GlmFreeHook baseFree = plainFree;
std::unordered_set<const void*> loadBlocks;  // live blocks allocated by the current load
bool trackingLoad = false;

void* ILAPIENTRY devilAlloc(const ILsizei size) {
    void* block = baseAlloc(size);
    if (block != nullptr && trackingLoad) loadBlocks.insert(block);
    return block;
}

void ILAPIENTRY devilFree(const void* block) {
    if (block == nullptr) return;
    loadBlocks.erase(block);
    baseFree(const_cast<void*>(block));
}

// DevIL's type for a format the check recognised.
ILenum devilType(unsigned format) {
    switch (format) {
    case GLM_IMAGE_PNG: return IL_PNG;
    case GLM_IMAGE_JPEG: return IL_JPG;
    case GLM_IMAGE_BMP: return IL_BMP;
    case GLM_IMAGE_PNM: return IL_PNM;
    case GLM_IMAGE_TGA: return IL_TGA;
    default: return IL_TYPE_UNKNOWN;
    }
}

}  // namespace

void __glmSetDevILMemory(GlmAllocHook alloc, GlmFreeHook release) {
    const std::lock_guard<std::mutex> hold(devilLock);
    baseAlloc = alloc != nullptr ? alloc : alignedAlloc;
    baseFree = release != nullptr ? release : plainFree;
}

unsigned char* __glmDecodeDevIL(const unsigned char* data, size_t size, bool alpha, int maxSide,
                                int* width, int* height, int* type) {
    GlmImageInfo info;
    const unsigned format = __glmCheckImageData(data, size, maxSide, &info);
    if (format == 0) return nullptr;

    const std::lock_guard<std::mutex> hold(devilLock);
    // Blocks DevIL allocated before (with its own posix_memalign) are freed
    // through devilFree as well, which suits them.
    ilSetMemory(devilAlloc, devilFree);
    ilInit();
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_LOWER_LEFT);

    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);

    // DevIL keeps the error of an earlier failed load, even across ilInit; left
    // there it would make the check after the copy refuse every later image.
    while (ilGetError() != IL_NO_ERROR) {
    }

    loadBlocks.clear();
    trackingLoad = true;
    const bool loaded = ilLoadL(devilType(format), data, static_cast<ILuint>(size));
    trackingLoad = false;
    if (!loaded) {
        ilDeleteImages(1, &image);
        for (const void* block : loadBlocks) baseFree(const_cast<void*>(block));
        loadBlocks.clear();
        return nullptr;
    }
    loadBlocks.clear();
    // The header read here and the one DevIL read must agree on what was decoded.
    const ILint w = ilGetInteger(IL_IMAGE_WIDTH);
    const ILint h = ilGetInteger(IL_IMAGE_HEIGHT);
    if (w != info.width || h != info.height || ilGetInteger(IL_IMAGE_DEPTH) != 1) {
        ilDeleteImages(1, &image);
        return nullptr;
    }
    const int pixelType = alpha ? GL_RGBA : GL_RGB;
    const size_t bytesPerPixel = alpha ? 4 : 3;
    unsigned char* pixels = static_cast<unsigned char*>(
        std::malloc(static_cast<size_t>(w) * static_cast<size_t>(h) * bytesPerPixel));
    if (pixels == nullptr) {
        ilDeleteImages(1, &image);
        return nullptr;
    }
    // IL_RGB and IL_RGBA have the values of GL_RGB and GL_RGBA.
    ilCopyPixels(0, 0, 0, static_cast<ILuint>(w), static_cast<ILuint>(h), 1,
                 static_cast<ILenum>(pixelType), IL_UNSIGNED_BYTE, pixels);
    ilDeleteImages(1, &image);

    if (ilGetError() != IL_NO_ERROR) {
        std::free(pixels);
        return nullptr;
    }
    *width = w;
    *height = h;
    *type = pixelType;
    return pixels;
}

unsigned char* __glmDecodeImage(const unsigned char* data, size_t size, bool alpha, int maxSide,
                                int* width, int* height, int* type) {
    unsigned char* pixels = __glmDecodeDevIL(data, size, alpha, maxSide, width, height, type);
    if (pixels != nullptr) return pixels;
    int w = 0;
    int h = 0;
    pixels = __glmParsePPM(data, size, &w, &h);
    if (pixels == nullptr) return nullptr;
    if (w > maxSide || h > maxSide) {
        std::free(pixels);
        return nullptr;
    }
    *width = w;
    *height = h;
    *type = GL_RGB;
    return pixels;
}

unsigned char* glmReadDevIL(const char* filename, bool alpha, int* width, int* height,
                            int* type) {
    size_t size = 0;
    const char* problem = nullptr;
    bool openFailed = false;
    unsigned char* data = __glmReadImageFile(filename, &size, &problem, &openFailed);
    if (data == nullptr) return nullptr;
    unsigned char* pixels =
        __glmDecodeDevIL(data, size, alpha, GLM_MAX_IMAGE_SIDE, width, height, type);
    std::free(data);
    return pixels;
}
