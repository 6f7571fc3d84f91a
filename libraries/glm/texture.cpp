// Texture loading: checked image bytes through DevIL, then the built-in binary
// PPM reader, then the upload (image.cpp reads and checks the files).
//
// Orientation. DevIL is asked for its origin at the lower left, so an image it
// loads arrives bottom row first: for a PPM file that DevIL reads itself, the
// last row of the file lands at t = 0. The built-in PPM reader hands the rows
// over in file order, so there the first row of the file lands at t = 0. The
// built-in reader only sees P6 headers that the check or DevIL refuses (a
// maximum value of 0 or above 255, for instance).
#include <GL/gl.h>
#include <GL/glu.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libraries/glm/glm_internal.h"

namespace {

// Loading without a GL context is reported once, not once per texture.
bool warnedNoContext = false;

// Header lines were historically read through a 70-character buffer. A value
// line longer than that would have been cut through the middle of a number,
// so such a line is refused rather than guessed at. Magic and comment lines
// are never scanned, so their length does not matter and they are passed over
// whole.
constexpr size_t kHeaderLineLimit = 69;

bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Finds the line starting at pos. The header must end every line with a line
// end inside the buffer: without one the header is cut short.
bool nextLine(const unsigned char* data, size_t size, size_t& pos, size_t& start,
              size_t& length) {
    if (pos >= size) return false;
    const void* end = std::memchr(data + pos, '\n', size - pos);
    if (end == nullptr) return false;
    start = pos;
    length = static_cast<size_t>(static_cast<const unsigned char*>(end) - (data + pos));
    pos = start + length + 1;
    return true;
}

// Reads up to `wanted` integers from the start of a line the way "%d %d %d"
// would, stopping at the first text that is not a number. Returns how many
// were read, or -1 when one does not fit in an int: a number that large is a
// broken header, not a size worth trying.
int scanValues(const unsigned char* line, size_t length, int wanted, long long* values) {
    size_t i = 0;
    int count = 0;
    while (count < wanted) {
        while (i < length && isSpace(line[i])) ++i;
        bool negative = false;
        size_t j = i;
        if (j < length && (line[j] == '+' || line[j] == '-')) {
            negative = line[j] == '-';
            ++j;
        }
        if (j >= length || line[j] < '0' || line[j] > '9') break;
        long long value = 0;
        bool overflow = false;
        for (; j < length && line[j] >= '0' && line[j] <= '9'; ++j) {
            value = value * 10 + (line[j] - '0');
            if (value > static_cast<long long>(INT_MAX) + 1) {
                overflow = true;
                value = static_cast<long long>(INT_MAX) + 1;
            }
        }
        if (negative) value = -value;
        if (overflow || value > INT_MAX || value < INT_MIN) return -1;
        values[count++] = value;
        i = j;
    }
    return count;
}

}  // namespace

unsigned char* __glmParsePPM(const unsigned char* data, size_t size, int* width, int* height) {
    if (data == nullptr || width == nullptr || height == nullptr) return nullptr;
    if (size < 2 || data[0] != 'P' || data[1] != '6') return nullptr;

    size_t pos = 0;
    size_t start = 0;
    size_t length = 0;
    // The rest of the magic line is not used: the values start on a later line.
    if (!nextLine(data, size, pos, start, length)) return nullptr;

    long long values[3] = {0, 0, 0};  // width, height, maximum value
    int known = 0;
    while (known < 3) {
        if (!nextLine(data, size, pos, start, length)) return nullptr;
        if (length > 0 && data[start] == '#') continue;
        if (length > kHeaderLineLimit) return nullptr;
        const int got = scanValues(data + start, length, 3 - known, values + known);
        if (got < 0) return nullptr;
        known += got;
    }
    // The maximum value is not used: every sample is one byte, whatever it says.
    if (values[0] <= 0 || values[1] <= 0 || values[0] > GLM_MAX_IMAGE_SIDE ||
        values[1] > GLM_MAX_IMAGE_SIDE ||
        static_cast<uint64_t>(values[0]) * static_cast<uint64_t>(values[1]) > GLM_MAX_IMAGE_PIXELS)
        return nullptr;

    const size_t w = static_cast<size_t>(values[0]);
    const size_t h = static_cast<size_t>(values[1]);
    const size_t bytes = w * h * 3;
    if (size - pos < bytes) return nullptr;

    unsigned char* pixels = static_cast<unsigned char*>(std::malloc(bytes));
    if (pixels == nullptr) return nullptr;
    std::memcpy(pixels, data + pos, bytes);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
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

unsigned int glmLoadTexture(const char* filename, bool alpha, bool repeat, bool filtering,
                            bool mipmaps, float* texcoordwidth, float* texcoordheight) {
    // Textures live on GL_TEXTURE_2D, whose coordinates run 0..1 whatever the
    // image's size, so the extents are always 1. Callers that keep the extents of a failed texture still read defined values.
    if (texcoordwidth != nullptr) *texcoordwidth = 1.0f;
    if (texcoordheight != nullptr) *texcoordheight = 1.0f;

    // Without a context GL calls do nothing and glGetString gives null, which
    // GLU's mipmap builder would dereference.
    if (glGetString(GL_VERSION) == nullptr) {
        if (!warnedNoContext) {
            warnedNoContext = true;
            __glmWarning("glmLoadTexture(): no current GL context, textures are not loaded");
        }
        return 0;
    }
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const int maxSide = largest > 0 && largest < GLM_MAX_IMAGE_SIDE ? largest : GLM_MAX_IMAGE_SIDE;

    size_t size = 0;
    const char* problem = nullptr;
    bool openFailed = false;
    unsigned char* file = __glmReadImageFile(filename, &size, &problem, &openFailed);
    if (openFailed) std::fprintf(stderr, "%s: %s\n", filename, problem);
    int width = 0;
    int height = 0;
    int type = 0;
    unsigned char* pixels = nullptr;
    if (file != nullptr) {
        pixels = __glmDecodeImage(file, size, alpha, maxSide, &width, &height, &type);
        std::free(file);
    }
    if (pixels == nullptr) {
        __glmWarning("glmLoadTexture() failed: Unable to load texture from %s!", filename);
        return 0;
    }

    size_t bytesPerPixel = 0;
    switch (type) {
    case GL_RGBA: bytesPerPixel = 4; break;
    case GL_RGB: bytesPerPixel = 3; break;
    case GL_LUMINANCE: bytesPerPixel = 1; break;
    default:
        std::free(pixels);
        __glmFatalError("glmLoadTexture(): unknown type 0x%x", static_cast<unsigned>(type));
    }

    // Rows are packed without padding; GL's default alignment of 4 would skew
    // every row whose length in bytes is not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, bytesPerPixel * static_cast<size_t>(width) % 4 == 0 ? 4 : 1);

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);

    const bool buildMipmaps = mipmaps;
    const GLint magFilter = filtering ? GL_LINEAR : GL_NEAREST;
    GLint minFilter = magFilter;
    if (buildMipmaps) minFilter = filtering ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);

    const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);

    if (buildMipmaps) {
        gluBuild2DMipmaps(GL_TEXTURE_2D, type, width, height, static_cast<GLenum>(type),
                          GL_UNSIGNED_BYTE, pixels);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, type, width, height, 0, static_cast<GLenum>(type),
                     GL_UNSIGNED_BYTE, pixels);
    }
    std::free(pixels);
    return texture;
}
