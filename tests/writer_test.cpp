// Tests of glmWriteOBJ: the exact OBJ and MTL text for each mode, the mode
// corrections, where the material library goes (and where it may not go),
// the fatal paths, and a read-write-read round trip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
    float* array = static_cast<float*>(std::calloc(values.size(), sizeof(float)));
    size_t i = 0;
    for (float value : values) array[i++] = value;
    return array;
}

void addGroup(GlmModel* model, const char* name, std::initializer_list<uint32_t> triangles,
              uint32_t material) {
    GlmGroup* group = static_cast<GlmGroup*>(std::calloc(1, sizeof(GlmGroup)));
    group->name = strdup(name);
    group->numtriangles = static_cast<uint32_t>(triangles.size());
    group->triangles = static_cast<uint32_t*>(std::calloc(triangles.size() + 1, sizeof(uint32_t)));
    size_t i = 0;
    for (uint32_t t : triangles) group->triangles[i++] = t;
    group->material = material;
    group->next = model->groups;
    model->groups = group;
    model->numgroups++;
}

void setMaterial(GlmMaterial* material, const char* name, std::initializer_list<float> ambient,
                 std::initializer_list<float> diffuse, std::initializer_list<float> specular,
                 float shininess) {
    material->name = strdup(name);
    std::copy(ambient.begin(), ambient.end(), material->ambient);
    std::copy(diffuse.begin(), diffuse.end(), material->diffuse);
    std::copy(specular.begin(), specular.end(), material->specular);
    material->shininess = shininess;
    material->map_diffuse = -1;
}

struct Parts {
    bool normals = true;
    bool facetnorms = true;
    bool texcoords = true;
    bool materials = false;
};

GlmModel* makeModel(Parts parts = Parts()) {
    GlmModel* model = static_cast<GlmModel*>(std::calloc(1, sizeof(GlmModel)));
    model->pathname = strdup("hand-built.obj");
    model->numvertices = 4;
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
    const uint32_t none = GLM_NO_INDEX;
    const GlmTriangle triangles[3] = {
        {{1, 2, 3}, {1, 1, 2}, {1, 2, 3}, 1, 0},
        {{1, 3, 4}, {1, 2, none}, {1, 3, 2}, 2, 0},
        {{2, 3, 4}, {2, 2, 2}, {2, 3, 1}, 3, 0},
    };
    model->numtriangles = 3;
    model->triangles = static_cast<GlmTriangle*>(std::calloc(3, sizeof(GlmTriangle)));
    std::memcpy(model->triangles, triangles, sizeof triangles);
    addGroup(model, "default", {0, 2}, 0);
    addGroup(model, " quad", {1}, parts.materials ? 2 : 0);
    if (parts.materials) {
        model->mtllibname = strdup("scene.mtl");
        model->nummaterials = 3;
        model->materials = static_cast<GlmMaterial*>(std::calloc(3, sizeof(GlmMaterial)));
        setMaterial(&model->materials[0], "default", {0.2f, 0.2f, 0.2f, 1}, {0.8f, 0.8f, 0.8f, 1},
                    {0, 0, 0, 1}, 65.0f);
        setMaterial(&model->materials[1], "red", {0.1f, 0, 0, 1}, {1, 0, 0, 0.5f},
                    {0.5f, 0.5f, 0.5f, 1}, 128.0f);
        setMaterial(&model->materials[2], "blue", {0, 0, 0.1f, 1}, {0, 0, 1, 1},
                    {0.25f, 0.25f, 0.25f, 1}, 64.0f);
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
    return std::string("#  \n#  Wavefront ") + kind +
           " generated by GLM library\n"
           "#  \n"
           "#  GLM library\n"
           "#  written by the shadow mapping demo's model library\n"
           "#  part of the shadow mapping demo\n"
           "#  faces are written as triangles\n"
           "#  \n";
}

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

const char* const kCounts = "\n# 2 groups\n# 3 faces (triangles)\n\n";

// Faces of T1, T0 and T2 in one mode.
struct FaceLines {
    const char* t1;
    const char* t0;
    const char* t2;
};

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

std::string writeAndRead(GlmModel* model, const std::string& path, int mode) {
    glmWriteOBJ(model, path.c_str(), mode);
    return readFile(path);
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        names.push_back(fs::relative(entry.path(), dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ---------------------------------------------------------------------------

TEST(WriteObj, WritesEachModeWithItsSectionsAndFaceForm) {
    TempDir dir;
    for (const ModeCase& c : modeCases()) {
        SCOPED_TRACE(c.name);
        GlmModel* model = makeModel();
        const std::string text = writeAndRead(model, dir.file("out.obj"), c.mode);
        EXPECT_EQ(text, header("OBJ") + kVertices + c.sections + kCounts + groupsText(c.faces));
        glmDelete(model);
    }
}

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

struct CorrectionCase {
    const char* name;
    Parts parts;
    int mode;
    const char* warnings;
    int equivalentMode;  // the corrected mode, written without warnings
};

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
        ChildResult child = runInChild([&] {
            GlmModel* model = makeModel(c.parts);
            glmWriteOBJ(model, requested.c_str(), c.mode);
            glmDelete(model);
        });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.status, 0);
        EXPECT_EQ(child.err, c.warnings);
        EXPECT_EQ(child.out, "");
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
    EXPECT_EQ(text, header("OBJ") + "\nmtllib scene.mtl\n\n" + kVertices + kNormals + kTexcoords + kCounts +
                        "g  quad\nusemtl blue\nf 1/1/1 3/3/2 4/2/-1\n\n"
                        "g default\nusemtl default\nusemtl red\nf 1/1/1 2/2/1 3/3/2\nf 2/2/2 3/3/2 4/1/2\n\n");
    EXPECT_EQ(readFile(dir.file("scene.mtl")), expectedLibrary());
    glmDelete(model);
}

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
        EXPECT_EQ(child.err, "GLM: Warning: glmWriteOBJ() warning: material library name \"" + name +
                                 "\" leaves the output directory; no material library written.\n");
        // The OBJ file names no library, yet keeps its material switches.
        EXPECT_EQ(readFile(obj), header("OBJ") + kVertices + kCounts + kMaterialGroups);
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"out", "out/scene.obj", "out/sub"}));
        EXPECT_TRUE(fs::is_empty(outside.path()));
    }
}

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
        ChildResult child = runInChild([&] {
            GlmModel* model = makeMaterialModel();
            glmWriteOBJ(model, path.c_str(), MODE_MATERIAL);
        });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, "GLM: Fatal Error: glmWriteOBJ() failed: can't open file \"" + path +
                                 "\" to write.\n");
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"existing"});
    }
}

TEST(WriteObj, UnwritableLibraryIsFatalAndLeavesTheObjHeaderBehind) {
    TempDir dir;
    const std::string obj = dir.file("scene.obj");
    ChildResult child = runInChild([&] {
        GlmModel* model = makeMaterialModel();
        std::free(model->mtllibname);
        model->mtllibname = strdup("missing/scene.mtl");
        glmWriteOBJ(model, obj.c_str(), MODE_MATERIAL);
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, "GLM: Fatal Error: glmWriteMTL() failed: can't open file \"" + dir.file("missing/scene.mtl") +
                             "\".\n");
    EXPECT_EQ(readFile(obj), header("OBJ") + "\nmtllib missing/scene.mtl\n\n");
}

TEST(WriteObj, WriteErrorIsFatal) {
    // /dev/full opens but refuses every write.
    ChildResult child = runInChild([] {
        GlmModel* model = makeModel();
        glmWriteOBJ(model, "/dev/full", MODE_SMOOTH);
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.err, "GLM: Fatal Error: glmWriteOBJ() failed: error writing file \"/dev/full\".\n");
}

TEST(WriteObj, MaterialIndexOutsideTheModelAborts) {
    TempDir dir;
    const std::string obj = dir.file("scene.obj");
    ChildResult child = runInChild([&] {
        GlmModel* model = makeMaterialModel();
        model->triangles[2].material = 3;
        glmWriteOBJ(model, obj.c_str(), MODE_NONE);
    });
    EXPECT_TRUE(child.signaled);
    EXPECT_EQ(child.signal, SIGABRT);
    EXPECT_NE(child.err.find("GLM: Fatal API Usage: glmWriteOBJ(): material index 3 outside the model's 3 materials."),
              std::string::npos);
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
    ASSERT_EQ(original->numtriangles, 5u);

    const std::string written = out.file("copy.obj");
    glmWriteOBJ(original, written.c_str(), MODE_SMOOTH | MODE_TEXTURE | MODE_MATERIAL);
    ASSERT_TRUE(fs::exists(out.file("in.mtl")));
    GlmModel* copy = glmReadOBJ(written.c_str());
    ASSERT_NE(copy, nullptr);

    ASSERT_EQ(copy->numvertices, original->numvertices);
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
        const GlmGroup* again = groupNamed(copy, std::string(" ") + group->name);
        ASSERT_NE(again, nullptr);
        ASSERT_EQ(again->numtriangles, group->numtriangles);
        for (uint32_t i = 0; i < group->numtriangles; ++i) {
            const GlmTriangle& a = original->triangles[group->triangles[i]];
            const GlmTriangle& b = copy->triangles[again->triangles[i]];
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(b.vindices[k], a.vindices[k]);
                EXPECT_EQ(b.nindices[k], a.nindices[k]);
                EXPECT_EQ(b.tindices[k], a.tindices[k]);
            }
            EXPECT_STREQ(copy->materials[b.material].name, original->materials[a.material].name);
        }
    }

    for (uint32_t i = 0; i < original->nummaterials; ++i) {
        const GlmMaterial& a = original->materials[i];
        SCOPED_TRACE(a.name);
        const GlmMaterial* b = materialNamed(copy, a.name);
        ASSERT_NE(b, nullptr);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(b->ambient[k], a.ambient[k], 1e-6);
            EXPECT_NEAR(b->diffuse[k], a.diffuse[k], 1e-6);
            EXPECT_NEAR(b->specular[k], a.specular[k], 1e-6);
        }
        EXPECT_NEAR(b->shininess, a.shininess, 1e-4);
    }
    glmDelete(original);
    glmDelete(copy);
}

}  // namespace
