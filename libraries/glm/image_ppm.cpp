// SPDX-License-Identifier: MIT
// The built-in binary PPM ("P6") reader, for the P6 files that DevIL does not
// take (a maximum value of 0 or above 255, another header layout). It hands
// the rows over in file order, so the first row of the file lands at t = 0,
// where DevIL, asked for its origin at the lower left, puts the last.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "libraries/glm/glm_internal.h"

namespace {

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
