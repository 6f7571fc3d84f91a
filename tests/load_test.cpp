// glmLoadOBJ: the lenient rules against tinyobjloader corner by corner and
// against glmReadOBJ wherever it reads a file right, the strict rules against
// glmReadOBJ, messages with their lines, the options, threads, memory running
// out and the caller's locale. Every load here also checks that nothing was
// written to standard output or error.
#include <gtest/gtest.h>

#include <glob.h>
#include <sys/resource.h>
#include <unistd.h>
#include <tiny_obj_loader.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "libraries/glm/glm_internal.h"
#include "support/test_support.h"

using testing_support::runInChild;
using testing_support::TempDir;

namespace {


using ModelPtr = std::unique_ptr<GlmModel, void (*)(GlmModel*)>;
// The deleter type is a plain function pointer, which a unique_ptr cannot default-construct. That
// is why the ModelPtr members below start as owned(nullptr), and why a model is wrapped here
// rather than by hand.
ModelPtr owned(GlmModel* model) { return ModelPtr(model, [](GlmModel* m) { if (m != nullptr) glmDelete(m); }); }

// Everything a model holds, as text: floats by their bits (whatever the
// locale), indices as read.
std::string describe(const GlmModel* m) {
    // The tests compare models by comparing these texts, so whatever should count as a difference
    // must be written out here. A field left out is a field no test would see change.
    std::string out;
    char text[64];
    // Writes 1.0f as 3f800000. By bits, 0 and -0 differ and a NaN equals itself, which a
    // comparison by value would get the other way round.
    auto number = [&](float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        std::snprintf(text, sizeof text, " %08x", static_cast<unsigned>(bits));
        out += text;
    };
    // A null array leaves the bare label, so a missing array and an array of zeros give different
    // texts.
    auto floats = [&](const char* what, const float* data, size_t count) {
        out += what;
        for (size_t i = 0; data != nullptr && i < count; ++i) number(data[i]);
        out += "\n";
    };
    // "-" marks a corner that has no such index. It must stay distinct from 0, because glmReadOBJ
    // can keep an index 0 that was written in the file.
    auto index = [](uint32_t i) { return i == GLM_NO_INDEX ? std::string("-") : std::to_string(i); };
    out += std::string("path ") + m->pathname + " library " + (m->mtllibname != nullptr ? m->mtllibname : "(none)") + "\n";
    out += "counts " + std::to_string(m->numvertices) + " " + std::to_string(m->numnormals) + " " +
           std::to_string(m->numtexcoords) + " " + std::to_string(m->numfacetnorms) + " " +
           std::to_string(m->numtriangles) + " " + std::to_string(m->numgroups) + " " +
           std::to_string(m->nummaterials) + " " + std::to_string(m->numtextures) + "\n";
    // The model's arrays count from 1, so one more element than the count is written and slot 0 is
    // compared as well. size_t(1) makes the sum, and with it the product, wide enough not to wrap
    // at 32 bits.
    floats("v", m->vertices, 3 * (m->numvertices + size_t(1)));
    floats("vn", m->normals, m->normals != nullptr ? 3 * (m->numnormals + size_t(1)) : 0);
    floats("vt", m->texcoords, m->texcoords != nullptr ? 2 * (m->numtexcoords + size_t(1)) : 0);
    floats("facet", m->facetnorms, m->facetnorms != nullptr ? 3 * (m->numfacetnorms + size_t(1)) : 0);
    for (uint32_t i = 0; i < m->numtriangles; ++i) {
        const GlmTriangle& t = m->triangles[i];
        out += "t";
        for (int k = 0; k < 3; ++k) out += " " + index(t.vindices[k]) + "/" + index(t.tindices[k]) + "/" + index(t.nindices[k]);
        out += " f" + index(t.findex) + " m" + std::to_string(t.material) + "\n";
    }
    // Groups are written in list order and their triangles in stored order, so two models that
    // differ just in order do not compare equal.
    for (const GlmGroup* g = m->groups; g != nullptr; g = g->next) {
        out += "g [" + std::string(g->name) + "] m" + std::to_string(g->material) + ":";
        for (uint32_t i = 0; i < g->numtriangles; ++i) out += " " + std::to_string(g->triangles[i]);
        out += "\n";
    }
    // Slot 0 is the default material, so nummaterials is one more than the number of newmtl
    // statements whenever a library was read.
    for (uint32_t i = 0; i < m->nummaterials; ++i) {
        const GlmMaterial& material = m->materials[i];
        out += "material [" + std::string(material.name) + "] map " + std::to_string(material.map_diffuse);
        floats("", material.diffuse, 4);
        floats("", material.ambient, 4);
        floats("", material.specular, 4);
        floats("", &material.shininess, 1);
    }
    for (uint32_t i = 0; i < m->numtextures; ++i) {
        out += "texture [" + std::string(m->textures[i].name) + "] " + std::to_string(m->textures[i].id);
        floats("", &m->textures[i].width, 1);
        floats("", &m->textures[i].height, 1);
    }
    return out;
}

// A glmLoadOBJ call and everything it said.
struct Loaded {
    ModelPtr model = owned(nullptr);
    GlmLoadError error{};
    std::vector<std::string> warnings;
    std::string streams;  // standard output and error during the call
};

// The text is copied into the vector at once, so nothing here depends on how long the reader keeps
// its message. `user` must be the vector that was set as options.user.
void collectWarning(void* user, const char* message) {
    static_cast<std::vector<std::string>*>(user)->push_back(message);
}

// Textures are skipped unless a test asks for them, so a load needs no image files and no GL
// context. The result owns its model, and the error record is meaningful just when that model is
// null.
Loaded load(const std::string& path, bool strict, bool skipTextures = true) {
    Loaded loaded;
    GlmLoadOptions options = {};
    options.strict = strict;
    options.skip_textures = skipTextures;
    options.warning = collectWarning;
    options.user = &loaded.warnings;
    std::memset(loaded.error.message, 'x', sizeof loaded.error.message);  // must be overwritten
    // No reader reports line -1, so an error record left untouched fails the checks on the line.
    loaded.error.line = -1;
    // GoogleTest allows one capture per stream at a time, so load must not be called while the
    // caller is capturing. Tests that capture for themselves call glmLoadOBJ directly.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    loaded.model = owned(glmLoadOBJ(path.c_str(), &options, &loaded.error));
    loaded.streams = testing::internal::GetCapturedStdout();
    loaded.streams += testing::internal::GetCapturedStderr();
    return loaded;
}

// A glmReadOBJ call with a fatal handler that throws, and its messages
// without their prefixes.
struct Classic {
    // After a failed reading the model is null and `fatal` holds the message; after a successful
    // one `fatal` stays empty.
    ModelPtr model = owned(nullptr);
    std::string fatal;
    std::vector<std::string> warnings;
};

// Thrown out of the fatal handler to unwind glmReadOBJ back to readClassic. The type is its own so
// that no other exception is taken for a refused file.
struct ClassicFailed {};

// Reports a 1 by 1 texture with the id 0 without opening a file. The models are compared whole, so
// this answer has to agree with what a load with skip_textures records.
unsigned int noTexture(const char*, bool, bool, bool, bool, float* width, float* height) {
    *width = *height = 1.0f;
    return 0;
}

// The handler and the texture loader are global to the library, so both are changed for this one
// call and put back afterwards. Because of that, readClassic is not for use from several threads
// at once.
Classic readClassic(const std::string& path) {
    Classic classic;
    const GlmFatalHandler previous = glmSetFatalHandler([] { throw ClassicFailed{}; });
    __glmSetTextureLoader(noTexture);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The exception ends here, so the captures below are closed and the globals restored whether
    // or not the file was read.
    try {
        classic.model = owned(glmReadOBJ(path.c_str()));
    } catch (const ClassicFailed&) {
    }
    // Standard output is fetched to end the capture and then dropped; the messages the tests
    // compare are on standard error.
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    __glmSetTextureLoader(nullptr);
    glmSetFatalHandler(previous);
    // Messages may hold line ends of their own: each runs to the next prefix.
    const std::string warning = "GLM: Warning: ";
    const std::string fatal = "GLM: Fatal Error: ";
    size_t at = 0;
    while (at < err.size()) {
        // The loop relies on each message starting with one of the two prefixes: the output's
        // first one at 0, later ones where the previous search stopped.
        const bool isFatal = err.compare(at, fatal.size(), fatal) == 0;
        const size_t start = at + (isFatal ? fatal.size() : warning.size());
        // npos is the largest size_t, so min picks whichever prefix was found. When neither was,
        // the message runs to the end of the output.
        size_t next = std::min(err.find(warning, start), err.find(fatal, start));
        if (next == std::string::npos) next = err.size();
        // Cut out without its prefix, then stripped of trailing line ends. The assignment below
        // picks its target by kind: emplace_back returns the new element, and it runs for warnings
        // alone.
        std::string text = err.substr(start, next - start);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        (isFatal ? classic.fatal : classic.warnings.emplace_back()) = text;
        // `next` lies past the prefix just read, so each round moves forward and the loop ends.
        at = next;
    }
    return classic;
}

// "file:line: text" -> line and text, for a message about a file in `dir`.
struct Placed {
    std::string file;  // relative to dir
    long line = 0;
    std::string text;
};
Placed place(const std::string& message, const std::string& dir) {
    Placed placed;
    // The search starts behind the directory, so a colon in its name cannot end the file name. A
    // message with no colon there gives an empty Placed.
    const size_t colon = message.find(':', dir.size());
    if (colon == std::string::npos) return placed;
    placed.file = message.substr(dir.size() + 1, colon - dir.size() - 1);
    size_t end = colon + 1;
    while (end < message.size() && std::isdigit(static_cast<unsigned char>(message[end]))) ++end;
    // Digits count as a line number when ": " follows them. Otherwise the text starts two
    // characters after the colon, past the blank.
    if (end > colon + 1 && message.compare(end, 2, ": ") == 0) {
        placed.line = std::stol(message.substr(colon + 1, end - colon - 1));
        placed.text = message.substr(end + 2);
    } else {
        placed.text = message.substr(colon + 2);
    }
    return placed;
}

// tinyobjloader's reading of a file: faces as written, not triangulated.
struct Tiny {
    // `ok` is the library's own verdict; use reads() to learn whether the indices can be followed.
    bool ok = false;
    std::string warning, error;
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
};

Tiny readTiny(const std::string& path) {
    Tiny tiny;
    tinyobj::ObjReaderConfig config;
    // Polygons stay whole so that expectSameCorners can fan them itself. The library's own
    // triangulation may cut a polygon along another diagonal, which would look like a difference
    // in geometry.
    config.triangulate = false;
    config.vertex_color = false;
    tinyobj::ObjReader reader;
    tiny.ok = reader.ParseFromFile(path, config);
    tiny.warning = reader.Warning();
    tiny.error = reader.Error();
    tiny.attrib = reader.GetAttrib();
    tiny.shapes = reader.GetShapes();
    return tiny;
}

// tinyobjloader reads a file when it says so and every corner refers to
// something (it returns true for faces whose indices are out of range).
bool reads(const Tiny& tiny) {
    // Run this before expectSameCorners, which follows the indices without checking them.
    if (!tiny.ok) return false;
    for (const tinyobj::shape_t& shape : tiny.shapes) {
        for (const tinyobj::index_t& c : shape.mesh.indices) {
            // Indices count from 0 into flat arrays. Four vertices are 12 floats: index 3 starts
            // at 9 and is in range, index 4 starts at 12 and is not.
            if (c.vertex_index < 0 || 3 * size_t(c.vertex_index) >= tiny.attrib.vertices.size()) return false;
            // A negative index means the corner has no texture coordinate, which is allowed; the
            // same goes for normals. A vertex has no such exception.
            if (c.texcoord_index >= 0 && 2 * size_t(c.texcoord_index) >= tiny.attrib.texcoords.size()) return false;
            if (c.normal_index >= 0 && 3 * size_t(c.normal_index) >= tiny.attrib.normals.size()) return false;
        }
    }
    return true;
}

// Floats parsed by two readers: the same, or NaN both, or one unit in the
// last place apart (tinyobjloader rounds through double).
bool sameFloat(float a, float b) {
    // NaN is unequal to itself, so it is settled before the comparisons below, which would call
    // two NaNs different.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // nextafter moves a by one representable float towards b, so reaching b means they are
    // neighbours. Equality comes first and also accepts equal infinities and 0 against -0.
    return a == b || std::nextafter(a, b) == b;
}

// Fans tinyobjloader's faces as the library does, (0 1 2) (0 2 3) ..., and
// compares every corner's position, texture coordinate and normal with the
// model's. Vertices listed in `misread` are those tinyobjloader reads
// otherwise (Microsoft's "1.#IND" as 1): there the model must hold NaN or an
// infinity.
void expectSameCorners(const GlmModel* model, const Tiny& tiny, const std::vector<uint32_t>& misread = {}) {
    // Counts on through all shapes, because the model keeps its triangles in one array in file
    // order while tinyobjloader splits them by shape.
    uint32_t triangle = 0;
    size_t mismatches = 0;
    for (const tinyobj::shape_t& shape : tiny.shapes) {
        // Each shape has an index array of its own, so the position of a face's first corner
        // starts again at 0.
        size_t first = 0;
        for (const unsigned char corners : shape.mesh.num_face_vertices) {
            // A face of four corners gives i = 1 and 2, the fans (0 1 2) and (0 2 3). A face of
            // fewer than three gives none, in line with the lenient rules, which skip it.
            for (size_t i = 1; i + 1 < corners; ++i) {
                const size_t fan[3] = {first, first + i, first + i + 1};
                // Checked before the triangle is read, since the faces of tinyobjloader and not
                // the model's count drive the loop.
                ASSERT_LT(triangle, model->numtriangles) << "tinyobjloader has more triangles";
                const GlmTriangle& t = model->triangles[triangle];
                // After ten mismatches corners are no longer compared, so one shifted index in a
                // large file does not flood the log. The triangles are still counted, which keeps
                // the final check valid.
                for (int k = 0; k < 3 && mismatches < 10; ++k) {
                    const tinyobj::index_t& c = shape.mesh.indices[fan[k]];
                    const std::string where = "triangle " + std::to_string(triangle) + " corner " + std::to_string(k);
                    // This index counts from 1 and tinyobjloader's from 0. Both are used unchanged
                    // as offsets below, because the model's arrays have an extra slot 0.
                    const uint32_t v = t.vindices[k];
                    const bool otherwise = std::find(misread.begin(), misread.end(), v) != misread.end();
                    for (int a = 0; a < 3; ++a) {
                        const float mine = model->vertices[3 * size_t(v) + a];
                        const float theirs = tiny.attrib.vertices[3 * size_t(c.vertex_index) + a];
                        // For a listed vertex all three coordinates must be NaN or infinite, so an
                        // ordinary number in one of them fails too.
                        const bool same = otherwise ? !std::isfinite(mine) : sameFloat(mine, theirs);
                        if (!same) ++mismatches;
                        EXPECT_TRUE(same) << where << " position " << a << ": " << mine << " vs " << theirs;
                    }
                    // A missing index must be missing in both readers: a model that made one up
                    // would fail here even if the value it pointed to looked right.
                    if (c.texcoord_index < 0) {
                        EXPECT_EQ(t.tindices[k], GLM_NO_INDEX) << where;
                    } else {
                        ASSERT_NE(t.tindices[k], GLM_NO_INDEX) << where;
                        for (int a = 0; a < 2; ++a) {
                            const float mine = model->texcoords[2 * size_t(t.tindices[k]) + a];
                            const float theirs = tiny.attrib.texcoords[2 * size_t(c.texcoord_index) + a];
                            if (!sameFloat(mine, theirs)) ++mismatches;
                            EXPECT_TRUE(sameFloat(mine, theirs)) << where << " texture coordinate " << a;
                        }
                    }
                    if (c.normal_index < 0) {
                        EXPECT_EQ(t.nindices[k], GLM_NO_INDEX) << where;
                    } else {
                        ASSERT_NE(t.nindices[k], GLM_NO_INDEX) << where;
                        for (int a = 0; a < 3; ++a) {
                            const float mine = model->normals[3 * size_t(t.nindices[k]) + a];
                            const float theirs = tiny.attrib.normals[3 * size_t(c.normal_index) + a];
                            if (!sameFloat(mine, theirs)) ++mismatches;
                            EXPECT_TRUE(sameFloat(mine, theirs)) << where << " normal " << a;
                        }
                    }
                }
                // Advanced for each fan triangle, not for each face, to stay in step with the
                // model's array.
                ++triangle;
            }
            first += corners;
        }
    }
    // The loop catches a model with too few triangles; this catches one with triangles left over.
    EXPECT_EQ(triangle, model->numtriangles) << "triangles: tinyobjloader's fanned faces against the model's";
}

// The strict rules are glmReadOBJ's: the same model, or the same fatal
// error at a line; the same warnings, each at a line.
void expectStrictIsClassic(const std::string& path, const std::string& dir, long errorLine = -1) {
    // glmReadOBJ decides what is expected: if it gives a model the strict load must give the same
    // one, and if it fails the strict load must fail with its words. `dir` is the folder of the
    // file, needed to strip the place from the strict messages.
    const Loaded strict = load(path, true);
    const Classic classic = readClassic(path);
    EXPECT_EQ(strict.streams, "");
    if (classic.model != nullptr) {
        ASSERT_NE(strict.model, nullptr) << strict.error.message;
        EXPECT_EQ(describe(strict.model.get()), describe(classic.model.get()));
    } else {
        ASSERT_EQ(strict.model, nullptr) << "glmReadOBJ failed with: " << classic.fatal;
        const Placed placed = place(strict.error.message, dir);
        EXPECT_EQ(placed.text, classic.fatal) << strict.error.message;
        EXPECT_EQ(strict.error.line, placed.line) << strict.error.message;
        // The default of -1 means that the caller states no line. A row's line is likewise not
        // looked at when glmReadOBJ reads the file.
        if (errorLine >= 0) {
            EXPECT_EQ(strict.error.line, errorLine) << strict.error.message;
        }
    }
    // The warnings are compared as whole lists, so their number and order count too. The line is
    // checked to be there, and is then dropped because glmReadOBJ gives none.
    std::vector<std::string> texts;
    for (const std::string& warning : strict.warnings) {
        const Placed placed = place(warning, dir);
        EXPECT_GT(placed.line, 0) << warning;
        texts.push_back(placed.text);
    }
    EXPECT_EQ(texts, classic.warnings);
}

// The search goes on behind the text just put in, so `to` may contain `from`: turning "\n" into
// "\r\n" does not find its own new line feed. `from` must not be empty, or the search would match
// at every step.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

// The third-party files: the lenient rules load every file whose corners
// all refer to something, with the same geometry at every corner as
// tinyobjloader where it reads the file and the same model as glmReadOBJ
// where that reads it, and refuse the others with the line to blame.
namespace corpus {

// A file that is refused can still have warnings, those given before the error was met, so both
// fields are checked for every row.
struct CorpusCase {
    const char* file;                   // under the corpus directory
    const char* error;                  // null: the file loads; "$" stands for its folder
    std::vector<const char*> warnings;  // every warning, in order
    std::vector<uint32_t> tinyMisreads; // vertices tinyobjloader reads otherwise
};
// GoogleTest finds this by argument-dependent lookup and prints the file name; without it a
// failing case would be shown as raw bytes.
void PrintTo(const CorpusCase& c, std::ostream* out) { *out << c.file; }

class Corpus : public ::testing::TestWithParam<CorpusCase> {};

// Three readings meet here. The expected messages come from the table, the geometry from
// tinyobjloader, and the whole model from glmReadOBJ when that reads the file.
TEST_P(Corpus, LoadsLikeTheOtherReadersOrNamesTheLineToBlame) {
    const CorpusCase& c = GetParam();
    const std::string path = std::string(CORPUS_DIR) + "/" + c.file;
    // Messages carry full paths, so the table writes "$" for this folder and stays independent of
    // where the corpus lies.
    const std::string folder = path.substr(0, path.rfind('/'));
    const Loaded loaded = load(path, false);
    EXPECT_EQ(loaded.streams, "");
    std::vector<std::string> expected;
    for (const char* warning : c.warnings) expected.push_back(replaceAll(warning, "$", folder));
    EXPECT_EQ(loaded.warnings, expected);
    const Tiny tiny = readTiny(path);
    if (c.error != nullptr) {
        ASSERT_EQ(loaded.model, nullptr);
        const std::string message = replaceAll(c.error, "$", folder);
        EXPECT_EQ(loaded.error.message, message);
        // The record's line must be the one in the message, since a caller may use either.
        EXPECT_EQ(loaded.error.line, place(message, folder).line);
        EXPECT_GT(loaded.error.line, 0);
        // Keeps the lenient rules from growing too strict: a file may be refused just when
        // tinyobjloader cannot follow it either.
        EXPECT_FALSE(reads(tiny)) << "tinyobjloader reads it";
        return;
    }
    ASSERT_NE(loaded.model, nullptr) << loaded.error.message;
    // Must hold before the corners are compared, as the comparison indexes tinyobjloader's arrays
    // directly.
    ASSERT_TRUE(reads(tiny)) << tiny.error << tiny.warning;
    expectSameCorners(loaded.model.get(), tiny, c.tinyMisreads);
    const Classic classic = readClassic(path);
    // glmReadOBJ refuses many of these files; for those there is no model to compare, and
    // tinyobjloader's corners are the check.
    if (classic.model != nullptr) {
        EXPECT_EQ(describe(loaded.model.get()), describe(classic.model.get()));
    }
}

TEST_P(Corpus, StrictRulesAreTheClassicReaders) {
    const std::string path = std::string(CORPUS_DIR) + "/" + GetParam().file;
    expectStrictIsClassic(path, path.substr(0, path.rfind('/')));
}

const std::vector<CorpusCase> kCorpus = {
        CorpusCase{"ajc_beetle/beetle.obj", nullptr,
                {"$/beetle.obj:3: material library \"$/VWBugMesh002.mtl\" skipped: it cannot be read",
                "$/beetle.obj:4: skipped \"o\": the model has no place for it (warned once per file)",
                "$/beetle.obj:2366: skipped \"s\": the model has no place for it (warned once per file)",
                "$/beetle.obj:2365: material \"None\" not found: its faces take the default material (warned once per name)"},
                {}},
        CorpusCase{"ajc_spot/spot.obj", nullptr,
                {},
                {}},
        CorpusCase{"ajc_teapot/teapot.obj", nullptr,
                {},
                {}},
        CorpusCase{"o2s_airboat/airboat.obj", nullptr,
                {"$/airboat.obj:4: material library \"$/./vp.mtl\" skipped: it cannot be read",
                "$/airboat.obj:5821: skipped \"s\": the model has no place for it (warned once per file)",
                "$/airboat.obj:7082: material \"bluteal\" not found: its faces take the default material (warned once per name)",
                "$/airboat.obj:7613: material \"black\" not found: its faces take the default material (warned once per name)",
                "$/airboat.obj:8756: material \"silver\" not found: its faces take the default material (warned once per name)",
                "$/airboat.obj:9590: material \"dkdkgrey\" not found: its faces take the default material (warned once per name)",
                "$/airboat.obj:10731: material \"bronze\" not found: its faces take the default material (warned once per name)",
                "$/airboat.obj:11627: material \"dkteal\" not found: its faces take the default material (warned once per name)",
                "$/airboat.obj:12392: material \"red\" not found: its faces take the default material (warned once per name)"},
                {}},
        CorpusCase{"o2s_box/box.obj", nullptr,
                {"$/box.obj:7: skipped \"o\": the model has no place for it (warned once per file)",
                "$/box.obj:22: material \"Default\" not found: its faces take the default material (warned once per name)"},
                {}},
        CorpusCase{"o2s_cube/cube.obj", nullptr,
                {},
                {}},
        CorpusCase{"o2s_cuber/cuber.obj", nullptr,
                {},
                {}},
        CorpusCase{"tol_catmark_torus_creases0/catmark_torus_creases0.obj", "$/catmark_torus_creases0.obj:62: normal index 1 in a face, but the file has no normals",
                {"$/catmark_torus_creases0.obj:94: skipped \"t\": the model has no place for it (warned once per file)"},
                {}},
        CorpusCase{"tol_cornell_box/cornell_box.obj", nullptr,
                {"$/cornell_box.obj:10: skipped \"o\": the model has no place for it (warned once per file)"},
                {}},
        CorpusCase{"tol_cube-vertex-w-component/cube-vertex-w-component.obj", nullptr,
                {},
                {}},
        CorpusCase{"tol_cube-vertexcol/cube-vertexcol.obj", nullptr,
                {},
                {}},
        CorpusCase{"tol_cube/cube.obj", nullptr,
                {},
                {}},
        CorpusCase{"tol_invalid-relative-texture-index/invalid-relative-texture-index.obj", "$/invalid-relative-texture-index.obj:2: face corner \"1/-2\" reaches back past the first texture coordinate (1 read so far)",
                {},
                {}},
        CorpusCase{"tol_invalid-relative-vertex-index/invalid-relative-vertex-index.obj", "$/invalid-relative-vertex-index.obj:1: face corner \"-4\" reaches back past the first vertex (0 read so far)",
                {},
                {}},
        CorpusCase{"tol_issue-140-zero-face-idx/issue-140-zero-face-idx.obj", "$/issue-140-zero-face-idx.obj:16: index 0 in face corner \"0/0/0\" (indices start at 1)",
                {},
                {}},
        CorpusCase{"tol_issue-161-inconsistent-f/issue-161-inconsistent-f.obj", nullptr,
                {"$/issue-161-inconsistent-f.obj:1: skipped \"o\": the model has no place for it (warned once per file)",
                "$/issue-161-inconsistent-f.obj:20: skipped \"s\": the model has no place for it (warned once per file)",
                "$/issue-161-inconsistent-f.obj:19: material \"cube\" not found: its faces take the default material (warned once per name)"},
                {}},
        CorpusCase{"tol_issue-235-usemtl-then-o/issue-235-usemtl-then-o.obj", nullptr,
                {"$/issue-235-usemtl-then-o.obj:15: skipped \"o\": the model has no place for it (warned once per file)"},
                {}},
        CorpusCase{"tol_issue-246-usemtl-whitespace/issue-246-usemtl-whitespace.obj", nullptr,
                {"$/issue-246-usemtl-whitespace.obj:16: skipped \"o\": the model has no place for it (warned once per file)"},
                {}},
        CorpusCase{"tol_leading-decimal-dot-issue-201/leading-decimal-dot-issue-201.obj", nullptr,
                {"$/leading-decimal-dot-issue-201.mtl:5: skipped \"Kt\": the model has no place for it (warned once per file)",
                "$/leading-decimal-dot-issue-201.obj:2: skipped \"o\": the model has no place for it (warned once per file)"},
                {}},
        CorpusCase{"tol_leading-zero-in-exponent-notation-issue-210/leading-zero-in-exponent-notation-issue-210.obj", nullptr,
                {"$/leading-zero-in-exponent-notation-issue-210.mtl:5: skipped \"Kt\": the model has no place for it (warned once per file)",
                "$/leading-zero-in-exponent-notation-issue-210.obj:2: skipped \"o\": the model has no place for it (warned once per file)"},
                {}},
        CorpusCase{"tol_line-prim/line-prim.obj", nullptr,
                {"$/line-prim.obj:15: skipped \"l\": the model has no place for it (warned once per file)"},
                {}},
        CorpusCase{"tol_missing_material_file/missing_material_file.obj", nullptr,
                {"$/missing_material_file.obj:10: skipped \"o\": the model has no place for it (warned once per file)",
                "$/missing_material_file.obj:11: material \"white\" not found: its faces take the default material (warned once per name)",
                "$/missing_material_file.obj:32: material \"light\" not found: its faces take the default material (warned once per name)",
                "$/missing_material_file.obj:56: material \"blue\" not found: its faces take the default material (warned once per name)",
                "$/missing_material_file.obj:64: material \"green\" not found: its faces take the default material (warned once per name)",
                "$/missing_material_file.obj:72: material \"red\" not found: its faces take the default material (warned once per name)"},
                {}},
        CorpusCase{"tol_mtl_filename_with_whitespace_issue46/mtl filename with whitespace issue46.obj", nullptr,
                {"$/mtl filename with whitespace issue46.obj:1: material library \"$/invalid file with spaces.mtl\" skipped: it cannot be read",
                "$/mtl filename with whitespace issue46.obj:1: material library \"$/invalid-file-without-spaces.mtl\" skipped: it cannot be read"},
                {}},
        CorpusCase{"tol_mtllib-multiple-files-issue-112/mtllib-multiple-files-issue-112.obj", nullptr,
                {"$/mtllib-multiple-files-issue-112.obj:1: material library \"$/invalid-file-bbb.mtl\" skipped: it cannot be read",
                "$/mtllib-multiple-files-issue-112.obj:1: material library \"$/invalid-file-aaa.mtl\" skipped: it cannot be read",
                "$/mtllib-multiple-files-issue-112.obj:2: skipped \"o\": the model has no place for it (warned once per file)"},
                {}},
        CorpusCase{"tol_points-prim/points-prim.obj", nullptr,
                {"$/points-prim.obj:15: skipped \"p\": the model has no place for it (warned once per file)"},
                {}},
        CorpusCase{"tol_skin-weight/skin-weight.obj", nullptr,
                {"$/skin-weight.obj:13: skipped \"vw\": the model has no place for it (warned once per file)"},
                {}},
        CorpusCase{"tol_smoothing-group-two-squares/smoothing-group-two-squares.obj", "$/smoothing-group-two-squares.obj:21: normal index 1 in a face, but the file has no normals",
                {"$/smoothing-group-two-squares.obj:20: skipped \"s\": the model has no place for it (warned once per file)"},
                {}},
        // tinyobjloader reads "nan", "inf" and Microsoft's "1.#IND" and "1.#INF" as other numbers.
        CorpusCase{"tol_test-nan/test-nan.obj", nullptr,
                {"$/test-nan.obj:10: skipped \"o\": the model has no place for it (warned once per file)"},
                {1, 2, 3, 4}},
        CorpusCase{"tol_texture-filename-with-whitespace/texture-filename-with-whitespace.obj", nullptr,
                {"$/texture-filename-with-whitespace.mtl:13: skipped \"bump\": the model has no place for it (warned once per file)"},
                {}},
        CorpusCase{"tol_texture-options-issue-85/texture-options-issue-85.obj", nullptr,
                {"$/texture-options-issue-85.mtl:5: skipped \"Kt\": the model has no place for it (warned once per file)",
                "$/texture-options-issue-85.mtl:6: skipped \"map_Ka\": the model has no place for it (warned once per file)",
                "$/texture-options-issue-85.mtl:8: skipped \"map_Ks\": the model has no place for it (warned once per file)",
                "$/texture-options-issue-85.mtl:9: skipped \"map_Ns\": the model has no place for it (warned once per file)",
                "$/texture-options-issue-85.mtl:10: skipped \"map_bump\": the model has no place for it (warned once per file)",
                "$/texture-options-issue-85.mtl:34: skipped \"map_d\": the model has no place for it (warned once per file)",
                "$/texture-options-issue-85.mtl:36: skipped \"disp\": the model has no place for it (warned once per file)",
                "$/texture-options-issue-85.obj:2: skipped \"o\": the model has no place for it (warned once per file)"},
                {}},
        CorpusCase{"tol_usemtl-issue-68/usemtl-issue-68.obj", nullptr,
                {"$/usemtl-issue-68.obj:5: skipped \"o\": the model has no place for it (warned once per file)",
                "$/usemtl-issue-68.obj:416: skipped \"s\": the model has no place for it (warned once per file)"},
                {}}};

// A test is named after the folder of its file, so "tol_cube-vertexcol/..." becomes
// "tol_cube_vertexcol". GoogleTest wants unique names made of letters, digits and underscores, so
// folders must still differ after the replacement.
INSTANTIATE_TEST_SUITE_P(
    Files, Corpus, ::testing::ValuesIn(kCorpus), [](const ::testing::TestParamInfo<CorpusCase>& info) {
        // Takes the characters up to the slash, so every row has to have one.
        std::string name(info.param.file, std::strchr(info.param.file, '/'));
        for (char& c : name) {
            // isalnum is defined for values of unsigned char and EOF, hence the cast for
            // characters that may be negative.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

// The table holds every OBJ file of the corpus, and the readers' counts of
// what they load: glmLoadOBJ every file whose corners all refer to
// something; tinyobjloader returns true for all but one, four of them with
// corners that refer to nothing; glmReadOBJ reads about half.
TEST(CorpusCounts, LoadedAndRefusedByEachReader) {
    std::vector<std::string> listed, found;
    // Comparing this list with the directory makes a file added without a row fail, as well as a
    // row whose file is gone.
    for (const CorpusCase& c : kCorpus) listed.push_back(c.file);
    glob_t matches;
    // glob also returns non-zero when nothing matches, so an empty or misplaced corpus fails here
    // and does not pass as a comparison of nothing.
    ASSERT_EQ(glob(CORPUS_DIR "/*/*.obj", 0, nullptr, &matches), 0);
    for (size_t i = 0; i < matches.gl_pathc; ++i) {
        // Drops the directory and the slash behind it to get the form used in the table. The copy
        // is made before globfree releases the paths.
        found.push_back(std::string(matches.gl_pathv[i]).substr(std::strlen(CORPUS_DIR) + 1));
    }
    globfree(&matches);
    // The table's order and glob's order need not agree, so both lists are sorted.
    std::sort(listed.begin(), listed.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(listed, found);

    int loaded = 0, classic = 0, tinyTrue = 0, tinyReads = 0;
    for (const CorpusCase& c : kCorpus) {
        const std::string path = std::string(CORPUS_DIR) + "/" + c.file;
        // Each comparison yields 0 or 1, and the model it tested is freed at the end of the
        // statement.
        loaded += load(path, false).model != nullptr;
        classic += readClassic(path).model != nullptr;
        const Tiny tiny = readTiny(path);
        tinyTrue += tiny.ok;
        tinyReads += reads(tiny);
    }
    const int files = static_cast<int>(kCorpus.size());
    std::printf("corpus of %d files: glmLoadOBJ loads %d (refuses %d), glmReadOBJ reads %d (refuses %d), "
                "tinyobjloader returns true for %d (false for %d), %d of them with every corner referring to something\n",
                files, loaded, files - loaded, classic, files - classic, tinyTrue, files - tinyTrue, tinyReads);
    // Equal totals, while the cases above already check file by file that the two readers agree.
    // The other totals are printed for information and not asserted.
    EXPECT_EQ(loaded, tinyReads);
}

}  // namespace corpus

// One small file per rule of the lenient reading.
namespace rules {

enum class TinyReads {
    Same,       // tinyobjloader reads the file, with the same corners
    Refuses,    // it returns false, or corners that refer to nothing
    Otherwise,  // it reads the file, as another model (the rule says why ours is right)
};

struct RuleCase {
    const char* name;
    std::string obj;                                         // model.obj
    std::vector<std::pair<std::string, std::string>> files;  // written beside it
    std::string error;                                       // empty: loads; else "file:line: text"
    std::vector<std::string> warnings;                       // "file:line: text"
    TinyReads tiny;
    // Null when glmReadOBJ refuses the file or reads the same model; else
    // what it reads otherwise.
    const char* classic;
    // An empty function means there is nothing more to say than the comparisons with the other
    // readers already do. It runs just for rows that load.
    std::function<void(const GlmModel*)> check = nullptr;  // what the rule says of the model
};
void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

// Builds the expected warning from its place, such as "model.obj:5", and the word, so the rows
// need not repeat the wording.
std::string skipped(const std::string& where, const std::string& word) {
    return where + ": skipped \"" + word + "\": the model has no place for it (warned once per file)";
}

const std::string SQUARE = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

// Corner indices of triangle i: vertex, texture coordinate and normal.
uint32_t vOf(const GlmModel* m, uint32_t i, int corner) { return m->triangles[i].vindices[corner]; }
// These return the stored index, which counts from 1, or GLM_NO_INDEX for a corner without one.
uint32_t tOf(const GlmModel* m, uint32_t i, int corner) { return m->triangles[i].tindices[corner]; }
uint32_t nOf(const GlmModel* m, uint32_t i, int corner) { return m->triangles[i].nindices[corner]; }

// GoogleTest makes a new fixture for each test, so every row gets a directory of its own and no
// library of another row can be found by mistake.
class Rules : public ::testing::TestWithParam<RuleCase> {
protected:
    std::string write() {
        // The libraries are written before the model that names them, and the path returned is the
        // model's.
        for (const auto& file : GetParam().files) dir_.write(file.first, file.second);
        return dir_.write("model.obj", GetParam().obj);
    }
    TempDir dir_;
};

// Checks messages first, then the model against the row's own claims, and last against both other
// readers. A row that changes the rules has to keep all three in agreement.
TEST_P(Rules, LenientReadingFollowsTheRule) {
    const RuleCase& c = GetParam();
    const std::string path = write();
    const Loaded loaded = load(path, false);
    EXPECT_EQ(loaded.streams, "");
    std::vector<std::string> expected;
    for (const std::string& warning : c.warnings) {
        // The warning's own place is put under the directory, and "$DIR" covers a second path
        // inside the text, as in the message about a library that cannot be read.
        expected.push_back(replaceAll(dir_.path() + "/" + warning, "$DIR", dir_.path()));
    }
    EXPECT_EQ(loaded.warnings, expected);
    const Tiny tiny = readTiny(path);
    if (!c.error.empty()) {
        ASSERT_EQ(loaded.model, nullptr);
        EXPECT_EQ(loaded.error.message, dir_.path() + "/" + c.error);
        // Read back from the message, so the rows state the line once.
        EXPECT_EQ(loaded.error.line, place(loaded.error.message, dir_.path()).line);
        EXPECT_GT(loaded.error.line, 0);
    } else {
        ASSERT_NE(loaded.model, nullptr) << loaded.error.message;
        if (c.check) c.check(loaded.model.get());
    }
    switch (c.tiny) {
    case TinyReads::Same:
        // Guards the row itself: without a model there would be nothing to compare, and the next
        // check would read through a null pointer.
        ASSERT_TRUE(c.error.empty()) << "a row cannot refuse what tinyobjloader reads the same";
        ASSERT_TRUE(reads(tiny)) << tiny.error << tiny.warning;
        expectSameCorners(loaded.model.get(), tiny);
        break;
    case TinyReads::Refuses:
        EXPECT_FALSE(reads(tiny));
        break;
    case TinyReads::Otherwise:
        // Just the library's verdict is asked for here, not reads(): it may accept the file and
        // still leave an index that refers to nothing.
        EXPECT_TRUE(tiny.ok);
        break;
    }
    const Classic classic = readClassic(path);
    // Three outcomes are told apart: both read the file, just glmReadOBJ does, or glmReadOBJ
    // refuses it, in which case nothing is compared.
    if (classic.model != nullptr && loaded.model != nullptr) {
        if (c.classic == nullptr) {
            EXPECT_EQ(describe(loaded.model.get()), describe(classic.model.get()));
        } else {
            // The note has to stay true: if the two readers came to agree on this file, the row
            // would fail until its note was made null.
            EXPECT_NE(describe(loaded.model.get()), describe(classic.model.get())) << "glmReadOBJ: " << c.classic;
        }
    } else if (classic.model != nullptr) {
        // A file the lenient rules refuse while glmReadOBJ reads it must say what glmReadOBJ makes
        // of it.
        EXPECT_NE(c.classic, nullptr) << "glmReadOBJ reads the file";
    }
}

// The same files serve the strict rules, where glmReadOBJ alone decides, so the row's own
// expectations are not looked at.
TEST_P(Rules, StrictRulesAreTheClassicReaders) { expectStrictIsClassic(write(), dir_.path()); }

// Begins with the quotation mark that closes the quoted corner, so rows add it directly to the
// text of the corner.
const std::string FACE_TEXT = "\" is not a face corner (v, v/t, v//n or v/t/n)";

INSTANTIATE_TEST_SUITE_P(
    Cases, Rules,
    ::testing::Values(
        // Indices.
        RuleCase{"RelativeIndicesInEveryCornerForm",
                 SQUARE + "vt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\nvn 0 1 0\n"
                          "f -4 -3 -2\nf -4/-3 -3/-2 -2/-1\nf -4//-2 -3//-1 -1//-1\nf -4/-3/-2 -3/-2/-1 -2/-1/-1\n"
                          "v 5 5 5\nf -1 -2 -3\n",
                 {}, "", {}, TinyReads::Same, nullptr,
                 [](const GlmModel* m) {
                     // The first four faces see 4 vertices, 3 texture coordinates and 2 normals,
                     // so -4 is vertex 1, a texture index of -1 is 3 and a normal index of -2 is
                     // 1. The fifth comes after one more vertex, so its -1 is 5.
                     ASSERT_EQ(m->numtriangles, 5u);
                     EXPECT_EQ(vOf(m, 0, 0), 1u);
                     EXPECT_EQ(tOf(m, 1, 2), 3u);
                     EXPECT_EQ(nOf(m, 2, 0), 1u);
                     EXPECT_EQ(nOf(m, 3, 2), 2u);
                     EXPECT_EQ(vOf(m, 4, 0), 5u);  // counted from the vertices read before the face
                 }},
        RuleCase{"RelativeIndexBeforeTheFirst", SQUARE + "f -1 -2 -3\nf -1 -2 -5\n", {},
                 "model.obj:6: face corner \"-5\" reaches back past the first vertex (4 read so far)", {},
                 TinyReads::Refuses, nullptr},
        RuleCase{"RelativeNormalBeforeTheFirst", SQUARE + "vn 0 0 1\nf 1//-1 2//-2 3//-1\n", {},
                 "model.obj:6: face corner \"2//-2\" reaches back past the first normal (1 read so far)", {},
                 TinyReads::Otherwise, nullptr},
        RuleCase{"IndexZero", SQUARE + "f 1 2 3\nf 1/0 2/1 3/1\n", {},
                 "model.obj:6: index 0 in face corner \"1/0\" (indices start at 1)", {}, TinyReads::Refuses,
                 "the texture-coordinate index 0 kept"},
        RuleCase{"VertexIndexPastTheLast", SQUARE + "f 1 2 3\n# two\nf 1 2 3 4\nf 1 9 3\nf 1 2 4\n", {},
                 "model.obj:8: vertex index 9 in a face is past the last vertex (4)", {}, TinyReads::Refuses, nullptr},
        RuleCase{"NormalIndexPastTheLast", SQUARE + "vn 0 0 1\nf 1//1 2//1 3//1\nf 1//1 2//2 3//1\n", {},
                 "model.obj:7: normal index 2 in a face is past the last normal (1)", {}, TinyReads::Refuses, nullptr},
        RuleCase{"NormalIndexWithoutNormals", SQUARE + "f 1//1 2//1 3//1\n", {},
                 "model.obj:5: normal index 1 in a face, but the file has no normals", {}, TinyReads::Refuses, nullptr},
        RuleCase{"TexcoordIndexPastTheLast", SQUARE + "vt 0 0\nf 1/1 2/1 3/1\nf 1/1 2/5 3/1\n", {},
                 "model.obj:7: texture coordinate index 5 in a face is past the last texture coordinate (1)", {},
                 TinyReads::Refuses, "the index kept"},
        // A face may name vertices that come after it, as with glmReadOBJ.
        RuleCase{"VertexAfterItsFace", "f 1 2 3\n" + SQUARE, {}, "", {}, TinyReads::Same, nullptr,
                 [](const GlmModel* m) { EXPECT_EQ(m->numtriangles, 1u); }},

        // Material libraries.
        RuleCase{"MissingLibrary",
                 "mtllib missing.mtl\n" + SQUARE + "usemtl red\nf 1 2 3\nusemtl red\nf 1 3 4\nusemtl blue\nf 2 3 4\n",
                 {}, "",
                 {"model.obj:1: material library \"$DIR/missing.mtl\" skipped: it cannot be read",
                  "model.obj:6: material \"red\" not found: its faces take the default material (warned once per name)",
                  "model.obj:10: material \"blue\" not found: its faces take the default material (warned once per name)"},
                 TinyReads::Same, nullptr,
                 [](const GlmModel* m) {
                     // With no library read there is not even a default entry in the table, and
                     // mtllibname stays null although the file names a library. Material 0 on a
                     // triangle still stands for the default.
                     EXPECT_EQ(m->nummaterials, 0u);
                     EXPECT_EQ(m->mtllibname, nullptr);
                     EXPECT_EQ(m->triangles[2].material, 0u);
                 }},
        RuleCase{"Utf16Library", "mtllib lib.mtl\n" + SQUARE + "usemtl red\nf 1 2 3\n",
                 {{"lib.mtl", std::string("\xFF\xFEn\0e\0w\0m\0t\0l\0 \0r\0e\0d\0\n\0", 24)}}, "",
                 {"model.obj:1: material library \"$DIR/lib.mtl\" skipped: it cannot be read",
                  "model.obj:6: material \"red\" not found: its faces take the default material (warned once per name)"},
                 TinyReads::Same, nullptr},
        RuleCase{"LibraryNamesTriedInTurn", "mtllib first.mtl missing.mtl third.mtl\n" + SQUARE + "usemtl a\nf 1 2 3\n",
                 {{"first.mtl", "newmtl a\nKd 1 0 0\n"}, {"third.mtl", "newmtl b\n"}}, "",
                 {"model.obj:1: material library \"$DIR/missing.mtl\" skipped: it cannot be read"}, TinyReads::Same,
                 nullptr,
                 [](const GlmModel* m) {
                     // The name kept is that of the first library alone. Two materials are the
                     // default and "a": the "b" of third.mtl does not join the table.
                     EXPECT_STREQ(m->mtllibname, "first.mtl");
                     ASSERT_EQ(m->nummaterials, 2u);
                     EXPECT_EQ(m->triangles[0].material, 1u);
                 }},
        RuleCase{"BlankInALibraryName", "mtllib my\\ lib.mtl\n" + SQUARE + "usemtl a\nf 1 2 3\n",
                 {{"my lib.mtl", "newmtl a\n"}}, "", {}, TinyReads::Same, nullptr,
                 [](const GlmModel* m) { EXPECT_STREQ(m->mtllibname, "my lib.mtl"); }},
        RuleCase{"LibraryStatementsTheModelHasNoPlaceFor", "mtllib lib.mtl\n" + SQUARE + "usemtl a\nf 1 2 3\n",
                 {{"lib.mtl", "newmtl a\nKe 1 1 1\nNi 1.5\nTr 0.5\nmap_Ks s.png\nillum 1\nKa spectral a.rfl\n"
                              "Kd 0.5 0.25 0.125\nd -halo 0.5\nNs 50\nnewmtl b\nKe 0 0 0\nillum 1\nillum 3\n"}},
                 "",
                 {skipped("lib.mtl:2", "Ke"), skipped("lib.mtl:3", "Ni"), skipped("lib.mtl:4", "Tr"),
                  skipped("lib.mtl:5", "map_Ks"), skipped("lib.mtl:6", "illum 1"), skipped("lib.mtl:7", "Ka spectral"),
                  skipped("lib.mtl:9", "d -halo"), skipped("lib.mtl:14", "illum 3")},
                 TinyReads::Same, nullptr,
                 [](const GlmModel* m) {
                     // The three materials are the default, "a" and "b". The alpha stays 1 because
                     // "d -halo 0.5" is skipped as a whole and not read as 0.5, and Ns 50 is
                     // stored as 50 * 1.28 = 64.
                     ASSERT_EQ(m->nummaterials, 3u);
                     EXPECT_EQ(m->materials[1].diffuse[2], 0.125f);
                     EXPECT_EQ(m->materials[1].diffuse[3], 1.0f);
                     EXPECT_EQ(m->materials[1].shininess, 64.0f);
                 }},
        RuleCase{"NotANumberInALibrary", "mtllib lib.mtl\n" + SQUARE, {{"lib.mtl", "newmtl a\nKd 1 abc 0\n"}},
                 "lib.mtl:2: \"abc\" is not a number", {}, TinyReads::Otherwise, "Kd 1 0.8 0.8"},
        RuleCase{"NumberMissingInALibrary", "mtllib lib.mtl\n" + SQUARE, {{"lib.mtl", "newmtl a\nNs\nnewmtl b\n"}},
                 "lib.mtl:2: \"Ns\" needs 1 number", {}, TinyReads::Otherwise, "the Ns line passed over"},

        // Statements the model has no place for: one warning per word, at its first line.
        RuleCase{"SkippedStatements",
                 SQUARE + "o box\ns 1\nf 1 2 3\nl 1 2\np 1\nvp 0.5\nusemap wood\nmg 1\nmaplib a.map\nbevel on\n"
                          "lod 1\nfrobnicate 3\no box\ns off\nl 2 3\nvp 1\nfrobnicate\nf 1 3 4\n",
                 {}, "",
                 {skipped("model.obj:5", "o"), skipped("model.obj:6", "s"), skipped("model.obj:8", "l"),
                  skipped("model.obj:9", "p"), skipped("model.obj:10", "vp"), skipped("model.obj:11", "usemap"),
                  skipped("model.obj:12", "mg"), skipped("model.obj:13", "maplib"), skipped("model.obj:14", "bevel"),
                  skipped("model.obj:15", "lod"), skipped("model.obj:16", "frobnicate")},
                 TinyReads::Same, nullptr,
                 [](const GlmModel* m) {
                     // Eleven different words give eleven warnings, although "o", "s", "l", "vp"
                     // and "frobnicate" each come twice. The faces between them are still read.
                     EXPECT_EQ(m->numtriangles, 2u);
                     EXPECT_EQ(m->numgroups, 1u);  // "o" makes no group
                 }},
        RuleCase{"FreeFormStatements",
                 SQUARE + "cstype bspline\ndeg 3\ncurv 0 1 1 2 3 4\nparm u 0 0 0 0 1 1 1 1\nend\n"
                          "surf 0 1 0 1 1 2 3 4\ntrim 0 1 1\nend\nf 1 2 3\n",
                 {}, "",
                 {skipped("model.obj:5", "cstype"), skipped("model.obj:6", "deg"), skipped("model.obj:7", "curv"),
                  skipped("model.obj:8", "parm"), skipped("model.obj:9", "end"), skipped("model.obj:10", "surf"),
                  skipped("model.obj:11", "trim")},
                 TinyReads::Same, nullptr},
        RuleCase{"SeventeenKindsOfStatement",
                 SQUARE + "a1\na2\na3\na4\na5\na6\na7\na8\na9\na10\na11\na12\na13\na14\na15\na16\na17\na18\na1\n",
                 {}, "",
                 {skipped("model.obj:5", "a1"), skipped("model.obj:6", "a2"), skipped("model.obj:7", "a3"),
                  skipped("model.obj:8", "a4"), skipped("model.obj:9", "a5"), skipped("model.obj:10", "a6"),
                  skipped("model.obj:11", "a7"), skipped("model.obj:12", "a8"), skipped("model.obj:13", "a9"),
                  skipped("model.obj:14", "a10"), skipped("model.obj:15", "a11"), skipped("model.obj:16", "a12"),
                  skipped("model.obj:17", "a13"), skipped("model.obj:18", "a14"), skipped("model.obj:19", "a15"),
                  skipped("model.obj:20", "a16"),
                  "model.obj:21: skipped \"a17\": the model has no place for it (from here on, statements skipped "
                  "are not warned about)"},
                 TinyReads::Same, nullptr},
        RuleCase{"VertexColoursAndW", "v 0 0 0 1 0 0\nv 1 0 0 0.5\nv 1 1 0 0 1 0 0.5\nf 1 2 3\n", {}, "", {},
                 TinyReads::Same, nullptr,
                 [](const GlmModel* m) {
                     // The vertices carry 6, 4 and 7 numbers. Reading the third one's y at offset
                     // 3 * 3 + 1 as 1 shows that the extra numbers were passed over and not taken
                     // for further coordinates.
                     ASSERT_EQ(m->numvertices, 3u);
                     EXPECT_EQ(m->vertices[3 * 3 + 1], 1.0f);
                 }},
        RuleCase{"OldFaceKeyword", SQUARE + "fo 1 2 3 4\n", {}, "", {}, TinyReads::Otherwise, nullptr,
                 [](const GlmModel* m) { EXPECT_EQ(m->numtriangles, 2u); }},

        // Lines.
        RuleCase{"BackslashContinuesALine",
                 SQUARE + "f 1 2 \\\n3 4\ng long \\\r\nname\n# a comment \\\nv 9 9 9\nf 1 \\\n\\\n 5 3\n", {}, "", {},
                 TinyReads::Refuses, "a backslash as a word",
                 [](const GlmModel* m) {
                     // Five vertices are the square's four and the one after the comment.
                     EXPECT_EQ(m->numvertices, 5u);  // the comment is not continued
                     // The quadrangle joined over two lines gives two triangles and the last face
                     // one. That last face crosses two joints in a row, the second on a line
                     // holding nothing but a backslash.
                     ASSERT_EQ(m->numtriangles, 3u);
                     EXPECT_EQ(vOf(m, 1, 2), 4u);
                     // Each byte of a joint becomes a blank: the one before the backslash, the
                     // backslash, the CR and the LF make four between the words.
                     EXPECT_STREQ(m->groups->name, " long    name");
                     EXPECT_EQ(vOf(m, 2, 1), 5u);
                 }},
        RuleCase{"CarriageReturnLines", "# made on a Macintosh\r" + replaceAll(SQUARE, "\n", "\r") + "g box\rf 1 2 3 4\r",
                 {}, "", {}, TinyReads::Same, "everything after the comment as part of it",
                 [](const GlmModel* m) {
                     // If a lone CR did not end the comment on the first line, the whole file
                     // would be comment and there would be no triangles.
                     EXPECT_EQ(m->numtriangles, 2u);
                     EXPECT_STREQ(m->groups->name, " box");
                 }},
        RuleCase{"CarriageReturnLineFeedLines", replaceAll(SQUARE + "g box\nf 1 2 3 4\n", "\n", "\r\n"), {}, "", {},
                 TinyReads::Same, nullptr},
        RuleCase{"FaceGoesOnOverALineThatBeginsWithANumber", SQUARE + "v 0 2 0\nf 1 2 3\n4 5\ng next\n", {}, "", {},
                 TinyReads::Otherwise, nullptr, [](const GlmModel* m) { EXPECT_EQ(m->numtriangles, 3u); }},

        // Numbers.
        RuleCase{"NotANumberInAVertex", "v 0 0 0\nv abc 0 0\n", {}, "model.obj:2: \"abc\" is not a number", {},
                 TinyReads::Otherwise, "0 for abc"},
        RuleCase{"NotANumberInAFace", SQUARE + "f 1 2 x\n", {}, "model.obj:5: \"x" + FACE_TEXT, {}, TinyReads::Refuses,
                 "a triangle 1 2 2"},
        RuleCase{"NumberMissing", "v 0 0 0\nv 1 2\nv 3 4 5\n", {}, "model.obj:2: \"v\" needs 3 numbers", {},
                 TinyReads::Otherwise, "0 for z"},
        RuleCase{"TexcoordNeedsOneNumber", "vt\n", {}, "model.obj:1: \"vt\" needs 1 number", {}, TinyReads::Otherwise,
                 "a texture coordinate 0 0"},
        RuleCase{"DecimalComma", "v 0 0 0\nv 1,5 0 0\n", {}, "model.obj:2: \"1,5\" is not a number", {},
                 TinyReads::Otherwise, "1 for 1,5"},
        RuleCase{"TextAfterAVertex", "v 0 0 0 0 oops\n", {}, "model.obj:1: unexpected \"oops\" at the end of the statement",
                 {}, TinyReads::Otherwise, "the vertex, passing over oops"},
        RuleCase{"TwoStatementsOnALine", SQUARE + "f 1 2 3 g x\n", {}, "model.obj:5: \"g" + FACE_TEXT, {},
                 TinyReads::Refuses, "a face and a group"},
        RuleCase{"CornerOfNoForm", SQUARE + "f 1 2 3/1/1/1\n", {}, "model.obj:5: \"3/1/1/1" + FACE_TEXT, {},
                 TinyReads::Refuses, "the corner as 3"},
        RuleCase{"MicrosoftInfinityAndNaN", "v 1.#INF -1.#IND 1.#QNAN0\nv -1.#INF00 0 0\nv 1 1 0\nf 1 2 3\n", {}, "", {},
                 TinyReads::Otherwise, "1 for 1.#INF, the rest of the line a comment",
                 [](const GlmModel* m) {
                     // Vertex 1 starts at offset 3, so its coordinates are an infinity and two
                     // kinds of NaN. Offset 6 is the x of vertex 2, whose trailing zeros after INF
                     // belong to the number.
                     EXPECT_EQ(m->vertices[3], INFINITY);
                     EXPECT_TRUE(std::isnan(m->vertices[4]));
                     EXPECT_TRUE(std::isnan(m->vertices[5]));
                     EXPECT_EQ(m->vertices[6], -INFINITY);
                 }},
        RuleCase{"NumbersOfEveryForm", "v 1e-3 -.5 0x1.8p1\nv inf -nan 1E+2\nv 0.1 3.4028235e38 1e-45\nf 1 2 3\n", {},
                 "", {}, TinyReads::Otherwise, nullptr,
                 [](const GlmModel* m) {
                     // Hexadecimal 0x1.8p1 is 1.5 * 2 = 3. The last number, at offset 3 * 3 + 2 =
                     // 11, is near the smallest float above zero and must not be flushed to 0.
                     EXPECT_EQ(m->vertices[3], 1e-3f);
                     EXPECT_EQ(m->vertices[5], 3.0f);
                     EXPECT_EQ(m->vertices[6], INFINITY);
                     EXPECT_EQ(m->vertices[11], 1e-45f);
                 }},

        // Faces.
        RuleCase{"EachCornerInItsOwnForm", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvn 0 0 1\nf 1/1/1 2 3//1\n", {}, "", {},
                 TinyReads::Same, "the second corner with the numbers of the first",
                 [](const GlmModel* m) {
                     // A corner has the indices it wrote and no others: the plain "2" does not
                     // inherit those of "1/1/1", and "3//1" has a normal without a texture
                     // coordinate.
                     EXPECT_EQ(tOf(m, 0, 0), 1u);
                     EXPECT_EQ(tOf(m, 0, 1), GLM_NO_INDEX);
                     EXPECT_EQ(nOf(m, 0, 1), GLM_NO_INDEX);
                     EXPECT_EQ(nOf(m, 0, 2), 1u);
                 }},
        RuleCase{"FaceWithFewerThanThreeCorners", SQUARE + "f 1 2\nf 1 2 3\nf 4\nf\n", {}, "",
                 {"model.obj:5: skipped a face with fewer than three corners (warned once per file)"}, TinyReads::Same,
                 "triangles with a corner repeated",
                 [](const GlmModel* m) { EXPECT_EQ(m->numtriangles, 1u); }},
        RuleCase{"PolygonsFanAroundTheirFirstCorner", SQUARE + "v 0 2 0\nf 1 2 3 4 5\n", {}, "", {}, TinyReads::Same,
                 nullptr,
                 [](const GlmModel* m) {
                     // Five corners give the triangles (1 2 3), (1 3 4) and (1 4 5); the last is
                     // checked because an error in the fan grows towards its end.
                     ASSERT_EQ(m->numtriangles, 3u);
                     EXPECT_EQ(vOf(m, 2, 0), 1u);
                     EXPECT_EQ(vOf(m, 2, 1), 4u);
                     EXPECT_EQ(vOf(m, 2, 2), 5u);
                 }},

        // Groups and materials as glmReadOBJ takes them.
        RuleCase{"GroupsAndMaterials",
                 "mtllib lib.mtl\n" + SQUARE + "g plain\nf 1 2 3\ng late\nf 1 2 3\nusemtl green\nf 1 3 4\n"
                                               "g early\nusemtl red\nf 2 3 4\ng carried\nf 1 2 4\nusemtl nothing\nf 1 2 3\n",
                 {{"lib.mtl", "newmtl red\nKd 1 0 0\nnewmtl green\nKd 0 1 0\nmap_Kd wood.png\n"}}, "",
                 {"model.obj:17: material \"nothing\" not found: its faces take the default material (warned once per name)"},
                 TinyReads::Same, nullptr,
                 [](const GlmModel* m) {
                     // Four named groups and the default one that every model here starts with.
                     // The texture is listed with the id 0, since these loads skip the images.
                     EXPECT_EQ(m->numgroups, 5u);
                     ASSERT_EQ(m->numtextures, 1u);
                     EXPECT_STREQ(m->textures[0].name, "wood.png");
                     EXPECT_EQ(m->textures[0].id, 0u);
                 }},
        RuleCase{"LaterLibraryReplacesTheTable",
                 "mtllib a.mtl\n" + SQUARE + "usemtl one\nf 1 2 3\nmtllib b.mtl\nusemtl two\nf 1 3 4\nmtllib a.mtl\n",
                 {{"a.mtl", "newmtl one\nKd 1 0 0\nnewmtl two\nKd 0 1 0\n"}, {"b.mtl", "newmtl two\nKd 0 0 1\n"}}, "",
                 {}, TinyReads::Same, nullptr,
                 [](const GlmModel* m) {
                     // "two" is entry 2 in a.mtl but entry 1 in b.mtl, which was in effect at the
                     // usemtl. Expecting 2 shows that the name is looked up in the library named
                     // last.
                     EXPECT_STREQ(m->mtllibname, "a.mtl");
                     ASSERT_EQ(m->nummaterials, 3u);
                     EXPECT_EQ(m->triangles[1].material, 2u);
                 }}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

}  // namespace rules

// The strict rules return each of glmReadOBJ's fatal errors, with the line
// of the statement that brought it.
namespace strict {

// An empty `mtl` writes no library at all. A line of 0 stands for an error that belongs to the
// file as a whole.
struct StrictCase {
    const char* name;
    std::string obj;
    std::string mtl;  // lib.mtl, when not empty
    long line;        // of the error
};
void PrintTo(const StrictCase& c, std::ostream* out) { *out << c.name; }

class StrictErrors : public ::testing::TestWithParam<StrictCase> {};

TEST_P(StrictErrors, CarryTheLineTheyWereMetOn) {
    TempDir dir;
    // The library has to exist before the model is read, under the name lib.mtl that the rows use.
    if (!GetParam().mtl.empty()) dir.write("lib.mtl", GetParam().mtl);
    expectStrictIsClassic(dir.write("model.obj", GetParam().obj), dir.path(), GetParam().line);
}

const std::string THREE = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, StrictErrors,
    ::testing::Values(StrictCase{"UnknownVWord", THREE + "vp 0.5\n", "", 4},
                      StrictCase{"BadMWord", THREE + "\n\nmaplib x\n", "", 6},
                      StrictCase{"BadUWord", "# u\nuse x\n", "", 2},
                      StrictCase{"MissingLibrary", "# one\n# two\nmtllib missing.mtl\n", "", 3},
                      StrictCase{"BadNWordInLibrary", "mtllib lib.mtl\n", "newmtl a\nKd 1 1 1\n\nnewmaterial x\n", 4},
                      StrictCase{"BadIWordInLibrary", "mtllib lib.mtl\n", "newmtl a\nimage x\n", 2},
                      StrictCase{"VertexIndexZero", THREE + "f 1 2 3\nf 0 1 2\n", "", 5},
                      StrictCase{"NegativeIndex", THREE + "f 1 2 3\ng x\nf -1 -2 -3\n", "", 6},
                      StrictCase{"NormalIndexPastTheEnd", THREE + "vn 0 0 1\nf 1//1 2//2 3//1\n", "", 5},
                      // A face over two lines is placed at its first.
                      StrictCase{"IndexOnTheFacesSecondLine", THREE + "f 1 2 3\nf 1 2\n3 9\n", "", 5},
                      StrictCase{"LaterTriangleOfAPolygon", THREE + "f 1 2 3 1 2 3 9\n", "", 4},
                      StrictCase{"Utf16Text", std::string("\xFF\xFEv\0 \0" "1\0", 8), "", 0},
                      StrictCase{"EmptyFileReads", "", "", 0}),
    [](const ::testing::TestParamInfo<StrictCase>& info) { return std::string(info.param.name); });

}  // namespace strict

namespace {

// Lines end at LF, CR LF and a CR alone, and a line continued with a
// backslash still counts as a line of its own.
TEST(LoadLines, CountEveryKindOfLineEnd) {
    TempDir dir;
    for (const std::string ending : {"\n", "\r\n", "\r"}) {
        const std::string obj = replaceAll("v 0 0 0|v 1 0 0|# c \\|v 1 1 0 \\| 5||f 1 2 x|", "|", ending);
        const Loaded loaded = load(dir.write("model.obj", obj), false);
        EXPECT_EQ(loaded.error.message, dir.file("model.obj") + ":7: \"x\" is not a face corner (v, v/t, v//n or v/t/n)")
            << ::testing::PrintToString(ending);
        // Counting CR LF as two ends, or a joined line as none, would give another number than 7.
        EXPECT_EQ(loaded.error.line, 7) << ::testing::PrintToString(ending);
    }
}

TEST(LoadLines, ProblemsWithNoLineNameTheFile) {
    TempDir dir;
    const std::string missing = dir.file("missing.obj");
    for (const bool strictRules : {false, true}) {
        const Loaded loaded = load(missing, strictRules);
        EXPECT_EQ(loaded.model, nullptr);
        EXPECT_EQ(loaded.error.line, 0);
        EXPECT_EQ(loaded.error.message,
                  missing + (strictRules ? ": glmReadOBJ() failed: can't open data file \"" + missing + "\"."
                                         : ": can't open the file (missing, unreadable or not a regular file)"));
        EXPECT_EQ(loaded.streams, "");
    }
    // Writing a file inside it creates the directory. A directory can be opened like a file on
    // some systems, so it has to be refused as not being a regular file.
    dir.write("folder/x", "");
    EXPECT_EQ(load(dir.file("folder"), false).error.message,
              dir.file("folder") + ": can't open the file (missing, unreadable or not a regular file)");
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    // The literal is split before the 1 so that "\0" and "1" are not read together as one octal
    // escape.
    const std::string wide = dir.write("wide.obj", std::string("\xFF\xFEv\0 \0" "1\0", 8));
    EXPECT_EQ(load(wide, false).error.message, wide + ": the file is UTF-16 text, not UTF-8");
    // A null path is answered with null, and with no options and no error record there is nowhere
    // to write a reason.
    EXPECT_EQ(glmLoadOBJ(nullptr, nullptr, nullptr), nullptr);
}

// Large files are read in two halves on two threads: wherever the split and
// the piece boundaries fall, the model, the warnings and the errors are
// those of one reading in order, lines included.
TEST(LoadSplit, HalvesGiveTheModelAndMessagesOfOneReading) {
    TempDir dir;
    dir.write("lib.mtl", "newmtl red\nKd 1 0 0\nnewmtl green\nKd 0 1 0\n");
    // The body mixes what depends on earlier lines: relative indices, the current group and
    // material, faces that go on over the next line, and warnings given once. A cut between any
    // two of them must not show in the result.
    const char* const body[] = {
        "v 0 0 0", "v 1 0 0", "v 1 1 0", "v 0 1 0", "vt 0 0", "vt 1 1", "vn 0 0 1", "o first", "usemtl red",
        "f -4/-2/-1 -3/-1/-1 -2/-1/-1", "s 1", "g walls", "f 1 2 3 4", "v 2 2 2 1 0 0", "f 2 3 \\", "4",
        "l 1 2", "usemtl nothing", "f 1//1 2 5/2", "f 1 2", "3 4", "f 1", "usemtl green", "g walls", "f -1 -2 -3",
        "s off", "frobnicate", "usemtl nothing", "g late", "f 1 2 3", "v 3 3 3", "usemtl red", "# comment",
        "p 1", "g crates", "f 2 3 4 5 6",
    };
    std::string text;
    for (const char* line : body) text += std::string(line) + "\n";
    // Returns the model or the error, the warnings and the output as one text, so a single
    // comparison covers them all. Settings are global, so they are put back to 4 MB and 0 before
    // returning.
    auto read = [&](const std::string& path, size_t threshold, size_t pieceBytes) {
        __glmSetReaderSplitThreshold(threshold);
        __glmSetReaderPieceSize(pieceBytes);
        Loaded loaded = load(path, false);
        __glmSetReaderSplitThreshold(size_t(4) << 20);
        __glmSetReaderPieceSize(0);
        std::string all = loaded.model != nullptr ? describe(loaded.model.get()) : std::string("error ") + loaded.error.message;
        for (const std::string& warning : loaded.warnings) all += "warning " + warning + "\n";
        return all + loaded.streams;
    };
    // A padding line is 6 bytes, so the padding is slightly longer than the body. With all of it
    // in front the body lies in the second half of the file, and with all of it behind in the
    // first.
    const size_t padLines = text.size() / 6 + 1;
    for (const char* last : {"", "f 1 2 -9\n"}) {  // the second: an error near the end
        // The file's length stays the same while the body moves by 6 bytes a round, so its middle
        // passes through the whole body.
        for (size_t after = 0; after <= padLines; ++after) {
            std::string obj = "mtllib lib.mtl\n";
            for (size_t i = after; i < padLines; ++i) obj += "# pad\n";
            obj += text;
            for (size_t i = 0; i < after; ++i) obj += "# pad\n";
            obj += last;
            const std::string path = dir.write("split.obj", obj);
            // SIZE_MAX keeps the load in one reading, the reference for this file. It is made anew
            // for each padding because the line numbers in the messages move with the body.
            const std::string whole = read(path, SIZE_MAX, 0);
            // Pieces of 16 bytes are shorter than the longest face line, 28 characters, so such a
            // line has to be put together from several.
            for (const size_t pieceBytes : {size_t(0), size_t(16), size_t(37)}) {
                // A threshold of 0 has even this small file read in two halves. ASSERT stops at
                // the first difference, since the neighbouring paddings would probably repeat it.
                ASSERT_EQ(read(path, 0, pieceBytes), whole) << "padding after the body: " << after << " lines, pieces of "
                                                           << pieceBytes;
            }
        }
    }
}

// Lines ended by CR, CR LF or LF, and lines joined by a backslash before
// any of them, read alike wherever the pieces and the split cut the text.
TEST(LoadSplit, LineEndsReadAlikeInPiecesOfAnySize) {
    TempDir dir;
    // Each copy has five vertices and four triangles: two from the joined quadrangle, one from the
    // relative face and one from the face whose third corner stands on the next line.
    const std::string text =
        "# made by hand \\\r" + replaceAll("v 0 0 0|v 1 0 0|v 1 1 0|v 0 1 0|", "|", "\r") +
        "g cr \\\rjoined\rf 1 2 \\\r\n3 4\r\nf -4 -3 \\\n-2\n# c \\\nv 2 2 2\r\rs 1\r" +
        "f 1 2\r3\\\r\r\\\n\\\r\n";
    // Three copies put the middle of the file inside the second, away from its start and end. The
    // relative face of a later copy counts back from that copy's own vertices.
    const std::string path = dir.write("model.obj", text + text + text);
    auto read = [&](size_t threshold, size_t pieceBytes) {
        __glmSetReaderSplitThreshold(threshold);
        __glmSetReaderPieceSize(pieceBytes);
        Loaded loaded = load(path, false);
        __glmSetReaderSplitThreshold(size_t(4) << 20);
        __glmSetReaderPieceSize(0);
        std::string all = loaded.model != nullptr ? describe(loaded.model.get()) : std::string("error ") + loaded.error.message;
        for (const std::string& warning : loaded.warnings) all += "warning " + warning + "\n";
        return all + loaded.streams;
    };
    const std::string whole = read(SIZE_MAX, 0);
    // Three blanks between the words: the one written, the backslash and the CR. This checks the
    // reference itself, which the loop below takes for right.
    EXPECT_NE(whole.find("g [ cr   joined]"), std::string::npos) << whole;
    // Three times five vertices and three times four triangles, each triangle with its facet
    // normal. Two groups, because the later copies reopen the named one and make no new one.
    EXPECT_NE(whole.find("counts 15 0 0 12 12 2"), std::string::npos) << whole;
    // A piece of one byte separates every pair that belongs together, such as CR from LF and a
    // backslash from its line end; larger sizes move the cuts through the text.
    for (size_t pieceBytes = 1; pieceBytes <= 64; ++pieceBytes) {
        ASSERT_EQ(read(SIZE_MAX, pieceBytes), whole) << "pieces of " << pieceBytes;
        ASSERT_EQ(read(0, pieceBytes), whole) << "in two halves, pieces of " << pieceBytes;
    }
}

// A library named again is not read again: 20,000 mtllib lines naming one
// library open it once (they opened it 20,000 times), with its warnings
// once, and the table each line leaves is the one the library gives.
std::vector<std::string> opened;
// Copies the path, as the list is compared after the load has ended.
void recordOpen(const char* path) { opened.push_back(path); }

TEST(LoadLibraries, LibraryNamedAgainIsNotReadAgain) {
    TempDir dir;
    dir.write("lib.mtl", "newmtl a\nKe 1 1 1\nKd 1 0 0\n");
    dir.write("other.mtl", "newmtl b\nnewmtl a\nKd 0 0 1\n");
    std::string obj = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";
    for (int i = 0; i < 20000; ++i) obj += "mtllib lib.mtl\n";
    obj += "usemtl a\nf 1 2 3\n";
    const std::string path = dir.write("model.obj", obj);
    // The hook stays set for all the loads of this test and is removed at its end, so that later
    // tests do not add to the list.
    __glmSetReaderFileHook(recordOpen);
    // Reader 0 is glmReadOBJ, 1 the lenient and 2 the strict reading. The list is emptied for
    // each, or the second would seem to open everything again.
    for (int reader = 0; reader < 3; ++reader) {
        opened.clear();
        std::vector<std::string> warnings;
        if (reader == 0) {
            warnings = readClassic(path).warnings;
        } else {
            const Loaded loaded = load(path, reader == 2);
            ASSERT_NE(loaded.model, nullptr) << loaded.error.message;
            // Entry 0 is the default, so the library's one material is 1.
            EXPECT_EQ(loaded.model->triangles[0].material, 1u);
            warnings = loaded.warnings;
        }
        // The whole list is compared: the model first, then the library once, and nothing else.
        EXPECT_EQ(opened, (std::vector<std::string>{path, dir.file("lib.mtl")})) << "reader " << reader;
        // The one warning is about the Ke line, which the first naming of the library brings and
        // the other 19,999 do not repeat.
        EXPECT_EQ(warnings.size(), 1u) << "reader " << reader;
    }

    // a, other, a, other, ...: each library read once, the last one named in effect.
    std::string alternating = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";
    // Here the library changes with each line, so remembering just the last one read would not be
    // enough to avoid opening them again.
    for (int i = 0; i < 1000; ++i) alternating += "mtllib lib.mtl\nmtllib other.mtl\n";
    alternating += "usemtl a\nf 1 2 3\nmtllib lib.mtl\n";
    const std::string second = dir.write("alternating.obj", alternating);
    opened.clear();
    const Loaded loaded = load(second, false);
    // The model and the two libraries, once each.
    EXPECT_EQ(opened.size(), 3u);
    ASSERT_NE(loaded.model, nullptr);
    EXPECT_STREQ(loaded.model->mtllibname, "lib.mtl");
    // A usemtl takes its material from the last library named, wherever it stands.
    EXPECT_EQ(loaded.model->triangles[0].material, 1u);
    // The default and the single material of lib.mtl. In other.mtl "a" would be entry 2 and blue,
    // so the index, the count and the red component together show which table is in effect.
    ASSERT_EQ(loaded.model->nummaterials, 2u);
    EXPECT_EQ(loaded.model->materials[1].diffuse[0], 1.0f);
    const Classic classic = readClassic(second);
    ASSERT_NE(classic.model, nullptr);
    EXPECT_EQ(describe(loaded.model.get()), describe(classic.model.get()));
    __glmSetReaderFileHook(nullptr);
}

// Options.

int textureLoads = 0;
// Hands out 41, 42 and so on, so an id shows which call made it and cannot be mistaken for the 0
// of a texture that was not loaded.
unsigned int countTextureLoad(const char*, bool, bool, bool, bool, float* width, float* height) {
    *width = *height = 1.0f;
    return static_cast<unsigned int>(++textureLoads + 40);
}

TEST(LoadOptions, SkipTexturesKeepsTheNamesAndLoadsNoImage) {
    TempDir dir;
    // Three materials but two different images: the third names the first one's file again.
    dir.write("lib.mtl", "newmtl a\nmap_Kd wood.png\nnewmtl b\nmap_Kd missing.png\nnewmtl c\nmap_Kd wood.png\n");
    const std::string path = dir.write("model.obj", "mtllib lib.mtl\n");
    __glmSetTextureLoader(countTextureLoad);
    for (const bool skip : {true, false}) {
        textureLoads = 0;
        const Loaded loaded = load(path, false, skip);
        ASSERT_NE(loaded.model, nullptr);
        ASSERT_EQ(loaded.model->numtextures, 2u);
        EXPECT_STREQ(loaded.model->textures[1].name, "missing.png");
        // Two calls and not three, because the repeated name shares the texture already in the
        // table. The counter is set to 0 for each load, so the first id is 41.
        EXPECT_EQ(textureLoads, skip ? 0 : 2);
        EXPECT_EQ(loaded.model->textures[0].id, skip ? 0u : 41u);
        // Material 3 is "c", and 0 is the position of wood.png in the texture table, not a sign
        // that there is none.
        EXPECT_EQ(loaded.model->materials[3].map_diffuse, 0);
    }
    __glmSetTextureLoader(nullptr);
}

// Without a GL context the library's own loader reads nothing and says so
// once per process: to the callback, at the line of the map_Kd statement.
TEST(LoadOptions, TextureLoaderMessagesGoToTheCallback) {
    TempDir dir;
    dir.write("lib.mtl", "newmtl a\n\nmap_Kd wood.png\n");
    const std::string path = dir.write("model.obj", "mtllib lib.mtl\n");
    // The message comes once in a process, so it is used up in a child and this process keeps its
    // own. No texture loader is set here, which leaves the library's in place.
    const auto result = runInChild([&] {
        const Loaded loaded = load(path, false, false);
        // The brackets mark where a warning begins and ends, so two warnings, or a line end inside
        // one, would not match. The braces hold what was printed during the load and must be
        // empty.
        for (const std::string& warning : loaded.warnings) std::fprintf(stderr, "[%s]", warning.c_str());
        std::fprintf(stderr, "{%s}", loaded.streams.c_str());
    });
    EXPECT_EQ(result.err, "[" + dir.file("lib.mtl") + ":3: glmLoadTexture(): no current GL context, textures are not loaded]{}");
}

TEST(LoadOptions, NullOptionsAndErrorGiveTheDefaults) {
    TempDir dir;
    // The file calls for two warnings, one for "o" and one for the missing library, so the silence
    // checked below has something to suppress.
    const std::string path = dir.write("model.obj", "o box\nmtllib missing.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nf -3 -2 -1\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Without a callback the warnings go nowhere, and without an error record a failure shows as
    // null alone. These calls bypass load() because it would fill in both and start a capture of
    // its own.
    GlmModel* model = glmLoadOBJ(path.c_str(), nullptr, nullptr);
    const GlmLoadOptions defaults = {};
    // Options of all zeros must mean the same as no options: lenient rules and no callback.
    GlmModel* again = glmLoadOBJ(path.c_str(), &defaults, nullptr);
    EXPECT_EQ(glmLoadOBJ(dir.file("missing.obj").c_str(), nullptr, nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(model, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(describe(model), describe(again));
    EXPECT_EQ(model->numtriangles, 1u);
    glmDelete(model);
    glmDelete(again);
}

// A load needs no fatal handler, and calls none that is set; glmReadOBJ
// still does.
int handlerCalls = 0;
struct HandlerThrew {};
TEST(LoadOptions, FatalHandlerIsNeitherNeededNorCalled) {
    TempDir dir;
    // One vertex and a face that names vertex 9, which both sets of rules refuse.
    const std::string path = dir.write("model.obj", "v 0 0 0\nf 1 1 9\n");
    // A handler is a plain function without a capture, so the count has to be a global. It throws
    // because glmReadOBJ must not go on after a fatal error.
    const GlmFatalHandler previous = glmSetFatalHandler([] {
        ++handlerCalls;
        throw HandlerThrew{};
    });
    handlerCalls = 0;
    EXPECT_EQ(load(path, false).model, nullptr);
    EXPECT_EQ(load(path, true).model, nullptr);
    // Both loads failed without a call, so the caller learns of the error from the return value.
    EXPECT_EQ(handlerCalls, 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Shows that the handler was in place all along: the same file read by glmReadOBJ does reach
    // it, and the message still goes to standard error.
    EXPECT_THROW(glmReadOBJ(path.c_str()), HandlerThrew);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "GLM: Fatal Error: vertex index for triangle 0 out of bounds (9 > 1)\n\n");
    EXPECT_EQ(handlerCalls, 1);
    // Put back so that later tests do not throw this type.
    glmSetFatalHandler(previous);
}

// Two threads load, weld and compute normals of different models at once,
// one of them large enough to be read in two halves, and get what each
// gets alone; a third meets an error meanwhile.
TEST(LoadThreads, ThreadsLoadDifferentModelsAtOnce) {
    TempDir dir;
    dir.write("a.mtl", "newmtl red\nKe 1 1 1\nKd 1 0 0\n");
    std::string large = "mtllib a.mtl\no big\n";
    for (int row = 0; row < 400; ++row) {
        for (int column = 0; column < 400; ++column) {
            // A grid of 400 by 400 vertices, written row by row, so the vertex at a row and column
            // is number row * 400 + column + 1.
            large += "v " + std::to_string(column) + " " + std::to_string(row) + " " + std::to_string((row * column) % 7) + "\n";
        }
    }
    large += "usemtl red\n";
    for (int row = 1; row < 400; ++row) {
        for (int column = 1; column < 400; ++column) {
            // The number of the vertex one row and one column back. The first face is 1 2 402 401,
            // and there are 399 * 399 faces.
            const int a = (row - 1) * 400 + column;
            large += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + 401) + " " +
                     std::to_string(a + 400) + "\n";
        }
    }
    // The third and fourth vertices of small.obj coincide, so welding has something to join, and
    // its missing material brings a warning. The files differ in length and outcome, so the
    // threads are at different stages of a load at once.
    const std::string files[3] = {
        dir.write("large.obj", large),
        dir.write("small.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 1 1 0\ns 1\nf -4 -3 -2 -1\nusemtl none\n"),
        dir.write("bad.obj", "v 0 0 0\nv abc 1 1\n"),
    };
    // Compared with the default size at which a load is split; if the file shrank below it, the
    // helper threads would no longer be tested.
    ASSERT_GT(large.size(), size_t(4) << 20);  // read in two halves
    // Everything the call writes to is local to it, so whatever two threads share is inside the
    // library. The result is text, with the warnings in front, so one comparison covers messages
    // and model.
    auto work = [](const std::string& path) {
        std::vector<std::string> warnings;
        GlmLoadOptions options = {};
        options.warning = collectWarning;
        options.user = &warnings;
        GlmLoadError error;
        GlmModel* model = glmLoadOBJ(path.c_str(), &options, &error);
        std::string out;
        for (const std::string& warning : warnings) out += warning + "\n";
        // The record is read just after a failure, when the load has filled it in.
        if (model == nullptr) return out + error.message;
        glmVertexNormals(model, 90.0f, false);
        glmWeld(model, 0.001f);
        glmFacetNormals(model);
        out += describe(model);
        glmDelete(model);
        return out;
    };
    // The reference results are made before any thread starts.
    std::string alone[3];
    for (int i = 0; i < 3; ++i) alone[i] = work(files[i]);
    // Threads add to a counter that is checked after they are joined, so a difference is reported
    // once from the main thread.
    std::atomic<int> differences{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        // `i` is captured by value: the loop changes it while the threads run.
        threads.emplace_back([&, i] {
            // The large model takes far longer, so it is loaded 3 times and the small ones 30
            // times, to keep the threads overlapping.
            for (int round = 0; round < (i == 0 ? 3 : 30); ++round) differences += work(files[i]) != alone[i];
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(differences.load(), 0);
}

// Running out of memory anywhere in a load, on its helper threads too, is
// an error: never an exit, an abort or a leak. The address space is cut at
// steps from where nothing fits to where everything does, in a child each.
// (The sanitizers reserve address space of their own, so this runs in the
// release suite.)
long addressSpaceKilobytes() {
    // Reads the process's own address space as the kernel counts it, the quantity RLIMIT_AS
    // limits. If the file cannot be opened the result is 0.
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kilobytes = 0;
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        // The label is seven characters; atol skips the blanks behind it and stops at the unit.
        if (std::strncmp(line, "VmSize:", 7) == 0) kilobytes = std::atol(line + 7);
    }
    if (status != nullptr) std::fclose(status);
    return kilobytes;
}

// One load of model.obj in the working directory with the address space
// limited to LOAD_TEST_EXTRA_MB beyond what the process holds, in a fresh
// process (a forked one would find memory freed by earlier tests).
TEST(LoadMemoryHelper, DISABLED_LoadUnderALimit) {
    const char* extra = std::getenv("LOAD_TEST_EXTRA_MB");
    ASSERT_NE(extra, nullptr);
    rlimit limit;
    // The sum is in kilobytes, hence the last factor of 1024 to get bytes. What the process
    // already holds is added because the limit covers it too: with 0 extra nothing new can be
    // mapped.
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(addressSpaceKilobytes() + std::atol(extra) * 1024) * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
    GlmLoadError error;
    // The name is relative, so the messages begin with "model.obj" whatever directory the parent
    // made.
    GlmModel* model = glmLoadOBJ("model.obj", nullptr, &error);
    if (model != nullptr) {
        // Both outcomes are written to standard error, which the parent reads to tell them apart;
        // the test itself passes in either case.
        std::fprintf(stderr, "loaded %u", model->numtriangles);
        glmDelete(model);
    } else {
        std::fprintf(stderr, "error %s", error.message);
    }
}

TEST(LoadMemory, RunningOutIsAnErrorNeverAnExit) {
    // The sanitizers map large regions in advance, so a limit set on the address space would not
    // measure the load.
    if (testing_support::kUnderSanitizer) GTEST_SKIP() << "the sanitizers' reservations defeat an address-space limit";
    TempDir dir;
    std::string obj = "mtllib lib.mtl\n";
    dir.write("lib.mtl", "newmtl a\nKd 1 0 0\n");
    for (int i = 0; i < 200000; ++i) obj += "v " + std::to_string(i) + " 1 2\nvt 0.5 0.25\nvn 0 0 1\n";
    // i runs over the odd numbers from 1 to 199,997, which makes 99,999 triangles. The relative
    // third corner is the last vertex, as all of them come before the faces.
    for (int i = 1; i + 2 <= 200000; i += 2) obj += "f " + std::to_string(i) + "/1/1 " + std::to_string(i + 1) + "/2/2 -1/-1/-1\n";
    dir.write("model.obj", obj);
    ASSERT_GT(obj.size(), size_t(4) << 20);  // read in two halves
    int failed = 0, loaded = 0;
    // Sixteen steps of 8 MB, from a load that cannot map anything to one with room to spare. Each
    // step can fail at another allocation.
    for (long extraMegabytes = 0; extraMegabytes <= 120; extraMegabytes += 8) {
        const auto result = testing_support::runThisProgramsTest(
            "LoadMemoryHelper.DISABLED_LoadUnderALimit", dir.path(), 60, {"LOAD_TEST_EXTRA_MB=" + std::to_string(extraMegabytes)});
        // A process ended by a signal has not exited, so an abort or a crash fails here with its
        // number.
        ASSERT_TRUE(result.exited) << "signal " << result.signal << " at " << extraMegabytes << " MB";
        EXPECT_EQ(result.status, 0) << extraMegabytes << " MB: " << result.err;
        // rfind with position 0 looks at the start alone, so this asks whether the text begins
        // with "error ".
        if (result.err.rfind("error ", 0) == 0) {
            ++failed;
            EXPECT_EQ(result.err.rfind("error model.obj: out of memory", 0), 0u) << extraMegabytes << " MB: " << result.err;
        } else {
            ++loaded;
            EXPECT_EQ(result.err, "loaded 99999") << extraMegabytes << " MB";
        }
    }
    // Both ends have to be reached: if every step loaded, or every step failed, the range would no
    // longer cross the point where memory runs out.
    EXPECT_GT(failed, 0);
    EXPECT_GT(loaded, 0);
}

// The arrays are sized from a count over the file that trusts no text: a
// face line followed by 24 MB of blanks in the first half of a file read in
// two halves reads in the memory its two faces take (its blanks were counted
// as 24 million corners, a gigabyte of triangles).
TEST(LoadMemory, CountsNeverExceedWhatTheBytesHold) {
    if (testing_support::kUnderSanitizer) GTEST_SKIP() << "the sanitizers' reservations defeat an address-space limit";
    TempDir dir;
    // One face with its three corners, then 24 MB of blanks on the same line.
    std::string obj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3" + std::string(size_t(24) << 20, ' ') + "\n";
    while (obj.size() < (size_t(50) << 20)) obj += "#\n";
    // The filler takes the file to 50 MB, so its middle lies behind the long line, which falls
    // whole into the first half; this second face ends up in the other.
    obj += "f 1 2 3\n";
    const std::string path = dir.write("model.obj", obj);
    // The text is given back before the children start, so that they do not carry 50 MB they have
    // no use for.
    obj.clear();
    obj.shrink_to_fit();
    for (int reader = 0; reader < 2; ++reader) {
        const auto result = runInChild([&] {
            rlimit limit;
            // The long line is held whole while it is counted and read.
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(addressSpaceKilobytes() + 400 * 1024) * 1024;
            // 400 MB beyond what the child holds: enough for the long line, but not for the
            // gigabyte that counting blanks as corners would ask for.
            setrlimit(RLIMIT_AS, &limit);
            GlmModel* model = nullptr;
            if (reader == 0) {
                model = glmLoadOBJ(path.c_str(), nullptr, nullptr);
            } else {
                // What glmReadOBJ prints on standard output is of no interest here; the answer
                // travels on standard error.
                std::freopen("/dev/null", "w", stdout);
                model = glmReadOBJ(path.c_str());
            }
            // A failed load prints 0, so it is told apart from the 2 triangles of the two faces.
            std::fprintf(stderr, "%u", model != nullptr ? model->numtriangles : 0u);
        });
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "2") << (reader == 0 ? "glmLoadOBJ" : "glmReadOBJ");
    }
}

// Numbers read alike whatever locale the program set: in a locale whose
// decimal separator is a comma, every form of number (those read by the
// scanner and those left to the C library: hexadecimal, infinities,
// overflow, underflow) gives the model it gives in the C locale.
TEST(LoadLocale, NumbersReadAlikeInADecimalCommaLocale) {
    TempDir dir;
    // The library has a hexadecimal number, one too small for a float and plain decimals, so its
    // statements are covered as well as the model's.
    dir.write("lib.mtl", "newmtl a\nKd 0.5 0x1.8p-1 1e-50\nNs 12.5\nd 0x1p-2\n");
    // 1e39 is above the largest float and -1e-46 rounds to minus zero, while 1e-40 can still be
    // held as a denormal. The long integer has more digits than a float can keep.
    const std::string path = dir.write(
        "model.obj", "mtllib lib.mtl\nv 1.5 0x1.8p1 -0X1P-3\nv inf -INFINITY nan\nv 1e39 -1e-46 1e-40\n"
                     "v 123456789012345678901234567890 0.30000001192092896 3.4028235e38\nvt 0.25 .5e1\nf 1/1 2/1 3/1 4/1\n");
    // Joins the lenient, the strict and glmReadOBJ's reading into one text. A refused file adds
    // its message, so a locale that turned a number into an error would show too.
    auto readAll = [&] {
        std::string all;
        for (const bool strictRules : {false, true}) {
            const Loaded loaded = load(path, strictRules);
            all += loaded.model != nullptr ? describe(loaded.model.get()) : loaded.error.message;
        }
        const Classic classic = readClassic(path);
        all += classic.model != nullptr ? describe(classic.model.get()) : classic.fatal;
        return all;
    };
    // Read before any locale is set: a C program starts in the C locale.
    const std::string inC = readAll();
    // setlocale changes the whole process, so it is called in a child and the later tests keep
    // their locale.
    const auto result = runInChild([&] {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
            // Anything written besides the models makes the comparison below fail, so a missing
            // locale is reported as a failure with its reason and not passed over.
            std::fprintf(stderr, "no locale de_DE.UTF-8: tools/setup.sh generates it");
            return;
        }
        char comma[16];
        // Makes sure that the locale really writes a comma; with a point the comparison would hold
        // without testing anything.
        std::snprintf(comma, sizeof comma, "%.1f", 1.5);
        if (std::strcmp(comma, "1,5") != 0) std::fprintf(stderr, "the locale writes %s", comma);
        std::fputs(readAll().c_str(), stderr);
    });
    EXPECT_EQ(result.err, inC);
}

}  // namespace
