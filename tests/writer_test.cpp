// Tests of glmWriteOBJ: the exact OBJ and MTL text for each mode, the mode
// corrections, where the material library goes (and where it may not go),
// the fatal paths, what a failed write leaves (nothing new), what a write
// replaces, and a read-write-read round trip.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "libraries/glm/glm.h"
#include "libraries/glm/glm_internal.h"
#include "support/test_support.h"

using testing_support::ChildResult;
using testing_support::readFile;
using testing_support::runInChild;
using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// A hand-built model, allocated the way the reader allocates so that
// glmDelete can release it.
//
//   vertices  1 (0, 0, 0)  2 (1.5, -0.25, 0)  3 (1, 1, 2.125)  4 (1/3, 1, 0)
//   normals   1 (0, 0, 1)  2 (0, 0, -1)
//   texcoords 1 (0, 0)  2 (1, 0)  3 (0.5, 1)
//   triangles T0 v 1 2 3, n 1 1 2,  t 1 2 3, f 1
//             T1 v 1 3 4, n 1 2 -1, t 1 3 2, f 2
//             T2 v 2 3 4, n 2 2 2,  t 2 3 1, f 3
//   groups    " quad" [T1] then "default" [T0, T2] (list order)
//
// With materials: "default", "red" (shininess 128), "blue" (shininess 64);
// T0 red, T1 blue, T2 default; group " quad" blue, "default" default.

float* floats(std::initializer_list<float> values) {
    // No slot is added for the unused element 0, so callers spell it out: three zeros ahead of
    // vertices and normals, two ahead of texture coordinates. Four vertices therefore take 15
    // floats. The memory is from calloc, to be released with free.
    float* array = static_cast<float*>(std::calloc(values.size(), sizeof(float)));
    size_t i = 0;
    for (float value : values) array[i++] = value;
    return array;
}

// Puts the new group at the head of the list, so groups end up in the reverse order of the calls.
// The name and the triangle list are copies that belong to the model, and numgroups has to grow
// with each link added.
void addGroup(GlmModel* model, const char* name, std::initializer_list<uint32_t> triangles,
              uint32_t material) {
    GlmGroup* group = static_cast<GlmGroup*>(std::calloc(1, sizeof(GlmGroup)));
    group->name = strdup(name);
    group->numtriangles = static_cast<uint32_t>(triangles.size());
    // The one element beyond the triangles keeps the allocation from having size zero when the
    // group is empty. It is not counted in numtriangles.
    group->triangles = static_cast<uint32_t*>(std::calloc(triangles.size() + 1, sizeof(uint32_t)));
    size_t i = 0;
    for (uint32_t t : triangles) group->triangles[i++] = t;
    group->material = material;
    group->next = model->groups;
    model->groups = group;
    model->numgroups++;
}

// Fills a material that holds nothing yet: the old name pointer is overwritten without being
// freed. Each color list is copied at its own length, so callers pass four values, alpha last.
// Shininess is given on the model's scale up to 128, not on the 0 to 100 scale of the Ns line.
void setMaterial(GlmMaterial* material, const char* name, std::initializer_list<float> ambient,
                 std::initializer_list<float> diffuse, std::initializer_list<float> specular,
                 float shininess) {
    material->name = strdup(name);
    std::copy(ambient.begin(), ambient.end(), material->ambient);
    std::copy(diffuse.begin(), diffuse.end(), material->diffuse);
    std::copy(specular.begin(), specular.end(), material->specular);
    material->shininess = shininess;
    // An index of 0 would select the first texture, so having no texture needs a negative value
    // and cannot be left to zeroed memory.
    material->map_diffuse = -1;
}

// Selects which optional data makeModel gives the model. The order of the fields matters, because
// the correction tests initialize it by position: {true, false, true, false} has normals and
// texture coordinates, but no facet normals and no materials.
struct Parts {
    bool normals = true;
    bool facetnorms = true;
    bool texcoords = true;
    bool materials = false;
};

// A part that is switched off keeps the null pointer and zero count it got from calloc, while the
// triangles keep their indices into it. That is the state the mode corrections are tested with.
// The caller owns the model and ends its life with glmDelete.
GlmModel* makeModel(Parts parts = Parts()) {
    GlmModel* model = static_cast<GlmModel*>(std::calloc(1, sizeof(GlmModel)));
    model->pathname = strdup("hand-built.obj");
    model->numvertices = 4;
    // Indices start at 1, so the first three zeros are never a corner. The third of vertex 4 has
    // no exact decimal form and shows the rounding of the text: it must come out as 0.333333.
    model->vertices = floats({0, 0, 0, 0, 0, 0, 1.5f, -0.25f, 0, 1, 1, 2.125f, 1.0f / 3.0f, 1, 0});
    if (parts.normals) {
        model->numnormals = 2;
        model->normals = floats({0, 0, 0, 0, 0, 1, 0, 0, -1});
    }
    if (parts.texcoords) {
        model->numtexcoords = 3;
        model->texcoords = floats({0, 0, 0, 0, 1, 0, 0.5f, 1});
    }
    if (parts.facetnorms) {
        model->numfacetnorms = 3;
        model->facetnorms = floats({0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    }
    // A corner without a normal. The expected smooth text shows it as -1, as in "4//-1" for the
    // last corner of T1.
    const uint32_t none = GLM_NO_INDEX;
    // Each row gives vertex, normal and texture coordinate indices and then the facet normal. The
    // three kinds of index differ within a row, so a writer that mixed them up would produce
    // different face lines.
    const GlmTriangle triangles[3] = {
        {{1, 2, 3}, {1, 1, 2}, {1, 2, 3}, 1, 0},
        {{1, 3, 4}, {1, 2, none}, {1, 3, 2}, 2, 0},
        {{2, 3, 4}, {2, 2, 2}, {2, 3, 1}, 3, 0},
    };
    model->numtriangles = 3;
    model->triangles = static_cast<GlmTriangle*>(std::calloc(3, sizeof(GlmTriangle)));
    std::memcpy(model->triangles, triangles, sizeof triangles);
    // Added first so that it comes last: the list starts with " quad", and the expected texts
    // therefore begin with T1 and go on with T0 and T2.
    addGroup(model, "default", {0, 2}, 0);
    addGroup(model, " quad", {1}, parts.materials ? 2 : 0);
    if (parts.materials) {
        model->mtllibname = strdup("scene.mtl");
        model->nummaterials = 3;
        model->materials = static_cast<GlmMaterial*>(std::calloc(3, sizeof(GlmMaterial)));
        // The three shininess values check the conversion to Ns, which is shininess * 100 / 128:
        // 65 gives 50.781250, 128 gives 100 and 64 gives 50. The diffuse alpha of 0.5 in "red" has
        // no counterpart in the expected library text.
        setMaterial(&model->materials[0], "default", {0.2f, 0.2f, 0.2f, 1}, {0.8f, 0.8f, 0.8f, 1},
                    {0, 0, 0, 1}, 65.0f);
        setMaterial(&model->materials[1], "red", {0.1f, 0, 0, 1}, {1, 0, 0, 0.5f},
                    {0.5f, 0.5f, 0.5f, 1}, 128.0f);
        setMaterial(&model->materials[2], "blue", {0, 0, 0.1f, 1}, {0, 0, 1, 1},
                    {0.25f, 0.25f, 0.25f, 1}, 64.0f);
        // The triangles carry materials of their own beside those of the groups. T0 is red inside
        // the group "default", whose material is 0, so the group's switch and the triangle's
        // switch can be told apart in the text.
        model->triangles[0].material = 1;
        model->triangles[1].material = 2;
    }
    return model;
}

GlmModel* makeMaterialModel() {
    Parts parts;
    parts.materials = true;
    return makeModel(parts);
}

// ---------------------------------------------------------------------------
// The expected text, section by section.

std::string header(const char* kind) {
    // The OBJ file and the library share this block and differ in one word. The blanks after each
    // "#" belong to the text, since the tests compare whole files.
    return std::string("#  \n#  Wavefront ") + kind +
           " generated by GLM library\n"
           "#  \n"
           "#  GLM library\n"
           "#  written by the shadow mapping demo's model library\n"
           "#  part of the shadow mapping demo\n"
           "#  faces are written as triangles\n"
           "#  \n";
}

// Each section brings the empty line in front of it, so sections can be joined or left out without
// further separators. There are four lines for five stored entries: the unused entry 0 is not
// written.
const char* const kVertices =
    "\n# 4 vertices\n"
    "v 0.000000 0.000000 0.000000\n"
    "v 1.500000 -0.250000 0.000000\n"
    "v 1.000000 1.000000 2.125000\n"
    "v 0.333333 1.000000 0.000000\n";

const char* const kNormals =
    "\n# 2 normals\n"
    "vn 0.000000 0.000000 1.000000\n"
    "vn 0.000000 0.000000 -1.000000\n";

// Facet normals use the same "normals" heading and vn lines as vertex normals; the count of 3 and
// the values tell the two sections apart.
const char* const kFacetNormals =
    "\n# 3 normals\n"
    "vn 0.000000 0.000000 1.000000\n"
    "vn 0.000000 0.000000 1.000000\n"
    "vn 0.000000 0.000000 1.000000\n";

const char* const kTexcoords =
    "\n# 3 texcoords\n"
    "vt 0.000000 0.000000\n"
    "vt 1.000000 0.000000\n"
    "vt 0.500000 1.000000\n";

// Holds for models with the two groups and three triangles of makeModel, whichever other parts
// they have. The empty line at the end separates the counts from the first group.
const char* const kCounts = "\n# 2 groups\n# 3 faces (triangles)\n\n";

// Faces of T1, T0 and T2 in one mode.
struct FaceLines {
    // The order is that of the output, not of the triangle numbers, because T1 belongs to the
    // group at the head of the list. Initializers are positional, so a swap here would silently
    // exchange the expected faces.
    const char* t1;
    const char* t0;
    const char* t2;
};

// The two blanks in "g  quad" are the one of the line's format and the one that starts the group's
// name. Each group ends with an empty line. There are no usemtl lines, so this fits only models
// without materials.
std::string groupsText(const FaceLines& f) {
    return std::string("g  quad\n") + f.t1 + "\n\ng default\n" + f.t0 + "\n" + f.t2 + "\n\n";
}

struct ModeCase {
    const char* name;
    int mode;
    std::string sections;  // what follows the vertices, before the counts
    FaceLines faces;
};

const FaceLines kBareFaces = {"f 1 3 4", "f 1 2 3", "f 2 3 4"};

// In the flat modes the three corners of a triangle share its facet normal, so T1 has //2
// throughout. In the smooth modes each corner has its own index. A texture coordinate alone is
// written v/t, a normal alone v//n, and both v/t/n. Bits outside the known modes must give the
// same text as MODE_NONE.
std::vector<ModeCase> modeCases() {
    return {
        {"none", MODE_NONE, "", kBareFaces},
        {"flat", MODE_FLAT, kFacetNormals, {"f 1//2 3//2 4//2", "f 1//1 2//1 3//1", "f 2//3 3//3 4//3"}},
        {"smooth", MODE_SMOOTH, kNormals, {"f 1//1 3//2 4//-1", "f 1//1 2//1 3//2", "f 2//2 3//2 4//2"}},
        {"texture", MODE_TEXTURE, kTexcoords, {"f 1/1 3/3 4/2", "f 1/1 2/2 3/3", "f 2/2 3/3 4/1"}},
        {"smooth+texture", MODE_SMOOTH | MODE_TEXTURE, std::string(kNormals) + kTexcoords,
         {"f 1/1/1 3/3/2 4/2/-1", "f 1/1/1 2/2/1 3/3/2", "f 2/2/2 3/3/2 4/1/2"}},
        {"flat+texture", MODE_FLAT | MODE_TEXTURE, std::string(kFacetNormals) + kTexcoords,
         {"f 1/1/2 3/3/2 4/2/2", "f 1/1/1 2/2/1 3/3/1", "f 2/2/3 3/3/3 4/1/3"}},
        {"unknown bits ignored", 32 | 64 | 128, "", kBareFaces},
    };
}

// Runs in the test's own process, where a fatal error of the writer would end the whole test
// program. It suits writes that are expected to succeed; tests of errors or of the exact warnings
// use a child process.
std::string writeAndRead(GlmModel* model, const std::string& path, int mode) {
    glmWriteOBJ(model, path.c_str(), mode);
    return readFile(path);
}

// Lists folders as well as files, and sorts them because directory iteration has no defined order.
// Comparing the complete list is what reveals a temporary file left behind or a library written
// where none was expected.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        // Lexically, so that a link is listed under its own name, not its target's.
        names.push_back(entry.path().lexically_relative(dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ---------------------------------------------------------------------------

TEST(WriteObj, WritesEachModeWithItsSectionsAndFaceForm) {
    // The cases share one folder and one file name, so each write after the first also has to
    // replace the previous text completely. A leftover tail of a longer text would fail the
    // comparison.
    TempDir dir;
    for (const ModeCase& c : modeCases()) {
        SCOPED_TRACE(c.name);
        GlmModel* model = makeModel();
        const std::string text = writeAndRead(model, dir.file("out.obj"), c.mode);
        EXPECT_EQ(text, header("OBJ") + kVertices + c.sections + kCounts + groupsText(c.faces));
        glmDelete(model);
    }
}

// The reference is a second model built by the same steps, so any difference after the write comes
// from the writer. The 15 floats are the four vertices and the unused entry 0.
TEST(WriteObj, LeavesTheModelUnchanged) {
    TempDir dir;
    GlmModel* model = makeMaterialModel();
    GlmModel* reference = makeMaterialModel();
    glmWriteOBJ(model, dir.file("out.obj").c_str(), MODE_SMOOTH | MODE_TEXTURE | MODE_MATERIAL);
    EXPECT_EQ(0, std::memcmp(model->vertices, reference->vertices, 15 * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(model->triangles, reference->triangles, 3 * sizeof(GlmTriangle)));
    EXPECT_STREQ(model->mtllibname, "scene.mtl");
    EXPECT_EQ(model->numgroups, 2u);
    EXPECT_STREQ(model->groups->name, " quad");
    glmDelete(model);
    glmDelete(reference);
}

// Ties a requested mode to the mode it should be reduced to. The warnings are compared as a whole
// and in order, so an additional or a reordered message fails the case.
struct CorrectionCase {
    const char* name;
    Parts parts;
    int mode;
    const char* warnings;
    int equivalentMode;  // the corrected mode, written without warnings
};

// Bits whose data is missing are dropped before conflicts between bits are looked at. With no
// facet normals, flat and smooth together give just the warning about the missing data and not the
// one about using smooth. In the same way, the first case yields five warnings and none about a
// conflict.
TEST(WriteObj, CorrectsModesTheModelCannotServeWithWarnings) {
    const Parts bare = {false, false, false, false};
    const Parts full = {true, true, true, true};
    const CorrectionCase cases[] = {
        {"everything missing", bare, MODE_FLAT | MODE_SMOOTH | MODE_TEXTURE | MODE_COLOR | MODE_MATERIAL,
         "GLM: Warning: glmWriteOBJ() warning: flat normal output requested with no facet normals defined.\n"
         "GLM: Warning: glmWriteOBJ() warning: smooth normal output requested with no normals defined.\n"
         "GLM: Warning: glmWriteOBJ() warning: texture coordinate output requested with no texture "
         "coordinates defined.\n"
         "GLM: Warning: glmWriteOBJ() warning: color output requested with no colors (materials) defined.\n"
         "GLM: Warning: glmWriteOBJ() warning: material output requested with no materials defined.\n",
         MODE_NONE},
        {"flat and smooth", full, MODE_FLAT | MODE_SMOOTH,
         "GLM: Warning: glmWriteOBJ() warning: flat normal output requested and smooth normal output "
         "requested (using smooth).\n",
         MODE_SMOOTH},
        {"color and material", full, MODE_COLOR | MODE_MATERIAL,
         "GLM: Warning: glmWriteOBJ() warning: color and material output requested outputting only "
         "materials.\n",
         MODE_MATERIAL},
        {"flat falls back to smooth only when both survive", {true, false, true, false},
         MODE_FLAT | MODE_SMOOTH,
         "GLM: Warning: glmWriteOBJ() warning: flat normal output requested with no facet normals defined.\n",
         MODE_SMOOTH},
        {"color alone with materials writes nothing more", full, MODE_COLOR, "", MODE_NONE},
    };
    for (const CorrectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string requested = dir.file("requested.obj");
        const std::string expected = dir.file("expected.obj");
        // A child process lets the warnings on standard error be captured and compared in full,
        // and keeps a fatal error away from the test program.
        ChildResult child = runInChild([&] {
            GlmModel* model = makeModel(c.parts);
            glmWriteOBJ(model, requested.c_str(), c.mode);
            glmDelete(model);
        });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.status, 0);
        EXPECT_EQ(child.err, c.warnings);
        EXPECT_EQ(child.out, "");
        // The reduced mode is written on its own from an equal model. Its silence shows that this
        // mode needs no correction, and its file gives the text to expect, so the cases need no
        // face lines of their own.
        ChildResult reference = runInChild([&] {
            GlmModel* model = makeModel(c.parts);
            glmWriteOBJ(model, expected.c_str(), c.equivalentMode);
            glmDelete(model);
        });
        EXPECT_EQ(reference.err, "");
        // The library names the same file in both, so the texts compare whole.
        EXPECT_EQ(readFile(requested), readFile(expected));
    }
}

// In material mode a group first switches to its own material and a triangle then switches only
// where its material differs. The group "default" thus has "usemtl default" followed at once by
// "usemtl red" for T0. In " quad" both are blue, and one line serves for both.
const char* const kMaterialGroups =
    "g  quad\n"
    "usemtl blue\n"
    "f 1 3 4\n"
    "\n"
    "g default\n"
    "usemtl default\n"
    "usemtl red\n"
    "f 1 2 3\n"
    "f 2 3 4\n"
    "\n";

// Materials appear in index order, with three components per color and the shininess brought from
// the scale of 128 to that of 100. For "default" this is 65 * 100 / 128 = 50.78125.
std::string expectedLibrary() {
    return header("MTL") +
           "\n"
           "newmtl default\n"
           "Ka 0.200000 0.200000 0.200000\n"
           "Kd 0.800000 0.800000 0.800000\n"
           "Ks 0.000000 0.000000 0.000000\n"
           "Ns 50.781250\n"
           "\n"
           "newmtl red\n"
           "Ka 0.100000 0.000000 0.000000\n"
           "Kd 1.000000 0.000000 0.000000\n"
           "Ks 0.500000 0.500000 0.500000\n"
           "Ns 100.000000\n"
           "\n"
           "newmtl blue\n"
           "Ka 0.000000 0.000000 0.100000\n"
           "Kd 0.000000 0.000000 1.000000\n"
           "Ks 0.250000 0.250000 0.250000\n"
           "Ns 50.000000\n"
           "\n";
}

// The library has to follow the folder of the OBJ path and not the working directory. The full
// listing also checks that neither file leaves a temporary file behind.
TEST(WriteObj, MaterialModeWritesLibraryBesideTheObjFile) {
    TempDir dir;
    fs::create_directory(dir.file("out"));
    GlmModel* model = makeMaterialModel();
    const std::string text = writeAndRead(model, dir.file("out/scene.obj"), MODE_MATERIAL);
    EXPECT_EQ(text, header("OBJ") + "\nmtllib scene.mtl\n\n" + kVertices + kCounts + kMaterialGroups);
    EXPECT_EQ(readFile(dir.file("out/scene.mtl")), expectedLibrary());
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"out", "out/scene.mtl", "out/scene.obj"}));
    glmDelete(model);
}

TEST(WriteObj, MaterialModeCombinesWithNormalsAndTexcoords) {
    TempDir dir;
    GlmModel* model = makeMaterialModel();
    const std::string text = writeAndRead(model, dir.file("scene.obj"), MODE_SMOOTH | MODE_TEXTURE | MODE_MATERIAL);
    // This fixes the order of the sections when everything is requested: library name, vertices,
    // normals, texture coordinates, counts, groups. The material switches stand between the
    // group's line and its faces, whatever form the faces take.
    EXPECT_EQ(text, header("OBJ") + "\nmtllib scene.mtl\n\n" + kVertices + kNormals + kTexcoords + kCounts +
                        "g  quad\nusemtl blue\nf 1/1/1 3/3/2 4/2/-1\n\n"
                        "g default\nusemtl default\nusemtl red\nf 1/1/1 2/2/1 3/3/2\nf 2/2/2 3/3/2 4/1/2\n\n");
    EXPECT_EQ(readFile(dir.file("scene.mtl")), expectedLibrary());
    glmDelete(model);
}

// Without MODE_MATERIAL the groups' own switches disappear, but the triangles' switches stay. The
// group "default" therefore goes straight to "usemtl red", and its "usemtl default" line is
// absent. No library is named or written.
TEST(WriteObj, TriangleMaterialSwitchesWriteUsemtlWithoutMaterialMode) {
    TempDir dir;
    GlmModel* model = makeMaterialModel();
    const std::string text = writeAndRead(model, dir.file("scene.obj"), MODE_NONE);
    EXPECT_EQ(text, header("OBJ") + kVertices + kCounts +
                        "g  quad\nusemtl blue\nf 1 3 4\n\ng default\nusemtl red\nf 1 2 3\nf 2 3 4\n\n");
    EXPECT_FALSE(fs::exists(dir.file("scene.mtl")));
    glmDelete(model);
}

TEST(WriteObj, MaterialModeWithoutLibraryNameWritesUsemtlButNoLibrary) {
    TempDir dir;
    GlmModel* model = makeMaterialModel();
    std::free(model->mtllibname);
    // The pointer has to be cleared after the free, both because null is the state under test and
    // because glmDelete still has to release the model afterwards.
    model->mtllibname = nullptr;
    const std::string text = writeAndRead(model, dir.file("scene.obj"), MODE_MATERIAL);
    EXPECT_EQ(text, header("OBJ") + kVertices + kCounts + kMaterialGroups);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"scene.obj"});
    glmDelete(model);
}

TEST(WriteObj, LibraryOfAPathWithoutSlashGoesToTheWorkingDirectory) {
    // A backslash separates nothing, so "sub\scene.obj" is a bare file name too.
    for (const char* name : {"scene.obj", "sub\\scene.obj"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        ChildResult child = runInChild([&] {
            // The working directory belongs to the whole process, so it is changed only in the
            // child. Status 3 marks a failed preparation and cannot be mistaken for the status 1
            // of a fatal error.
            if (chdir(dir.path().c_str()) != 0) std::_Exit(3);
            GlmModel* model = makeMaterialModel();
            glmWriteOBJ(model, name, MODE_MATERIAL);
            glmDelete(model);
        });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.status, 0);
        EXPECT_EQ(child.err, "");
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"scene.mtl", name}));
        EXPECT_EQ(readFile(dir.file("scene.mtl")), expectedLibrary());
    }
}

// A subdirectory in the name is allowed and is kept as it stands in the mtllib line. It has to
// exist already; a library in a missing folder is a fatal error, as the tests of failed writes
// show.
TEST(WriteObj, LibraryNameWithSubdirectoryStaysInsideTheOutputDirectory) {
    TempDir dir;
    fs::create_directories(dir.file("out/materials"));
    GlmModel* model = makeMaterialModel();
    std::free(model->mtllibname);
    model->mtllibname = strdup("materials/scene.mtl");
    const std::string text = writeAndRead(model, dir.file("out/scene.obj"), MODE_MATERIAL);
    EXPECT_NE(text.find("\nmtllib materials/scene.mtl\n\n"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("out/materials/scene.mtl")), expectedLibrary());
    glmDelete(model);
}

TEST(WriteObj, RefusesLibraryNamesThatLeaveTheOutputDirectory) {
    TempDir outside;
    const std::string absolute = outside.file("evil.mtl");
    // The names cover an absolute path, climbing out directly and by way of an existing folder,
    // names that end in "..", a backslash form, a drive prefix and the empty name. Backslashes
    // count here although they separate nothing in the OBJ path: "..\evil.mtl" is refused on this
    // platform too.
    const std::vector<std::string> names = {
        absolute, "../evil.mtl", "sub/../../evil.mtl", "..", "a/..", "..\\evil.mtl", "C:evil.mtl", "",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        TempDir dir;
        fs::create_directories(dir.file("out/sub"));
        const std::string obj = dir.file("out/scene.obj");
        ChildResult child = runInChild([&] {
            GlmModel* model = makeMaterialModel();
            std::free(model->mtllibname);
            model->mtllibname = strdup(name.c_str());
            glmWriteOBJ(model, obj.c_str(), MODE_MATERIAL);
            glmDelete(model);
        });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.status, 0);
        // Refusing the name is only a warning. The status stays 0 and the message quotes the name
        // unchanged, so the empty name appears as a pair of quotes with nothing between them.
        EXPECT_EQ(child.err, "GLM: Warning: glmWriteOBJ() warning: material library name \"" + name +
                                 "\" leaves the output directory; no material library written.\n");
        // The OBJ file names no library, yet keeps its material switches.
        EXPECT_EQ(readFile(obj), header("OBJ") + kVertices + kCounts + kMaterialGroups);
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"out", "out/scene.obj", "out/sub"}));
        EXPECT_TRUE(fs::is_empty(outside.path()));
    }
}

// The name is spelled differently from the OBJ path, so comparing the two strings would not be
// enough. If the library were written all the same, both texts would compete for one file, so the
// OBJ text must be there in full.
TEST(WriteObj, RefusesALibraryNameThatIsTheObjFileItself) {
    TempDir dir;
    const std::string obj = dir.file("scene.obj");
    ChildResult child = runInChild([&] {
        GlmModel* model = makeMaterialModel();
        std::free(model->mtllibname);
        model->mtllibname = strdup("./scene.obj");
        glmWriteOBJ(model, obj.c_str(), MODE_MATERIAL);
        glmDelete(model);
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.err,
              "GLM: Warning: glmWriteOBJ() warning: material library name \"./scene.obj\" names the OBJ "
              "file itself; no material library written.\n");
    EXPECT_EQ(readFile(obj), header("OBJ") + kVertices + kCounts + kMaterialGroups);
}

TEST(WriteObj, UnwritableObjFileIsFatal) {
    TempDir dir;
    fs::create_directory(dir.file("existing"));
    for (const std::string& path : {dir.file("missing/scene.obj"), dir.file("existing")}) {
        SCOPED_TRACE(path);
        // There is no glmDelete here because the write is expected to end the child. Had it
        // returned, the child would exit normally and the check for status 1 would fail.
        ChildResult child = runInChild([&] {
            GlmModel* model = makeMaterialModel();
            glmWriteOBJ(model, path.c_str(), MODE_MATERIAL);
        });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, "GLM: Fatal Error: glmWriteOBJ() failed: can't open file \"" + path +
                                 "\" to write.\n");
        // A library named "scene.mtl" was requested, yet nothing was added to the folder: an OBJ
        // file that cannot be opened must not leave a library on its own.
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"existing"});
    }
}

TEST(WriteObj, MaterialIndexOutsideTheModelAborts) {
    TempDir dir;
    const std::string obj = dir.file("scene.obj");
    ChildResult child = runInChild([&] {
        GlmModel* model = makeMaterialModel();
        // The valid indices are 0 to 2, so 3 is the first one outside. It is caught even with
        // MODE_NONE, since triangle switches are written in that mode too. The process ends by
        // SIGABRT and not with status 1, which sets wrong use of the library apart from a failed
        // write.
        model->triangles[2].material = 3;
        glmWriteOBJ(model, obj.c_str(), MODE_NONE);
    });
    EXPECT_TRUE(child.signaled);
    EXPECT_EQ(child.signal, SIGABRT);
    EXPECT_NE(child.err.find("GLM: Fatal API Usage: glmWriteOBJ(): material index 3 outside the model's 3 materials."),
              std::string::npos);
}

// ---------------------------------------------------------------------------
// Failed writes. Files are replaced whole or not at all: whatever goes wrong,
// the output folder holds exactly what it held before, with no temporary
// file, whether the fatal error ends the process or a handler unwinds.

// Everything under dir: a file's contents, a link's target, or what it is.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    // Two snapshots are equal only if names, kinds, contents and link targets all agree, so
    // comparing them covers additions, removals and changes in one step. Permissions are not
    // recorded.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().lexically_relative(dir).string();
        const fs::file_status status = entry.symlink_status();
        // Links are tested first and by their own status, so a dangling link is recorded by its
        // target and does not cause an error. Pipes fall through to "special file" and are never
        // opened, as reading one could block.
        if (fs::is_symlink(status)) {
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (fs::is_regular_file(status)) {
            entries[name] = readFile(entry.path().string());
        } else {
            entries[name] = fs::is_directory(status) ? "folder" : "special file";
        }
    }
    return entries;
}

struct Fatal {};

// Runs the write in a child, either ending through exit or through a fatal
// handler that throws; the child exits with 42 when the handler's exception
// came back out of glmWriteOBJ.
ChildResult writeInChild(const std::function<void()>& prepare, const std::function<GlmModel*()>& make,
                         const std::string& obj, int mode, bool unwind) {
    // The preparation runs in the child, so file size limits and dropped privileges end with it
    // and do not reach later tests. The exit status tells the outcomes apart: 0 when the write
    // returned, 1 after the normal fatal exit, 42 when the handler's exception arrived here, 3
    // when the preparation failed.
    return runInChild([&] {
        prepare();
        GlmModel* model = make();
        if (unwind) __glmSetFatalHandler([] { throw Fatal{}; });
        try {
            glmWriteOBJ(model, obj.c_str(), mode);
        } catch (const Fatal&) {
            std::_Exit(42);
        }
        glmDelete(model);
    });
}

// A model whose OBJ text runs to about 580 KB.
GlmModel* makeLargeModel() {
    // With all coordinates zero, each vertex line is "v 0.000000 0.000000 0.000000" and a newline,
    // 29 bytes. 20000 of them make 580000 bytes, far beyond the limit of 65536 used with this
    // model, while its three-material library stays far below it. The triangles still refer to
    // vertices 1 to 4.
    GlmModel* model = makeMaterialModel();
    model->numvertices = 20000;
    std::free(model->vertices);
    model->vertices = static_cast<float*>(std::calloc(3 * (model->numvertices + 1), sizeof(float)));
    return model;
}

// A model whose library runs to about 7 KB and whose OBJ text stays below 1 KB.
GlmModel* makeManyMaterialsModel() {
    GlmModel* model = makeMaterialModel();
    const uint32_t count = 64;
    // realloc keeps the first three materials and leaves the memory of the others undefined, so
    // each new entry is filled by setMaterial before the count is raised to include it.
    model->materials = static_cast<GlmMaterial*>(std::realloc(model->materials, count * sizeof(GlmMaterial)));
    for (uint32_t i = model->nummaterials; i < count; ++i) {
        setMaterial(&model->materials[i], ("extra" + std::to_string(i)).c_str(), {0, 0, 0, 1}, {1, 1, 1, 1},
                    {0, 0, 0, 1}, 65.0f);
    }
    model->nummaterials = count;
    return model;
}

// Files beyond `bytes` cannot grow: a write past it fails as on a full disk.
std::function<void()> fileSizeLimit(rlim_t bytes) {
    // Going over the limit raises SIGXFSZ, which by default kills the process. Once the signal is
    // ignored, the write call itself fails, and the writer gets the chance to report the error and
    // clean up.
    return [bytes] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {bytes, bytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
    };
}

struct FailedWriteCase {
    const char* name;
    std::string obj;                       // relative to the folder
    const char* mtllibname;
    std::function<GlmModel*()> make;
    std::function<void()> prepare;         // in the child, before writing
    std::string error;                     // the fatal message; the folder in place of %s
};

TEST(WriteObj, FailedWriteLeavesTheFolderAsItWas) {
    const std::function<void()> nothing = [] {};
    // The half-way cases fix the order of events. When the library fails, the old OBJ file must
    // survive, and when the OBJ fails after a complete library, the old library must survive too.
    // So neither file may be replaced before both texts are complete.
    const std::vector<FailedWriteCase> cases = {
        {"obj in a missing folder", "missing/scene.obj", "scene.mtl", makeMaterialModel, nothing,
         "glmWriteOBJ() failed: can't open file \"%s/missing/scene.obj\" to write."},
        {"obj in a folder that is a file", "good.obj/scene.obj", "scene.mtl", makeMaterialModel, nothing,
         "glmWriteOBJ() failed: can't open file \"%s/good.obj/scene.obj\" to write."},
        {"library in a missing folder", "scene.obj", "missing/scene.mtl", makeMaterialModel, nothing,
         "glmWriteMTL() failed: can't open file \"%s/missing/scene.mtl\"."},
        {"library is a folder", "scene.obj", "sub", makeMaterialModel, nothing,
         "glmWriteMTL() failed: can't open file \"%s/sub\"."},
        {"library fails half-way, the obj would fit", "scene.obj", "scene.mtl", makeManyMaterialsModel,
         fileSizeLimit(2048), "glmWriteMTL() failed: error writing file \"%s/scene.mtl\"."},
        {"obj fails half-way after a complete library", "scene.obj", "scene.mtl", makeLargeModel,
         fileSizeLimit(65536), "glmWriteOBJ() failed: error writing file \"%s/scene.obj\"."},
        {"new obj fails half-way", "new.obj", "new.mtl", makeLargeModel, fileSizeLimit(65536),
         "glmWriteOBJ() failed: error writing file \"%s/new.obj\"."},
    };
    for (const FailedWriteCase& c : cases) {
        // Both ways out are tried because cleanup can depend on them: with exit the writer's stack
        // is not unwound, whereas the handler's exception passes through it. The message and the
        // state of the folder must be the same.
        for (const bool unwind : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (unwind ? ", handler unwinds" : ", exits"));
            TempDir dir;
            dir.write("scene.obj", "good obj\n");
            dir.write("scene.mtl", "good mtl\n");
            dir.write("good.obj", "another good obj\n");
            fs::create_directory(dir.file("sub"));
            const auto before = snapshot(dir.path());
            const ChildResult child = writeInChild(
                c.prepare,
                [&] {
                    GlmModel* model = c.make();
                    std::free(model->mtllibname);
                    // The name is exchanged in the child after the model is built, so one function
                    // that makes a model can serve several library names. The old name is freed
                    // first because the model owns it.
                    model->mtllibname = strdup(c.mtllibname);
                    return model;
                },
                dir.file(c.obj), MODE_MATERIAL, unwind);
            ASSERT_TRUE(child.exited);
            EXPECT_EQ(child.status, unwind ? 42 : 1);
            std::string error = c.error;
            // The folder's path is known only once the case runs. The "%s" is a plain marker that
            // is searched for and replaced once; no format function sees it, and each case's
            // message has to contain it.
            error.replace(error.find("%s"), 2, dir.path());
            EXPECT_EQ(child.err, "GLM: Fatal Error: " + error + "\n");
            EXPECT_EQ(snapshot(dir.path()), before);
        }
    }
}

// Without root's privileges, which pass over permission bits.
void dropRoot() {
    // The order counts: the user is changed last, because after that the process may no longer
    // change its groups. Staying in one of root's groups could still grant access. A process that
    // is not root has nothing to drop and returns at once.
    if (geteuid() != 0) return;
    const uid_t nobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) std::_Exit(3);
    // Keeps the process inspectable, as the sanitizers' leak check needs.
    prctl(PR_SET_DUMPABLE, 1);
}

TEST(WriteObj, FilesAndFoldersWithoutWritePermissionAreLeftAlone) {
    struct Case {
        const char* name;
        std::string obj;
        const char* mtllibname;
        std::string error;
    };
    // For the read-only files in "open", the folder itself may be written, so putting a new file
    // in their place would succeed. The expected refusal means the permissions of the existing
    // file have to be respected as well as those of its folder.
    const Case cases[] = {
        {"new obj in a read-only folder", "locked/new.obj", "scene.mtl",
         "glmWriteOBJ() failed: can't open file \"%s/locked/new.obj\" to write."},
        // Writable, but there is no room beside it for the file that would
        // replace it whole.
        {"writable obj in a read-only folder", "locked/scene.obj", "scene.mtl",
         "glmWriteOBJ() failed: can't open file \"%s/locked/scene.obj\" to write."},
        {"read-only obj", "open/readonly.obj", "scene.mtl",
         "glmWriteOBJ() failed: can't open file \"%s/open/readonly.obj\" to write."},
        {"library in a read-only folder", "open/scene.obj", "locked/scene.mtl",
         "glmWriteMTL() failed: can't open file \"%s/open/locked/scene.mtl\"."},
        {"read-only library", "open/scene.obj", "readonly.mtl",
         "glmWriteMTL() failed: can't open file \"%s/open/readonly.mtl\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("locked/scene.obj", "good obj\n");
        dir.write("open/readonly.obj", "good obj\n");
        dir.write("open/readonly.mtl", "good mtl\n");
        fs::create_directory(dir.file("open/locked"));
        // The child may run as another user, who must be able to enter the temporary folder.
        // Otherwise each case would fail on the way in and not on the permission it is about.
        fs::permissions(dir.path(), fs::perms(0755));
        fs::permissions(dir.file("locked/scene.obj"), fs::perms(0666));
        // Folders lose their write permission only after their contents exist, since nothing can
        // be created in them afterwards.
        fs::permissions(dir.file("locked"), fs::perms(0555));
        fs::permissions(dir.file("open/locked"), fs::perms(0555));
        fs::permissions(dir.file("open"), fs::perms(0777));
        fs::permissions(dir.file("open/readonly.obj"), fs::perms(0444));
        fs::permissions(dir.file("open/readonly.mtl"), fs::perms(0444));
        const auto before = snapshot(dir.path());
        const ChildResult child = writeInChild(
            dropRoot,
            [&] {
                GlmModel* model = makeMaterialModel();
                std::free(model->mtllibname);
                model->mtllibname = strdup(c.mtllibname);
                return model;
            },
            dir.file(c.obj), MODE_MATERIAL, false);
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.status, 1);
        std::string error = c.error;
        error.replace(error.find("%s"), 2, dir.path());
        EXPECT_EQ(child.err, "GLM: Fatal Error: " + error + "\n");
        EXPECT_EQ(snapshot(dir.path()), before);
        // Entries can be removed only from a folder with write permission, so it is restored
        // before the temporary folder goes away. The files' own permissions do not matter for
        // that.
        fs::permissions(dir.file("locked"), fs::perms(0755));
        fs::permissions(dir.file("open/locked"), fs::perms(0755));
    }
}

TEST(WriteObj, WriteErrorOnADeviceIsFatalAndPutsNoLibraryBesideIt) {
    // /dev/full opens but refuses every write. A library beside it would go
    // into /dev, which root could write.
    const std::string library = "glm-writer-test-" + std::to_string(getpid()) + ".mtl";
    // The model is not deleted because the write must end the child with status 1. The process
    // number in the library's name keeps it from matching an entry that is already in /dev.
    ChildResult child = runInChild([&] {
        GlmModel* model = makeMaterialModel();
        std::free(model->mtllibname);
        model->mtllibname = strdup(library.c_str());
        glmWriteOBJ(model, "/dev/full", MODE_SMOOTH | MODE_MATERIAL);
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    // The warning comes before the fatal error: the library is given up because the target is no
    // regular file, before the write to the device fails.
    EXPECT_EQ(child.err,
              "GLM: Warning: glmWriteOBJ() warning: \"/dev/full\" is not a regular file; no material library "
              "written beside it.\n"
              "GLM: Fatal Error: glmWriteOBJ() failed: error writing file \"/dev/full\".\n");
    // Removed should it be there, so that a failure leaves /dev as it was.
    EXPECT_FALSE(fs::remove("/dev/" + library));
}

TEST(WriteObj, PipeIsWrittenStraightAndNeverReplaced) {
    TempDir dir;
    const std::string pipe = dir.file("pipe.obj");
    // Opening a pipe for writing waits until someone reads it, so the reading end is opened first.
    // O_NONBLOCK lets that open succeed while there is no writer yet. Keeping it open also
    // preserves the text after the child has closed its end.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // A reader that is there from the start; the text fits the pipe's buffer.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ChildResult child = runInChild([&] {
        GlmModel* model = makeMaterialModel();
        glmWriteOBJ(model, pipe.c_str(), MODE_MATERIAL);
        glmDelete(model);
    });
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(reader, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(reader);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.err, "GLM: Warning: glmWriteOBJ() warning: \"" + pipe +
                             "\" is not a regular file; no material library written beside it.\n");
    EXPECT_EQ(text, header("OBJ") + kVertices + kCounts + kMaterialGroups);
    // Replacing the target by a finished file, as is right for regular files, would put a regular
    // file where the pipe was, and the reader would get nothing. The text received and the kind of
    // the entry check the two sides of this.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"pipe.obj"});
}

// ---------------------------------------------------------------------------
// What a successful write replaces, and with which permissions.

struct TargetCase {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    const char* obj;                 // written, relative to the folder
    const char* file;                // where the text must arrive
    unsigned mode;                   // of that file afterwards
    std::vector<std::string> links;  // entries that must still be links
};

// The writer has to follow links to the file at their end and replace that one, beside which the
// new text needs its place. Replacing the link itself would leave the real file with its old text
// and turn the link into a regular file.
TEST(WriteObj, ReplacesTheFileATargetLeadsTo) {
    const std::vector<TargetCase> cases = {
        {"new file takes fopen's mode under the umask", [](const TempDir&) {}, "scene.obj", "scene.obj",
         0640, {}},
        {"existing file keeps its mode",
         [](const TempDir& dir) {
             dir.write("scene.obj", "old\n");
             fs::permissions(dir.file("scene.obj"), fs::perms(0604));
         },
         "scene.obj", "scene.obj", 0604, {}},
        {"link to a file: the file is replaced, the link kept",
         [](const TempDir& dir) {
             dir.write("real/target.obj", "old\n");
             fs::permissions(dir.file("real/target.obj"), fs::perms(0604));
             fs::create_symlink("real/target.obj", dir.file("scene.obj"));
         },
         "scene.obj", "real/target.obj", 0604, {"scene.obj"}},
        {"chain of links to a file in another folder",
         [](const TempDir& dir) {
             dir.write("real/target.obj", "old\n");
             fs::create_directory(dir.file("links"));
             fs::create_symlink("../real/target.obj", dir.file("links/second.obj"));
             // The first link is absolute and the second is relative to its own folder "links".
             // Resolving "../real/target.obj" from the top folder would lead outside it, so each
             // link must be resolved from where it stands.
             fs::create_symlink(dir.file("links/second.obj"), dir.file("scene.obj"));
             fs::permissions(dir.file("real/target.obj"), fs::perms(0660));
         },
         "scene.obj", "real/target.obj", 0660, {"scene.obj", "links/second.obj"}},
        {"dangling link: the file is made where it points",
         [](const TempDir& dir) {
             fs::create_directory(dir.file("real"));
             fs::create_symlink("real/target.obj", dir.file("scene.obj"));
         },
         "scene.obj", "real/target.obj", 0640, {"scene.obj"}},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.prepare(dir);
        std::vector<std::string> expectedFiles = filesIn(dir.path());
        // The file is added to the expected list only when it was not there before. For the
        // dangling link that is the target, not the link, which the list already holds.
        if (!fs::exists(dir.file(c.file))) expectedFiles.push_back(c.file);
        std::sort(expectedFiles.begin(), expectedFiles.end());
        ChildResult child = runInChild([&] {
            // A new file gets 0666 without the bits of 027, which is 0640. The existing files have
            // 0604 or 0660, modes that could not result from creation under this umask, so finding
            // them again shows that they were carried over.
            umask(027);
            GlmModel* model = makeModel();
            glmWriteOBJ(model, dir.file(c.obj).c_str(), MODE_NONE);
            glmDelete(model);
        });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.status, 0);
        EXPECT_EQ(child.err, "");
        EXPECT_EQ(readFile(dir.file(c.file)), header("OBJ") + kVertices + kCounts + groupsText(kBareFaces));
        struct stat info;
        ASSERT_EQ(stat(dir.file(c.file).c_str(), &info), 0);
        // The mask removes the file type from st_mode and keeps the permission bits together with
        // set-user-ID, set-group-ID and sticky, so the new file may not gain one of those either.
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        for (const std::string& link : c.links) EXPECT_TRUE(fs::is_symlink(dir.file(link))) << link;
        EXPECT_EQ(filesIn(dir.path()), expectedFiles);
    }
}

// ---------------------------------------------------------------------------
// Library names that lead to a file the writer must not replace.

const char* const kSourceWithLibraryObj =
    "mtllib in.mtl\n"
    "v 0 0 0\n"
    "v 1 0 0\n"
    "v 0 1 0\n"
    "usemtl glass\n"
    "f 1 2 3\n";

// Translucent and textured: exactly what a written library cannot hold.
const char* const kSourceLibrary =
    "newmtl glass\n"
    "Kd 0.5 0.5 0.5\n"
    "d 0.25\n"
    "map_Kd glass.ppm\n";

// Replaces the texture loader while the source is read, because its library names glass.ppm, which
// the test does not create. The size of 1 by 1 leaves the reader with defined, nonzero dimensions.
unsigned int noTexture(const char*, bool, bool, bool, bool, float* width, float* height) {
    *width = *height = 1.0f;
    return 0;
}

// The warning is stored without its beginning, which is the same for each case. A null mtllibname
// keeps "in.mtl" as read from the source, so the danger then comes from the folder the copy is
// written to.
struct RefusedLibraryCase {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    const char* obj;          // written, relative to the folder, which is the working directory
    const char* mtllibname;   // replaces the model's "in.mtl" when not null
    const char* warning;      // what follows "material library name \"<name>\" "
};

TEST(WriteObj, RefusesALibraryThatIsTheSourceLibraryOrTheObjFileInAnySpelling) {
    const char* const source = "names the library the model was read from; no material library written.";
    const char* const itself = "names the OBJ file itself; no material library written.";
    const auto none = [](const TempDir&) {};
    // Comparing path strings would miss most of these. Dots, parent folders and linked folders
    // need the path resolved, and a hard link has a path of its own, so only the identity of the
    // file gives it away. An OBJ file that does not exist yet has no identity, so there the
    // resolved paths must do.
    const std::vector<RefusedLibraryCase> cases = {
        {"beside the source", none, "src/copy.obj", nullptr, source},
        {"beside the source, with a dot", none, "src/./copy.obj", nullptr, source},
        {"beside the source, through its parent",
         [](const TempDir& dir) { fs::create_directory(dir.file("src/sub")); }, "src/sub/../copy.obj", nullptr,
         source},
        {"beside the source, by absolute path", none, "", nullptr, source},
        {"beside the source, through a linked folder",
         [](const TempDir& dir) { fs::create_directory_symlink("src", dir.file("alias")); }, "alias/copy.obj",
         nullptr, source},
        {"over the source obj itself", none, "src/in.obj", nullptr, source},
        {"a link to the source library",
         [](const TempDir& dir) {
             fs::create_directory(dir.file("out"));
             fs::create_symlink("../src/in.mtl", dir.file("out/in.mtl"));
         },
         "out/copy.obj", nullptr, source},
        {"a hard link to the source library",
         [](const TempDir& dir) {
             fs::create_directory(dir.file("out"));
             fs::create_hard_link(dir.file("src/in.mtl"), dir.file("out/in.mtl"));
         },
         "out/copy.obj", nullptr, source},
        {"the obj file, not there yet", none, "out2/copy.obj", "./copy.obj", itself},
        {"the obj file, through a link that dangles until it is written",
         [](const TempDir& dir) {
             fs::create_directory(dir.file("out"));
             // When the names are checked, neither the link's target nor the OBJ file exists. Once
             // the OBJ file is written, the link leads to it, and a library written through the
             // link would overwrite it.
             fs::create_symlink("copy.obj", dir.file("out/lib.mtl"));
         },
         "out/copy.obj", "lib.mtl", itself},
        {"the obj file, through a linked folder",
         [](const TempDir& dir) {
             dir.write("out/copy.obj", "old\n");
             // The link points to its own folder, so out/here/copy.obj and out/copy.obj are one
             // file, although the library's name looks like a file in a subdirectory.
             fs::create_directory_symlink(".", dir.file("out/here"));
         },
         "out/copy.obj", "here/copy.obj", itself},
        {"a pipe in the output folder",
         [](const TempDir& dir) {
             fs::create_directory(dir.file("out"));
             // Opening this pipe for writing would wait forever, because nothing reads it. The
             // kind of the target must therefore be examined before it is opened.
             if (mkfifo(dir.file("out/pipe.mtl").c_str(), 0600) != 0) std::abort();
         },
         "out/copy.obj", "pipe.mtl", "is not a regular file; no material library written."},
    };
    for (const RefusedLibraryCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("src/in.obj", kSourceWithLibraryObj);
        dir.write("src/in.mtl", kSourceLibrary);
        fs::create_directory(dir.file("out2"));
        c.prepare(dir);
        // An empty obj stands for the absolute path, which cannot be put in the table because the
        // temporary folder is created anew for each case.
        const std::string obj = *c.obj != '\0' ? c.obj : dir.file("src/copy.obj");
        const std::string name = c.mtllibname != nullptr ? c.mtllibname : "in.mtl";
        auto before = snapshot(dir.path());
        ChildResult child = runInChild([&] {
            if (chdir(dir.path().c_str()) != 0) std::_Exit(3);
            // The loader has to be in place before the model is read, since reading the library is
            // what requests the texture. It is set in the child and so does not affect other
            // tests.
            __glmSetTextureLoader(noTexture);
            GlmModel* model = glmReadOBJ("src/in.obj");
            if (c.mtllibname != nullptr) {
                std::free(model->mtllibname);
                model->mtllibname = strdup(c.mtllibname);
            }
            glmWriteOBJ(model, obj.c_str(), MODE_MATERIAL);
            glmDelete(model);
        });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.status, 0);
        EXPECT_EQ(child.err, "GLM: Warning: glmWriteOBJ() warning: material library name \"" + name + "\" " +
                                 c.warning + "\n");
        // The child changed its working directory but this process did not, so a relative path has
        // to be joined to the folder before the result is read here.
        const std::string objPath = fs::path(obj).is_absolute() ? obj : dir.file(obj);
        const std::string written = readFile(objPath);
        EXPECT_NE(written.find("usemtl glass\n"), std::string::npos);
        EXPECT_EQ(written.find("mtllib"), std::string::npos);
        // Nothing but the OBJ file changed.
        auto after = snapshot(dir.path());
        // The snapshots name files by where they really are, while the OBJ path may take a detour:
        // both "src/sub/../copy.obj" and "alias/copy.obj" become "src/copy.obj". Without this the
        // erase below would miss the entry, and the OBJ file would count as an unexpected change.
        const std::string objName = fs::relative(fs::weakly_canonical(objPath), fs::canonical(dir.path())).string();
        after.erase(objName);
        // Some cases overwrite an OBJ file that exists already, such as src/in.obj, so the entry
        // is removed from both snapshots. What remains includes the source library, which must be
        // unchanged.
        before.erase(objName);
        EXPECT_EQ(after, before);
    }
}

// ---------------------------------------------------------------------------
// Round trip through the reader.

const char* const kSourceObj =
    "mtllib in.mtl\n"
    "v 0 0 0\n"
    "v 1.5 0 -0.25\n"
    "v 1 1 0\n"
    "v 0 1 0.1\n"
    "v 0.333333 0.5 2\n"
    "vn 0 0 1\n"
    "vn 0 1 0\n"
    "vn 0.6 0.8 0\n"
    "vt 0 0\n"
    "vt 1 0\n"
    "vt 1 1\n"
    "vt 0.25 0.75\n"
    "g box\n"
    "usemtl red\n"
    "f 1/1/1 2/2/2 3/3/3 4/4/1\n"
    "usemtl blue\n"
    "f 1/1/1 3/3/3 5/2/2\n"
    "g lid\n"
    "f 2/2/2 3/3/3 5/1/1\n"
    "usemtl red\n"
    "f 4/4/3 5/1/2 1/3/1\n";

const char* const kSourceMtl =
    "newmtl red\n"
    "Ka 0.1 0.2 0.3\n"
    "Kd 0.9 0.1 0.1\n"
    "Ks 0.5 0.5 0.5\n"
    "Ns 50\n"
    "newmtl blue\n"
    "Kd 0.1 0.1 0.9\n"
    "Ks 0.3 0.3 0.3\n"
    "Ns 33\n";

// Returns the first group whose name matches exactly, blanks included, or null when there is none.
// The model keeps ownership of the group.
const GlmGroup* groupNamed(const GlmModel* model, const std::string& name) {
    for (const GlmGroup* group = model->groups; group != nullptr; group = group->next) {
        if (name == group->name) return group;
    }
    return nullptr;
}

const GlmMaterial* materialNamed(const GlmModel* model, const std::string& name) {
    for (uint32_t i = 0; i < model->nummaterials; ++i) {
        if (name == model->materials[i].name) return &model->materials[i];
    }
    return nullptr;
}

// Exact equality is justified here because the source numbers have at most six decimals, as many
// as the writer prints. 0.333333 is written as 0.333333 again and so is read as the same float.
// Source numbers with more digits would need a tolerance.
void expectFloatsEqual(const float* a, const float* b, size_t count) {
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(a[i], b[i]) << "at " << i;
}

TEST(WriteObj, ModelReadBackAfterWritingKeepsItsData) {
    TempDir in;
    TempDir out;
    in.write("in.mtl", kSourceMtl);
    const std::string source = in.write("in.obj", kSourceObj);
    GlmModel* original = glmReadOBJ(source.c_str());
    ASSERT_NE(original, nullptr);
    // The face with four corners becomes two triangles and the other three faces one each, which
    // gives five. Checking this first ensures that the comparisons below really have triangles to
    // work on.
    ASSERT_EQ(original->numtriangles, 5u);

    const std::string written = out.file("copy.obj");
    glmWriteOBJ(original, written.c_str(), MODE_SMOOTH | MODE_TEXTURE | MODE_MATERIAL);
    // The library keeps its name "in.mtl" but goes to the other folder. That makes it a different
    // file from the one the model was read from, so the write is not refused.
    ASSERT_TRUE(fs::exists(out.file("in.mtl")));
    GlmModel* copy = glmReadOBJ(written.c_str());
    ASSERT_NE(copy, nullptr);

    ASSERT_EQ(copy->numvertices, original->numvertices);
    // The pointers skip the unused entry 0, three floats for vertices and normals and two for
    // texture coordinates. The counts do not include that entry, so the comparison ends at the
    // last element.
    expectFloatsEqual(copy->vertices + 3, original->vertices + 3, 3 * original->numvertices);
    ASSERT_EQ(copy->numnormals, original->numnormals);
    expectFloatsEqual(copy->normals + 3, original->normals + 3, 3 * original->numnormals);
    ASSERT_EQ(copy->numtexcoords, original->numtexcoords);
    expectFloatsEqual(copy->texcoords + 2, original->texcoords + 2, 2 * original->numtexcoords);
    ASSERT_EQ(copy->numtriangles, original->numtriangles);

    // Groups come back in reverse order, so triangles are matched group by
    // group; each written name gains the blank after "g".
    for (const GlmGroup* group = original->groups; group != nullptr; group = group->next) {
        SCOPED_TRACE(group->name);
        // The names in the original already start with the blank kept from its "g" line. " box" is
        // written as "g  box" and read back with two blanks, so the search adds one more.
        const GlmGroup* again = groupNamed(copy, std::string(" ") + group->name);
        ASSERT_NE(again, nullptr);
        ASSERT_EQ(again->numtriangles, group->numtriangles);
        for (uint32_t i = 0; i < group->numtriangles; ++i) {
            const GlmTriangle& a = original->triangles[group->triangles[i]];
            const GlmTriangle& b = copy->triangles[again->triangles[i]];
            for (int k = 0; k < 3; ++k) {
                // Indices can be compared directly because each section is written completely and
                // in order, which keeps the numbering. Only the triangles' own numbers may change
                // with the order of the groups, and these are reached through the group lists.
                EXPECT_EQ(b.vindices[k], a.vindices[k]);
                EXPECT_EQ(b.nindices[k], a.nindices[k]);
                EXPECT_EQ(b.tindices[k], a.tindices[k]);
            }
            // Compares names and not indices, so the test does not depend on both models numbering
            // their materials alike.
            EXPECT_STREQ(copy->materials[b.material].name, original->materials[a.material].name);
        }
    }

    for (uint32_t i = 0; i < original->nummaterials; ++i) {
        const GlmMaterial& a = original->materials[i];
        SCOPED_TRACE(a.name);
        const GlmMaterial* b = materialNamed(copy, a.name);
        ASSERT_NE(b, nullptr);
        // Only red, green and blue are compared; the library text has no place for the fourth
        // component.
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(b->ambient[k], a.ambient[k], 1e-6);
            EXPECT_NEAR(b->diffuse[k], a.diffuse[k], 1e-6);
            EXPECT_NEAR(b->specular[k], a.specular[k], 1e-6);
        }
        // The tolerance is wider than for the colors because the value is larger and is converted
        // between the scales of 128 and 100 as well as rounded to six decimals. Ns 33, for
        // example, corresponds to a shininess of 42.24, which a float cannot hold exactly.
        EXPECT_NEAR(b->shininess, a.shininess, 1e-4);
    }
    glmDelete(original);
    glmDelete(copy);
}

}  // namespace
