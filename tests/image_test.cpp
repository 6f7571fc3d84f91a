// Image files without a GL context: the header checks, refusing hostile files
// and what is not a regular file, decoding the accepted formats to pixels,
// loading a model's textures with no context current, and glm_info. This
// program never creates a GL context; texture_test loads the same hostile
// files into a real one.
#include <GL/gl.h>
#include <IL/il.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "libraries/glm/glm.h"
#include "libraries/glm/glm_internal.h"
#include "support/hostile_images.h"
#include "support/test_support.h"

using testing_support::ChildResult;
using testing_support::HostileImage;
using testing_support::runInChild;
using testing_support::runProgram;
using testing_support::TempDir;

namespace {

using Bytes = std::string;

void put16le(Bytes& b, uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>(v >> 8 & 0xFF);
}
void put32le(Bytes& b, uint32_t v) {
    put16le(b, v & 0xFFFF);
    put16le(b, v >> 16);
}
void put32be(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>(v >> shift & 0xFF);
}

// The test picture: 3 x 2 pixels, all different, as RGB rows from the top.
const unsigned char kTop[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
const unsigned char kBottom[3][3] = {{255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

// What DevIL delivers for it: the bottom row first.
std::vector<unsigned char> pictureBottomRowFirst() {
    std::vector<unsigned char> rows;
    for (const auto* row : {kBottom, kTop})
        for (int x = 0; x < 3; ++x) rows.insert(rows.end(), row[x], row[x] + 3);
    return rows;
}

Bytes ppm() {
    Bytes b = "P6\n3 2\n255\n";
    for (const auto* row : {kTop, kBottom})
        for (int x = 0; x < 3; ++x) b.append(reinterpret_cast<const char*>(row[x]), 3);
    return b;
}

Bytes plainPpm() {
    Bytes b = "P3\n3 2\n255\n";
    for (const auto* row : {kTop, kBottom}) {
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) b += std::to_string(row[x][c]) + (c < 2 || x < 2 ? " " : "");
        b += "\n";
    }
    return b;
}

// Bottom-up, BGR, rows padded to 4 bytes.
Bytes bmp() {
    Bytes pixels;
    for (const auto* row : {kBottom, kTop}) {
        for (int x = 0; x < 3; ++x)
            for (int c = 2; c >= 0; --c) pixels += static_cast<char>(row[x][c]);
        pixels += Bytes(3, '\0');
    }
    Bytes b = "BM";
    put32le(b, 54 + static_cast<uint32_t>(pixels.size()));
    put32le(b, 0);
    put32le(b, 54);
    put32le(b, 40);
    put32le(b, 3);
    put32le(b, 2);
    put16le(b, 1);
    put16le(b, 24);
    for (int i = 0; i < 6; ++i) put32le(b, 0);
    return b + pixels;
}

// Uncompressed true colour with the origin at the lower left, BGR.
Bytes tga() {
    Bytes b("\0\0\2\0\0\0\0\0\0\0\0\0", 12);
    put16le(b, 3);
    put16le(b, 2);
    b += static_cast<char>(24);
    b += '\0';
    for (const auto* row : {kBottom, kTop})
        for (int x = 0; x < 3; ++x)
            for (int c = 2; c >= 0; --c) b += static_cast<char>(row[x][c]);
    return b;
}

// A file written by DevIL itself (PNG is lossless, JPEG is not).
Bytes savedByDevIL(const std::string& path) {
    ilInit();
    ilEnable(IL_FILE_OVERWRITE);
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    std::vector<unsigned char> rows = pictureBottomRowFirst();
    const bool made = ilTexImage(3, 2, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, rows.data()) &&
                      ilSaveImage(path.c_str());
    ilDeleteImages(1, &image);
    return made ? testing_support::readFile(path) : Bytes();
}

// A PNG made of its signature and a header chunk alone: enough for the size
// checks, which come before the walk over the chunks.
Bytes pngHeaderOnly(uint32_t width, uint32_t height) {
    Bytes b = "\x89PNG\r\n\x1a\n";
    put32be(b, 13);
    b += "IHDR";
    put32be(b, width);
    put32be(b, height);
    b += Bytes("\x08\x06\0\0\0", 5);
    put32be(b, 0);  // CRC, not read by the check
    return b;
}

GlmImageInfo check(const Bytes& bytes, int maxSide = GLM_MAX_IMAGE_SIDE) {
    GlmImageInfo info;
    __glmCheckImageData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), maxSide,
                        &info);
    return info;
}

std::string problemOf(const GlmImageInfo& info) { return info.problem != nullptr ? info.problem : ""; }

// ---- hostile files ----

class HostileImageTest : public ::testing::TestWithParam<HostileImage> {};

TEST_P(HostileImageTest, RefusedByTheCheckAndDecodedByNothing) {
    const HostileImage& image = GetParam();
    const std::string path = testing_support::hostileImagePath(image);
    GlmImageInfo info;
    EXPECT_FALSE(glmCheckImage(path.c_str(), &info));
    EXPECT_STREQ(info.format, image.format);
    EXPECT_STREQ(info.problem, image.problem);

    // Everything glmLoadTexture does but the upload, in a child, so that a
    // crash, a sanitizer report or a hang shows as that child's end.
    const ChildResult child = runInChild(
        [&] {
            int width = 0, height = 0, type = 0;
            if (glmReadDevIL(path.c_str(), true, &width, &height, &type) != nullptr) std::exit(3);
            size_t size = 0;
            const char* problem = nullptr;
            bool openFailed = false;
            unsigned char* data = __glmReadImageFile(path.c_str(), &size, &problem, &openFailed);
            if (data == nullptr) std::exit(4);
            for (bool alpha : {false, true}) {
                if (__glmDecodeImage(data, size, alpha, GLM_MAX_IMAGE_SIDE, &width, &height, &type) !=
                    nullptr)
                    std::exit(5);
            }
            std::free(data);
        },
        30);
    EXPECT_FALSE(child.timedOut);
    EXPECT_TRUE(child.exited) << "signal " << child.signal << "\n" << child.err;
    EXPECT_EQ(child.status, 0) << child.err;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, HostileImageTest, ::testing::ValuesIn(testing_support::hostileImages()),
    testing_support::hostileImageTestName);

TEST(NonRegularFileTest, FifoDeviceAndDirectoryAreRefusedWithoutBlocking) {
    TempDir dir;
    const std::string fifo = dir.file("fifo.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A device that never ends; it is opened and looked at, never read.
    const std::string device = dir.file("zero.ppm");
    ASSERT_EQ(symlink("/dev/zero", device.c_str()), 0);

    for (const std::string& path : {fifo, device, dir.path()}) {
        SCOPED_TRACE(path);
        const ChildResult child = runInChild(
            [&] {
                GlmImageInfo info;
                if (glmCheckImage(path.c_str(), &info)) std::exit(3);
                if (std::strcmp(info.problem, "not a regular file") != 0) std::exit(4);
                int width = 0, height = 0, type = 0;
                if (glmReadDevIL(path.c_str(), false, &width, &height, &type) != nullptr) std::exit(5);
            },
            20);
        EXPECT_FALSE(child.timedOut);
        EXPECT_TRUE(child.exited && child.status == 0) << child.status << " " << child.err;
    }
}

TEST(ImageFileTest, MissingFileGivesTheSystemError) {
    GlmImageInfo info;
    EXPECT_FALSE(glmCheckImage("/nonexistent-directory/texture.png", &info));
    EXPECT_EQ(info.format, nullptr);
    EXPECT_STREQ(info.problem, std::strerror(ENOENT));
}

// ---- bounds ----

TEST(ImageBoundsTest, SidesAndPixelCountAreInclusiveBounds) {
    // A header-only PNG that passes the size checks fails later, at its chunks.
    const std::string passesSizes = "PNG cut short before its end chunk";
    EXPECT_EQ(problemOf(check(pngHeaderOnly(4096, 4096))), passesSizes);
    EXPECT_EQ(problemOf(check(pngHeaderOnly(16384, 1024))), passesSizes);
    EXPECT_EQ(problemOf(check(pngHeaderOnly(4097, 4096))), "more pixels than the library loads");
    EXPECT_EQ(problemOf(check(pngHeaderOnly(16385, 1))), "wider or higher than the largest texture");
    EXPECT_EQ(problemOf(check(pngHeaderOnly(0, 1))), "width or height is not positive");
    EXPECT_EQ(problemOf(check(pngHeaderOnly(0x80000000u, 1))), "width or height is not positive");
    // The caller's side bound (the GL's largest texture) counts as well.
    EXPECT_EQ(problemOf(check(pngHeaderOnly(64, 64), 64)), passesSizes);
    EXPECT_EQ(problemOf(check(pngHeaderOnly(65, 64), 64)), "wider or higher than the largest texture");
    EXPECT_EQ(problemOf(check(ppm(), 2)), "wider or higher than the largest texture");
}

TEST(ImageBoundsTest, BuiltInPpmReaderKeepsThePixelBound) {
    // Maximum value 0 keeps this header from DevIL; the built-in reader must
    // refuse its size on its own.
    Bytes big = "P6\n4097 4096 0\n";
    big += Bytes(4097u * 4096u * 3u, 'x');
    int width = 0, height = 0;
    EXPECT_EQ(__glmParsePPM(reinterpret_cast<const unsigned char*>(big.data()), big.size(), &width,
                            &height),
              nullptr);
}

// ---- accepted formats ----

struct AcceptedCase {
    const char* name;
    const char* file;
    Bytes (*make)(const std::string& path);
    const char* format;
    bool lossless;
};

void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.name; }

class AcceptedImageTest : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedImageTest, CheckedAndDecodedBottomRowFirst) {
    const AcceptedCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file(c.file);
    const Bytes bytes = c.make(path);
    ASSERT_FALSE(bytes.empty());
    dir.write(c.file, bytes);

    GlmImageInfo info;
    ASSERT_TRUE(glmCheckImage(path.c_str(), &info)) << problemOf(info);
    EXPECT_STREQ(info.format, c.format);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);

    int width = 0, height = 0, type = 0;
    unsigned char* pixels = glmReadDevIL(path.c_str(), false, &width, &height, &type);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(type, GL_RGB);
    if (c.lossless) {
        EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + 18), pictureBottomRowFirst());
    }
    std::free(pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AcceptedImageTest,
    ::testing::Values(
        AcceptedCase{"BinaryPpm", "t.ppm", [](const std::string&) { return ppm(); }, "PNM", true},
        AcceptedCase{"PlainPpm", "t.ppm", [](const std::string&) { return plainPpm(); }, "PNM", true},
        AcceptedCase{"Bmp", "t.bmp", [](const std::string&) { return bmp(); }, "BMP", true},
        AcceptedCase{"Tga", "t.tga", [](const std::string&) { return tga(); }, "TGA", true},
        AcceptedCase{"Png", "t.png", savedByDevIL, "PNG", true},
        AcceptedCase{"Jpeg", "t.jpg", savedByDevIL, "JPEG", false},
        // The format comes from the bytes: a BMP named .png is a BMP.
        AcceptedCase{"BmpNamedPng", "bmp.png", [](const std::string&) { return bmp(); }, "BMP", true}),
    [](const ::testing::TestParamInfo<AcceptedCase>& info) { return std::string(info.param.name); });

// ---- PNG bytes, and decoding with DevIL's blocks poisoned ----

Bytes pngChunk(const char* type, const Bytes& data) {
    Bytes chunk;
    put32be(chunk, static_cast<uint32_t>(data.size()));
    const Bytes body = type + data;
    put32be(chunk, static_cast<uint32_t>(
                       crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    return chunk.substr(0, 4) + body + chunk.substr(4);
}

Bytes zlibCompressed(const Bytes& data) {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    Bytes out(length, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(&out[0]), &length, reinterpret_cast<const Bytef*>(data.data()),
                        static_cast<uLong>(data.size()), 9),
              Z_OK);
    out.resize(length);
    return out;
}

Bytes pngHeader(uint32_t width, uint32_t height, unsigned depth, unsigned colour, bool interlaced = false) {
    Bytes ihdr;
    put32be(ihdr, width);
    put32be(ihdr, height);
    ihdr += {static_cast<char>(depth), static_cast<char>(colour), '\0', '\0', static_cast<char>(interlaced)};
    return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", ihdr);
}

// DevIL's blocks, filled with a pattern before DevIL writes to them.
unsigned char poisonPattern = 0;
void* poisonedAlloc(size_t size) {
    void* block = nullptr;
    if (posix_memalign(&block, 16, size == 0 ? 16 : size) != 0) return nullptr;
    std::memset(block, poisonPattern, size == 0 ? 16 : size);
    return block;
}
void releaseBlock(void* block) { std::free(block); }

// RGBA pixels DevIL makes of the bytes with its blocks poisoned this way;
// empty when refused.
std::vector<int> decodePoisoned(const Bytes& bytes, unsigned char pattern) {
    poisonPattern = pattern;
    __glmSetDevILMemory(poisonedAlloc, releaseBlock);
    int width = 0, height = 0, type = 0;
    unsigned char* pixels = __glmDecodeDevIL(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                             true, GLM_MAX_IMAGE_SIDE, &width, &height, &type);
    __glmSetDevILMemory(nullptr, nullptr);
    if (pixels == nullptr) return {};
    std::vector<int> rgba(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    std::free(pixels);
    return rgba;
}

// ---- colour-mapped images ----

// A picture given as a palette and indices; each encoder below writes it in
// one colour-mapped layout, and the pixels the file says are computed here
// from the same palette and indices.
struct Mapped {
    int width;
    int height;
    std::vector<std::array<unsigned char, 4>> palette;  // RGBA
    std::vector<unsigned> indices;                      // rows from the top
};

Mapped mappedPicture(int width, int height, size_t entries, unsigned highestIndex) {
    Mapped m{width, height, {}, {}};
    for (size_t i = 0; i < entries; ++i)
        m.palette.push_back({static_cast<unsigned char>(37 * i + 11), static_cast<unsigned char>(255 - 3 * i),
                             static_cast<unsigned char>(i * i), static_cast<unsigned char>(255 - 5 * i)});
    for (int i = 0; i < width * height; ++i)
        m.indices.push_back(static_cast<unsigned>(i * 7) % (highestIndex + 1));
    m.indices.back() = highestIndex;
    return m;
}

// RGBA, bottom row first as DevIL delivers it; an index past the palette
// has no colour the file gives, so it can match nothing DevIL delivers.
std::vector<int> pixelsTheFileSays(const Mapped& m, bool withAlpha) {
    std::vector<int> rgba;
    for (int y = m.height - 1; y >= 0; --y)
        for (int x = 0; x < m.width; ++x) {
            const unsigned index = m.indices[static_cast<size_t>(y * m.width + x)];
            for (int c = 0; c < 4; ++c)
                rgba.push_back(index >= m.palette.size() ? -1
                               : c == 3 && !withAlpha    ? 255
                                                         : m.palette[index][static_cast<size_t>(c)]);
        }
    return rgba;
}

// Five bits a channel, as the 15 and 16-bit map entries hold it.
unsigned fiveBits(unsigned char c) { return c >> 3; }

Bytes tgaMapped(const Mapped& m, unsigned mapBits, unsigned mapFirst) {
    Bytes b("\0\1\1", 3);
    put16le(b, mapFirst);
    put16le(b, static_cast<uint32_t>(m.palette.size()));
    b += static_cast<char>(mapBits);
    put32le(b, 0);  // origin
    put16le(b, static_cast<uint32_t>(m.width));
    put16le(b, static_cast<uint32_t>(m.height));
    b += static_cast<char>(8);
    b += static_cast<char>(mapBits == 32 ? 8 : 0);  // alpha bits; rows bottom first
    for (const auto& e : m.palette) {
        if (mapBits < 24) {
            put16le(b, fiveBits(e[0]) << 10 | fiveBits(e[1]) << 5 | fiveBits(e[2]) | (mapBits == 16 ? 0x8000 : 0));
        } else {
            b += {static_cast<char>(e[2]), static_cast<char>(e[1]), static_cast<char>(e[0])};
            if (mapBits == 32) b += static_cast<char>(e[3]);
        }
    }
    for (int y = m.height - 1; y >= 0; --y)
        for (int x = 0; x < m.width; ++x) b += static_cast<char>(m.indices[static_cast<size_t>(y * m.width + x)]);
    return b;
}

// Packs a row of indices of `bits` each, leftmost in the highest bits.
Bytes packedRow(const Mapped& m, int y, unsigned bits) {
    Bytes row((static_cast<size_t>(m.width) * bits + 7) / 8, '\0');
    for (int x = 0; x < m.width; ++x) {
        const size_t bit = static_cast<size_t>(x) * bits;
        row[bit / 8] = static_cast<char>(row[bit / 8] | m.indices[static_cast<size_t>(y * m.width + x)]
                                                              << (8 - bits - bit % 8));
    }
    return row;
}

// The palette holds `stored` entries (the picture's, then black), `used` is
// the colours-used field.
Bytes bmpPaletted(const Mapped& m, unsigned bits, uint32_t used, size_t stored) {
    Bytes palette;
    for (size_t i = 0; i < stored; ++i) {
        const auto e = i < m.palette.size() ? m.palette[i] : std::array<unsigned char, 4>{0, 0, 0, 0};
        palette += {static_cast<char>(e[2]), static_cast<char>(e[1]), static_cast<char>(e[0]), '\0'};
    }
    Bytes pixels;
    for (int y = m.height - 1; y >= 0; --y) {
        Bytes row = packedRow(m, y, bits);
        row.resize((row.size() + 3) / 4 * 4, '\0');
        pixels += row;
    }
    const uint32_t offset = 54 + static_cast<uint32_t>(palette.size());
    Bytes b = "BM";
    put32le(b, offset + static_cast<uint32_t>(pixels.size()));
    put32le(b, 0);
    put32le(b, offset);
    put32le(b, 40);
    put32le(b, static_cast<uint32_t>(m.width));
    put32le(b, static_cast<uint32_t>(m.height));
    put16le(b, 1);
    put16le(b, bits);
    for (uint32_t field : {0u, static_cast<uint32_t>(pixels.size()), 2835u, 2835u, used, 0u}) put32le(b, field);
    return b + palette + pixels;
}

// Where the transparency chunk goes, if anywhere.
enum class Transparency { None, AfterPalette, BeforePalette, AfterData };

// `entries` palette entries and `alphas` transparency entries (the picture's
// alphas, then 0).
Bytes pngIndexed(const Mapped& m, unsigned depth, size_t entries, size_t alphas, Transparency where) {
    Bytes plte, trns, raw;
    for (size_t i = 0; i < entries; ++i) {
        const auto e = i < m.palette.size() ? m.palette[i] : std::array<unsigned char, 4>{0, 0, 0, 0};
        plte += {static_cast<char>(e[0]), static_cast<char>(e[1]), static_cast<char>(e[2])};
    }
    for (size_t i = 0; i < alphas; ++i) trns += static_cast<char>(i < m.palette.size() ? m.palette[i][3] : 0);
    for (int y = 0; y < m.height; ++y) raw += '\0' + packedRow(m, y, depth);
    Bytes b = pngHeader(static_cast<uint32_t>(m.width), static_cast<uint32_t>(m.height), depth, 3);
    if (where == Transparency::BeforePalette) b += pngChunk("tRNS", trns);
    b += pngChunk("PLTE", plte);
    if (where == Transparency::AfterPalette) b += pngChunk("tRNS", trns);
    b += pngChunk("IDAT", zlibCompressed(raw));
    if (where == Transparency::AfterData) b += pngChunk("tRNS", trns);
    return b + pngChunk("IEND", "");
}

struct MappedCase {
    std::string name;
    Bytes file;
    std::vector<int> says;  // the RGBA pixels the file says
    const char* problem;    // why the check refuses it, or null when it loads
};

void PrintTo(const MappedCase& c, std::ostream* os) { *os << c.name; }

// Every colour-mapped layout the accepted formats allow, over the map depths,
// first indices, entry counts and index widths DevIL reads differently.
std::vector<MappedCase> mappedCases() {
    std::vector<MappedCase> cases;
    const auto add = [&](const std::string& name, const Bytes& file, const Mapped& m, bool withAlpha,
                         const char* problem) {
        cases.push_back({name, file, pixelsTheFileSays(m, withAlpha), problem});
    };
    // TGA: 8-bit indices into maps of 15, 16, 24 and 32-bit entries.
    for (unsigned mapBits : {15u, 16u, 24u, 32u})
        for (size_t entries : {1u, 5u, 256u}) {
            const Mapped m = mappedPicture(5, 3, entries, static_cast<unsigned>(entries - 1));
            const std::string name = "Tga" + std::to_string(mapBits) + "BitMapOf" + std::to_string(entries);
            add(name, tgaMapped(m, mapBits, 0), m, mapBits == 32,
                mapBits < 24 ? "TGA colour map of 15 or 16-bit entries" : nullptr);
        }
    {
        // The map's first index is 2: pixel value 2 means its first entry.
        Mapped m = mappedPicture(3, 2, 4, 3);
        Mapped stored = m;
        for (unsigned& index : m.indices) index += 2;
        add("TgaMapFromIndex2", tgaMapped(stored, 24, 2), stored, false,
            "TGA colour map that does not start at index 0");
        add("TgaIndexPastShortMap", tgaMapped(mappedPicture(3, 2, 4, 4), 24, 0), mappedPicture(3, 2, 4, 4), false,
            "TGA pixel indexes past its colour map");
    }
    // BMP: 1, 4 and 8-bit indices; the colours-used field at 0 (every index),
    // below it, and at the most the depth indexes.
    for (unsigned bits : {1u, 4u, 8u}) {
        const uint32_t full = 1u << bits;
        for (uint32_t used : {0u, 1u, 5u, full}) {
            if (used > full) continue;
            const size_t entries = used == 0 ? full : used;
            // Wide enough that the file holds a whole palette's bytes behind the header.
            const Mapped m = mappedPicture(40, 4, entries, static_cast<unsigned>(entries - 1));
            const std::string name = "Bmp" + std::to_string(bits) + "BitColoursUsed" + std::to_string(used);
            add(name, bmpPaletted(m, bits, used, entries), m, false, nullptr);
            if (entries < full) {
                const Mapped past = mappedPicture(40, 4, entries, static_cast<unsigned>(entries));
                add(name + "IndexPast", bmpPaletted(past, bits, used, entries), past, false,
                    "BMP pixel indexes past its palette");
            }
        }
    }
    {
        // Below 8 bits DevIL reads 2^bits entries whatever the field says.
        const Mapped narrow = mappedPicture(3, 2, 5, 4);
        add("Bmp4BitFileShorterThanWholePalette", bmpPaletted(narrow, 4, 5, 5), narrow, false,
            "BMP palette cut short");
        const Mapped m = mappedPicture(3, 2, 256, 255);
        add("Bmp8BitColoursUsed257", bmpPaletted(m, 8, 257, 257), m, false,
            "BMP palette with more entries than its depth can index");
    }
    // PNG: 1, 2, 4 and 8-bit indices, palettes full or short, transparency
    // shorter than the palette, as long, longer, and out of place.
    for (unsigned depth : {1u, 2u, 4u, 8u}) {
        const size_t full = size_t{1} << depth;
        const Mapped m = mappedPicture(9, 3, full, static_cast<unsigned>(full - 1));
        const std::string name = "Png" + std::to_string(depth) + "Bit";
        add(name + "Opaque", pngIndexed(m, depth, full, 0, Transparency::None), m, false, nullptr);
        add(name + "AlphaForOne", pngIndexed(m, depth, full, 1, Transparency::AfterPalette),
            [&] { Mapped a = m; for (size_t i = 1; i < a.palette.size(); ++i) a.palette[i][3] = 255; return a; }(),
            true, nullptr);
        add(name + "AlphaForAll", pngIndexed(m, depth, full, full, Transparency::AfterPalette), m, true, nullptr);
        add(name + "AlphaPastPalette", pngIndexed(m, depth, full, full + 1, Transparency::AfterPalette), m, true,
            "PNG transparency out of place or longer than its palette");
        add(name + "AlphaBeforePalette", pngIndexed(m, depth, full, full, Transparency::BeforePalette), m, true,
            "PNG transparency out of place or longer than its palette");
        add(name + "AlphaAfterData", pngIndexed(m, depth, full, full, Transparency::AfterData), m, true,
            "PNG transparency out of place or longer than its palette");
        if (depth > 1) {
            const Mapped past = mappedPicture(9, 3, full / 2 + 1, static_cast<unsigned>(full / 2 + 1));
            add(name + "IndexPastShortPalette", pngIndexed(past, depth, full / 2 + 1, 0, Transparency::None), past,
                false, "PNG palette without an entry for every index");
        }
    }
    return cases;
}

class ColourMappedTest : public ::testing::TestWithParam<MappedCase> {};

// Loaded means every pixel is what the file says, whatever DevIL's blocks
// held before: a pixel that depends on the pattern they were filled with
// shows memory, one that differs from the file shows a misread.
TEST_P(ColourMappedTest, DecodedAsTheFileSaysOrRefused) {
    const MappedCase& c = GetParam();
    EXPECT_EQ(problemOf(check(c.file)), c.problem != nullptr ? c.problem : "");
    for (unsigned char pattern : {0x00, 0xA5, 0xFF}) {
        SCOPED_TRACE(static_cast<int>(pattern));
        const std::vector<int> pixels = decodePoisoned(c.file, pattern);
        if (c.problem != nullptr) {
            EXPECT_TRUE(pixels.empty());
        } else {
            EXPECT_EQ(pixels, c.says);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ColourMappedTest, ::testing::ValuesIn(mappedCases()),
                         [](const ::testing::TestParamInfo<MappedCase>& info) { return info.param.name; });

// ---- work bounded by the pixels ----

// A PNG of 3 x 1 grey pixels whose image data inflates to `extra` more bytes
// than its rows, with `chunks` (whole chunks) before the data and `after` after it.
Bytes pngWith(const Bytes& chunks, size_t extra = 0, const Bytes& after = "") {
    return pngHeader(3, 1, 8, 0) + chunks + pngChunk("IDAT", zlibCompressed(Bytes(4 + extra, '\0'))) + after +
           pngChunk("IEND", "");
}

constexpr size_t kMetadataLimit = 1u << 20;
const char* const kMetadataProblem = "PNG text or colour profile that inflates beyond 1 MB";

Bytes zTxt(size_t inflated) { return pngChunk("zTXt", Bytes("Comment\0\0", 9) + zlibCompressed(Bytes(inflated, 'z'))); }
Bytes iTxt(size_t inflated, bool compressed) {
    const Bytes text(inflated, 'i');
    return pngChunk("iTXt", Bytes("XML:com.adobe.xmp\0", 18) + (compressed ? Bytes("\1\0", 2) : Bytes("\0\0", 2)) +
                                Bytes("en\0\0", 4) + (compressed ? zlibCompressed(text) : text));
}
Bytes iCcp(size_t inflated) { return pngChunk("iCCP", Bytes("ICC profile\0\0", 13) + zlibCompressed(Bytes(inflated, 'c'))); }

TEST(PngWorkBoundTest, CompressedTextAndProfilesInflateToOneMegabyteAtMost) {
    for (Bytes (*chunk)(size_t) : {zTxt, iCcp, +[](size_t n) { return iTxt(n, true); }}) {
        EXPECT_EQ(problemOf(check(pngWith(chunk(kMetadataLimit)))), "");
        EXPECT_EQ(problemOf(check(pngWith(chunk(kMetadataLimit + 1)))), kMetadataProblem);
        // The bound holds for the image: many chunks within it each, and
        // those after the image data as well.
        EXPECT_EQ(problemOf(check(pngWith(chunk(kMetadataLimit / 2) + chunk(kMetadataLimit / 2)))), "");
        EXPECT_EQ(problemOf(check(pngWith(chunk(kMetadataLimit / 2) + chunk(kMetadataLimit / 2 + 1)))),
                  kMetadataProblem);
        EXPECT_EQ(problemOf(check(pngWith(chunk(kMetadataLimit / 2), 0, chunk(kMetadataLimit / 2 + 1)))),
                  kMetadataProblem);
    }
    // Text stored as it is costs nothing to inflate.
    EXPECT_EQ(problemOf(check(pngWith(iTxt(2 * kMetadataLimit, false)))), "");
    // A file within the bound loads.
    EXPECT_FALSE(decodePoisoned(pngWith(zTxt(kMetadataLimit / 2) + iCcp(1000)), 0).empty());
}

// Filtered rows: one filter byte each, in every pass of an interlaced image.
size_t rowBytes(uint32_t width, uint32_t height, unsigned bitsPerPixel, bool interlaced) {
    const auto bytes = [&](uint32_t w, uint32_t h) {
        return w == 0 ? 0 : h * (1 + (static_cast<size_t>(w) * bitsPerPixel + 7) / 8);
    };
    if (!interlaced) return bytes(width, height);
    // Adam7: each pass's first column and row, and its steps.
    const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    size_t total = 0;
    for (const auto& p : passes) {
        const uint32_t w = width > p[0] ? (width - p[0] - 1) / p[2] + 1 : 0;
        const uint32_t h = height > p[1] ? (height - p[1] - 1) / p[3] + 1 : 0;
        total += h == 0 ? 0 : bytes(w, h);
    }
    return total;
}

struct DataCase {
    const char* name;
    uint32_t width, height;
    unsigned depth, colour, bitsPerPixel;
    bool interlaced;
};

void PrintTo(const DataCase& c, std::ostream* os) { *os << c.name; }

class PngImageDataTest : public ::testing::TestWithParam<DataCase> {};

// Image data that inflates to exactly the rows loads, also cut into one-byte
// chunks; a byte more is refused, since libpng inflates everything there is.
TEST_P(PngImageDataTest, InflatesToItsRowsAndNotAByteMore) {
    const DataCase& c = GetParam();
    const size_t rows = rowBytes(c.width, c.height, c.bitsPerPixel, c.interlaced);
    Bytes palette;
    if (c.colour == 3) palette = pngChunk("PLTE", Bytes(3u << c.depth, '\x40'));
    const auto png = [&](size_t bytes, size_t chunkSize) {
        const Bytes data = zlibCompressed(Bytes(bytes, '\0'));
        Bytes b = pngHeader(c.width, c.height, c.depth, c.colour, c.interlaced) + palette;
        for (size_t i = 0; i < data.size(); i += chunkSize) b += pngChunk("IDAT", data.substr(i, chunkSize));
        return b + pngChunk("IEND", "");
    };
    for (size_t chunkSize : {size_t{1} << 20, size_t{1}}) {
        SCOPED_TRACE(chunkSize);
        EXPECT_EQ(problemOf(check(png(rows, chunkSize))), "");
        EXPECT_FALSE(decodePoisoned(png(rows, chunkSize), 0).empty());
        EXPECT_EQ(problemOf(check(png(rows + 1, chunkSize))), "PNG image data that inflates beyond its pixels");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PngImageDataTest,
    ::testing::Values(DataCase{"Rgb8", 3, 2, 8, 2, 24, false}, DataCase{"Grey1Interlaced", 9, 9, 1, 0, 1, true},
                      DataCase{"Rgba16Interlaced1x1", 1, 1, 16, 6, 64, true},
                      DataCase{"Indexed2Interlaced", 5, 3, 2, 3, 2, true},
                      DataCase{"GreyAlphaInterlaced", 33, 17, 8, 4, 16, true},
                      DataCase{"Grey16Wide", 700, 2, 16, 0, 16, false}),
    [](const ::testing::TestParamInfo<DataCase>& info) { return std::string(info.param.name); });

// ---- several threads ----

// A 64 x 64 RGB PNG of distinct pixels, big enough that its decoding takes
// a while inside DevIL; with `badCrc`, its image data chunk ends in a wrong
// checksum, which the header check leaves alone and libpng jumps out on.
Bytes gradientPng(bool badCrc) {
    Bytes rows;
    for (int y = 0; y < 64; ++y) {
        rows += '\0';
        for (int x = 0; x < 64; ++x) rows += {static_cast<char>(4 * x), static_cast<char>(4 * y), static_cast<char>(x ^ y)};
    }
    Bytes data = pngChunk("IDAT", zlibCompressed(rows));
    if (badCrc) data.back() = static_cast<char>(data.back() ^ 1);
    return pngHeader(64, 64, 8, 2) + data + pngChunk("IEND", "");
}

// DevIL holds one image and one error for the whole process; the library lets
// one decoding through it at a time, so threads that read different files at
// once each get what a reading alone gives, and a load that fails half-way
// (whose blocks are tracked and freed) frees nothing of another's.
TEST(ThreadsTest, DifferentFilesReadAtOnceDecodeAsEachAlone) {
    TempDir dir;
    std::vector<std::string> files = {dir.write("t.ppm", ppm()), dir.write("t.bmp", bmp()), dir.write("t.tga", tga()),
                                      dir.write("gradient.png", gradientPng(false)),
                                      dir.write("broken.png", gradientPng(true))};
    for (const char* name : {"t.png", "t.jpg"}) {
        ASSERT_FALSE(savedByDevIL(dir.file(name)).empty());
        files.push_back(dir.file(name));
    }
    GlmImageInfo info;
    ASSERT_TRUE(glmCheckImage(dir.file("broken.png").c_str(), &info)) << problemOf(info);

    // What each file gives alone, with and without alpha: size, type, pixels.
    const auto decode = [](const std::string& path, bool alpha) {
        int width = 0, height = 0, type = 0;
        unsigned char* pixels = glmReadDevIL(path.c_str(), alpha, &width, &height, &type);
        std::vector<int> result;
        if (pixels == nullptr) return result;
        result = {width, height, type};
        result.insert(result.end(), pixels, pixels + static_cast<size_t>(width) * height * (alpha ? 4 : 3));
        std::free(pixels);
        return result;
    };
    std::vector<std::array<std::vector<int>, 2>> alone;
    for (const std::string& file : files) alone.push_back({decode(file, false), decode(file, true)});
    ASSERT_TRUE(alone[4][0].empty()) << "the broken PNG decodes";
    ASSERT_FALSE(alone[3][0].empty());

    // Thread t reads file (t + i) mod n at step i: different files at once.
    const size_t n = files.size();
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < 150; ++i) {
                const size_t k = (t + i) % n;
                const bool alpha = (t + i / n) % 2 == 1;
                if (decode(files[k], alpha) != alone[k][alpha]) ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// ---- without a GL context ----

TEST(NoContextTest, ModelTexturesStayUnloadedWithOneWarning) {
    TempDir dir;
    dir.write("wall.ppm", ppm());
    ASSERT_FALSE(savedByDevIL(dir.file("floor.png")).empty());
    dir.write("room.mtl", "newmtl wall\nmap_Kd wall.ppm\nnewmtl floor\nmap_Kd floor.png\n");
    dir.write("room.obj",
              "mtllib room.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl wall\nf 1 2 3\nusemtl floor\nf 1 2 3\n");
    const std::string obj = dir.file("room.obj");

    const ChildResult child = runInChild(
        [&] {
            GlmModel* model = glmReadOBJ(obj.c_str());
            std::printf("textures %u ids", model->numtextures);
            for (uint32_t i = 0; i < model->numtextures; ++i) std::printf(" %u", model->textures[i].id);
            std::printf("\n");
            // A second model in the same process does not warn again.
            glmDelete(glmReadOBJ(obj.c_str()));
            glmDelete(model);
        },
        30);
    ASSERT_TRUE(child.exited) << "signal " << child.signal << "\n" << child.err;
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_NE(child.out.find("textures 2 ids 0 0\n"), std::string::npos) << child.out;
    EXPECT_EQ(child.err,
              "GLM: Warning: glmLoadTexture(): no current GL context, textures are not loaded\n");
}

TEST(GlmInfoTest, ShippedSceneIsDescribedWithItsTextures) {
    const ChildResult run = runProgram({GLM_INFO_EXECUTABLE, "assets/INDOOR_STORAGE.obj"}, PROJECT_ROOT);
    ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* line : {"textures 6\n", "texture concrete.ppm: PNM 256 x 256\n",
                             "texture wood.png: PNG 512 x 512\n", "texture corrugated.png: PNG 256 x 256\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
}

TEST(GlmInfoTest, RefusedAndMissingTexturesAreNamedWithTheReason) {
    TempDir dir;
    const std::string wraps = testing_support::readFile(
        std::string(PROJECT_ROOT) + "/tests/fixtures/images/ppm_size_wraps_32_bits.ppm");
    dir.write("wraps.ppm", wraps);
    dir.write("m.mtl", "newmtl a\nmap_Kd wraps.ppm\nnewmtl b\nmap_Kd gone.png\n");
    dir.write("m.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\nusemtl b\nf 1 2 3\n");
    const ChildResult run = runProgram({GLM_INFO_EXECUTABLE, "m.obj"}, dir.path());
    ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("texture wraps.ppm: refused: PNM 65536 x 21846: wider or higher than the largest texture\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(std::string("texture gone.png: refused: ") + std::strerror(ENOENT) + "\n"),
              std::string::npos)
        << run.out;
}

// A texture name as long as its map_Kd line is shown as far as the library
// quotes a texture-map line.
TEST(GlmInfoTest, LongTextureNameIsShownCut) {
    TempDir dir;
    const std::string huge(4u << 20, 'n');
    dir.write("m.mtl", "newmtl a\nmap_Kd " + huge + "\n");
    dir.write("m.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n");
    const ChildResult run = runProgram({GLM_INFO_EXECUTABLE, "m.obj"}, dir.path());
    ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.err.substr(0, 1000);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("\ntexture " + huge.substr(0, 259) + ": refused: " + std::strerror(ENAMETOOLONG) + "\n"),
              std::string::npos)
        << run.out.substr(0, 1000);
    EXPECT_LT(run.out.size() + run.err.size(), 1000u);
}

}  // namespace
