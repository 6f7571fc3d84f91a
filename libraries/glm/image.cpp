// SPDX-License-Identifier: MIT
// Image files: reading them without blocking and checking their headers,
// before anything decodes them (image_decode.cpp).
//
// DevIL trusts the sizes an image header announces: a header whose sizes wrap
// 32 bits, are negative, or promise more pixels than the file holds makes it
// corrupt memory or allocate gigabytes. So DevIL only ever sees bytes whose
// header was read here first, and it decodes those very bytes from memory
// (ilLoadL with the format found here), so the file cannot change between the
// check and the decode. Only formats whose headers are checked here reach
// DevIL; each check refuses the variants that are rare in textures and whose
// decoders in DevIL are the riskiest (run-length coding, palettes shorter than
// their indices, colour maps DevIL misreads, arithmetic-coded or lossless
// JPEG, top-down bitmaps), and compressed data that would take DevIL longer
// to inflate than the pixels justify.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "libraries/glm/glm_internal.h"

namespace {

uint32_t be16(const unsigned char* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
uint32_t le16(const unsigned char* p) { return static_cast<uint32_t>(p[1]) << 8 | p[0]; }
uint32_t be32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[1]) << 8 | p[0];
}

// Fills in the result of a check; returns the format found, 0 when refused.
struct Verdict {
    GlmImageInfo* info;
    unsigned refuse(const char* problem) const {
        info->problem = problem;
        return 0;
    }
    // Records the format and sizes; false (with the problem) for sizes
    // outside the bounds. Images whose samples DevIL holds as 16 bits count
    // twice against the pixel bound, since DevIL's copy is twice as large.
    bool size(const char* format, int64_t width, int64_t height, int maxSide,
              uint64_t weight = 1) const {
        info->format = format;
        const char* problem = nullptr;
        if (width <= 0 || height <= 0) {
            problem = "width or height is not positive";
        } else {
            // Announced sizes are kept for the report even when refused.
            info->width = static_cast<int>(width < INT_MAX ? width : INT_MAX);
            info->height = static_cast<int>(height < INT_MAX ? height : INT_MAX);
            if (width > maxSide || height > maxSide)
                problem = "wider or higher than the largest texture";
            else if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * weight >
                     GLM_MAX_IMAGE_PIXELS)
                problem = "more pixels than the library loads";
        }
        info->problem = problem;
        return problem == nullptr;
    }
};

// ---- PNG ----

// What the compressed text and colour-profile chunks of one PNG (zTXt, iTXt,
// iCCP) may inflate to, all together. libpng inflates every one of them, up
// to 8 MB each and a thousand of them, before the first row: a file made of
// such chunks costs 40 s of CPU whatever its pixels.
constexpr size_t kMaxPngMetadataBytes = 1u << 20;

// Counts the bytes a zlib stream inflates to, fed in pieces, and stops
// counting once they pass a limit. The stream is inflated raw past its
// two-byte header, with the largest window, and without its checksum, so the
// count is at least what libpng's stricter inflate would produce.
class InflateCount {
public:
    InflateCount() { ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
    ~InflateCount() {
        if (ready_) inflateEnd(&stream_);
    }
    InflateCount(const InflateCount&) = delete;
    InflateCount& operator=(const InflateCount&) = delete;

    // Starts a new stream that may inflate to at most limit bytes.
    void start(size_t limit) {
        if (ready_) inflateReset(&stream_);
        limit_ = limit;
        count_ = 0;
        header_ = 0;
        ended_ = false;
    }

    // Inflates the next piece of the stream; false once the output passes
    // the limit (or zlib has no memory for its window, counted the same way).
    bool feed(const unsigned char* data, size_t length) {
        if (!ready_) return false;
        while (length > 0 && header_ < 2) {
            ++data;
            --length;
            ++header_;
        }
        while (length > 0 && !ended_) {
            // zlib counts its input in 32 bits.
            const size_t piece = length < (1u << 30) ? length : (1u << 30);
            stream_.next_in = const_cast<unsigned char*>(data);
            stream_.avail_in = static_cast<uInt>(piece);
            for (;;) {
                stream_.next_out = scratch_;
                stream_.avail_out = sizeof scratch_;
                const int status = inflate(&stream_, Z_NO_FLUSH);
                count_ += sizeof scratch_ - stream_.avail_out;
                if (count_ > limit_ || status == Z_MEM_ERROR) return false;
                if (status == Z_BUF_ERROR || (status == Z_OK && stream_.avail_in == 0 && stream_.avail_out > 0))
                    break;  // the piece is used up
                if (status != Z_OK) {
                    // The stream's end, or data libpng stops at as well.
                    ended_ = true;
                    break;
                }
            }
            data += piece;
            length -= piece;
        }
        return true;
    }

    size_t count() const { return count_; }

private:
    z_stream stream_{};
    bool ready_ = false;
    size_t limit_ = 0;
    size_t count_ = 0;
    unsigned header_ = 0;
    bool ended_ = false;
    unsigned char scratch_[16384];
};

// The compressed part of a zTXt, iTXt or iCCP chunk's body: after the
// keyword's terminator and the compression method (iTXt: the compression
// flag and method, then the language tag and the translated keyword).
// Empty when the chunk holds no compressed text.
void pngCompressedPart(const unsigned char* type, const unsigned char* body, size_t length,
                       const unsigned char** part, size_t* partLength) {
    *part = nullptr;
    *partLength = 0;
    const unsigned char* end = body + length;
    const unsigned char* p = static_cast<const unsigned char*>(std::memchr(body, 0, length));
    if (p == nullptr) return;
    ++p;
    if (std::memcmp(type, "iTXt", 4) == 0) {
        if (end - p < 2 || p[0] == 0) return;  // uncompressed text
        p += 2;
        for (int field = 0; field < 2; ++field) {
            p = static_cast<const unsigned char*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
            if (p == nullptr) return;
            ++p;
        }
    } else {
        if (p == end) return;
        ++p;
    }
    *part = p;
    *partLength = static_cast<size_t>(end - p);
}

// The bytes of filtered rows that an image of this layout inflates to: one
// filter byte per row, in each of the seven passes of an interlaced image.
size_t pngRawBytes(uint32_t width, uint32_t height, unsigned bitsPerPixel, bool interlaced) {
    const auto rows = [&](uint32_t w, uint32_t h) {
        return w == 0 || h == 0 ? 0 : h * (1 + (static_cast<size_t>(w) * bitsPerPixel + 7) / 8);
    };
    if (!interlaced) return rows(width, height);
    static const unsigned pass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    size_t total = 0;
    for (const auto& p : pass) {
        const uint32_t w = width > p[0] ? (width - p[0] + p[2] - 1) / p[2] : 0;
        const uint32_t h = height > p[1] ? (height - p[1] + p[3] - 1) / p[3] : 0;
        total += rows(w, h);
    }
    return total;
}

unsigned checkPng(const unsigned char* d, size_t size, int maxSide, const Verdict& v) {
    // Signature, then IHDR: length 13, type, then the 13 bytes and a CRC.
    if (size < 8 + 25 || be32(d + 8) != 13 || std::memcmp(d + 12, "IHDR", 4) != 0) {
        v.info->format = "PNG";
        return v.refuse("PNG without a header chunk");
    }
    const uint32_t width = be32(d + 16);
    const uint32_t height = be32(d + 20);
    if (width > INT32_MAX || height > INT32_MAX) {
        v.info->format = "PNG";
        return v.refuse("width or height is not positive");
    }
    const unsigned depth = d[24];
    if (!v.size("PNG", width, height, maxSide, depth == 16 ? 2 : 1)) return 0;
    const unsigned colour = d[25];
    bool depthOk = false;
    switch (colour) {
    case 0: depthOk = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16; break;
    case 3: depthOk = depth == 1 || depth == 2 || depth == 4 || depth == 8; break;
    case 2:
    case 4:
    case 6: depthOk = depth == 8 || depth == 16; break;
    default: break;
    }
    if (!depthOk || d[26] != 0 || d[27] != 0 || d[28] > 1)
        return v.refuse("PNG header with an invalid colour type, depth or method");

    // The chunks must tile the file up to IEND, with the image data after the
    // palette that an indexed image needs.
    bool palette = false;
    size_t paletteEntries = 0;
    bool data = false;
    // libpng inflates all the image data, also past the last row, so data
    // that inflates to more than the rows would cost time without bound.
    static const unsigned channels[7] = {1, 0, 3, 1, 2, 0, 4};
    const size_t rawBytes = pngRawBytes(width, height, depth * channels[colour], d[28] == 1);
    InflateCount inflated;
    InflateCount metadata;
    size_t metadataBytes = 0;
    size_t pos = 8;
    for (;;) {
        if (size - pos < 12) return v.refuse("PNG cut short before its end chunk");
        const uint32_t length = be32(d + pos);
        if (length > INT32_MAX || length > size - pos - 12)
            return v.refuse("PNG chunk runs past the end of the file");
        const unsigned char* type = d + pos + 4;
        if (std::memcmp(type, "PLTE", 4) == 0) {
            // DevIL keeps only the entries the file gives: an indexed image
            // must have one for every index its depth can express, or a pixel
            // could index past the palette.
            if (length % 3 != 0 || (colour == 3 && length / 3 != (1u << depth)) || length / 3 > 256)
                return v.refuse("PNG palette without an entry for every index");
            palette = true;
            paletteEntries = length / 3;
        } else if (std::memcmp(type, "tRNS", 4) == 0 && colour == 3) {
            // libpng drops a transparency chunk that comes before the palette
            // or after the data, or is longer than the palette, and the pixels
            // it made transparent show opaque.
            if (!palette || data || length > paletteEntries)
                return v.refuse("PNG transparency out of place or longer than its palette");
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (colour == 3 && !palette) return v.refuse("indexed PNG without a palette");
            if (!data) inflated.start(rawBytes);
            data = true;
            if (!inflated.feed(d + pos + 8, length))
                return v.refuse("PNG image data that inflates beyond its pixels");
        } else if (std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iTXt", 4) == 0 ||
                   std::memcmp(type, "iCCP", 4) == 0) {
            const unsigned char* part = nullptr;
            size_t partLength = 0;
            pngCompressedPart(type, d + pos + 8, length, &part, &partLength);
            if (partLength > 0) {
                metadata.start(kMaxPngMetadataBytes - metadataBytes);
                if (!metadata.feed(part, partLength))
                    return v.refuse("PNG text or colour profile that inflates beyond 1 MB");
                metadataBytes += metadata.count();
            }
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        pos += 12 + static_cast<size_t>(length);
    }
    if (!data) return v.refuse("PNG without image data");
    return GLM_IMAGE_PNG;
}

// ---- JPEG ----

// More scans than any encoder writes: each scan of a progressive file walks
// the whole image, so thousands of tiny scans would stall the load.
constexpr unsigned kMaxJpegScans = 100;

unsigned checkJpeg(const unsigned char* d, size_t size, int maxSide, const Verdict& v) {
    v.info->format = "JPEG";
    bool frame = false;
    unsigned scans = 0;
    size_t pos = 2;
    while (pos < size) {
        if (d[pos] != 0xFF) return v.refuse("JPEG with bytes between its segments");
        while (pos < size && d[pos] == 0xFF) ++pos;  // fill bytes
        if (pos >= size) break;
        const unsigned marker = d[pos++];
        if (marker == 0xD9) break;  // end of image
        if (size - pos < 2) return v.refuse("JPEG segment cut short");
        const size_t length = be16(d + pos);
        if (length < 2 || length > size - pos) return v.refuse("JPEG segment cut short");
        const unsigned char* s = d + pos + 2;  // segment body
        const size_t bodyLength = length - 2;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            // Baseline, extended and progressive Huffman frames, 8-bit samples.
            if (frame) return v.refuse("JPEG with two frames");
            frame = true;
            if (bodyLength < 6) return v.refuse("JPEG frame header cut short");
            const unsigned components = s[5];
            if (s[0] != 8) return v.refuse("JPEG sample precision other than 8 bits");
            if (components != 1 && components != 3)
                return v.refuse("JPEG with other than 1 or 3 components");
            if (bodyLength != 6 + 3 * components) return v.refuse("JPEG frame header cut short");
            for (unsigned c = 0; c < components; ++c) {
                const unsigned sampling = s[6 + 3 * c + 1];
                const unsigned h = sampling >> 4;
                const unsigned w = sampling & 15;
                if (h < 1 || h > 4 || w < 1 || w > 4 || s[6 + 3 * c + 2] > 3)
                    return v.refuse("JPEG component with invalid sampling or table");
            }
            // A height of 0 defers it to a later marker: not supported.
            if (!v.size("JPEG", be16(s + 3), be16(s + 1), maxSide)) return 0;
        } else if (marker == 0xDA) {
            if (!frame) return v.refuse("JPEG scan before its frame header");
            if (++scans > kMaxJpegScans) return v.refuse("JPEG with too many scans");
            // Entropy-coded data runs to the next marker other than a stuffed
            // zero or a restart marker.
            pos += length;
            while (pos + 1 < size &&
                   !(d[pos] == 0xFF && d[pos + 1] != 0 && (d[pos + 1] < 0xD0 || d[pos + 1] > 0xD7)))
                ++pos;
            if (pos + 1 >= size) break;  // data cut short: the decoder fills in grey
            continue;
        } else if (marker == 0xC4 || marker == 0xDB || marker == 0xDD || marker == 0xFE ||
                   (marker >= 0xE0 && marker <= 0xEF)) {
            // Tables, restart interval, comments and application data.
        } else {
            return v.refuse("JPEG coding other than baseline or progressive Huffman");
        }
        pos += length;
    }
    if (!frame) return v.refuse("JPEG without a frame header");
    if (scans == 0) return v.refuse("JPEG without image data");
    return GLM_IMAGE_JPEG;
}

// ---- BMP ----

// Whether every pixel of a 1, 4 or 8-bit bitmap indexes one of the first
// `entries` palette entries.
bool bmpIndicesBelow(const unsigned char* rows, int32_t width, int32_t height, unsigned bits,
                     size_t rowBytes, uint32_t entries) {
    const unsigned perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (int32_t y = 0; y < height; ++y) {
        const unsigned char* row = rows + static_cast<size_t>(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x) {
            // The leftmost pixel sits in a byte's highest bits.
            const unsigned shift = (perByte - 1 - static_cast<unsigned>(x) % perByte) * bits;
            if ((row[static_cast<unsigned>(x) / perByte] >> shift & mask) >= entries) return false;
        }
    }
    return true;
}

unsigned checkBmp(const unsigned char* d, size_t size, int maxSide, const Verdict& v) {
    v.info->format = "BMP";
    if (size < 14 + 40) return v.refuse("BMP header cut short");
    const uint32_t dataOffset = le32(d + 10);
    const uint32_t headerSize = le32(d + 14);
    // Windows headers only: the OS/2 forms are rare and laid out differently.
    if (headerSize != 40 && headerSize != 108 && headerSize != 124)
        return v.refuse("BMP header of an unsupported version");
    if (size < 14 + headerSize) return v.refuse("BMP header cut short");
    const int32_t width = static_cast<int32_t>(le32(d + 18));
    const int32_t height = static_cast<int32_t>(le32(d + 22));
    // A negative height marks rows stored top down, which DevIL mishandles.
    if (height < 0) return v.refuse("BMP stored top down");
    if (!v.size("BMP", width, height, maxSide)) return 0;
    const unsigned planes = le16(d + 26);
    const unsigned bits = le16(d + 28);
    const uint32_t compression = le32(d + 30);
    if (planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return v.refuse("BMP with an unsupported pixel depth");
    if (compression != 0) return v.refuse("compressed BMP");

    size_t paletteEnd = 14 + headerSize;
    uint32_t entries = 0;
    if (bits <= 8) {
        // DevIL keeps as many entries as the colours-used field counts (all
        // the depth can index when it is 0), and a pixel indexing past them
        // shows whatever DevIL's palette block held before.
        const uint32_t used = le32(d + 46);
        const uint32_t full = 1u << bits;
        if (used > full) return v.refuse("BMP palette with more entries than its depth can index");
        entries = used != 0 ? used : full;
        paletteEnd += 4 * static_cast<size_t>(entries);
        // Below 8 bits DevIL reads a whole palette whatever the count in use
        // says, and fails on a file too short to hold one.
        if (bits < 8 && size < 14 + headerSize + 4 * static_cast<size_t>(full))
            return v.refuse("BMP palette cut short");
    }
    if (dataOffset < paletteEnd) return v.refuse("BMP pixels overlap its header");
    const size_t rowBytes = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    if (dataOffset > size || (size - dataOffset) / rowBytes < static_cast<size_t>(height))
        return v.refuse("file shorter than the pixels its header announces");
    if (bits <= 8 && entries < (1u << bits) && !bmpIndicesBelow(d + dataOffset, width, height, bits, rowBytes, entries))
        return v.refuse("BMP pixel indexes past its palette");
    return GLM_IMAGE_BMP;
}

// ---- PNM ----

// DevIL reads PNM headers line by line in its own way, so only the plain
// layout that every writer produces is handed to it: the magic alone on the
// first line, then lines of numbers separated by single spaces or whole
// comment lines, the last number ending its line, and the pixels right after.
// ASCII pixels are numbers separated by blanks, on lines of at most this many
// characters (the length writers keep to).
constexpr size_t kPnmLineLimit = 70;

// Reads the numbers of one header line into values[count..wanted); false when
// the line holds anything else or more numbers than wanted.
bool pnmHeaderLine(const unsigned char* line, size_t length, int wanted, int64_t* values,
                   int& count) {
    size_t i = 0;
    while (i < length) {
        if (count == wanted || line[i] < '0' || line[i] > '9') return false;
        int64_t value = 0;
        for (; i < length && line[i] >= '0' && line[i] <= '9'; ++i) {
            value = value * 10 + (line[i] - '0');
            if (value > INT_MAX) return false;
        }
        values[count++] = value;
        if (i < length && (line[i] != ' ' || ++i == length)) return false;
    }
    return true;
}

unsigned checkPnm(const unsigned char* d, size_t size, int maxSide, const Verdict& v) {
    v.info->format = "PNM";
    const unsigned kind = d[1] - '0';  // 1..6: bitmap, grey, colour; ASCII, then binary
    if (size < 3 || d[2] != '\n') return v.refuse("PNM magic not alone on its line");
    const int wanted = kind == 1 || kind == 4 ? 2 : 3;
    int64_t values[3] = {0, 0, 1};  // width, height, maximum value
    int count = 0;
    size_t pos = 3;
    while (count < wanted) {
        const void* end = pos < size ? std::memchr(d + pos, '\n', size - pos) : nullptr;
        if (end == nullptr) return v.refuse("PNM header cut short");
        const size_t length = static_cast<size_t>(static_cast<const unsigned char*>(end) - (d + pos));
        if (length > kPnmLineLimit) return v.refuse("PNM header line too long");
        if (length == 0 || d[pos] != '#') {
            if (length == 0 || !pnmHeaderLine(d + pos, length, wanted, values, count))
                return v.refuse("PNM header line that is not plain numbers");
        }
        pos += length + 1;
    }
    // DevIL takes samples as bytes: wider samples are left to the built-in reader.
    if (values[2] < 1 || values[2] > 255) return v.refuse("PNM maximum value outside 1..255");
    if (!v.size("PNM", values[0], values[1], maxSide)) return 0;

    const size_t w = static_cast<size_t>(values[0]);
    const size_t h = static_cast<size_t>(values[1]);
    const size_t channels = kind == 3 || kind == 6 ? 3 : 1;
    if (kind >= 4) {
        const size_t bytes = kind == 4 ? (w + 7) / 8 * h : w * h * channels;
        if (size - pos < bytes) return v.refuse("file shorter than the pixels its header announces");
        return GLM_IMAGE_PNM;
    }
    // ASCII forms. DevIL reads them a line at a time and stores every number
    // of a line before it compares the count with the image's size, and on a
    // line of nothing but blanks it looks for the next number past the line's
    // end. So, line by line: at most kPnmLineLimit characters, empty or
    // holding at least one number, every number up to the maximum, and the
    // line that completes the pixels holding no number beyond them.
    const size_t wantedSamples = w * h * channels;
    size_t samples = 0;
    while (samples < wantedSamples && pos < size) {
        const void* found = std::memchr(d + pos, '\n', size - pos);
        const size_t end = found != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(found) - d) : size;
        if (end - pos > kPnmLineLimit) return v.refuse("PNM pixel line too long");
        bool number = end == pos;
        while (pos < end) {
            if (d[pos] == ' ') {
                ++pos;
                continue;
            }
            int64_t value = 0;
            const size_t first = pos;
            for (; pos < end && d[pos] >= '0' && d[pos] <= '9' && pos - first < 6; ++pos)
                value = value * 10 + (d[pos] - '0');
            if (pos == first || value > values[2] || (pos < end && d[pos] != ' '))
                return v.refuse("PNM sample that is not a number up to the maximum");
            if (++samples > wantedSamples) return v.refuse("PNM pixel line beyond the pixels its header announces");
            number = true;
        }
        if (!number) return v.refuse("PNM pixel line of blanks alone");
        pos = end + 1;
    }
    if (samples < wantedSamples) return v.refuse("file shorter than the pixels its header announces");
    return GLM_IMAGE_PNM;
}

// ---- TGA ----

unsigned checkTga(const unsigned char* d, size_t size, int maxSide, const Verdict& v) {
    // TGA has no signature: a file is taken for one only when every header
    // field is consistent and the file holds what the header announces.
    if (size < 18) return v.refuse("not an image format the library loads");
    const unsigned idLength = d[0];
    const unsigned mapType = d[1];
    const unsigned imageType = d[2];
    const uint32_t mapFirst = le16(d + 3);
    const uint32_t mapLength = le16(d + 5);
    const unsigned mapBits = d[7];
    const unsigned bits = d[16];
    const unsigned descriptor = d[17];
    bool layoutOk = false;
    switch (imageType) {
    case 1:  // colour-mapped
        layoutOk = mapType == 1 && bits == 8 && mapLength >= 1 && mapLength <= 256 &&
                   (mapBits == 15 || mapBits == 16 || mapBits == 24 || mapBits == 32);
        break;
    case 2: layoutOk = mapType == 0 && (bits == 16 || bits == 24 || bits == 32); break;  // true colour
    case 3: layoutOk = mapType == 0 && bits == 8; break;                                 // grey
    default: break;
    }
    // Interleaved rows (the two top bits of the descriptor) were never used.
    if (!layoutOk || (descriptor & 0xC0) != 0) {
        if (imageType >= 9 && imageType <= 11 && mapType <= 1) {
            v.info->format = "TGA";
            return v.refuse("run-length coded TGA");
        }
        return v.refuse("not an image format the library loads");
    }
    if (!v.size("TGA", le16(d + 12), le16(d + 14), maxSide)) return 0;
    if (imageType == 1) {
        // DevIL fills in one entry of a map of 15 or 16-bit entries and
        // leaves the rest as its palette block was; and it takes a pixel's
        // index as the position in the map as stored, where the format counts
        // from the map's first index.
        if (mapBits < 24) return v.refuse("TGA colour map of 15 or 16-bit entries");
        if (mapFirst != 0) return v.refuse("TGA colour map that does not start at index 0");
    }
    const size_t mapBytes = mapType == 1 ? mapLength * ((mapBits + 7) / 8) : 0;
    const size_t pixels = static_cast<size_t>(le16(d + 12)) * le16(d + 14);
    const size_t start = 18 + idLength + mapBytes;
    if (start > size || size - start < pixels * (bits / 8))
        return v.refuse("file shorter than the pixels its header announces");
    if (imageType == 1) {
        for (size_t i = 0; i < pixels; ++i)
            if (d[start + i] >= mapLength) return v.refuse("TGA pixel indexes past its colour map");
    }
    return GLM_IMAGE_TGA;
}

bool startsWith(const unsigned char* d, size_t size, const char* magic, size_t length) {
    return size >= length && std::memcmp(d, magic, length) == 0;
}

}  // namespace

unsigned __glmCheckImageData(const unsigned char* data, size_t size, int maxSide,
                             GlmImageInfo* info) {
    *info = GlmImageInfo{nullptr, 0, 0, nullptr};
    const Verdict v{info};
    if (data == nullptr) return v.refuse("not an image format the library loads");
    if (startsWith(data, size, "\x89PNG\r\n\x1a\n", 8)) return checkPng(data, size, maxSide, v);
    if (startsWith(data, size, "\xff\xd8\xff", 3)) return checkJpeg(data, size, maxSide, v);
    if (startsWith(data, size, "BM", 2)) return checkBmp(data, size, maxSide, v);
    if (size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6')
        return checkPnm(data, size, maxSide, v);
    return checkTga(data, size, maxSide, v);
}

unsigned char* __glmReadImageFile(const char* filename, size_t* size, const char** problem,
                                  bool* openFailed) {
    *size = 0;
    *openFailed = false;
    // Non-blocking, so that a FIFO without a writer cannot hold the open up;
    // whatever is not a regular file is refused before a byte is read.
    const int fd = open(filename, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *problem = std::strerror(errno);
        *openFailed = true;
        return nullptr;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        *problem = "not a regular file";
        return nullptr;
    }
    if (status.st_size < 0 || static_cast<uint64_t>(status.st_size) > GLM_MAX_IMAGE_FILE_BYTES) {
        close(fd);
        *problem = "file larger than the library loads";
        return nullptr;
    }
    const size_t length = static_cast<size_t>(status.st_size);
    unsigned char* data = static_cast<unsigned char*>(std::malloc(length + 1));
    if (data == nullptr) {
        close(fd);
        *problem = "out of memory";
        return nullptr;
    }
    // A file that shrinks under us gives what it still holds, and one that
    // grows is cut at the size it had: the checks judge the bytes read.
    size_t got = 0;
    while (got < length) {
        const ssize_t n = read(fd, data + got, length - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    *size = got;
    return data;
}

bool glmCheckImage(const char* filename, GlmImageInfo* info) {
    size_t size = 0;
    const char* problem = nullptr;
    bool openFailed = false;
    unsigned char* data = __glmReadImageFile(filename, &size, &problem, &openFailed);
    if (data == nullptr) {
        *info = GlmImageInfo{nullptr, 0, 0, problem};
        return false;
    }
    const unsigned type = __glmCheckImageData(data, size, GLM_MAX_IMAGE_SIDE, info);
    std::free(data);
    return type != 0;
}
