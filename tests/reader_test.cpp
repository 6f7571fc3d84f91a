// The OBJ and MTL reader: faces, groups, materials, textures, validation and
// hostile input. Texture loading is replaced by a recording hook here, so
// these tests need no GL context; texture_test covers the real loading.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "libraries/glm/glm_internal.h"
#include "support/test_support.h"

using testing_support::runInChild;
using testing_support::TempDir;

namespace {

std::vector<std::string> loadedTextures;

unsigned int recordTextureLoad(const char* filename, bool, bool, bool, bool, float* width, float* height) {
    loadedTextures.push_back(filename);
    *width = 1.0f;
    *height = 1.0f;
    return static_cast<unsigned int>(100 + loadedTextures.size());
}

using Triple = std::array<int, 3>;

Triple vertices(const GlmTriangle& t) {
    return {static_cast<int>(t.vindices[0]), static_cast<int>(t.vindices[1]), static_cast<int>(t.vindices[2])};
}
Triple normals(const GlmTriangle& t) {
    return {static_cast<int>(t.nindices[0]), static_cast<int>(t.nindices[1]), static_cast<int>(t.nindices[2])};
}
Triple texcoords(const GlmTriangle& t) {
    return {static_cast<int>(t.tindices[0]), static_cast<int>(t.tindices[1]), static_cast<int>(t.tindices[2])};
}

std::vector<std::string> groupNames(const GlmModel* model) {
    std::vector<std::string> names;
    for (const GlmGroup* g = model->groups; g != nullptr; g = g->next) names.push_back(g->name);
    return names;
}

const GlmGroup* group(GlmModel* model, const char* name) { return __glmFindGroup(model, name); }

// Four vertices of a unit square and a fifth off it, for faces to refer to.
const char* const FIVE_VERTICES = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 2 0\n";

class Reader : public ::testing::Test {
protected:
    void SetUp() override {
        loadedTextures.clear();
        __glmSetTextureLoader(recordTextureLoad);
    }
    void TearDown() override {
        __glmSetTextureLoader(nullptr);
        __glmSetReaderFileHook(nullptr);
        for (GlmModel* model : models_) glmDelete(model);
    }

    // Reads obj (with any extra files written beside it); stderr goes to warnings_.
    GlmModel* read(const std::string& obj, const std::vector<std::pair<std::string, std::string>>& files = {}) {
        for (const auto& file : files) dir_.write(file.first, file.second);
        const std::string path = dir_.write("model.obj", obj);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        GlmModel* model = glmReadOBJ(path.c_str());
        stdout_ = testing::internal::GetCapturedStdout();
        warnings_ = testing::internal::GetCapturedStderr();
        models_.push_back(model);
        return model;
    }

    // Reads obj in a child process that is expected to end with a fatal error.
    testing_support::ChildResult readFatal(const std::string& obj,
                                           const std::vector<std::pair<std::string, std::string>>& files = {}) {
        for (const auto& file : files) dir_.write(file.first, file.second);
        const std::string path = dir_.write("model.obj", obj);
        return runInChild([&] { glmReadOBJ(path.c_str()); });
    }

    TempDir dir_;
    std::string warnings_;
    std::string stdout_;
    std::vector<GlmModel*> models_;
};

TEST_F(Reader, PrintsItsProgressLineOnStandardOutput) {
    GlmModel* model = read(FIVE_VERTICES);
    EXPECT_EQ(stdout_, "loading wavefront file object \"" + dir_.file("model.obj") + "\"\n");
    EXPECT_STREQ(model->pathname, dir_.file("model.obj").c_str());
    EXPECT_EQ(warnings_, "");
}

TEST_F(Reader, FanSplitsPentagonIntoThreeTriangles) {
    GlmModel* model = read(std::string(FIVE_VERTICES) + "f 1 2 3 4 5\n");
    ASSERT_EQ(model->numtriangles, 3u);
    EXPECT_EQ(vertices(model->triangles[0]), (Triple{1, 2, 3}));
    EXPECT_EQ(vertices(model->triangles[1]), (Triple{1, 3, 4}));
    EXPECT_EQ(vertices(model->triangles[2]), (Triple{1, 4, 5}));
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(normals(model->triangles[i]), (Triple{-1, -1, -1}));
        EXPECT_EQ(texcoords(model->triangles[i]), (Triple{-1, -1, -1}));
    }
}

struct FormCase {
    const char* face;
    Triple t;
    Triple n;
};

class CornerForms : public Reader, public ::testing::WithParamInterface<FormCase> {};

TEST_P(CornerForms, FirstCornerChoosesTheFormOfTheFace) {
    GlmModel* model = read(std::string(FIVE_VERTICES) + "vt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\nvn 0 0 -1\n" +
                           GetParam().face + "\n");
    ASSERT_EQ(model->numtriangles, 1u);
    EXPECT_EQ(vertices(model->triangles[0]), (Triple{1, 2, 3}));
    EXPECT_EQ(texcoords(model->triangles[0]), GetParam().t);
    EXPECT_EQ(normals(model->triangles[0]), GetParam().n);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, CornerForms,
    ::testing::Values(FormCase{"f 1/1/1 2/2/2 3/3/1", {1, 2, 3}, {1, 2, 1}},
                      FormCase{"f 1//2 2//2 3//1", {-1, -1, -1}, {2, 2, 1}},
                      FormCase{"f 1/3 2/2 3/1", {3, 2, 1}, {-1, -1, -1}},
                      FormCase{"f 1 2 3", {-1, -1, -1}, {-1, -1, -1}},
                      // A later corner with fewer numbers keeps the missing ones of the corner before it.
                      FormCase{"f 1/1/1 2 3/3/2", {1, 1, 3}, {1, 1, 2}},
                      // A normal index of -1 written in the file counts as none.
                      FormCase{"f 1//-1 2//-1 3//-1", {-1, -1, -1}, {-1, -1, -1}}));

TEST_F(Reader, FaceContinuesOnTheNextLineWhenItStartsWithANumber) {
    GlmModel* model = read(std::string(FIVE_VERTICES) + "f 1 2 3\n4 5\ng next\n");
    ASSERT_EQ(model->numtriangles, 3u);
    EXPECT_EQ(vertices(model->triangles[2]), (Triple{1, 4, 5}));
}

TEST_F(Reader, FaceWithFewerThanThreeCornersRepeatsTheLastCornerRead) {
    GlmModel* model = read(std::string(FIVE_VERTICES) + "f 1 2\ng next\nf 3 4 5\n");
    ASSERT_EQ(model->numtriangles, 2u);
    EXPECT_EQ(vertices(model->triangles[0]), (Triple{1, 2, 2}));
    EXPECT_EQ(vertices(model->triangles[1]), (Triple{3, 4, 5}));
}

TEST_F(Reader, FileWithoutGroupLinesPutsEverythingInDefault) {
    GlmModel* model = read(std::string(FIVE_VERTICES) + "f 1 2 3\nf 1 3 4\n");
    EXPECT_EQ(groupNames(model), std::vector<std::string>{"default"});
    ASSERT_EQ(model->groups->numtriangles, 2u);
    EXPECT_EQ(model->groups->triangles[1], 1u);
}

TEST_F(Reader, GroupsKeepTheBlankBeforeTheirNameAndListNewestFirst) {
    GlmModel* model = read(std::string(FIVE_VERTICES) + "f 1 2 3\ng walls\nf 1 3 4\ng crates\nf 2 3 4\ng walls\nf 1 2 4\n");
    EXPECT_EQ(groupNames(model), (std::vector<std::string>{" crates", " walls", "default"}));
    EXPECT_EQ(group(model, "default")->numtriangles, 1u);
    const GlmGroup* walls = group(model, " walls");
    ASSERT_EQ(walls->numtriangles, 2u);
    EXPECT_EQ(walls->triangles[0], 1u);
    EXPECT_EQ(walls->triangles[1], 3u);
}

TEST_F(Reader, LineEndsInCrLfReadLikeLf) {
    GlmModel* model = read("v 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\ng box\r\nf 1 2 3\r\n");
    EXPECT_EQ(groupNames(model), (std::vector<std::string>{" box", "default"}));
    EXPECT_EQ(model->numtriangles, 1u);
    EXPECT_FLOAT_EQ(model->vertices[3 * 3 + 1], 1.0f);
}

TEST_F(Reader, GroupNameEndsBeforeTheLineEndOfTheLastLine) {
    for (const std::string ending : {"\n", "\r\n", "\r", ""}) {
        GlmModel* model = read(std::string(FIVE_VERTICES) + "f 1 2 3\ng box" + ending);
        EXPECT_EQ(groupNames(model), (std::vector<std::string>{" box", "default"}))
            << "line end " << ::testing::PrintToString(ending);
    }
}

TEST_F(Reader, EmptyFileGivesAnEmptyModel) {
    GlmModel* model = read("");
    EXPECT_EQ(model->numvertices, 0u);
    EXPECT_NE(model->vertices, nullptr);
    EXPECT_EQ(model->normals, nullptr);
    EXPECT_EQ(model->texcoords, nullptr);
    EXPECT_EQ(model->numtriangles, 0u);
    EXPECT_EQ(groupNames(model), std::vector<std::string>{"default"});
}

TEST_F(Reader, CoordinatesAreStoredOneBasedWithNumbersInAnyDecimalForm) {
    GlmModel* model = read("v .5 -2e1 3.25E-2\nvn 0 0 1\nvt 0.25 1\nv 1 2 3 4\n");
    ASSERT_EQ(model->numvertices, 2u);
    EXPECT_FLOAT_EQ(model->vertices[3], 0.5f);
    EXPECT_FLOAT_EQ(model->vertices[4], -20.0f);
    EXPECT_FLOAT_EQ(model->vertices[5], 0.0325f);
    EXPECT_FLOAT_EQ(model->vertices[8], 3.0f);  // the w of "v 1 2 3 4" is passed over
    EXPECT_FLOAT_EQ(model->normals[5], 1.0f);
    EXPECT_FLOAT_EQ(model->texcoords[2], 0.25f);
    EXPECT_FLOAT_EQ(model->texcoords[3], 1.0f);
}

TEST_F(Reader, NumbersRoundLikeTheCLibrary) {
    const char* inputs[] = {"0.1", "3.4028235e38", "1e-45", "16777217", "0.30000001192092896", "-0.0",
                            "123456789012345678901234567890", "1.00000005960464477539062500001"};
    std::string obj;
    for (const char* input : inputs) obj += std::string("v ") + input + " 0 0\n";
    GlmModel* model = read(obj);
    ASSERT_EQ(model->numvertices, std::size(inputs));
    for (size_t i = 0; i < std::size(inputs); ++i) {
        const float expected = std::strtof(inputs[i], nullptr);
        EXPECT_EQ(std::memcmp(&model->vertices[3 * (i + 1)], &expected, sizeof(float)), 0) << inputs[i];
    }
}

// The oracle is the C library's scanf on each line: an exponent without
// digits is consumed with its sign, and the numbers after it are still read.
TEST_F(Reader, CoordinatesReadLikeScanfOnTheirLine) {
    const char* lines[] = {"1e 2 3", "1e+ 0 0", "-2.5E- 4 5", "1e5 2e-1 3E+2", "1ex 2 3", "7 8e", ".5 1.e2 0"};
    std::string obj;
    for (const char* line : lines) obj += std::string("v ") + line + "\n";
    GlmModel* model = read(obj);
    ASSERT_EQ(model->numvertices, std::size(lines));
    for (size_t i = 0; i < std::size(lines); ++i) {
        float expected[3] = {0, 0, 0};
        std::sscanf(lines[i], "%f %f %f", &expected[0], &expected[1], &expected[2]);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(model->vertices[3 * (i + 1) + k], expected[k]) << lines[i];
    }
}

TEST_F(Reader, MaterialNumbersWithAnExponentWithoutDigitsKeepTheirLine) {
    GlmModel* model = read("mtllib lib.mtl\n", {{"lib.mtl", "newmtl a\nKd 1e+ 0.5 0\nNs 50e\nd 0.25E-\n"}});
    ASSERT_EQ(model->nummaterials, 2u);
    const GlmMaterial& a = model->materials[1];
    EXPECT_EQ((std::array<float, 4>{a.diffuse[0], a.diffuse[1], a.diffuse[2], a.diffuse[3]}),
              (std::array<float, 4>{1.0f, 0.5f, 0.0f, 0.25f}));
    EXPECT_FLOAT_EQ(a.shininess, 64.0f);
    EXPECT_EQ(warnings_, "");
}

TEST_F(Reader, FacetNormalsAreComputedForEveryTriangle) {
    GlmModel* model = read(std::string(FIVE_VERTICES) + "f 1 2 3\nf 1 3 4\n");
    ASSERT_EQ(model->numfacetnorms, 2u);
    ASSERT_NE(model->facetnorms, nullptr);
    EXPECT_EQ(model->triangles[0].findex, 1u);
    EXPECT_EQ(model->triangles[1].findex, 2u);
    EXPECT_FLOAT_EQ(model->facetnorms[3 * 2 + 2], 1.0f);
}

TEST_F(Reader, TexcoordIndexOutsideTheFileIsKept) {
    GlmModel* model = read(std::string(FIVE_VERTICES) + "vt 0 0\nf 1/1 2/9 3/1\n");
    EXPECT_EQ(texcoords(model->triangles[0]), (Triple{1, 9, 1}));
}

// Materials.

const char* const TWO_MATERIALS =
    "# two materials\n"
    "newmtl red\nKa 0.1 0.2 0.3\nKd 1 0 0\nKs 0.5 0.5 0.5\nNs 50\nd 0.5\nillum 2\n"
    "newmtl green\nKd 0 1 0\n";

TEST_F(Reader, MaterialLibraryFillsMaterialsAfterTheDefaultOne) {
    GlmModel* model = read("mtllib lib.mtl\n", {{"lib.mtl", TWO_MATERIALS}});
    EXPECT_EQ(warnings_, "");
    EXPECT_STREQ(model->mtllibname, "lib.mtl");
    ASSERT_EQ(model->nummaterials, 3u);
    const GlmMaterial& def = model->materials[0];
    EXPECT_STREQ(def.name, "default");
    EXPECT_FLOAT_EQ(def.diffuse[0], 0.8f);
    EXPECT_FLOAT_EQ(def.ambient[0], 0.2f);
    EXPECT_FLOAT_EQ(def.specular[3], 1.0f);
    EXPECT_FLOAT_EQ(def.shininess, 65.0f);
    EXPECT_EQ(def.map_diffuse, -1);
    const GlmMaterial& red = model->materials[1];
    EXPECT_STREQ(red.name, "red");
    EXPECT_FLOAT_EQ(red.ambient[2], 0.3f);
    EXPECT_FLOAT_EQ(red.diffuse[0], 1.0f);
    EXPECT_FLOAT_EQ(red.diffuse[3], 0.5f);
    EXPECT_FLOAT_EQ(red.specular[1], 0.5f);
    EXPECT_FLOAT_EQ(red.shininess, 64.0f);
    EXPECT_STREQ(model->materials[2].name, "green");
    EXPECT_FLOAT_EQ(model->materials[2].shininess, 65.0f);
}

// A library named again is not read again: 20,000 mtllib lines naming one
// library open it once (they opened and read it 20,000 times), with its
// warnings once, and the table each line leaves is the one the library
// gives, by whatever name it comes.
std::vector<std::string> openedFiles;
void recordOpen(const char* path) { openedFiles.push_back(path); }

TEST_F(Reader, LibraryNamedAgainIsNotReadAgain) {
    std::string obj = FIVE_VERTICES;
    for (int i = 0; i < 20000; ++i) obj += "mtllib lib.mtl\n";
    obj += "usemtl a\nf 1 2 3\n";
    openedFiles.clear();
    __glmSetReaderFileHook(recordOpen);
    GlmModel* model = read(obj, {{"lib.mtl", "newmtl a\nKe 1 1 1\nKd 1 0 0\n"}});
    EXPECT_EQ(openedFiles, (std::vector<std::string>{dir_.file("model.obj"), dir_.file("lib.mtl")}));
    EXPECT_EQ(warnings_, "GLM: Warning: glmReadMTL: Command \"Ke\" ignored\n");
    EXPECT_EQ(model->triangles[0].material, 1u);

    // lib, other, lib, ...: each read once, the last one named in effect
    // wherever the usemtl stands; "./lib.mtl" is lib.mtl.
    std::string alternating = FIVE_VERTICES;
    for (int i = 0; i < 1000; ++i) alternating += "mtllib lib.mtl\nmtllib other.mtl\n";
    alternating += "usemtl a\nf 1 2 3\nmtllib ./lib.mtl\n";
    openedFiles.clear();
    model = read(alternating, {{"other.mtl", "newmtl b\nnewmtl a\nKd 0 0 1\n"}});
    EXPECT_EQ(openedFiles, (std::vector<std::string>{dir_.file("model.obj"), dir_.file("lib.mtl"), dir_.file("other.mtl"),
                                                     dir_.file("./lib.mtl")}));
    EXPECT_STREQ(model->mtllibname, "./lib.mtl");
    ASSERT_EQ(model->nummaterials, 2u);
    EXPECT_EQ(model->materials[1].diffuse[0], 1.0f);
    EXPECT_EQ(model->triangles[0].material, 1u);
}

TEST_F(Reader, LibraryWithoutNewmtlGivesDefaultEveryCommand) {
    GlmModel* model = read("mtllib lib.mtl\n", {{"lib.mtl", "Kd 0.1 0.2 0.3\n"}});
    ASSERT_EQ(model->nummaterials, 1u);
    EXPECT_FLOAT_EQ(model->materials[0].diffuse[2], 0.3f);
}

TEST_F(Reader, SecondMtllibReplacesTheMaterialTable) {
    GlmModel* model = read("mtllib a.mtl\nmtllib b.mtl\n",
                           {{"a.mtl", "newmtl a1\nnewmtl a2\n"}, {"b.mtl", "newmtl b1\n"}});
    EXPECT_STREQ(model->mtllibname, "b.mtl");
    ASSERT_EQ(model->nummaterials, 2u);
    EXPECT_STREQ(model->materials[1].name, "b1");
}

struct WarningCase {
    const char* mtl;
    const char* warnings;
};

class MtlWarnings : public Reader, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(MtlWarnings, HarmlessCommandsWarnAndReadingGoesOn) {
    GlmModel* model = read("mtllib lib.mtl\n", {{"lib.mtl", std::string(GetParam().mtl) + "newmtl last\nKd 0 0 1\n"}});
    EXPECT_EQ(warnings_, GetParam().warnings);
    ASSERT_GE(model->nummaterials, 2u);
    EXPECT_STREQ(model->materials[model->nummaterials - 1].name, "last");
    EXPECT_FLOAT_EQ(model->materials[model->nummaterials - 1].diffuse[2], 1.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, MtlWarnings,
    ::testing::Values(WarningCase{"Ke 1 1 1\n", "GLM: Warning: glmReadMTL: Command \"Ke\" ignored\n"},
                      WarningCase{"Ni 1.5\n", "GLM: Warning: refraction index ignored\n"},
                      WarningCase{"Nx 1\n", "GLM: Warning: glmReadMTL: Command \"Nx\" ignored\n"},
                      WarningCase{"illum 1\n", "GLM: Warning: illum material ignored: illum 1\n"},
                      WarningCase{"illum 2\nTr 0.5\n# comment\n", ""},
                      WarningCase{"map_Ks  shiny.png \n", "GLM: Warning: map map_Ks shiny.png ignored\n"},
                      WarningCase{"refl -type sphere r.png\n",
                                  "GLM: Warning: reflection type ignored: r -type sphere r.png\n\n"},
                      // A missing number must not swallow the start of the next command.
                      WarningCase{"Ns\nnewmtl other\nd\n", ""}));

// The reflection warning quotes the rest of its line with the line end as
// read: none when the file ends without one.
TEST_F(Reader, ReflectionWarningCarriesTheLineEndOfTheLastLine) {
    const std::string warning = "GLM: Warning: reflection type ignored: r -type sphere r.png";
    for (const auto& [ending, expected] : std::vector<std::pair<std::string, std::string>>{
             {"\n", warning + "\n\n"}, {"\r\n", warning + "\n\n"}, {"\r", warning + "\n\n"}, {"", warning + "\n"}}) {
        read("mtllib lib.mtl\n", {{"lib.mtl", "newmtl a\nrefl -type sphere r.png" + ending}});
        EXPECT_EQ(warnings_, expected) << "line end " << ::testing::PrintToString(ending);
    }
}

// Text from the file is quoted as far as a line buffer of 128 characters
// (259 for texture-map lines) holds it, so that no line can make a message of
// any length. A line end is quoted only when it fits as well.
struct QuoteCase {
    const char* name;
    std::string obj;
    std::string mtl;  // written as lib.mtl
    std::string warnings;
};
void PrintTo(const QuoteCase& c, std::ostream* out) { *out << c.name; }

class LongQuote : public Reader, public ::testing::WithParamInterface<QuoteCase> {};

TEST_P(LongQuote, IsCutToItsLineBuffer) {
    read(GetParam().obj, {{"lib.mtl", GetParam().mtl}});
    EXPECT_EQ(warnings_, GetParam().warnings);
}

const std::string X(300, 'x');
const std::string REFLECTION = "GLM: Warning: reflection type ignored: r ";

INSTANTIATE_TEST_SUITE_P(
    Messages, LongQuote,
    ::testing::Values(
        QuoteCase{"UsemtlName", "usemtl " + X + "\n", "",
                  "GLM: Warning: glmFindMaterial():  can't find material \"" + X.substr(0, 127) + "\".\n"},
        QuoteCase{"TextureMapLine", "mtllib lib.mtl\n", "map_Ks " + X + " \n",
                  "GLM: Warning: map map_Ks " + X.substr(0, 259) + " ignored\n"},
        QuoteCase{"ReflectionLine", "mtllib lib.mtl\n", "refl " + X + "\n", REFLECTION + X.substr(0, 126) + "\n"},
        QuoteCase{"ReflectionLineWithRoomForItsLineEnd", "mtllib lib.mtl\n", "refl " + X.substr(0, 125) + "\n",
                  REFLECTION + X.substr(0, 125) + "\n\n"},
        QuoteCase{"ReflectionLineWithoutRoomForItsLineEnd", "mtllib lib.mtl\n", "refl " + X.substr(0, 126) + "\n",
                  REFLECTION + X.substr(0, 126) + "\n"}),
    [](const ::testing::TestParamInfo<QuoteCase>& info) { return std::string(info.param.name); });

TEST_F(Reader, UnknownMaterialWarnsAtEachUseAndUsesDefault) {
    GlmModel* model = read(std::string(FIVE_VERTICES) + "mtllib lib.mtl\nusemtl blue\nf 1 2 3\nusemtl blue\nf 1 3 4\n",
                           {{"lib.mtl", TWO_MATERIALS}});
    EXPECT_EQ(warnings_,
              "GLM: Warning: glmFindMaterial():  can't find material \"blue\".\n"
              "GLM: Warning: glmFindMaterial():  can't find material \"blue\".\n");
    EXPECT_EQ(model->triangles[0].material, 0u);
}

TEST_F(Reader, UsemtlWithoutLibraryWarnsEveryTime) {
    read(std::string(FIVE_VERTICES) + "usemtl a\nf 1 2 3\nusemtl b\n");
    EXPECT_EQ(warnings_,
              "GLM: Warning: glmFindMaterial():  can't find material \"a\".\n"
              "GLM: Warning: glmFindMaterial():  can't find material \"b\".\n");
}

TEST_F(Reader, TrianglesAndGroupsTakeTheMaterialInEffect) {
    GlmModel* model = read(std::string(FIVE_VERTICES) +
                               "mtllib lib.mtl\n"
                               "g plain\nf 1 2 3\n"
                               "g late\nf 1 2 3\nusemtl green\nf 1 3 4\n"
                               "g early\nusemtl red\nf 2 3 4\n"
                               "g carried\nf 1 2 4\n",
                           {{"lib.mtl", TWO_MATERIALS}});
    EXPECT_EQ(group(model, " plain")->material, 0u);
    EXPECT_EQ(group(model, " late")->material, 2u);  // a usemtl after its first face
    EXPECT_EQ(group(model, " early")->material, 1u);
    EXPECT_EQ(group(model, " carried")->material, 1u);  // the material stays across group lines
    EXPECT_EQ(model->triangles[1].material, 0u);
    EXPECT_EQ(model->triangles[2].material, 2u);
    EXPECT_EQ(model->triangles[4].material, 1u);
}

TEST_F(Reader, NameRuleTakesTheSecondWordWhenThereAreTwo) {
    GlmModel* model =
        read(std::string(FIVE_VERTICES) + "mtllib ignored lib.mtl\nusemtl ignored red\nf 1 2 3\n",
             {{"lib.mtl", "newmtl one red\n"}});
    EXPECT_STREQ(model->mtllibname, "lib.mtl");
    EXPECT_STREQ(model->materials[1].name, "red");
    EXPECT_EQ(model->triangles[0].material, 1u);
}

TEST_F(Reader, TexturesAreSharedByNameAndLoadedFromTheObjDirectory) {
    GlmModel* model = read("mtllib sub/lib.mtl\n",
                           {{"sub/lib.mtl", "newmtl a\nmap_Kd wood.png\nnewmtl b\nmap_Kd  wood.png \nnewmtl c\n"
                                            "map_Kd metal.ppm\n"}});
    ASSERT_EQ(model->numtextures, 2u);
    EXPECT_EQ(loadedTextures, (std::vector<std::string>{dir_.file("wood.png"), dir_.file("metal.ppm")}));
    EXPECT_STREQ(model->textures[0].name, "wood.png");
    EXPECT_EQ(model->textures[0].id, 101u);
    EXPECT_EQ(model->materials[1].map_diffuse, 0);
    EXPECT_EQ(model->materials[2].map_diffuse, 0);
    EXPECT_EQ(model->materials[3].map_diffuse, 1);
}

// One file named many ways is one texture, loaded once under the first name
// met; each material naming it points to that record. The counting loader
// sees every load the real one would make.
TEST_F(Reader, NamesThatReachOneFileShareOneTextureLoadedOnce) {
    dir_.write("a.png", "not decoded here");
    dir_.write("x/keep", "");
    ASSERT_EQ(symlink("a.png", dir_.file("link.png").c_str()), 0);
    ASSERT_EQ(link(dir_.file("a.png").c_str(), dir_.file("hard.png").c_str()), 0);
    std::vector<std::string> names = {"a.png",      "./a.png",  "x/../a.png", ".//a.png", "x/./../a.png",
                                      "x//..//a.png", "link.png", "./link.png", "hard.png", "x/../x/../a.png"};
    for (std::string dots = "././"; names.size() < 150; dots += "./") names.push_back(dots + "a.png");
    std::string mtl;
    for (size_t i = 0; i < names.size(); ++i) mtl += "newmtl m" + std::to_string(i) + "\nmap_Kd " + names[i] + "\n";

    GlmModel* model = read("mtllib lib.mtl\n", {{"lib.mtl", mtl}});
    EXPECT_EQ(loadedTextures, std::vector<std::string>{dir_.file("a.png")});
    ASSERT_EQ(model->numtextures, 1u);
    EXPECT_STREQ(model->textures[0].name, "a.png");
    EXPECT_EQ(model->textures[0].id, 101u);
    ASSERT_EQ(model->nummaterials, 151u);
    for (uint32_t i = 1; i < model->nummaterials; ++i) EXPECT_EQ(model->materials[i].map_diffuse, 0) << names[i - 1];
    EXPECT_EQ(warnings_, "");
}

// Records come in order of first naming, each under the first name met of
// its file; a name that reaches no file has a record of its own that only
// the same spelling shares; a later library shares the textures of the ones
// read before it.
TEST_F(Reader, TexturesKeepTheFirstNameOfEachFileAndMissingNamesStayApart) {
    dir_.write("a.png", "a");
    dir_.write("b.png", "b");
    ASSERT_EQ(symlink("b.png", dir_.file("to_b.png").c_str()), 0);
    GlmModel* model = read("mtllib one.mtl\nmtllib two.mtl\n",
                           {{"one.mtl", "newmtl p\nmap_Kd to_b.png\nnewmtl q\nmap_Kd gone.png\n"
                                        "newmtl r\nmap_Kd ./gone.png\nnewmtl s\nmap_Kd gone.png\n"},
                            {"two.mtl", "newmtl t\nmap_Kd a.png\nnewmtl u\nmap_Kd ./b.png\n"
                                        "newmtl v\nmap_Kd ./a.png\n"}});
    EXPECT_EQ(loadedTextures, (std::vector<std::string>{dir_.file("to_b.png"), dir_.file("gone.png"),
                                                        dir_.file("./gone.png"), dir_.file("a.png")}));
    ASSERT_EQ(model->numtextures, 4u);
    const char* const recorded[] = {"to_b.png", "gone.png", "./gone.png", "a.png"};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(model->textures[i].name, recorded[i]);
        EXPECT_EQ(model->textures[i].id, 101u + i);
    }
    // The second library's table: t a.png, u ./b.png, v ./a.png.
    ASSERT_EQ(model->nummaterials, 4u);
    EXPECT_EQ(model->materials[1].map_diffuse, 3);
    EXPECT_EQ(model->materials[2].map_diffuse, 0);
    EXPECT_EQ(model->materials[3].map_diffuse, 3);
}

// Files that put more on a line than the format allows must never make the
// filling pass store more than the counting pass made room for.

TEST_F(Reader, TwoCommandsOnOneLineAreBothRead) {
    GlmModel* model = read("v 0 0 0 v 1 0 0 v 1 1 0 f 1 2 3 g x f 1 2 3\nvn 0 0 1 vn 0 1 0\n");
    EXPECT_EQ(model->numvertices, 3u);
    EXPECT_EQ(model->numnormals, 2u);
    EXPECT_EQ(model->numtriangles, 1u);
    EXPECT_NE(group(model, " x f 1 2 3"), nullptr);  // a group name is the rest of its line
}

TEST_F(Reader, MaterialLibraryWithTwoCommandsOnOneLineCountsBoth) {
    GlmModel* model = read("mtllib lib.mtl\n", {{"lib.mtl", "Kd 1 1 1 newmtl a\nNs 10 newmtl b\n"}});
    ASSERT_EQ(model->nummaterials, 3u);
    EXPECT_STREQ(model->materials[2].name, "b");
}

TEST_F(Reader, OverlongLinesAreSkippedWhole) {
    const std::string comment = "# " + std::string(300, 'x') + " f 1 2 3 v 9 9 9 " + std::string(300, 'y') + "\n";
    GlmModel* model = read(comment + std::string(FIVE_VERTICES) + "g " + std::string(500, 'n') + "\nf 1 2 3\n");
    EXPECT_EQ(model->numvertices, 5u);
    EXPECT_EQ(model->numtriangles, 1u);
    EXPECT_EQ(std::string(model->groups->name), " " + std::string(500, 'n'));
}

TEST_F(Reader, NamesEndAtANulByte) {
    using namespace std::string_literals;
    const std::string obj = FIVE_VERTICES + "mtllib lib.mtl\ng \0a\nusemtl red\0x\nf 1 2 3\ng \0b\nf 1 3 4\n"s;
    GlmModel* model = read(obj, {{"lib.mtl", "newmtl red\0y\n"s}});
    EXPECT_EQ(warnings_, "");
    EXPECT_EQ(groupNames(model), (std::vector<std::string>{" ", "default"}));
    EXPECT_EQ(model->groups->numtriangles, 2u);
    EXPECT_EQ(model->triangles[1].material, 1u);
}

// Fatal errors: message on standard error, exit status 1.

struct FatalCase {
    const char* name;
    std::string obj;
    std::string mtl;  // written as lib.mtl when not empty
    std::string message;
};
void PrintTo(const FatalCase& c, std::ostream* out) { *out << c.name; }

class Fatal : public Reader, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(Fatal, EndsWithItsMessageAndStatusOne) {
    std::vector<std::pair<std::string, std::string>> files;
    if (!GetParam().mtl.empty()) files.push_back({"lib.mtl", GetParam().mtl});
    std::string message = GetParam().message;
    const std::string marker = "$DIR/";
    if (message.find(marker) != std::string::npos) message.replace(message.find(marker), marker.size(), dir_.path() + "/");
    const auto result = readFatal(GetParam().obj, files);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "GLM: Fatal Error: " + message + "\n");
}

const std::string THREE_VERTICES = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";
const std::string LONG_WORD(200, 'w');
// A library path of 200 characters that leads to the model's own directory.
const std::string LONG_NAME = [] {
    std::string name;
    for (int i = 0; i < 100; ++i) name += "./";
    return name;
}();

INSTANTIATE_TEST_SUITE_P(
    Cases, Fatal,
    ::testing::Values(
        FatalCase{"UnknownVWord", "v 1 2 3\nvp 0.5\n", "", "glmFirstPass(): Unknown token \"vp\"."},
        FatalCase{"BadMWord", "maplib x\n", "", "glmReadOBJ: Got \"maplib\" instead of \"mtllib\""},
        FatalCase{"BadUWord", "use x\n", "", "glmReadOBJ: Got \"use\" instead of \"usemtl\""},
        FatalCase{"MissingLibrary", "mtllib missing.mtl\n", "",
                  "glmReadMTL() failed: can't open material file \"$DIR/missing.mtl\"."},
        FatalCase{"BadNWordInLibrary", "mtllib lib.mtl\n", "newmaterial x\n",
                  "glmReadMTL: Got \"newmaterial\" instead of \"newmtl\" in file \"$DIR/lib.mtl\""},
        FatalCase{"BadIWordInLibrary", "mtllib lib.mtl\n", "newmtl a\nimage x\n",
                  "glmReadMTL: Got \"image\" instead of \"illum\" in file \"$DIR/lib.mtl\""},
        FatalCase{"VertexIndexZero", THREE_VERTICES + "f 1 2 3\nf 0 1 2\n", "",
                  "vertex index for triangle 1 out of bounds (0 > 3)\n"},
        FatalCase{"VertexIndexPastTheEnd", THREE_VERTICES + "f 1 2 4\n", "",
                  "vertex index for triangle 0 out of bounds (4 > 3)\n"},
        FatalCase{"NegativeVertexIndex", THREE_VERTICES + "f -1 -2 -3\n", "",
                  "vertex index for triangle 0 out of bounds (-1 > 3)\n"},
        FatalCase{"NormalIndexPastTheEnd", THREE_VERTICES + "vn 0 0 1\nf 1//1 2//2 3//1\n", "",
                  "normal index for triangle 0 out of bounds (2 > 1)\n"},
        FatalCase{"NormalCheckedBeforeVertex", THREE_VERTICES + "f 9//9 2//1 3//1\n", "",
                  "normal index for triangle 0 out of bounds (9 > 0)\n"},
        FatalCase{"HugeIndexIsClamped", THREE_VERTICES + "f 1 2 99999999999999999999\n", "",
                  "vertex index for triangle 0 out of bounds (2147483647 > 3)\n"},
        FatalCase{"OverlongWordIsCutInTheMessage", "v" + LONG_WORD + "\n", "",
                  "glmFirstPass(): Unknown token \"v" + LONG_WORD.substr(0, 126) + "\"."},
        // The library's name is quoted as far as a word goes.
        FatalCase{"OverlongLibraryNameIsCutInTheMessage", "mtllib " + LONG_NAME + "missing.mtl\n", "",
                  "glmReadMTL() failed: can't open material file \"$DIR/" + LONG_NAME.substr(0, 127) + "\"."},
        FatalCase{"OverlongLibraryNameIsCutInTheLibrarysMessages", "mtllib " + LONG_NAME + "lib.mtl\n",
                  "newmaterial x\n",
                  "glmReadMTL: Got \"newmaterial\" instead of \"newmtl\" in file \"$DIR/" + LONG_NAME.substr(0, 127) +
                      "\""}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });

TEST_F(Reader, MissingObjFileIsFatal) {
    const std::string path = dir_.file("absent.obj");
    const auto result = runInChild([&] { glmReadOBJ(path.c_str()); });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "GLM: Fatal Error: glmReadOBJ() failed: can't open data file \"" + path + "\".\n");
    EXPECT_EQ(result.out, "");
}

// Only regular files are read. A FIFO would block the open until a writer
// came and, like a device, might never end; a directory holds no text.
TEST_F(Reader, WhatIsNotARegularFileCannotBeOpened) {
    ASSERT_EQ(mkfifo(dir_.file("fifo").c_str(), 0600), 0);
    dir_.write("directory/file", "");
    for (const std::string name : {"fifo", "directory"}) {
        const std::string path = dir_.file(name);
        const auto obj = runInChild([&] { glmReadOBJ(path.c_str()); }, 10);
        EXPECT_FALSE(obj.timedOut) << name;
        EXPECT_EQ(obj.status, 1) << name;
        EXPECT_EQ(obj.err, "GLM: Fatal Error: glmReadOBJ() failed: can't open data file \"" + path + "\".\n");
        EXPECT_EQ(obj.out, "");

        const std::string model = dir_.write("model.obj", "mtllib " + name + "\n");
        const auto mtl = runInChild([&] { glmReadOBJ(model.c_str()); }, 10);
        EXPECT_FALSE(mtl.timedOut) << name;
        EXPECT_EQ(mtl.status, 1) << name;
        EXPECT_EQ(mtl.err, "GLM: Fatal Error: glmReadMTL() failed: can't open material file \"" + path + "\".\n");
    }
}

// Encodings. UTF-8 is read as it is, after a byte-order mark if there is
// one; UTF-16 and UTF-32 read as nothing the reader knows and are refused.

TEST_F(Reader, Utf8ByteOrderMarkIsSkippedInModelAndLibrary) {
    const std::string mark = "\xEF\xBB\xBF";
    GlmModel* model = read(mark + "v 1 2 3\nv 1 0 0\nv 1 1 0\nmtllib lib.mtl\nusemtl red\ng caf\xC3\xA9\nf 1 2 3\n",
                           {{"lib.mtl", mark + "newmtl red\nKd 1 0 0\n"}});
    EXPECT_EQ(warnings_, "");
    ASSERT_EQ(model->numvertices, 3u);
    EXPECT_FLOAT_EQ(model->vertices[3], 1.0f);
    EXPECT_FLOAT_EQ(model->vertices[5], 3.0f);
    ASSERT_EQ(model->nummaterials, 2u);
    EXPECT_STREQ(model->materials[1].name, "red");
    EXPECT_EQ(model->triangles[0].material, 1u);
    EXPECT_NE(group(model, " caf\xC3\xA9"), nullptr);  // other UTF-8 text is kept as written
}

struct EncodingCase {
    const char* name;
    int width;  // bytes per character: 2 for UTF-16, 4 for UTF-32
    bool bigEndian;
    bool mark;  // begins with a byte-order mark
};
void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

// ASCII text in a wide encoding.
std::string encode(const std::string& ascii, const EncodingCase& encoding) {
    std::string out;
    auto put = [&](uint32_t c) {
        for (int i = 0; i < encoding.width; ++i) {
            out += static_cast<char>(c >> (8 * (encoding.bigEndian ? encoding.width - 1 - i : i)));
        }
    };
    if (encoding.mark) put(0xFEFF);
    for (const char c : ascii) put(static_cast<unsigned char>(c));
    return out;
}

class WideText : public Reader, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(WideText, IsRefusedInModelAndLibrary) {
    const std::string encoding = GetParam().width == 2 ? "UTF-16" : "UTF-32";
    const auto obj = readFatal(encode(std::string(FIVE_VERTICES) + "f 1 2 3\n", GetParam()));
    const std::string path = dir_.file("model.obj");
    EXPECT_EQ(obj.status, 1);
    EXPECT_EQ(obj.out, "loading wavefront file object \"" + path + "\"\n");
    EXPECT_EQ(obj.err, "GLM: Fatal Error: glmReadOBJ() failed: data file \"" + path + "\" is " + encoding +
                           " text, not UTF-8.\n");

    const auto mtl = readFatal("mtllib lib.mtl\n", {{"lib.mtl", encode("newmtl red\nKd 1 0 0\n", GetParam())}});
    EXPECT_EQ(mtl.status, 1);
    EXPECT_EQ(mtl.err, "GLM: Fatal Error: glmReadMTL() failed: material file \"" + dir_.file("lib.mtl") + "\" is " +
                           encoding + " text, not UTF-8.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, WideText,
    ::testing::Values(EncodingCase{"Utf16LittleEndianMarked", 2, false, true},
                      EncodingCase{"Utf16BigEndianMarked", 2, true, true},
                      EncodingCase{"Utf16LittleEndian", 2, false, false},
                      EncodingCase{"Utf16BigEndian", 2, true, false},
                      EncodingCase{"Utf32LittleEndianMarked", 4, false, true},
                      EncodingCase{"Utf32BigEndianMarked", 4, true, true},
                      EncodingCase{"Utf32LittleEndian", 4, false, false},
                      EncodingCase{"Utf32BigEndian", 4, true, false}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

// Peak memory follows what the model holds, not what a line may ask for: a
// file of 20,000 groups of one face each (0.3 MB, a model of about 3 MB) took
// 85 MB when every group set room aside for 1024 triangles. The limit leaves
// room for the sanitizers. Read whole and in two halves, each in a child of
// its own, whose peak resident size starts where the fork left it.
TEST_F(Reader, ManySmallGroupsTakeMemoryInProportionToTheModel) {
    std::string obj = THREE_VERTICES;
    for (int i = 0; i < 20000; ++i) obj += "g " + std::to_string(i) + "\nf 1 2 3\n";
    const std::string path = dir_.write("groups.obj", obj);
    auto peakKilobytes = [] {
        rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    for (const size_t splitThreshold : {SIZE_MAX, size_t(0)}) {
        const auto result = runInChild([&] {
            __glmSetReaderSplitThreshold(splitThreshold);
            const long before = peakKilobytes();
            GlmModel* model = glmReadOBJ(path.c_str());
            std::fprintf(stderr, "%ld", peakKilobytes() - before);
            glmDelete(model);
        });
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_LT(std::stol(result.err), 32 * 1024)
            << "peak growth in kB, read " << (splitThreshold == 0 ? "in two halves" : "whole");
    }
}

TEST_F(Reader, FatalHandlerUnwindsWithoutLeakingThePartialModel) {
    // Under the sanitizers a leak of the partly read model would be reported.
    struct Fatal {};
    __glmSetFatalHandler([] { throw Fatal{}; });
    const std::string path = dir_.write("bad.obj", "mtllib lib.mtl\ng a\nv 1 2 3\nf 1 1 9\n");
    dir_.write("lib.mtl", "newmtl a\nKd 1 0 0\n");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_THROW(glmReadOBJ(path.c_str()), Fatal);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("vertex index"), std::string::npos);
    __glmSetFatalHandler(nullptr);
}

}  // namespace

// Large files are read in two halves on two threads. Whatever the halves
// hold and wherever the split falls, the model and the messages must be those
// of one reading in order.
namespace split {

std::string describe(const GlmModel* m) {
    std::string out;
    auto add = [&out](const std::string& s) { out += s + "\n"; };
    add("counts " + std::to_string(m->numvertices) + " " + std::to_string(m->numnormals) + " " +
        std::to_string(m->numtexcoords) + " " + std::to_string(m->numtriangles) + " " + std::to_string(m->numgroups));
    auto floats = [&](const char* what, const float* data, size_t n) {
        std::string line = what;
        for (size_t i = 0; data != nullptr && i < n; ++i) line += " " + std::to_string(data[i]);
        add(line);
    };
    floats("v", m->vertices, 3 * (m->numvertices + size_t(1)));
    floats("vn", m->normals, m->normals ? 3 * (m->numnormals + size_t(1)) : 0);
    floats("vt", m->texcoords, m->texcoords ? 2 * (m->numtexcoords + size_t(1)) : 0);
    for (uint32_t i = 0; i < m->numtriangles; ++i) {
        const GlmTriangle& t = m->triangles[i];
        std::string line = "t";
        for (int k = 0; k < 3; ++k) {
            line += " " + std::to_string(static_cast<int>(t.vindices[k])) + "/" +
                    std::to_string(static_cast<int>(t.tindices[k])) + "/" + std::to_string(static_cast<int>(t.nindices[k]));
        }
        add(line + " m" + std::to_string(t.material) + " f" + std::to_string(t.findex));
    }
    for (const GlmGroup* g = m->groups; g != nullptr; g = g->next) {
        std::string line = "g [" + std::string(g->name) + "] m" + std::to_string(g->material) + " :";
        for (uint32_t i = 0; i < g->numtriangles; ++i) line += " " + std::to_string(g->triangles[i]);
        add(line);
    }
    for (uint32_t i = 0; i < m->nummaterials; ++i) {
        const GlmMaterial& material = m->materials[i];
        floats(("material [" + std::string(material.name) + "] " + std::to_string(material.map_diffuse)).c_str(),
               material.diffuse, 4);
    }
    return out;
}

struct Reading {
    std::string model;
    std::string err;
};

// Reads the file split in two halves from `threshold` bytes on, in pieces of
// `pieceBytes` (0: the default).
Reading readWith(const std::string& path, size_t threshold, size_t pieceBytes = 0) {
    __glmSetReaderSplitThreshold(threshold);
    __glmSetReaderPieceSize(pieceBytes);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    GlmModel* model = glmReadOBJ(path.c_str());
    testing::internal::GetCapturedStdout();
    Reading reading{describe(model), testing::internal::GetCapturedStderr()};
    glmDelete(model);
    __glmSetReaderSplitThreshold(size_t(4) << 20);
    __glmSetReaderPieceSize(0);
    return reading;
}

// Lines that exercise what crosses the split: groups that continue, a usemtl
// in effect, faces that continue on the next line, a group whose material
// comes from a usemtl after its first face, names that repeat.
const char* const BODY[] = {
    "v 0 0 0", "v 1 0 0", "v 1 1 0", "v 0 1 0", "vt 0 0", "vt 1 1", "vn 0 0 1",
    "usemtl red", "f 1/1/1 2/2/1 3/2/1", "g walls", "f 1 2 3 4", "v 2 2 2", "f 2 3 4", "g crates",
    "usemtl nothing", "f 1//1 2//1 5//1", "f 1 2", "3 4", "usemtl green", "g walls", "f 4 3 2",
    "usemtl nothing", "g late", "f 1 2 3", "v 3 3 3", "usemtl red", "# comment", "g crates", "usemtl green",
    "f 2 3 4 5 6",
};

}  // namespace split

TEST_F(Reader, SplitReadingGivesTheModelAndMessagesOfOneReading) {
    dir_.write("lib.mtl", "newmtl red\nKd 1 0 0\nnewmtl green\nKd 0 1 0\n");
    std::string body;
    for (const char* line : split::BODY) body += std::string(line) + "\n";
    // Padding moved from before the body to after it sweeps the split, which
    // falls just past the middle of the file, through every line of the body.
    const size_t padLines = body.size() / 6 + 1;
    for (size_t after = 0; after <= padLines; ++after) {
        std::string obj = "mtllib lib.mtl\n";
        for (size_t i = after; i < padLines; ++i) obj += "# pad\n";
        obj += body;
        for (size_t i = 0; i < after; ++i) obj += "# pad\n";
        const std::string path = dir_.write("split.obj", obj);
        const split::Reading whole = split::readWith(path, SIZE_MAX);
        // Pieces of a few bytes move the piece boundaries through the body as well.
        for (const size_t pieceBytes : {size_t(0), size_t(16), size_t(37)}) {
            const split::Reading halves = split::readWith(path, 0, pieceBytes);
            ASSERT_EQ(halves.model, whole.model) << "padding after the body: " << after << " lines, pieces of "
                                                 << pieceBytes;
            ASSERT_EQ(halves.err, whole.err) << "padding after the body: " << after << " lines, pieces of "
                                             << pieceBytes;
        }
    }
}

TEST_F(Reader, SplitReadingHandsHalvesWithLibrariesOrErrorsBackToOneReading) {
    const std::string body = "v 0 0 0\nv 1 0 0\nv 1 1 0\ng a\nf 1 2 3\n";
    std::string obj;
    for (int i = 0; i < 20; ++i) obj += body;
    dir_.write("lib.mtl", "newmtl red\n");
    const std::string withLibrary = dir_.write("library.obj", obj + "mtllib lib.mtl\nusemtl red\n" + obj);
    EXPECT_EQ(split::readWith(withLibrary, 0).model, split::readWith(withLibrary, SIZE_MAX).model);

    const std::string withError = dir_.write("error.obj", obj + obj + "vp 1\n");
    const auto result = runInChild([&] {
        __glmSetReaderSplitThreshold(0);
        glmReadOBJ(withError.c_str());
    });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "GLM: Fatal Error: glmFirstPass(): Unknown token \"vp\".\n");
}

// Reading in pieces: every piece ends where a command begins, so that lines
// longer than a piece, faces continued over many lines and numbers that a
// command takes from the next line read as in one block.
TEST_F(Reader, PiecesOfAnySizeGiveTheModelOfOneBlock) {
    std::string obj = std::string(FIVE_VERTICES) + "mtllib lib.mtl\ng " + std::string(300, 'n') + "\n";
    obj += "# " + std::string(500, 'c') + "\nusemtl red\nf 1\n2\n3\n4\n5\n1 2\n3\nv 1\n2 3\nvn\n1\n0\n0\n";
    obj += "f 1//1 2//1 3//1\nvt 0.5\n0.25\ng\nf 4 5 1 f 1 2 3\nv 1 2\ninf\nvt 1\nnan\nf\n4 5 1\n";
    dir_.write("lib.mtl", "newmtl red\nKd 1\n0\n0\n# " + std::string(400, 'm') + "\nNs\n50\n");
    const std::string path = dir_.write("pieces.obj", obj);
    const split::Reading whole = split::readWith(path, SIZE_MAX, size_t(1) << 20);
    for (const size_t pieceBytes : {size_t(1), size_t(16), size_t(64), size_t(100), size_t(333)}) {
        for (const size_t threshold : {SIZE_MAX, size_t(0)}) {
            const split::Reading pieces = split::readWith(path, threshold, pieceBytes);
            EXPECT_EQ(pieces.model, whole.model) << "pieces of " << pieceBytes << ", threshold " << threshold;
            EXPECT_EQ(pieces.err, whole.err) << "pieces of " << pieceBytes << ", threshold " << threshold;
        }
    }

    // A face keyword at the end of a line takes the next line's first word
    // as its first corner, even one that begins with a letter.
    const std::string fatal = dir_.write("fatal.obj", std::string(FIVE_VERTICES) + "f 1 2 3\nf\nvp 1\n");
    auto readFatalWith = [&](size_t pieceBytes) {
        return runInChild([&] {
            __glmSetReaderPieceSize(pieceBytes);
            glmReadOBJ(fatal.c_str());
        });
    };
    const auto wholeFatal = readFatalWith(size_t(1) << 20);
    EXPECT_EQ(wholeFatal.err, "GLM: Fatal Error: vertex index for triangle 1 out of bounds (0 > 5)\n\n");
    for (size_t pieceBytes = 8; pieceBytes <= 40; pieceBytes++) {  // a piece may end anywhere near the face
        const auto pieces = readFatalWith(pieceBytes);
        EXPECT_EQ(pieces.status, wholeFatal.status) << "pieces of " << pieceBytes;
        EXPECT_EQ(pieces.err, wholeFatal.err) << "pieces of " << pieceBytes;
    }
}

// The file is never held whole: a 32 MB file of comments takes a few pieces'
// worth of memory, read whole and in two halves, each in a child of its own.
TEST_F(Reader, LargeFileIsReadWithoutHoldingIt) {
    std::string line = "# " + std::string(97, 'x') + "\n";
    std::string obj;
    obj.reserve(size_t(32) << 20);
    while (obj.size() < (size_t(32) << 20)) obj += line;
    obj += THREE_VERTICES;
    obj += "f 1 2 3\n";
    const std::string path = dir_.write("comments.obj", obj);
    for (const size_t threshold : {SIZE_MAX, size_t(0)}) {
        const auto result = runInChild([&] {
            __glmSetReaderSplitThreshold(threshold);
            rusage usage;
            getrusage(RUSAGE_SELF, &usage);
            const long before = usage.ru_maxrss;
            GlmModel* model = glmReadOBJ(path.c_str());
            getrusage(RUSAGE_SELF, &usage);
            std::fprintf(stderr, "%ld %u", usage.ru_maxrss - before, model->numtriangles);
            glmDelete(model);
        });
        ASSERT_EQ(result.status, 0) << result.err;
        long grown = 0;
        unsigned triangles = 0;
        ASSERT_EQ(std::sscanf(result.err.c_str(), "%ld %u", &grown, &triangles), 2) << result.err;
        EXPECT_EQ(triangles, 1u);
        EXPECT_LT(grown, 12 * 1024) << "peak growth in kB, read " << (threshold == 0 ? "in two halves" : "whole");
    }
}

// The arrays are sized from a count over the file that trusts no text: a
// face line with 24 MB of blanks in the first half of a file read in two
// halves reads in the memory its two faces take (the blanks were counted as
// 24 million corners, a gigabyte of triangles, and the reading ran out of
// memory where one thread needs a few dozen megabytes). Under an
// address-space limit, which the sanitizers' reservations defeat.
TEST_F(Reader, CountsNeverExceedWhatTheBytesHold) {
    if (testing_support::kUnderSanitizer) {
        GTEST_SKIP() << "the sanitizers' reservations defeat an address-space limit";
    }
    std::string obj = THREE_VERTICES + "f 1 2 3" + std::string(size_t(24) << 20, ' ') + "\n";
    while (obj.size() < (size_t(50) << 20)) obj += "#\n";
    obj += "f 1 2 3\n";
    const std::string path = dir_.write("blanks.obj", obj);
    obj.clear();
    obj.shrink_to_fit();
    const auto result = runInChild([&] {
        long kilobytes = 0;
        FILE* status = std::fopen("/proc/self/status", "r");
        char line[256];
        while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
            if (std::strncmp(line, "VmSize:", 7) == 0) kilobytes = std::atol(line + 7);
        }
        if (status != nullptr) std::fclose(status);
        // The long line is held whole while it is counted and read: room
        // for it on both threads, and not much more.
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(kilobytes + 400 * 1024) * 1024;
        setrlimit(RLIMIT_AS, &limit);
        GlmModel* model = glmReadOBJ(path.c_str());
        std::fprintf(stderr, "%u", model->numtriangles);
    });
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "2");
}

TEST_F(Reader, LargeModelReportsTheFirstBadTriangleInIndexOrder) {
    // Enough triangles for the checks to be shared between two threads; the
    // bad triangles sit in both halves.
    const int triangles = 300000;
    auto file = [&](int firstBad, int secondBad) {
        std::string obj = THREE_VERTICES;
        obj.reserve(static_cast<size_t>(triangles) * 10);
        for (int i = 0; i < triangles; ++i) {
            obj += i == firstBad ? "f 1 2 7\n" : i == secondBad ? "f 1 9 3\n" : "f 1 2 3\n";
        }
        return dir_.write("large.obj", obj);
    };
    struct Case {
        int firstBad, secondBad;
        std::string message;
    };
    for (const Case& c : {Case{100, 250000, "vertex index for triangle 100 out of bounds (7 > 3)"},
                          Case{200000, 250000, "vertex index for triangle 200000 out of bounds (7 > 3)"},
                          Case{-1, 250000, "vertex index for triangle 250000 out of bounds (9 > 3)"}}) {
        const std::string path = file(c.firstBad, c.secondBad);
        const auto result = runInChild([&] { glmReadOBJ(path.c_str()); });
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "GLM: Fatal Error: " + c.message + "\n\n");
    }
    const std::string good = file(-1, -1);
    GlmModel* model = read(testing_support::readFile(good));
    ASSERT_EQ(model->numtriangles, static_cast<uint32_t>(triangles));
    EXPECT_EQ(model->triangles[triangles - 1].findex, static_cast<uint32_t>(triangles));
    EXPECT_FLOAT_EQ(model->facetnorms[3 * triangles + 2], 1.0f);
}

// A file that changes while it is read is read as it was when the reader took
// its size: one that shrinks as far as it still goes, one that grows up to
// that size. The reader's hook changes the file at that moment, and the
// oracle is a reading of a file that holds just what the reader saw.
namespace changing {

std::function<void(const char*)> fileOpened;
void onFileOpened(const char* path) { fileOpened(path); }

// Rewrites the file in place (same inode, as a writer would change it).
void rewrite(const char* path, const std::string& contents) {
    const int fd = open(path, O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(contents.size())), 0);
    close(fd);
}

// A comment line of three pages.
const std::string PAGES = "# " + std::string(3 * 4096, 'x') + "\n";

struct Case {
    const char* name;
    std::string obj;
    std::string mtl;  // lib.mtl, named by the model when not empty
    bool library;     // the library changes, else the model
    std::string now;  // what the changing file holds once the reader has its size
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

}  // namespace changing

class ChangingFile : public Reader, public ::testing::WithParamInterface<changing::Case> {};

TEST_P(ChangingFile, IsReadAsItWasWhenItsSizeWasTaken) {
    const changing::Case& c = GetParam();
    const std::string target = dir_.file(c.library ? "lib.mtl" : "model.obj");
    const std::string& before = c.library ? c.mtl : c.obj;
    changing::fileOpened = [&](const char* path) {
        if (path == target) changing::rewrite(path, c.now);
    };
    __glmSetReaderFileHook(changing::onFileOpened);
    GlmModel* changed = read(c.obj, {{"lib.mtl", c.mtl}});
    __glmSetReaderFileHook(nullptr);
    const std::string changedWarnings = warnings_;

    const std::string seen = c.now.substr(0, before.size());
    GlmModel* still = read(c.library ? c.obj : seen, {{"lib.mtl", c.library ? seen : c.mtl}});
    EXPECT_EQ(split::describe(changed), split::describe(still));
    EXPECT_EQ(changedWarnings, warnings_);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangingFile,
    ::testing::Values(
        // Files of several pages, so that a reader that mapped them would touch pages the file has lost.
        changing::Case{"ModelCutAfterItsFirstFace",
                       std::string(FIVE_VERTICES) + "f 1 2 3\n" + changing::PAGES + "f 3 4 5\n", "", false,
                       std::string(FIVE_VERTICES) + "f 1 2 3\n"},
        changing::Case{"ModelEmptied", std::string(FIVE_VERTICES) + "f 1 2 3\n", "", false, ""},
        // The last number must end where the file ended: 2, not 25.
        changing::Case{"ModelGrownInsideItsLastNumber", "v 0 0 0\nv 1 0 0\nv 1 1 2", "", false,
                       "v 0 0 0\nv 1 0 0\nv 1 1 25\nf 1 2 3\n"},
        changing::Case{"LibraryCutAfterItsFirstMaterial", "mtllib lib.mtl\n",
                       "newmtl a\n" + changing::PAGES + "newmtl b\n", true, "newmtl a\n"},
        changing::Case{"LibraryGrownInsideItsLastNumber", "mtllib lib.mtl\n", "newmtl a\nKd 1 0 1", true,
                       "newmtl a\nKd 1 0 15\nnewmtl b\n"}),
    [](const ::testing::TestParamInfo<changing::Case>& info) { return std::string(info.param.name); });
