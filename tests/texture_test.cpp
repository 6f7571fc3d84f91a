// Texture loading: images through DevIL, the built-in binary PPM reader, and
// the GL texture state each load leaves behind. GL tests run in a real context.
//
// Orientation pinned down here: a PPM that DevIL reads itself arrives bottom
// row first, so the file's last row lands at t = 0; a PPM that only the
// built-in reader accepts keeps file order, so the file's first row lands at t = 0.
#include <GL/gl.h>
#include <IL/il.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "libraries/glm/glm.h"
#include "libraries/glm/glm_internal.h"
#include "support/hostile_images.h"
#include "support/test_support.h"

using testing_support::HostileImage;
using testing_support::TempDir;
using testing_support::ensureGlContext;

namespace {

using Bytes = std::vector<unsigned char>;

// Pixel (x, y) of a test picture, y counted in file order from the top row.
// Every row and column gives a different colour, and none is a blank or digit
// that a careless parser could take for part of the header.
unsigned char sample(int x, int y, int channel) {
    // The sum wraps at 256: pixel (6, 0) gives 260 and is stored as 4. Keep pictures to four rows
    // or fewer, since y = 4 would reach the digits: (1, 4) gives 50, which is the character '2'.
    return static_cast<unsigned char>(200 - 40 * y + 10 * x + channel);
}

std::string pixelBytes(int width, int height) {
    // Rows follow one another without padding, as binary PPM wants them, so a 4 x 3 picture is
    // exactly 36 bytes. Tests append this straight to a header, or pass a smaller height to make a
    // file that ends too soon.
    std::string bytes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) bytes += static_cast<char>(sample(x, y, c));
    return bytes;
}

// The picture's rows in the given order, as GL would hold them (row 0 at t = 0).
Bytes expectedRows(int width, int height, int channels, bool fileRowFirst) {
    Bytes rows;
    for (int r = 0; r < height; ++r) {
        // With two rows and fileRowFirst false, r = 0 picks y = 1, so the expected data starts
        // with sample(0, 1, 0) = 160. With fileRowFirst true it starts with sample(0, 0, 0) = 200.
        const int y = fileRowFirst ? r : height - 1 - r;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                rows.push_back(c < 3 ? sample(x, y, c) : static_cast<unsigned char>(255));
    }
    return rows;
}

// Saves width x height pixels (rows bottom first, as DevIL stores them) as an image file.
void saveWithDevIL(const std::string& path, int width, int height, int channels,
                   const Bytes& pixels) {
    ilInit();
    // DevIL refuses to save over an existing file unless this mode is on.
    ilEnable(IL_FILE_OVERWRITE);
    ILuint image = 0;
    ilGenImages(1, &image);
    // The DevIL calls below name no image; they work on whichever one is bound.
    ilBindImage(image);
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves this helper, not
    // the test that called it.
    ASSERT_TRUE(ilTexImage(width, height, 1, static_cast<ILubyte>(channels),
                           channels == 4 ? IL_RGBA : IL_RGB, IL_UNSIGNED_BYTE,
                           const_cast<unsigned char*>(pixels.data())));
    // DevIL picks the file format from the extension of the path, so callers choose PNG or JPEG by
    // the name they pass.
    ASSERT_TRUE(ilSaveImage(path.c_str()));
    ilDeleteImages(1, &image);
}

// Each channel follows its own formula, so swapped channels, rows or columns change the bytes.
// Values stay within a byte for the sizes used here: at (4, 2), the far corner of a 5 x 3 picture,
// they are 81, 62, 53 and 49. Alpha is 255 at (0, 0) and lower elsewhere, so stored alpha can't
// pass for a constant opaque one.
Bytes rgbaPixels(int width, int height) {
    Bytes pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            pixels.push_back(static_cast<unsigned char>(20 * x + 1));
            pixels.push_back(static_cast<unsigned char>(30 * y + 2));
            pixels.push_back(static_cast<unsigned char>(7 * x + 11 * y + 3));
            pixels.push_back(static_cast<unsigned char>(255 - 50 * x - 3 * y));
        }
    return pixels;
}

Bytes dropAlpha(const Bytes& rgba) {
    Bytes rgb;
    // Every fourth byte, at index 3, 7, 11 and so on, is the alpha and is left out.
    for (size_t i = 0; i < rgba.size(); ++i)
        if (i % 4 != 3) rgb.push_back(rgba[i]);
    return rgb;
}

Bytes withOpaqueAlpha(const Bytes& rgb) {
    Bytes rgba;
    for (size_t i = 0; i < rgb.size(); ++i) {
        rgba.push_back(rgb[i]);
        // A pixel is complete after the bytes at index 2, 5, 8 and so on, which is where its alpha
        // belongs.
        if (i % 3 == 2) rgba.push_back(255);
    }
    return rgba;
}

// Runs body with standard error sent to a file and returns what was written.
std::string captureStderr(const std::function<void()>& body) {
    // Text already buffered must go to the real standard error before the switch, or it would turn
    // up in the captured result.
    std::fflush(stderr);
    FILE* sink = std::tmpfile();
    const int saved = dup(fileno(stderr));
    // Redirecting the descriptor, not the stream, also catches output that bypasses stdio. The
    // saved duplicate is the way back, so body has to return normally for the lines after it to
    // restore standard error.
    dup2(fileno(sink), fileno(stderr));
    body();
    // This flush has to come before the descriptor is restored; otherwise buffered text from body
    // would go to the real standard error and be missing from the result.
    std::fflush(stderr);
    dup2(saved, fileno(stderr));
    close(saved);
    std::string text;
    // After dup2 both descriptors share one file offset, which body's output has moved to the end.
    // Without the rewind the loop would read nothing.
    std::rewind(sink);
    for (int c = std::fgetc(sink); c != EOF; c = std::fgetc(sink)) text += static_cast<char>(c);
    std::fclose(sink);
    return text;
}

GLint texParameter(GLenum name) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

// For a level that was not defined GL reports width 0, which is how the mipmap test tells that
// there is no level 1.
GLint levelParameter(GLint level, GLenum name) {
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

GLint unpackAlignment() {
    GLint value = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    return value;
}

// Level 0 of the bound texture, tightly packed.
Bytes texels(GLenum format) {
    const int channels = format == GL_RGBA ? 4 : 3;
    // The buffer is sized from what GL holds, not from what the test expects, so an upload of the
    // wrong size shows up as a mismatch in the comparison.
    Bytes pixels(static_cast<size_t>(levelParameter(0, GL_TEXTURE_WIDTH)) *
                 static_cast<size_t>(levelParameter(0, GL_TEXTURE_HEIGHT)) * channels);
    // At GL's default pack alignment of 4, a 5-pixel RGB row would take 16 bytes and not 15, and
    // glGetTexImage would write past the end of this buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// A texture name taken and released at once. Mesa hands out names in rising
// order without reusing released ones, so two probes with nothing between
// them differ by exactly one.
GLuint probeTextureName() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glDeleteTextures(1, &name);
    return name;
}

// The extents start at -1 so that a test expecting 1 proves the loader wrote them, on failed loads
// as well as on good ones.
struct Loaded {
    GLuint id = 0;
    float width = -1.0f;
    float height = -1.0f;
    std::string err;
};

// A successful load leaves its texture bound, and the query helpers above read the bound texture,
// so checks must come before another load. The caller deletes a nonzero id.
Loaded load(const std::string& path, bool alpha = false, bool repeat = true,
            bool filtering = true, bool mipmaps = false) {
    Loaded result;
    result.err = captureStderr([&] {
        result.id = glmLoadTexture(path.c_str(), alpha, repeat, filtering, mipmaps, &result.width,
                                   &result.height);
    });
    return result;
}

class TextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGlContext();
        // GL can hold several error flags and glGetError clears one per call. Draining them here
        // keeps errors left by earlier work from being charged to this test by TearDown.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    // Any GL error raised during the test body fails the test here, even when the loaded texture
    // looks right.
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

    TempDir dir;
};

// Tests compare the whole captured text with this string, so an extra line or a second warning
// fails them too.
std::string failureWarning(const std::string& path) {
    return "GLM: Warning: glmLoadTexture() failed: Unable to load texture from " + path + "!\n";
}

// ---- DevIL route ----

struct DevILCase {
    // The name becomes the PNG's file name and the suffix of the googletest name, so it must
    // consist of letters, digits or underscores.
    const char* name;
    int storedChannels;  // channels in the PNG file
    bool alpha;          // alpha requested
    int width;
    GLint format;        // what GL must hold
    // This is the unpack alignment left after the upload: 4 when the row's byte count is a
    // multiple of 4, otherwise 1. RGB at width 5 has 15-byte rows and gives 1; RGB at width 4 has
    // 12 and RGBA at width 5 has 20, and both give 4.
    GLint alignment;
};

// googletest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const DevILCase& c, std::ostream* os) { *os << c.name; }

class DevILImageTest : public TextureTest, public ::testing::WithParamInterface<DevILCase> {};

// Writes a PNG with known pixels, loads it through glmLoadTexture and compares what GL holds with
// the same pixels after the expected channel conversion. PNG is lossless, so the comparison can be
// exact.
TEST_P(DevILImageTest, UploadsImageInRequestedFormatAndAlignment) {
    const DevILCase& c = GetParam();
    const int height = 3;
    const Bytes rgba = rgbaPixels(c.width, height);
    const Bytes stored = c.storedChannels == 4 ? rgba : dropAlpha(rgba);
    const std::string path = dir.file(std::string(c.name) + ".png");
    saveWithDevIL(path, c.width, height, c.storedChannels, stored);

    const Loaded loaded = load(path, c.alpha);
    ASSERT_NE(loaded.id, 0u) << loaded.err;
    EXPECT_EQ(loaded.err, "");
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // The level queries and texels() below read the bound texture, so they are meaningful only if
    // it is the one just loaded.
    EXPECT_EQ(static_cast<GLuint>(bound), loaded.id);
    EXPECT_EQ(unpackAlignment(), c.alignment);
    EXPECT_EQ(levelParameter(0, GL_TEXTURE_INTERNAL_FORMAT), c.format);
    EXPECT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), c.width);
    EXPECT_EQ(levelParameter(0, GL_TEXTURE_HEIGHT), height);

    // DevIL's rows come bottom first, the order ilTexImage took them in.
    Bytes expected;
    // An RGB file loaded with alpha must gain an opaque 255 per pixel, while an RGBA file keeps
    // its own alpha. Without alpha requested, the stored alpha is simply dropped.
    if (c.format == GL_RGBA)
        expected = c.storedChannels == 4 ? rgba : withOpaqueAlpha(dropAlpha(rgba));
    else
        expected = dropAlpha(rgba);
    EXPECT_EQ(texels(static_cast<GLenum>(c.format)), expected);
    glDeleteTextures(1, &loaded.id);
}

INSTANTIATE_TEST_SUITE_P(
    Png, DevILImageTest,
    ::testing::Values(DevILCase{"RgbWithAlphaRequested", 3, true, 5, GL_RGBA, 4},
                      DevILCase{"RgbaWithAlphaRequested", 4, true, 5, GL_RGBA, 4},
                      DevILCase{"RgbWidthFive", 3, false, 5, GL_RGB, 1},
                      DevILCase{"RgbWidthFour", 3, false, 4, GL_RGB, 4},
                      DevILCase{"RgbaWithoutAlphaDropsIt", 4, false, 5, GL_RGB, 1}),
    [](const ::testing::TestParamInfo<DevILCase>& info) { return std::string(info.param.name); });

TEST_F(TextureTest, PpmThatDevILReadsPutsLastFileRowAtTZero) {
    // The maximum of 255 is what lets DevIL take this file. GL's first row must then be the file's
    // second, starting with 160 and not 200.
    const std::string path = dir.write("plain.ppm", "P6\n3 2\n255\n" + pixelBytes(3, 2));
    const Loaded loaded = load(path);
    ASSERT_NE(loaded.id, 0u) << loaded.err;
    EXPECT_EQ(texels(GL_RGB), expectedRows(3, 2, 3, false));
    glDeleteTextures(1, &loaded.id);
}

TEST_F(TextureTest, FailedLoadDoesNotSpoilTheNextOne) {
    const std::string good = dir.file("good.png");
    saveWithDevIL(good, 2, 2, 3, dropAlpha(rgbaPixels(2, 2)));

    // The failed load comes first on purpose: an error or a bound image left over in DevIL would
    // make the good file after it fail.
    const Loaded missing = load(dir.file("missing.png"));
    EXPECT_EQ(missing.id, 0u);
    const Loaded loaded = load(good);
    EXPECT_NE(loaded.id, 0u) << loaded.err;
    glDeleteTextures(1, &loaded.id);

    // The same holds for the DevIL reader on its own.
    int width = 0, height = 0, type = 0;
    EXPECT_EQ(glmReadDevIL(dir.file("missing.png").c_str(), false, &width, &height, &type),
              nullptr);
    // Alpha is requested for an RGB file, so the reader has to report GL_RGBA. The pixels belong
    // to the caller, who releases them with std::free.
    unsigned char* pixels = glmReadDevIL(good.c_str(), true, &width, &height, &type);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(type, GL_RGBA);
    std::free(pixels);
}

// A material library naming one file three ways makes one GL texture, which
// glmDelete deletes once.
TEST_F(TextureTest, ModelMakesOneTextureOfAFileNamedManyWays) {
    saveWithDevIL(dir.file("a.png"), 2, 2, 3, dropAlpha(rgbaPixels(2, 2)));
    // A relative link target is resolved from the link's own folder, so link.png leads to the
    // a.png beside it.
    ASSERT_EQ(symlink("a.png", dir.file("link.png").c_str()), 0);
    dir.write("lib.mtl", "newmtl p\nmap_Kd a.png\nnewmtl q\nmap_Kd ./a.png\nnewmtl r\nmap_Kd link.png\n");
    const std::string obj = dir.write("model.obj", "mtllib lib.mtl\n");
    const GLuint before = probeTextureName();
    GlmModel* model = nullptr;
    const std::string err = captureStderr([&] { model = glmReadOBJ(obj.c_str()); });
    EXPECT_EQ(err, "");
    ASSERT_EQ(model->numtextures, 1u);
    // The id is copied out because the model is gone by the time glIsTexture is asked about it.
    const GLuint id = model->textures[0].id;
    EXPECT_NE(id, 0u);
    // If the first probe got name n, the one texture took n + 1 and this probe gets n + 2. A
    // second texture, even one deleted again at once, would push it to n + 3.
    EXPECT_EQ(probeTextureName(), before + 2) << "not exactly one texture made";
    for (uint32_t i = 1; i < model->nummaterials; ++i) EXPECT_EQ(model->materials[i].map_diffuse, 0);
    glmDelete(model);
    EXPECT_FALSE(glIsTexture(id));
}

// ---- built-in PPM route ----// ---- built-in PPM route ----
// DevIL refuses a maximum value of 0, so these headers reach the built-in reader.

TEST_F(TextureTest, PpmThatOnlyTheBuiltInReaderAcceptsPutsFirstFileRowAtTZero) {
    const std::string path = dir.write("zero.ppm", "P6\n3 2 0\n" + pixelBytes(3, 2));
    int width = 0, height = 0, type = 0;
    // Guards the premise of the test: if DevIL accepted the file, the load below would take the
    // other route and say nothing about the built-in reader.
    ASSERT_EQ(glmReadDevIL(path.c_str(), false, &width, &height, &type), nullptr)
        << "DevIL now reads this header; pick another one it refuses";

    const Loaded loaded = load(path, /*alpha=*/true);
    ASSERT_NE(loaded.id, 0u) << loaded.err;
    EXPECT_EQ(loaded.err, "");
    // The alpha flag does not reach this route.
    EXPECT_EQ(levelParameter(0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
    // The file's top row is expected first, so the data starts with 200, the opposite of the DevIL
    // case above.
    EXPECT_EQ(texels(GL_RGB), expectedRows(3, 2, 3, true));
    glDeleteTextures(1, &loaded.id);
}

TEST_F(TextureTest, SplitAndCommentedHeadersLoadLikeOneLineHeader) {
    // The same three values are spread over lines in different ways, with comment lines in
    // between, and in the last header after a line that holds no number. The maximum stays 0 so
    // that they all reach the built-in reader.
    const char* headers[] = {
        "P6\n4 3 0\n",
        "P6\n4\n3 0\n",
        "P6\n4 3\n0\n",
        "P6\n# made by hand\n4\n# height next\n3\n# and the maximum\n0\n",
        "P6\nno number here\n4 3 0\n",
    };
    for (const char* header : headers) {
        SCOPED_TRACE(header);
        const Loaded loaded = load(dir.write("split.ppm", header + pixelBytes(4, 3)));
        ASSERT_NE(loaded.id, 0u) << loaded.err;
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), 4);
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_HEIGHT), 3);
        EXPECT_EQ(texels(GL_RGB), expectedRows(4, 3, 3, true));
        glDeleteTextures(1, &loaded.id);
    }
}

TEST_F(TextureTest, UnpackAlignmentFollowsRowLength) {
    // The rows are 15, 12, 3 and 24 bytes long. Neighbouring cases expect different alignments, so
    // a value left over from the previous load can't pass.
    const struct {
        int width;
        GLint alignment;
    } cases[] = {{5, 1}, {4, 4}, {1, 1}, {8, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const std::string header = "P6\n" + std::to_string(c.width) + " 3 0\n";
        const Loaded loaded = load(dir.write("row.ppm", header + pixelBytes(c.width, 3)));
        ASSERT_NE(loaded.id, 0u) << loaded.err;
        EXPECT_EQ(unpackAlignment(), c.alignment);
        // The pixels are checked as well because a wrong alignment shears the picture: read at
        // alignment 4, a 15-byte row would be taken as 16 and the next row would start one byte
        // late.
        EXPECT_EQ(texels(GL_RGB), expectedRows(c.width, 3, 3, true));
        glDeleteTextures(1, &loaded.id);
    }
}

// ---- texture state ----

TEST_F(TextureTest, FiltersWrappingAndMipmapsFollowTheFlags) {
    // The wrap mode follows repeat alone and the magnification filter follows filtering alone. The
    // minification filter depends on filtering and mipmaps together, since its mipmap variants
    // need the smaller levels to exist.
    const struct {
        bool repeat, filtering, mipmaps;
        GLint wrap, minFilter, magFilter;
        bool hasLevelOne;
    } cases[] = {
        {true, true, true, GL_REPEAT, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, true},
        {true, false, true, GL_REPEAT, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, true},
        {false, true, false, GL_CLAMP, GL_LINEAR, GL_LINEAR, false},
        {false, false, false, GL_CLAMP, GL_NEAREST, GL_NEAREST, false},
    };
    const std::string path = dir.write("flags.ppm", "P6\n4 4\n255\n" + pixelBytes(4, 4));
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "repeat " << c.repeat << " filtering " << c.filtering
                                          << " mipmaps " << c.mipmaps);
        const Loaded loaded = load(path, false, c.repeat, c.filtering, c.mipmaps);
        ASSERT_NE(loaded.id, 0u) << loaded.err;
        EXPECT_EQ(texParameter(GL_TEXTURE_WRAP_S), c.wrap);
        EXPECT_EQ(texParameter(GL_TEXTURE_WRAP_T), c.wrap);
        EXPECT_EQ(texParameter(GL_TEXTURE_MIN_FILTER), c.minFilter);
        EXPECT_EQ(texParameter(GL_TEXTURE_MAG_FILTER), c.magFilter);
        // Level 1 of a 4 x 4 texture is 2 wide; without mipmaps the level is undefined and reports
        // 0.
        EXPECT_EQ(levelParameter(1, GL_TEXTURE_WIDTH), c.hasLevelOne ? 2 : 0);
        EXPECT_EQ(texels(GL_RGB), expectedRows(4, 4, 3, false));
        glDeleteTextures(1, &loaded.id);
    }
}

TEST_F(TextureTest, ExtentsAreOneWhateverTheImageSize) {
    // The sides are unequal and neither is 1 or a power of two, so an extent derived from the
    // image size would not come out as 1.
    const Loaded loaded = load(dir.write("wide.ppm", "P6\n7 3 0\n" + pixelBytes(7, 3)));
    ASSERT_NE(loaded.id, 0u) << loaded.err;
    EXPECT_EQ(loaded.width, 1.0f);
    EXPECT_EQ(loaded.height, 1.0f);
    glDeleteTextures(1, &loaded.id);
}

// ---- failures ----

TEST_F(TextureTest, MissingFileReportsSystemErrorThenWarningAndGivesZero) {
    const std::string path = dir.file("absent.png");
    const GLuint before = probeTextureName();
    const Loaded loaded = load(path);
    EXPECT_EQ(loaded.id, 0u);
    // The system's reason comes first, under the bare path, and then the loader's warning. Files
    // that open but can't be used give the warning alone, as the later tests show.
    EXPECT_EQ(loaded.err, path + ": No such file or directory\n" + failureWarning(path));
    EXPECT_EQ(loaded.width, 1.0f);
    EXPECT_EQ(loaded.height, 1.0f);
    // With nothing generated in between, the two probes get neighbouring names; a texture made and
    // then deleted on the failure path would still leave a gap.
    EXPECT_EQ(probeTextureName(), before + 1) << "a failed load generated a texture name";
}

// A texture's name may be as long as its map_Kd line; both messages quote the
// file name to its first 259 characters, as a texture-map line is quoted.
TEST_F(TextureTest, MessagesQuoteALongFileNameCutAsATextureMapLine) {
    // A name of 4 MB, which no system call takes, from a material library.
    const std::string huge(4u << 20, 'a');
    dir.write("lib.mtl", "newmtl p\nmap_Kd " + huge + "\n");
    const std::string obj = dir.write("model.obj", "mtllib lib.mtl\n");
    GlmModel* model = nullptr;
    const std::string err = captureStderr([&] { model = glmReadOBJ(obj.c_str()); });
    // The limit counts the folder as well as the name, so the quote holds the whole folder path
    // and as many letters of the name as still fit in 259 characters.
    const std::string cut = (dir.file("") + huge).substr(0, 259);
    EXPECT_EQ(err, cut + ": " + std::strerror(ENAMETOOLONG) + "\n" + failureWarning(cut));
    // The failed texture keeps its entry in the model, with id 0, and reading the model goes on.
    ASSERT_EQ(model->numtextures, 1u);
    EXPECT_EQ(model->textures[0].id, 0u);
    glmDelete(model);

    // A file that opens, under a name longer than the quote, that is no image.
    std::string path = dir.path();
    // Six folders of 50 letters and a slash add 306 characters, which takes the path past 259.
    // Each component stays below the usual limit of 255 for one name, so unlike the huge name
    // above this path can be opened.
    for (int i = 0; i < 6; ++i) {
        path += "/" + std::string(50, static_cast<char>('b' + i));
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    }
    path += "/not_an_image.png";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("hello\n", file);
    std::fclose(file);
    ASSERT_GT(path.size(), 259u);
    // The file opens, so no system error line is expected. The loader must use the full path to
    // open it and cut the name only in the message.
    EXPECT_EQ(load(path).err, failureWarning(path.substr(0, 259)));
}

TEST_F(TextureTest, UnreadableFilesWarnAndGiveZeroWithoutTextureName) {
    // The shortened file promises 4 x 3 pixels, or 36 bytes, and holds 24. All five files can be
    // opened, so the expected output is the warning without a system error line.
    const struct {
        const char* name;
        std::string contents;
    } cases[] = {
        {"plain_text.ppm", "P3\n2 2 255\n1 2 x\n"},
        {"not_an_image.png", "hello world\n"},
        {"empty.ppm", ""},
        {"cut_short.ppm", "P6\n4 3 0\n" + pixelBytes(4, 2)},
        {"zero_size.ppm", "P6\n0 3 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, c.contents);
        const GLuint before = probeTextureName();
        const Loaded loaded = load(path);
        EXPECT_EQ(loaded.id, 0u);
        EXPECT_EQ(loaded.err, failureWarning(path));
        EXPECT_EQ(probeTextureName(), before + 1) << "a failed load generated a texture name";
    }
}

TEST_F(TextureTest, DirectoryIsRefusedWithWarning) {
    const Loaded loaded = load(dir.path());
    EXPECT_EQ(loaded.id, 0u);
    EXPECT_EQ(loaded.err, failureWarning(dir.path()));
}

TEST_F(TextureTest, FifoAndDeviceAreRefusedWithoutBlocking) {
    const std::string fifo = dir.file("fifo.png");
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a loader
    // that opened it that way would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A device that never ends; it is opened and looked at, never read.
    const std::string device = dir.file("zero.ppm");
    ASSERT_EQ(symlink("/dev/zero", device.c_str()), 0);
    for (const std::string& path : {fifo, device}) {
        SCOPED_TRACE(path);
        const Loaded loaded = load(path);
        EXPECT_EQ(loaded.id, 0u);
        EXPECT_EQ(loaded.err, failureWarning(path));
    }
}

TEST_F(TextureTest, FormatComesFromTheBytesNotTheName) {
    const std::string jpeg = dir.file("photo.jpg");
    // The .jpg extension makes DevIL write a JPEG, which the rename below then passes off as a
    // PNG. JPEG is lossy, so the test checks the size and not the pixels.
    saveWithDevIL(jpeg, 5, 3, 3, dropAlpha(rgbaPixels(5, 3)));
    const std::string named = dir.file("photo.png");
    ASSERT_EQ(std::rename(jpeg.c_str(), named.c_str()), 0);
    const Loaded loaded = load(named);
    ASSERT_NE(loaded.id, 0u) << loaded.err;
    EXPECT_EQ(loaded.err, "");
    EXPECT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), 5);
    EXPECT_EQ(levelParameter(0, GL_TEXTURE_HEIGHT), 3);
    glDeleteTextures(1, &loaded.id);
}

// Each hostile file (tests/support/hostile_images.h): the warning, id 0 and no
// texture name, with or without alpha requested.
class HostileTextureTest : public TextureTest, public ::testing::WithParamInterface<HostileImage> {};

TEST_P(HostileTextureTest, WarnsAndGivesZeroWithoutTextureName) {
    const std::string path = testing_support::hostileImagePath(GetParam());
    for (bool alpha : {true, false}) {
        // The probe is taken anew in each pass because the probe at the end of the previous pass
        // used up a name itself.
        const GLuint before = probeTextureName();
        const Loaded loaded = load(path, alpha, true, true, /*mipmaps=*/true);
        EXPECT_EQ(loaded.id, 0u);
        EXPECT_EQ(loaded.err, failureWarning(path));
        EXPECT_EQ(probeTextureName(), before + 1) << "a failed load generated a texture name";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, HostileTextureTest, ::testing::ValuesIn(testing_support::hostileImages()),
    testing_support::hostileImageTestName);

// ---- the PPM parser on memory ----

struct ParseCase {
    const char* name;
    std::string header;  // the pixel data follows it
    int width, height;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// Derives from the plain googletest base, not TextureTest, because the parser works on memory and
// needs no GL context.
class ParsePpmAcceptsTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParsePpmAcceptsTest, ReturnsBytesRightAfterHeaderInFileOrder) {
    const ParseCase& c = GetParam();
    // Data bytes that look like blanks and digits must still be taken as samples.
    std::string data;
    // A 2 x 3 picture takes 18 bytes, cycling through newline, space, '7' and carriage return. The
    // first is a newline, so a parser that skipped one more blank after the header would return
    // shifted data.
    for (int i = 0; i < c.width * c.height * 3; ++i) data += "\n 7\r"[i % 4];
    // The extra text makes the file longer than the picture needs, which must not count as an
    // error.
    const std::string file = c.header + data + "trailing bytes are ignored";
    int width = 0, height = 0;
    unsigned char* pixels = __glmParsePPM(reinterpret_cast<const unsigned char*>(file.data()),
                                          file.size(), &width, &height);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pixels), data.size()), data);
    // The parser returns a heap copy that the caller owns and releases with std::free.
    std::free(pixels);
}

// The cases fix the header rules: '#' starts a comment only at the beginning of a line, the
// maximum doesn't change the three bytes per pixel, and text after the last value is ignored. The
// last case is the longest value line accepted, 62 blanks and 7 characters; the refusal test below
// uses 63 blanks, which makes 70.
INSTANTIATE_TEST_SUITE_P(
    Headers, ParsePpmAcceptsTest,
    ::testing::Values(
        ParseCase{"OneLine", "P6\n2 3 255\n", 2, 3},
        ParseCase{"EachValueOnItsOwnLine", "P6\n2\n3\n255\n", 2, 3},
        ParseCase{"HeightAndMaximumTogether", "P6\n2\n3 255\n", 2, 3},
        ParseCase{"CommentsBetweenValues", "P6\n# one\n2\n#two\n3 # not a comment\n255\n", 2, 3},
        ParseCase{"LineWithoutNumberPassedOver", "P6\nsize follows\n2 3 255\n", 2, 3},
        ParseCase{"MaximumNotTwoHundredFiftyFive", "P6\n2 3 65535\n", 2, 3},
        ParseCase{"MaximumZero", "P6\n2 3 0\n", 2, 3},
        ParseCase{"CarriageReturnLineEnds", "P6\r\n2 3 255\r\n", 2, 3},
        ParseCase{"TextAfterMaximum", "P6\n2 3 255 and more\n", 2, 3},
        ParseCase{"RestOfMagicLineUnused", "P6 9 9 255\n2 3 255\n", 2, 3},
        ParseCase{"LongMagicLinePassedOverWhole", "P6" + std::string(200, 'x') + "\n2 3 255\n", 2,
                  3},
        ParseCase{"LongCommentPassedOverWhole", "P6\n#" + std::string(100, ' ') + "9 9 9\n2 3 255\n",
                  2, 3},
        ParseCase{"ValueLineOfSixtyNineCharacters", "P6\n" + std::string(62, ' ') + "2 3 255\n", 2,
                  3}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(ParsePpmRefusesTest, HostileInputGivesNull) {
    const std::string fourPixels = pixelBytes(2, 2);
    // Some numbers are chosen to look harmless after wrapping. 4294967298 is 2^32 + 2 and would
    // become a width of 2 in 32 bits. A width of 1431655766 needs 4294967298 bytes per row, which
    // would also wrap to 2 and seem covered by the 12 bytes present.
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"magic cut", "P"},
        {"other magic", "P3\n2 2 255\n" + fourPixels},
        {"greyscale", "P5\n2 2 255\n" + fourPixels},
        {"magic without line end", "P6"},
        {"no values", "P6\n"},
        {"maximum missing", "P6\n2 2\n"},
        {"values without line end", "P6\n2 2 255"},
        {"comment without line end", "P6\n2 2\n# 255"},
        {"comments only", "P6\n# 2\n# 2\n# 255\n"},
        {"no data", "P6\n2 2 255\n"},
        {"data one byte short", "P6\n2 2 255\n" + fourPixels.substr(1)},
        {"zero width", "P6\n0 2 255\n" + fourPixels},
        {"zero height", "P6\n2 0 255\n" + fourPixels},
        {"negative width", "P6\n-2 2 255\n" + fourPixels},
        {"negative height", "P6\n2 -2 255\n" + fourPixels},
        {"width beyond int", "P6\n4294967298 2 255\n" + fourPixels},
        {"maximum beyond int", "P6\n2 2 99999999999999999999\n" + fourPixels},
        {"size product overflows", "P6\n2147483647 2147483647 255\n" + fourPixels},
        {"row bytes overflow int", "P6\n1431655766 1 255\n" + fourPixels},
        {"value line of seventy characters", "P6\n" + std::string(63, ' ') + "2 2 255\n" +
                                                 fourPixels},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An exact-size heap copy lets AddressSanitizer catch any read past the end.
        unsigned char* exact = static_cast<unsigned char*>(std::malloc(c.file.size() + 1));
        std::copy(c.file.begin(), c.file.end(), exact);
        // The -7 marks show that a refused file leaves both outputs untouched, even when the width
        // was readable and the fault came later.
        int width = -7, height = -7;
        EXPECT_EQ(__glmParsePPM(exact, c.file.size(), &width, &height), nullptr);
        EXPECT_EQ(width, -7);
        EXPECT_EQ(height, -7);
        std::free(exact);
    }
}

}  // namespace

namespace {

// A context that offers only GL 1.0 has no texture objects: the load makes no
// call it lacks, reads nothing, and warns once. Runs in a process of its own,
// whose context is made after the driver is told to offer GL 1.0.
TEST(OldContextChild, DISABLED_LoadTwiceUnderGl10) {
    // Mesa reads this variable when a context is made, so it has to be set before
    // ensureGlContext().
    setenv("MESA_GL_VERSION_OVERRIDE", "1.0", 1);
    ensureGlContext();
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    // The trailing blank is part of the check, so the version must be exactly 1.0. If the override
    // had no effect, the test stops here and doesn't go on to judge an ordinary context.
    ASSERT_EQ(std::string(version).substr(0, 4), "1.0 ") << version;
    TempDir dir;
    const std::string present = dir.write("present.ppm", "P6\n2 2\n255\n" + pixelBytes(2, 2));
    // Both loads share one capture, and the text is compared with a single warning, so a second
    // warning from the second load would fail the test. The second load also passes null for both
    // extents.
    const std::string err = captureStderr([&] {
        float width = 0.0f;
        float height = 0.0f;
        EXPECT_EQ(glmLoadTexture(present.c_str(), false, true, true, true, &width, &height), 0u);
        EXPECT_EQ(width, 1.0f);
        EXPECT_EQ(height, 1.0f);
        // A missing file is not even looked for.
        EXPECT_EQ(glmLoadTexture(dir.file("absent.png").c_str(), false, true, true, false, nullptr, nullptr), 0u);
    });
    EXPECT_EQ(err, "GLM: Warning: glmLoadTexture(): the GL context predates GL 1.1, textures are not loaded\n");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The child test carries the DISABLED_ prefix so that an ordinary run of this program skips it;
// this test starts it by its full name.
TEST(OldContext, TexturesAreRefusedWithoutCallsTheContextLacks) {
    const auto result = testing_support::runThisProgramsTest("OldContextChild.DISABLED_LoadTwiceUnderGl10", "");
    ASSERT_TRUE(result.exited) << result.out << result.err;
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    // An exit status of 0 is not enough, because googletest also succeeds when a filter matches no
    // test. The summary line shows that one test really ran.
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out << result.err;
}

}  // namespace
