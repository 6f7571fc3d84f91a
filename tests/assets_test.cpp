// assets_test — the shipped scenes. The storage room: the generator
// reproduces the committed files exactly, the scene loads cleanly with every
// texture, its counts are in range, and the camera and light paths read back
// and stay clear of the geometry. The lesson scene: its generator too
// reproduces the committed files, the scene is small, and its paths keep the
// objects inside the camera's and the shadow map's views.
#include <IL/il.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "libraries/glm/glm.h"
#include "libraries/glm/glm_internal.h"
#include "lights/light.h"
#include "lights/light_motion.h"
#include "support/programs.h"
#include "support/scene_assets.h"
#include "support/test_support.h"

using testing_support::ChildResult;
using testing_support::decodedPixels;
using testing_support::generatorExecutable;
using testing_support::lessonGeneratorExecutable;
using testing_support::readFile;
using testing_support::ReadPath;
using testing_support::runInChild;
using testing_support::runProgram;
using testing_support::TempDir;

namespace {

const std::string kAssets = std::string(PROJECT_ROOT) + "/assets";
const std::string kLesson = kAssets + "/lesson";

// A generator, where its output is committed, and every file it writes.
struct GeneratedScene {
    std::string generator;
    std::string usageName;  // the program name its usage line gives
    std::string committed;
    std::vector<std::string> files;
};

const GeneratedScene kStorageRoom = {
    generatorExecutable(), "generate_storage_room", kAssets,
    {"INDOOR_STORAGE.obj", "INDOOR_STORAGE.mtl", "wood.png", "cardboard.png", "blockwall.png", "corrugated.png",
     "concrete.ppm", "metal.ppm", "camera_path.txt", "shadow_caster.txt", "shadow_light.txt"}};

const GeneratedScene kLessonScene = {
    lessonGeneratorExecutable(), "generate_lesson_scene", kLesson,
    {"INDOOR_STORAGE.obj", "INDOOR_STORAGE.mtl", "tiles.png", "camera_path.txt", "shadow_caster.txt",
     "shadow_light.txt"}};

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Runs the generator twice into fresh folders: both runs write the same
// files, and they match the committed ones (pictures by their pixels).
void expectFreshRunsMatchTheCommittedFiles(const GeneratedScene& scene) {
    TempDir first, second;
    for (const TempDir* dir : {&first, &second}) {
        ChildResult run = runProgram({scene.generator, dir->path()}, "", 120);
        ASSERT_TRUE(run.exited) << "generator did not finish: " << run.err;
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
    }
    for (const std::string& name : scene.files) {
        SCOPED_TRACE(name);
        const std::string a = readFile(first.file(name)), b = readFile(second.file(name));
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(a == b) << "two generator runs differ";
        const std::string committed = readFile(scene.committed + "/" + name);
        ASSERT_FALSE(committed.empty()) << "not committed under " << scene.committed;
        if (endsWith(name, ".png")) {
            int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
            std::vector<unsigned char> fresh = decodedPixels(first.file(name), &w1, &h1);
            std::vector<unsigned char> shipped = decodedPixels(scene.committed + "/" + name, &w2, &h2);
            ASSERT_FALSE(fresh.empty());
            EXPECT_EQ(w1, w2);
            EXPECT_EQ(h1, h2);
            EXPECT_TRUE(fresh == shipped) << "committed picture differs from a fresh run";
        } else {
            EXPECT_TRUE(a == committed) << "committed file differs from a fresh run; regenerate " << scene.committed;
        }
    }
}

TEST(StorageRoomGenerator, TwoRunsWriteIdenticalFilesThatMatchTheCommittedAssets) {
    expectFreshRunsMatchTheCommittedFiles(kStorageRoom);
}

TEST(LessonSceneGenerator, TwoRunsWriteIdenticalFilesThatMatchTheCommittedAssets) {
    expectFreshRunsMatchTheCommittedFiles(kLessonScene);
}

TEST(SceneGenerators, RejectExtraArgumentsWithUsage) {
    for (const GeneratedScene* scene : {&kStorageRoom, &kLessonScene}) {
        SCOPED_TRACE(scene->usageName);
        ChildResult run = runProgram({scene->generator, "a", "b"}, "");
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("usage: " + scene->usageName), std::string::npos);
    }
}

TEST(SceneGenerators, ReportAnUnwritableOutputDirectory) {
    for (const GeneratedScene* scene : {&kStorageRoom, &kLessonScene}) {
        SCOPED_TRACE(scene->usageName);
        ChildResult run = runProgram({scene->generator, "/nonexistent/directory"}, "");
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(scene->usageName + ": cannot write"), std::string::npos);
    }
}

// --- the material library and the textures ----------------------------------

TEST(StorageRoomTextures, EveryTextureIsSquareWithAPowerOfTwoSide) {
    const std::string mtl = readFile(kAssets + "/INDOOR_STORAGE.mtl");
    std::istringstream lines(mtl);
    std::string word, file;
    std::map<std::string, int> formats;
    while (lines >> word) {
        if (word != "map_Kd") continue;
        lines >> file;
        SCOPED_TRACE(file);
        int w = 0, h = 0;
        ASSERT_FALSE(decodedPixels(kAssets + "/" + file, &w, &h).empty());
        EXPECT_EQ(w, h);
        EXPECT_TRUE(isPowerOfTwo(w) && w >= 256 && w <= 512) << w;
        formats[file.substr(file.rfind('.'))]++;
    }
    EXPECT_GE(formats[".png"], 1);
    EXPECT_GE(formats[".ppm"], 1);
}

TEST(StorageRoomTextures, PpmFilesAlsoParseWithTheBuiltInReader) {
    for (const char* name : {"concrete.ppm", "metal.ppm"}) {
        SCOPED_TRACE(name);
        const std::string data = readFile(kAssets + "/" + name);
        int w = 0, h = 0;
        unsigned char* pixels =
            __glmParsePPM(reinterpret_cast<const unsigned char*>(data.data()), data.size(), &w, &h);
        ASSERT_NE(pixels, nullptr);
        EXPECT_TRUE(isPowerOfTwo(w) && w == h);
        // The built-in reader keeps the file's row order; the bytes are the same ones DevIL delivers.
        int dw = 0, dh = 0;
        std::vector<unsigned char> devil = decodedPixels(kAssets + "/" + name, &dw, &dh);
        ASSERT_EQ(devil.size(), size_t(w) * h * 3);
        size_t row = size_t(w) * 3;
        bool sameRows = true;
        for (int y = 0; y < h && sameRows; ++y)
            sameRows = std::equal(pixels + y * row, pixels + (y + 1) * row, devil.data() + (h - 1 - y) * row);
        EXPECT_TRUE(sameRows);
        std::free(pixels);
    }
}

TEST(StorageRoomMaterials, UseOnlyCommandsTheReaderTakesWithoutComment) {
    const std::string mtl = readFile(kAssets + "/INDOOR_STORAGE.mtl");
    std::istringstream lines(mtl);
    std::string line;
    int materials = 0, translucent = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        SCOPED_TRACE(line);
        const std::vector<std::string> known = {"newmtl", "Ka", "Kd", "Ks", "Ns", "d", "illum", "map_Kd"};
        EXPECT_NE(std::find(known.begin(), known.end(), key), known.end());
        if (key == "newmtl") ++materials;
        if (key == "illum") {
            int model = 0;
            words >> model;
            EXPECT_EQ(model, 2);
        }
        if (key == "Ns") {
            double ns = -1;
            words >> ns;
            EXPECT_TRUE(ns > 0 && ns <= 100) << ns;
        }
        if (key == "d") {
            double d = 0;
            words >> d;
            // The demo's alpha test drops fragments below 0.5.
            EXPECT_TRUE(d >= 0.5 && d <= 1.0) << d;
            if (d < 1.0) ++translucent;
        }
    }
    EXPECT_GE(materials, 6);
    EXPECT_GE(translucent, 1);
}

// --- the scene through the model library ------------------------------------

// Counts and properties of the loaded scene, printed by a child process as
// "key value" lines so that the parent also sees what went to standard error.
std::map<std::string, double> parseReport(const std::string& out) {
    std::map<std::string, double> report;
    std::istringstream lines(out);
    std::string key;
    double value;
    while (lines >> key) {
        if (lines >> value)
            report[key] = value;
        else
            lines.clear(), lines.ignore(1 << 20, '\n');
    }
    return report;
}

GlmGroup* findGroup(GlmModel* model, const char* name) {
    for (GlmGroup* g = model->groups; g; g = g->next)
        if (std::string(g->name) == name) return g;
    return nullptr;
}

// True when every triangle of the group uses one normal for its three corners.
bool groupIsFlat(GlmModel* model, GlmGroup* group) {
    for (uint32_t i = 0; i < group->numtriangles; ++i) {
        const GlmTriangle& t = model->triangles[group->triangles[i]];
        if (t.nindices[0] != t.nindices[1] || t.nindices[1] != t.nindices[2]) return false;
    }
    return true;
}

// Loads a scene in a child process with a GL context (so that its textures
// load), lets `print` write "key value" lines about it, and returns them; the
// load must end cleanly and without a word from the model library.
std::map<std::string, double> sceneReport(const std::string& folder, const std::function<void(GlmModel*)>& print) {
    ChildResult child = runInChild(
        [&] {
            testing_support::ensureGlContext();
            GlmModel* model = glmReadOBJ((folder + "/INDOOR_STORAGE.obj").c_str());
            print(model);
            std::fflush(stdout);
            glmDelete(model);
        },
        120);
    EXPECT_TRUE(child.exited && child.status == 0) << child.err;
    EXPECT_EQ(child.err.find("GLM:"), std::string::npos) << child.err;
    return parseReport(child.out);
}

TEST(StorageRoomScene, LoadsWithoutWarningsAndWithEveryTexture) {
    std::map<std::string, double> r = sceneReport(kAssets, [](GlmModel* model) {
        uint32_t loaded = 0;
        for (uint32_t i = 0; i < model->numtextures; ++i) loaded += model->textures[i].id != 0;
        uint32_t translucent = 0;
        for (uint32_t i = 0; i < model->nummaterials; ++i) translucent += model->materials[i].diffuse[3] < 1.0f;
        uint32_t noTexcoord = 0, untexturedFaces = 0;
        for (uint32_t i = 0; i < model->numtriangles; ++i) {
            const GlmTriangle& t = model->triangles[i];
            noTexcoord += t.tindices[0] == GLM_NO_INDEX;
            untexturedFaces += model->materials[t.material].map_diffuse < 0 && t.tindices[0] != GLM_NO_INDEX;
        }
        GlmGroup* boxes = findGroup(model, " boxes");
        GlmGroup* drums = findGroup(model, " drums");
        std::printf("triangles %u\nvertices %u\nnormals %u\ntexcoords %u\ngroups %u\nmaterials %u\n",
                    model->numtriangles, model->numvertices, model->numnormals, model->numtexcoords,
                    model->numgroups, model->nummaterials);
        std::printf("textures %u\nloaded %u\ntranslucent %u\nwithout_texcoords %u\n", model->numtextures,
                    loaded, translucent, noTexcoord);
        std::printf("untextured_with_texcoords %u\n", untexturedFaces);
        std::printf("default_group_triangles %u\n", findGroup(model, "default")->numtriangles);
        std::printf("boxes_flat %d\n", boxes && groupIsFlat(model, boxes) ? 1 : 0);
        std::printf("drums_flat %d\n", drums && groupIsFlat(model, drums) ? 1 : 0);
        float dims[3];
        glmDimensions(model, dims);
        std::printf("extent_x %g\nextent_y %g\nextent_z %g\n", dims[0], dims[1], dims[2]);
    });
    EXPECT_GE(r["triangles"], 20000);
    EXPECT_LE(r["triangles"], 200000);
    EXPECT_GE(r["materials"], 7);  // six or more of our own, and "default"
    EXPECT_GE(r["textures"], 4);
    EXPECT_EQ(r["loaded"], r["textures"]) << "a texture failed to load (id 0)";
    EXPECT_GE(r["translucent"], 1);
    EXPECT_GT(r["without_texcoords"], 0) << "no v//n faces";
    EXPECT_EQ(r["untextured_with_texcoords"], 0);
    EXPECT_EQ(r["default_group_triangles"], 0) << "every face belongs to a named group";
    EXPECT_GE(r["groups"], 8);
    EXPECT_EQ(r["boxes_flat"], 1) << "boxes are shaded with per-face normals";
    EXPECT_EQ(r["drums_flat"], 0) << "drums are shaded smoothly";
    // After the demo's scale by 5 the room must sit well inside the far plane (1024).
    const double diagonal = 5 * std::sqrt(r["extent_x"] * r["extent_x"] + r["extent_y"] * r["extent_y"] +
                                          r["extent_z"] * r["extent_z"]);
    EXPECT_GT(diagonal, 100);
    EXPECT_LT(diagonal, 400);
}

// --- the paths ---------------------------------------------------------------

TEST(StorageRoomPaths, ReadWithTheDeclaredNumberOfKeys) {
    ReadPath camera(kAssets + "/camera_path.txt"), caster(kAssets + "/shadow_caster.txt"),
        fill(kAssets + "/shadow_light.txt");
    for (ReadPath* p : {&camera, &caster, &fill}) {
        EXPECT_EQ(p->motion->addedPoints, p->motion->declaredPoints);
        EXPECT_EQ(p->motion->positionPath->count, p->motion->declaredPoints);
    }
    EXPECT_GE(camera.motion->declaredPoints, 8);
    // The lights keep pace with the camera: one key each per camera key.
    EXPECT_EQ(caster.motion->declaredPoints, camera.motion->declaredPoints);
    EXPECT_EQ(fill.motion->declaredPoints, camera.motion->declaredPoints);
}

// Squared distance from p to triangle abc (closest-point regions).
double distanceSquared(const float* p, const float* a, const float* b, const float* c) {
    double ab[3], ac[3], ap[3];
    for (int i = 0; i < 3; ++i) ab[i] = b[i] - a[i], ac[i] = c[i] - a[i], ap[i] = p[i] - a[i];
    auto dot = [](const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    auto at = [&](double v, double w) {
        double q[3], d = 0;
        for (int i = 0; i < 3; ++i) q[i] = a[i] + ab[i] * v + ac[i] * w, d += (p[i] - q[i]) * (p[i] - q[i]);
        return d;
    };
    double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return at(0, 0);
    double bp[3];
    for (int i = 0; i < 3; ++i) bp[i] = p[i] - b[i];
    double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return at(1, 0);
    double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return at(d1 / (d1 - d3), 0);
    double cp[3];
    for (int i = 0; i < 3; ++i) cp[i] = p[i] - c[i];
    double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return at(0, 1);
    double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return at(0, d2 / (d2 - d6));
    double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return at(1 - w, w);
    }
    double denom = 1.0 / (va + vb + vc);
    return at(vb * denom, vc * denom);
}

unsigned int noTexture(const char*, bool, bool, bool, bool, float* w, float* h) {
    *w = *h = 1;
    return 1;
}

// The scene as the demo holds it (scaled by 5), without GL: textures are not
// needed to measure distances.
GlmModel* loadScaledScene(const std::string& folder) {
    __glmSetTextureLoader(noTexture);
    GlmModel* model = glmReadOBJ((folder + "/INDOOR_STORAGE.obj").c_str());
    __glmSetTextureLoader(nullptr);
    glmScale(model, 5.0f);
    return model;
}

// Smallest distance from p to the scene, looking only closer than `limit`.
double clearance(GlmModel* model, const Vec3& at, double limit) {
    const float p[3] = {at.x, at.y, at.z};
    double best = limit * limit;
    for (uint32_t i = 0; i < model->numtriangles; ++i) {
        const GlmTriangle& t = model->triangles[i];
        const float* v[3];
        bool far = false;
        for (int k = 0; k < 3; ++k) v[k] = &model->vertices[3 * t.vindices[k]];
        for (int axis = 0; axis < 3 && !far; ++axis) {
            float lo = std::min({v[0][axis], v[1][axis], v[2][axis]});
            float hi = std::max({v[0][axis], v[1][axis], v[2][axis]});
            far = p[axis] < lo - limit || p[axis] > hi + limit;
        }
        if (!far) best = std::min(best, distanceSquared(p, v[0], v[1], v[2]));
    }
    return std::sqrt(best);
}

bool insideBox(const Vec3& p, const float* lo, const float* hi) {
    return p.x > lo[0] && p.x < hi[0] && p.y > lo[1] && p.y < hi[1] && p.z > lo[2] && p.z < hi[2];
}

TEST(StorageRoomPaths, CameraAndLightsStayInsideTheRoomAndClearOfGeometry) {
    GlmModel* model = loadScaledScene(kAssets);
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (uint32_t i = 1; i <= model->numvertices; ++i)
        for (int k = 0; k < 3; ++k)
            lo[k] = std::min(lo[k], model->vertices[3 * i + k]), hi[k] = std::max(hi[k], model->vertices[3 * i + k]);
    // The camera's near plane (0.5, 45 degrees, 1366 x 768) reaches 0.66 from
    // the eye; 1.7 keeps it a full unit away from every surface. A light
    // keeps its marker, a sphere of radius 2, out of the geometry.
    struct Case {
        const char* file;
        double needed;
    };
    for (const Case& c : {Case{"camera_path.txt", 1.7}, Case{"shadow_caster.txt", 2.0}, Case{"shadow_light.txt", 2.0}}) {
        SCOPED_TRACE(c.file);
        ReadPath path(kAssets + "/" + c.file);
        const int keys = path.motion->positionPath->count, perSegment = 12;
        double worst = 1e9, worstTime = 0;
        for (int s = 0; s < keys * perSegment; ++s) {
            double time = double(s) / perSegment;
            Vec3 p = path.position(time);
            ASSERT_TRUE(insideBox(p, lo, hi)) << "outside the room at time " << time;
            double d = clearance(model, p, c.needed + 1);
            if (d < worst) worst = d, worstTime = time;
        }
        EXPECT_GE(worst, c.needed) << "closest approach at scene time " << worstTime;
    }
    glmDelete(model);
}

TEST(StorageRoomPaths, CameraLoopIsClosedAndWalksAtEyeHeight) {
    ReadPath camera(kAssets + "/camera_path.txt");
    const int keys = camera.motion->positionPath->count;
    Vec3 start = camera.position(0), again = camera.position(keys);
    EXPECT_FLOAT_EQ(start.x, again.x);
    EXPECT_FLOAT_EQ(start.z, again.z);
    for (int s = 0; s < keys * 8; ++s) {
        Vec3 p = camera.position(s / 8.0);
        // Eye height of a person: 1.5 to 1.9 scene units, times 5.
        EXPECT_GT(p.y, 7.5);
        EXPECT_LT(p.y, 9.5);
    }
}

// --- the lesson scene ----------------------------------------------------------

TEST(LessonScene, IsSmallAndLoadsWithoutWarningsWithItsTexture) {
    std::map<std::string, double> r = sceneReport(kLesson, [](GlmModel* model) {
        uint32_t loaded = 0;
        for (uint32_t i = 0; i < model->numtextures; ++i) loaded += model->textures[i].id != 0;
        std::printf("triangles %u\ntextures %u\nloaded %u\n", model->numtriangles, model->numtextures, loaded);
        // The reader keeps the space after "g" in the name.
        for (const char* name : {"default", " floor", " cube", " plate", " post", " wall"}) {
            GlmGroup* group = findGroup(model, name);
            std::printf("group_%s %d\n", name[0] == ' ' ? name + 1 : name, group ? int(group->numtriangles) : -1);
        }
    });
    EXPECT_LE(r["triangles"], 400);
    EXPECT_GE(r["textures"], 1);
    EXPECT_LE(r["textures"], 2);
    EXPECT_EQ(r["loaded"], r["textures"]) << "a texture failed to load (id 0)";
    EXPECT_EQ(r["group_default"], 0) << "every face belongs to a named group";
    for (const char* name : {"floor", "cube", "plate", "post", "wall"}) {
        EXPECT_GT(r[std::string("group_") + name], 0) << name;
    }
    // Its pictures are small.
    std::istringstream lines(readFile(kLesson + "/INDOOR_STORAGE.mtl"));
    std::string word, file;
    while (lines >> word) {
        if (word != "map_Kd") continue;
        lines >> file;
        int w = 0, h = 0;
        EXPECT_FALSE(decodedPixels(kLesson + "/" + file, &w, &h).empty()) << file;
        EXPECT_TRUE(w == h && isPowerOfTwo(w) && w <= 256) << file << ": " << w << " x " << h;
    }
}

// Where a point lies in the view of a camera or light at `pose`, with the axes
// gluLookAt gives that view: the tangents of its angles right of and above the
// line of sight, and whether it lies ahead at all.
struct ViewAngles {
    bool ahead;
    double right, up;
};
ViewAngles viewAngles(const ReadPath::Pose& pose, const float* point) {
    auto normal = [](double x, double y, double z, double* out) {
        double l = std::sqrt(x * x + y * y + z * z);
        out[0] = x / l, out[1] = y / l, out[2] = z / l;
    };
    double f[3], s[3], u[3];
    normal(pose.direction.x, pose.direction.y, pose.direction.z, f);
    normal(f[1] * pose.up.z - f[2] * pose.up.y, f[2] * pose.up.x - f[0] * pose.up.z,
           f[0] * pose.up.y - f[1] * pose.up.x, s);
    u[0] = s[1] * f[2] - s[2] * f[1], u[1] = s[2] * f[0] - s[0] * f[2], u[2] = s[0] * f[1] - s[1] * f[0];
    const double d[3] = {point[0] - pose.position.x, point[1] - pose.position.y, point[2] - pose.position.z};
    const double ahead = d[0] * f[0] + d[1] * f[1] + d[2] * f[2];
    return {ahead > 0, (d[0] * s[0] + d[1] * s[1] + d[2] * s[2]) / ahead,
            (d[0] * u[0] + d[1] * u[1] + d[2] * u[2]) / ahead};
}

// Outside the shadow map's view every surface counts as shadowed, so the
// caster must keep all the objects inside its 45-degree square view; the
// camera must show all of them in its 45-degree view of the 1366 x 768
// window; and neither comes near the geometry, nor does the second light.
TEST(LessonScene, PathsKeepTheObjectsInTheMapsAndTheCamerasViewAndStayClear) {
    GlmModel* model = loadScaledScene(kLesson);
    std::vector<const float*> objectVertices;
    for (GlmGroup* g = model->groups; g; g = g->next) {
        if (std::string(g->name) == " floor") continue;
        for (uint32_t i = 0; i < g->numtriangles; ++i)
            for (uint32_t corner : model->triangles[g->triangles[i]].vindices)
                objectVertices.push_back(&model->vertices[3 * corner]);
    }
    ASSERT_FALSE(objectVertices.empty());
    const double halfView = std::tan(22.5 * M_PI / 180.0);
    struct Case {
        const char* file;
        double rightLimit, upLimit;  // tangents; 0: the path need not show the objects
        double clearance;
    };
    const Case cases[] = {
        {"shadow_caster.txt", halfView, halfView, 2.0},
        {"camera_path.txt", halfView * 1366 / 768, halfView, 1.7},
        {"shadow_light.txt", 0, 0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ReadPath path(kLesson + "/" + c.file);
        EXPECT_EQ(path.motion->addedPoints, path.motion->declaredPoints);
        const int keys = path.motion->positionPath->count, perSegment = 12;
        double widest = 0, widestTime = 0, nearest = 1e9, nearestTime = 0;
        for (int k = 0; k < keys * perSegment; ++k) {
            const double time = double(k) / perSegment;
            const ReadPath::Pose pose = path.pose(time);
            const double d = clearance(model, pose.position, c.clearance + 1);
            if (d < nearest) nearest = d, nearestTime = time;
            if (c.upLimit == 0) continue;
            for (const float* v : objectVertices) {
                ViewAngles a = viewAngles(pose, v);
                double reach = a.ahead ? std::max(std::fabs(a.right) / c.rightLimit, std::fabs(a.up) / c.upLimit) : 1e9;
                if (reach > widest) widest = reach, widestTime = time;
            }
        }
        EXPECT_GE(nearest, c.clearance) << "closest approach at scene time " << nearestTime;
        if (c.upLimit != 0) {
            EXPECT_LT(widest, 1.0) << "an object leaves the view at scene time " << widestTime;
        }
    }
    glmDelete(model);
}

// --- the demo on the shipped files -------------------------------------------

TEST(StorageRoomDemo, RendersTheShippedSceneWithoutWarningsOrGlErrors) {
    TempDir out;
    const std::string shot = out.file("frame.png");
    ChildResult run =
        testing_support::runDemo(kAssets, {"--frames", "3", "--scene-time", "0", "--screenshot", shot}, 180);
    ASSERT_TRUE(run.exited) << run.err;
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("GLM:"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("GL Error"), std::string::npos) << run.out;
    int w = 0, h = 0;
    std::vector<unsigned char> pixels = decodedPixels(shot, &w, &h);
    ASSERT_FALSE(pixels.empty());
    // The first view has lit floor and shadowed floor side by side: the lower
    // half of the frame holds both bright and dark pixels in quantity.
    size_t bright = 0, dark = 0, total = 0;
    for (int y = 0; y < h / 2; ++y)  // DevIL's rows start at the bottom
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = &pixels[(size_t(y) * w + x) * 3];
            int luma = (p[0] * 3 + p[1] * 6 + p[2]) / 10;
            bright += luma > 120;
            dark += luma < 80;
            ++total;
        }
    EXPECT_GT(bright, total / 10);
    EXPECT_GT(dark, total / 10);
}

}  // namespace
