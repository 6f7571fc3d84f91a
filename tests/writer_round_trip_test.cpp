// Round trips through the writer. A model read from a file and written with
// everything it holds (smooth normals, or facet normals when it has none;
// texture coordinates; materials) reads back as the same model: the same
// numbers bit for bit, the same corners, groups in the same order with the
// same names and triangles, the same materials. Written again, it gives the
// same text. And tinyobjloader reads the written file with the same
// position, normal and texture coordinate at every corner as it reads the
// original, and as the model holds them.
#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "libraries/glm/glm_internal.h"
#include "support/test_support.h"

using testing_support::readFile;
using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;

// Every read of the round trip goes through here: the reader that reads what
// other readers read (or, strict, by the classic reader's rules), the texture
// names kept and no image read. A file it refuses fails the test with its
// message.
GlmModel* readModel(const std::string& path, bool strict) {
    GlmLoadOptions options = {};
    options.strict = strict;
    options.skip_textures = true;
    GlmLoadError error;
    GlmModel* model = glmLoadOBJ(path.c_str(), &options, &error);
    if (model == nullptr) ADD_FAILURE() << "the reader refused " << path << ": " << error.message;
    return model;
}

struct ModelDeleter {
    void operator()(GlmModel* model) const {
        if (model != nullptr) glmDelete(model);
    }
};
using Model = std::unique_ptr<GlmModel, ModelDeleter>;

// Everything the model holds.
int fullMode(const GlmModel* model) {
    int mode = model->normals != nullptr ? MODE_SMOOTH : MODE_FLAT;
    if (model->texcoords != nullptr) mode |= MODE_TEXTURE;
    if (model->materials != nullptr) mode |= MODE_MATERIAL;
    return mode;
}

bool sameBits(const float* a, const float* b, size_t count) { return std::memcmp(a, b, count * sizeof(float)) == 0; }

std::string floats(const float* values, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", bits);
        text += std::to_string(values[i]) + " (" + hex + ") ";
    }
    return text;
}

// What a corner holds, as drawing would take it: a position, and a normal and
// a texture coordinate or none. An index outside the model's data is none.
struct Corner {
    float position[3] = {0, 0, 0};
    bool hasNormal = false;
    float normal[3] = {0, 0, 0};
    bool hasTexcoord = false;
    float texcoord[2] = {0, 0};

    bool operator==(const Corner& other) const {
        return sameBits(position, other.position, 3) && hasNormal == other.hasNormal &&
               (!hasNormal || sameBits(normal, other.normal, 3)) && hasTexcoord == other.hasTexcoord &&
               (!hasTexcoord || sameBits(texcoord, other.texcoord, 2));
    }
};

std::ostream& operator<<(std::ostream& out, const Corner& corner) {
    out << "position " << floats(corner.position, 3);
    if (corner.hasNormal) out << "normal " << floats(corner.normal, 3);
    if (corner.hasTexcoord) out << "texcoord " << floats(corner.texcoord, 2);
    return out;
}

// The model's corners, triangle by triangle, with the normals the mode
// writes: the vertex normals, or each triangle's facet normal where it is a
// number.
std::vector<Corner> modelCorners(const GlmModel* model, int mode) {
    std::vector<Corner> corners;
    for (uint32_t i = 0; i < model->numtriangles; ++i) {
        const GlmTriangle& triangle = model->triangles[i];
        for (int k = 0; k < 3; ++k) {
            Corner corner;
            std::memcpy(corner.position, model->vertices + 3 * triangle.vindices[k], sizeof corner.position);
            const uint32_t n = triangle.nindices[k];
            if ((mode & MODE_SMOOTH) && n >= 1 && n <= model->numnormals) {
                corner.hasNormal = true;
                std::memcpy(corner.normal, model->normals + 3 * n, sizeof corner.normal);
            }
            const uint32_t f = triangle.findex;
            if ((mode & MODE_FLAT) && f >= 1 && f <= model->numfacetnorms) {
                const float* normal = model->facetnorms + 3 * f;
                corner.hasNormal = !std::isnan(normal[0]) && !std::isnan(normal[1]) && !std::isnan(normal[2]);
                std::memcpy(corner.normal, normal, sizeof corner.normal);
            }
            const uint32_t t = triangle.tindices[k];
            if ((mode & MODE_TEXTURE) && t >= 1 && t <= model->numtexcoords) {
                corner.hasTexcoord = true;
                std::memcpy(corner.texcoord, model->texcoords + 2 * t, sizeof corner.texcoord);
            }
            corners.push_back(corner);
        }
    }
    return corners;
}

// tinyobjloader's reading of a file, its polygons fanned around their first
// corner as the library's reader fans them; false when it refuses the file.
bool tinyobjCorners(const std::string& path, std::vector<Corner>* corners) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn;
    std::string err;
    const std::string dir = fs::path(path).parent_path().string() + "/";
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), dir.c_str(), false)) {
        return false;
    }
    const auto corner = [&](const tinyobj::index_t& index) {
        Corner c;
        std::memcpy(c.position, &attrib.vertices[3 * size_t(index.vertex_index)], sizeof c.position);
        if (index.normal_index >= 0) {
            c.hasNormal = true;
            std::memcpy(c.normal, &attrib.normals[3 * size_t(index.normal_index)], sizeof c.normal);
        }
        if (index.texcoord_index >= 0) {
            c.hasTexcoord = true;
            std::memcpy(c.texcoord, &attrib.texcoords[2 * size_t(index.texcoord_index)], sizeof c.texcoord);
        }
        return c;
    };
    for (const tinyobj::shape_t& shape : shapes) {
        size_t first = 0;
        for (const unsigned char count : shape.mesh.num_face_vertices) {
            for (size_t k = 1; k + 1 < count; ++k) {
                corners->push_back(corner(shape.mesh.indices[first]));
                corners->push_back(corner(shape.mesh.indices[first + k]));
                corners->push_back(corner(shape.mesh.indices[first + k + 1]));
            }
            first += count;
        }
    }
    return true;
}

void expectSameCorners(const std::vector<Corner>& actual, const std::vector<Corner>& expected, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(actual.size(), expected.size());
    int reported = 0;
    for (size_t i = 0; i < actual.size() && reported < 5; ++i) {
        if (!(actual[i] == expected[i])) {
            ADD_FAILURE() << "triangle " << i / 3 << " corner " << i % 3 << ":\n  " << actual[i] << "\n  expected "
                          << expected[i];
            ++reported;
        }
    }
}

std::vector<const GlmGroup*> groupList(const GlmModel* model) {
    std::vector<const GlmGroup*> groups;
    for (const GlmGroup* group = model->groups; group != nullptr; group = group->next) groups.push_back(group);
    return groups;
}

std::string textureName(const GlmModel* model, const GlmMaterial& material) {
    return material.map_diffuse < 0 ? "(none)" : model->textures[material.map_diffuse].name;
}

// The model read back from what the writer made of `original` with `mode`.
void expectSameModel(const GlmModel* copy, const GlmModel* original, int mode) {
    ASSERT_EQ(copy->numvertices, original->numvertices);
    EXPECT_TRUE(sameBits(copy->vertices + 3, original->vertices + 3, 3 * size_t(original->numvertices)));
    if (mode & MODE_SMOOTH) {
        ASSERT_EQ(copy->numnormals, original->numnormals);
        EXPECT_TRUE(sameBits(copy->normals + 3, original->normals + 3, 3 * size_t(original->numnormals)));
    }
    if (mode & MODE_TEXTURE) {
        ASSERT_EQ(copy->numtexcoords, original->numtexcoords);
        EXPECT_TRUE(sameBits(copy->texcoords + 2, original->texcoords + 2, 2 * size_t(original->numtexcoords)));
    }

    // The corners, with each triangle's material and facet normal (computed
    // again from the same vertices).
    ASSERT_EQ(copy->numtriangles, original->numtriangles);
    for (uint32_t i = 0, reported = 0; i < original->numtriangles && reported < 5; ++i) {
        const GlmTriangle& a = original->triangles[i];
        const GlmTriangle& b = copy->triangles[i];
        if (std::memcmp(a.vindices, b.vindices, sizeof a.vindices) != 0 || a.material != b.material ||
            a.findex != b.findex) {
            ADD_FAILURE() << "triangle " << i << ": vertices " << b.vindices[0] << " " << b.vindices[1] << " "
                          << b.vindices[2] << ", material " << b.material << ", facet normal " << b.findex
                          << "; expected " << a.vindices[0] << " " << a.vindices[1] << " " << a.vindices[2] << ", "
                          << a.material << ", " << a.findex;
            ++reported;
        }
    }
    ASSERT_EQ(copy->numfacetnorms, original->numfacetnorms);
    EXPECT_TRUE(sameBits(copy->facetnorms + 3, original->facetnorms + 3, 3 * size_t(original->numfacetnorms)));
    // Facet normals written come back as vertex normals.
    expectSameCorners(modelCorners(copy, (mode & ~MODE_FLAT) | MODE_SMOOTH), modelCorners(original, mode), "corners");

    const std::vector<const GlmGroup*> groups = groupList(original);
    const std::vector<const GlmGroup*> copied = groupList(copy);
    ASSERT_EQ(copied.size(), groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        SCOPED_TRACE(std::string("group \"") + groups[g]->name + "\"");
        EXPECT_STREQ(copied[g]->name, groups[g]->name);
        EXPECT_EQ(copied[g]->material, groups[g]->material);
        ASSERT_EQ(copied[g]->numtriangles, groups[g]->numtriangles);
        EXPECT_EQ(std::vector<uint32_t>(copied[g]->triangles, copied[g]->triangles + copied[g]->numtriangles),
                  std::vector<uint32_t>(groups[g]->triangles, groups[g]->triangles + groups[g]->numtriangles));
    }

    if (!(mode & MODE_MATERIAL)) return;
    EXPECT_STREQ(copy->mtllibname, original->mtllibname);
    ASSERT_EQ(copy->nummaterials, original->nummaterials);
    for (uint32_t i = 0; i < original->nummaterials; ++i) {
        const GlmMaterial& a = original->materials[i];
        const GlmMaterial& b = copy->materials[i];
        SCOPED_TRACE(std::string("material \"") + a.name + "\"");
        EXPECT_STREQ(b.name, a.name);
        EXPECT_TRUE(sameBits(b.diffuse, a.diffuse, 4)) << floats(b.diffuse, 4) << "\n" << floats(a.diffuse, 4);
        EXPECT_TRUE(sameBits(b.ambient, a.ambient, 4)) << floats(b.ambient, 4) << "\n" << floats(a.ambient, 4);
        EXPECT_TRUE(sameBits(b.specular, a.specular, 4)) << floats(b.specular, 4) << "\n" << floats(a.specular, 4);
        EXPECT_TRUE(sameBits(&b.shininess, &a.shininess, 1)) << floats(&b.shininess, 1) << floats(&a.shininess, 1);
        EXPECT_EQ(textureName(copy, b), textureName(original, a));
    }
}

struct RoundTripCase {
    std::string name;
    std::string file;  // the OBJ file, under the corpus or in the case's folder
    std::vector<std::pair<std::string, std::string>> files;  // a fixture's files: name, text
    bool tinyobjReadsOriginal = true;
    bool strict = false;  // read by the classic reader's rules, which keep corners that refer to nothing
    // false: tinyobjloader reads some number of the original otherwise (it
    // takes "1.#INF" as 1), so only its reading of the written file is compared.
    bool tinyobjAgreesOnOriginal = true;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.file; }

// tinyobjloader's number parser takes no NaN or infinity: it reads them as 0.
Corner asTinyobjReads(Corner corner) {
    const auto finite = [](float* values, int count) {
        for (int i = 0; i < count; ++i) {
            if (!std::isfinite(values[i])) values[i] = 0.0f;
        }
    };
    finite(corner.position, 3);
    finite(corner.normal, 3);
    finite(corner.texcoord, 2);
    return corner;
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, ReadsBackAsTheSameModelAndAsTinyobjloaderReadsTheOriginal) {
    const RoundTripCase& c = GetParam();
    TempDir in;
    for (const auto& [name, text] : c.files) in.write(name, text);
    const std::string source = c.files.empty() ? std::string(CORPUS_DIR) + "/" + c.file : in.file(c.file);
    const Model original(readModel(source, c.strict));
    ASSERT_NE(original, nullptr);
    const int mode = fullMode(original.get());

    TempDir out;
    const std::string written = out.file(fs::path(source).filename().string());
    glmWriteOBJ(original.get(), written.c_str(), mode);
    const Model copy(readModel(written, c.strict));
    ASSERT_NE(copy, nullptr);
    expectSameModel(copy.get(), original.get(), mode);

    // A second round trip changes nothing.
    TempDir again;
    const std::string rewritten = again.file(fs::path(source).filename().string());
    glmWriteOBJ(copy.get(), rewritten.c_str(), fullMode(copy.get()));
    EXPECT_EQ(readFile(rewritten), readFile(written));
    if (original->mtllibname != nullptr && (mode & MODE_MATERIAL)) {
        EXPECT_EQ(readFile(again.file(original->mtllibname)), readFile(out.file(original->mtllibname)));
    }

    std::vector<Corner> writtenCorners;
    ASSERT_TRUE(tinyobjCorners(written, &writtenCorners)) << "tinyobjloader refuses the written file";
    std::vector<Corner> expected = modelCorners(original.get(), mode);
    for (Corner& corner : expected) corner = asTinyobjReads(corner);
    expectSameCorners(writtenCorners, expected, "tinyobjloader against the model");
    std::vector<Corner> sourceCorners;
    ASSERT_EQ(tinyobjCorners(source, &sourceCorners), c.tinyobjReadsOriginal);
    if (c.tinyobjReadsOriginal && c.tinyobjAgreesOnOriginal) {
        // Facet normals are the writer's own, not the file's.
        if (mode & MODE_FLAT) {
            for (size_t i = 0; i < sourceCorners.size() && i < writtenCorners.size(); ++i) {
                sourceCorners[i].hasNormal = writtenCorners[i].hasNormal;
                std::memcpy(sourceCorners[i].normal, writtenCorners[i].normal, sizeof sourceCorners[i].normal);
            }
        }
        expectSameCorners(writtenCorners, sourceCorners, "tinyobjloader against its reading of the original");
    }
}

// The corpus files the reader reads; five name a face corner that does not
// exist (index 0, a relative index before the first vertex, a normal where
// the file has none), which it refuses, so they are not here. Nor is the
// file whose material library's name holds blanks: an mtllib line of the
// classic reader cannot hold one, so the writer warns and writes no library.
std::vector<RoundTripCase> corpusCases() {
    const char* const files[] = {
        "ajc_beetle/beetle.obj",
        "ajc_spot/spot.obj",
        "ajc_teapot/teapot.obj",
        "o2s_box/box.obj",
        "o2s_airboat/airboat.obj",
        "o2s_cube/cube.obj",
        "o2s_cuber/cuber.obj",
        "tol_cornell_box/cornell_box.obj",
        "tol_cube/cube.obj",
        "tol_cube-vertex-w-component/cube-vertex-w-component.obj",
        "tol_cube-vertexcol/cube-vertexcol.obj",
        "tol_issue-161-inconsistent-f/issue-161-inconsistent-f.obj",
        "tol_issue-235-usemtl-then-o/issue-235-usemtl-then-o.obj",
        "tol_issue-246-usemtl-whitespace/issue-246-usemtl-whitespace.obj",
        "tol_leading-decimal-dot-issue-201/leading-decimal-dot-issue-201.obj",
        "tol_leading-zero-in-exponent-notation-issue-210/leading-zero-in-exponent-notation-issue-210.obj",
        "tol_line-prim/line-prim.obj",
        "tol_missing_material_file/missing_material_file.obj",
        "tol_mtllib-multiple-files-issue-112/mtllib-multiple-files-issue-112.obj",
        "tol_points-prim/points-prim.obj",
        "tol_skin-weight/skin-weight.obj",
        "tol_test-nan/test-nan.obj",
        "tol_texture-filename-with-whitespace/texture-filename-with-whitespace.obj",
        "tol_texture-options-issue-85/texture-options-issue-85.obj",
        "tol_usemtl-issue-68/usemtl-issue-68.obj",
    };
    std::vector<RoundTripCase> cases;
    for (const char* file : files) cases.push_back({std::string(file, std::strchr(file, '/')), file, {}});
    for (RoundTripCase& c : cases) c.tinyobjAgreesOnOriginal = c.name != "tol_test-nan";
    return cases;
}

// Small files, each showing one thing the writer must not lose.
std::vector<RoundTripCase> fixtureCases() {
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    return {
        {"numbers_in_their_shortest_form", "numbers.obj",
         {{"numbers.obj",
           "v 0.0000001 1e-30 1.4e-45\n"      // tiny and subnormal
           "v 0.1 0.30000001192092896 -0\n"   // more digits than a float holds; negative zero
           "v 123456789 3.4028235e38 16777217\n"
           "v 0.333333333 -2.5e-8 1e10\n"
           "vn 0.6 0.8 0\n"
           "vt 0.123456789 1e-9\n"
           "f 1/1/1 2/1/1 3/1/1\nf 2/1/1 3/1/1 4/1/1\n"}}},
        {"not_a_number_and_infinities", "nan.obj",
         {{"nan.obj", triangle +
                          "v nan -nan inf\n"
                          "vn -inf nan(0x12) -nan(0x3fffff)\n"
                          "vt nan 0.5\n"
                          "f 1/1/1 2/1/1 4/1/1\n"}}},
        {"corners_without_normals_or_texture_coordinates", "forms.obj",
         {{"forms.obj", triangle +
                            "v 1 1 0\n"
                            "vn 0 0 1\nvn 0 0 -1\n"
                            "vt 0 0\nvt 1 0\nvt 0 1\n"
                            "f 1 2 3\n"
                            "f 1/1 2/2 3/3\n"
                            "f 1//1 2//2 3//1\n"
                            "f 1/1/1 2/2/2 3/3/1\n"
                            "f 2/-1/1 4/-1/1 3/-1/1\n"  // the reader's -1: none
                            "f 2/0 4/0 3/0\n"           // kept by the reader, drawn as none
                            "f 2/7/2 4/7/2 3/7/2\n"}},
         false, true},  // tinyobjloader refuses the index 0
        {"degenerate_triangle_without_a_facet_normal", "flat.obj",
         {{"flat.obj", triangle +
                           "vt 0 0\n"
                           "f 1/1 2/1 3/1\n"
                           "f 1/1 2/1 2/1\n"  // no area: its facet normal is not a number
                           "f 3 1 2\n"}}},
        {"polygons_fanned", "polygons.obj",
         {{"polygons.obj", triangle +
                               "v 1 1 0\nv 2 2 0\n"
                               "f 1 2 4 3\n"
                               "f 1 2 5 4 3\n"}}},
        {"groups_in_order_with_their_names", "groups.obj",
         {{"groups.obj", triangle +
                             "v 1 1 0\n"
                             "f 1 2 3\n"  // in the reader's own "default"
                             "g empty\n"
                             "g a\n"
                             "f 2 3 4\n"
                             "g \tb  \n"
                             "f 1 3 4\n"
                             "g a\n"
                             "f 1 2 4\n"
                             "g\n"  // no name at all
                             "f 3 2 1\n"
                             "g carriage return\r\r\n"
                             "f 4 3 2\n"
                             "g default\n"  // not the reader's "default": " default"
                             "f 1 4 2\n"
                             "g last empty\n"}}},
        {"materials_with_opacity_textures_and_group_materials", "materials.obj",
         {{"materials.obj", "mtllib lib.mtl\n" + triangle +
                                "v 1 1 0\n"
                                "f 1 2 3\n"
                                "usemtl red\n"
                                "f 2 3 4\n"
                                "g a\n"  // takes red, which is in effect
                                "f 1 3 4\n"
                                "usemtl default\n"
                                "f 1 2 4\n"
                                "g b\n"  // takes glass, named once it holds a face
                                "f 3 2 1\n"
                                "usemtl glass\n"
                                "g c\n"
                                "usemtl missing\n"  // no such material: 0
                                "f 4 3 2\n"
                                "usemtl red\n"
                                "f 1 4 2\n"
                                "g d\n"
                                "usemtl glass\n"
                                "f 2 4 1\n"
                                "usemtl red\n"
                                "f 3 4 1\n"},
          {"lib.mtl",
           "Kd 0.5 0.25 0.125\n"  // before any newmtl: the default material's
           "Ns 12.5\n"
           "newmtl red\n"
           "Ka 0.1 0.2 0.3\nKd 0.9 0.1 0.1\nKs 0.5 0.5 0.5\n"
           "Ns 96.078431\n"
           "d 0.75\n"
           "newmtl glass\n"
           "Kd 0.7 0.8 0.9\n"
           "Ns 1000\n"
           "d 0.0000001\n"
           "map_Kd glass texture.png\n"
           "newmtl default\n"  // a material of the library that happens to share the name
           "Ns 0\n"
           "map_Kd -s 2 2 1 glass texture.png\n"}}},
    };
}

std::string caseName(const ::testing::TestParamInfo<RoundTripCase>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, RoundTrip, ::testing::ValuesIn(corpusCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTrip, ::testing::ValuesIn(fixtureCases()), caseName);

}  // namespace
