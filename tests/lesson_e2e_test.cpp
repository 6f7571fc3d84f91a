// lesson_e2e_test — the lesson scene (assets/lesson) shows what it is there
// to show. The demo runs on it at scene time 1.5 with its shadow mask view
// (everything the comparison puts in shadow tinted red) and the test reads
// back the floor: where the geometry says the floor is lit or in shadow, as
// seen from the camera and the light the path files put there at that time,
// and whether the demo tinted it:
//  - at the defaults no lit floor is tinted and every shadowed floor is;
//  - without culling or offset (--cull none --bias 0,0) acne tints much of
//    the lit floor;
//  - with a large offset (--bias 20,1000 --cull none) the floor right beyond
//    the plate's lower edge comes out lit while its shadow farther on stays:
//    the shadow starts away from the plate;
//  - with a coarse map and nearest filtering (--map-size 256 --filter
//    nearest) the post's shadow edge steps to both sides of where it lies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "libraries/glm/glm.h"
#include "libraries/glm/glm_internal.h"
#include "support/programs.h"
#include "support/scene_assets.h"
#include "support/test_support.h"

using testing_support::ChildResult;
using testing_support::ReadPath;
using testing_support::TempDir;

namespace {

const std::string kLesson = std::string(PROJECT_ROOT) + "/assets/lesson";
constexpr double kSceneTime = 1.5;
constexpr int kWidth = 1366, kHeight = 768;  // the demo's window
const double kHalfView = std::tan(22.5 * M_PI / 180.0);  // camera and light: 45 degrees

struct D3 {
    double x, y, z;
};
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
D3 unit(D3 a) { return a * (1.0 / std::sqrt(dot(a, a))); }
D3 d3(const Vec3& v) { return {v.x, v.y, v.z}; }

// A view as gluLookAt makes it from a path's pose.
struct View {
    D3 eye, forward, right, up;
    explicit View(const ReadPath::Pose& pose) : eye(d3(pose.position)), forward(unit(d3(pose.direction))) {
        right = unit(cross(forward, d3(pose.up)));
        up = cross(right, forward);
    }
};

// One object of the scene (a group of the model), in world units.
struct Object {
    std::string name;
    std::vector<D3> corners;  // three per triangle
    D3 lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
};

unsigned int noTexture(const char*, bool, bool, bool, bool, float* w, float* h) {
    *w = *h = 1;
    return 1;
}

// The objects of the lesson scene, every group but the floor, scaled by 5 as
// the demo scales them; `floorLo` and `floorHi` receive the floor's extent.
std::vector<Object> loadObjects(D3* floorLo, D3* floorHi) {
    __glmSetTextureLoader(noTexture);
    GlmModel* model = glmReadOBJ((kLesson + "/INDOOR_STORAGE.obj").c_str());
    __glmSetTextureLoader(nullptr);
    glmScale(model, 5.0f);
    std::vector<Object> objects;
    *floorLo = {1e30, 1e30, 1e30}, *floorHi = {-1e30, -1e30, -1e30};
    for (GlmGroup* g = model->groups; g; g = g->next) {
        if (g->numtriangles == 0) continue;
        Object o;
        o.name = g->name[0] == ' ' ? g->name + 1 : g->name;  // the reader keeps the space after "g"
        for (uint32_t i = 0; i < g->numtriangles; ++i)
            for (uint32_t v : model->triangles[g->triangles[i]].vindices) {
                const float* p = &model->vertices[3 * v];
                o.corners.push_back({p[0], p[1], p[2]});
                o.lo = {std::min(o.lo.x, double(p[0])), std::min(o.lo.y, double(p[1])), std::min(o.lo.z, double(p[2]))};
                o.hi = {std::max(o.hi.x, double(p[0])), std::max(o.hi.y, double(p[1])), std::max(o.hi.z, double(p[2]))};
            }
        if (o.name == "floor") {
            *floorLo = o.lo, *floorHi = o.hi;
        } else {
            objects.push_back(o);
        }
    }
    glmDelete(model);
    return objects;
}

// Whether the segment a..b passes through the object; `at` receives the point
// where it first meets it.
bool segmentHits(const Object& o, D3 a, D3 b, D3* at = nullptr) {
    const D3 d = b - a;
    // The bounding box first: most segments pass far from most objects.
    double t0 = 0, t1 = 1;
    const double from[3] = {a.x, a.y, a.z}, step[3] = {d.x, d.y, d.z};
    const double lo[3] = {o.lo.x, o.lo.y, o.lo.z}, hi[3] = {o.hi.x, o.hi.y, o.hi.z};
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(step[k]) < 1e-12) {
            if (from[k] < lo[k] || from[k] > hi[k]) return false;
            continue;
        }
        double ta = (lo[k] - from[k]) / step[k], tb = (hi[k] - from[k]) / step[k];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta), t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    double nearest = 2;
    for (size_t i = 0; i < o.corners.size(); i += 3) {
        const D3 e1 = o.corners[i + 1] - o.corners[i], e2 = o.corners[i + 2] - o.corners[i];
        const D3 p = cross(d, e2);
        const double det = dot(e1, p);
        if (std::fabs(det) < 1e-12) continue;
        const D3 s = a - o.corners[i];
        const double u = dot(s, p) / det;
        if (u < 0 || u > 1) continue;
        const D3 q = cross(s, e1);
        const double v = dot(d, q) / det;
        if (v < 0 || u + v > 1) continue;
        const double t = dot(e2, q) / det;
        if (t > 1e-9 && t < 1 - 1e-9) nearest = std::min(nearest, t);
    }
    if (nearest > 1) return false;
    if (at) *at = a + d * nearest;
    return true;
}

// A floor point that a window pixel shows, and what the geometry says of it.
struct FloorSample {
    int x, y;          // window pixel, from the top left
    D3 point;          // on the floor, world units
    unsigned hits[5];  // per object (bit i: objects[i]) hit on the way to the light, from the point and from
                       // the point moved by kNear along +x, -x, +z, -z
    double plateHeight = -1;  // where the way to the light crosses the plate: its height; -1 when it does not
};

constexpr double kNear = 0.3;  // world units: what counts as near a shadow's edge

enum Verdict { Lit, Shadowed, Edge };

class LessonPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        D3 floorLo, floorHi;
        objects_ = new std::vector<Object>(loadObjects(&floorLo, &floorHi));
        ReadPath cameraPath(kLesson + "/camera_path.txt"), casterPath(kLesson + "/shadow_caster.txt");
        const View camera(cameraPath.pose(kSceneTime)), light(casterPath.pose(kSceneTime));
        samples_ = new std::vector<FloorSample>;
        const double aspect = double(kWidth) / kHeight;
        auto rayToFloor = [&](double x, double y, D3* point) {
            const double sx = (2 * (x + 0.5) / kWidth - 1) * kHalfView * aspect;
            const double sy = (1 - 2 * (y + 0.5) / kHeight) * kHalfView;
            const D3 dir = camera.forward + camera.right * sx + camera.up * sy;
            if (dir.y >= 0) return false;
            *point = camera.eye + dir * (-camera.eye.y / dir.y);
            // Inside the floor, a unit from its rim, and seen: no object in between.
            if (point->x < floorLo.x + 1 || point->x > floorHi.x - 1 || point->z < floorLo.z + 1 ||
                point->z > floorHi.z - 1)
                return false;
            for (const Object& o : *objects_)
                if (segmentHits(o, camera.eye, *point)) return false;
            return true;
        };
        for (int y = 0; y < kHeight; y += 3)
            for (int x = 0; x < kWidth; x += 3) {
                FloorSample s{x, y, {}, {}, -1};
                D3 unused;
                // Pixels beside an object's outline are left out: the pixel there may show either.
                if (!rayToFloor(x, y, &s.point) || !rayToFloor(x - 2, y, &unused) || !rayToFloor(x + 2, y, &unused) ||
                    !rayToFloor(x, y - 2, &unused) || !rayToFloor(x, y + 2, &unused))
                    continue;
                // Well inside the map's view: beyond it everything counts as shadowed.
                const D3 toPoint = s.point - light.eye;
                const double ahead = dot(toPoint, light.forward);
                const double across = std::max(std::fabs(dot(toPoint, light.right)), std::fabs(dot(toPoint, light.up)));
                if (across > 0.9 * kHalfView * ahead) continue;
                const D3 moves[5] = {{0, 0, 0}, {kNear, 0, 0}, {-kNear, 0, 0}, {0, 0, kNear}, {0, 0, -kNear}};
                for (int m = 0; m < 5; ++m) {
                    s.hits[m] = 0;
                    for (size_t i = 0; i < objects_->size(); ++i) {
                        D3 at;
                        if (!segmentHits((*objects_)[i], s.point + moves[m], light.eye, &at)) continue;
                        s.hits[m] |= 1u << i;
                        if (m == 0 && (*objects_)[i].name == "plate") s.plateHeight = at.y;
                    }
                }
                samples_->push_back(s);
            }
    }
    static void TearDownTestSuite() {
        delete samples_;
        delete objects_;
        samples_ = nullptr;
        objects_ = nullptr;
    }

    // Bit of the named object in FloorSample::hits.
    static unsigned bit(const std::string& name) {
        for (size_t i = 0; i < objects_->size(); ++i)
            if ((*objects_)[i].name == name) return 1u << i;
        ADD_FAILURE() << "no object " << name;
        return 0;
    }

    // Lit or shadowed by the objects in `mask`, at the point and kNear around it; Edge when that differs.
    static Verdict verdict(const FloorSample& s, unsigned mask = ~0u) {
        int hit = 0;
        for (unsigned h : s.hits) hit += (h & mask) != 0;
        return hit == 0 ? Lit : hit == 5 ? Shadowed : Edge;
    }

    // Runs the demo on the lesson scene with the mask view and `options`, and
    // returns how strongly each floor sample is tinted red: the red minus the
    // green of its pixel (the floor is grey), 0 to 255. Each set of options
    // runs once for all the tests.
    static std::vector<int> tints(const std::vector<std::string>& options) {
        static std::map<std::vector<std::string>, std::vector<int>>* done =
            new std::map<std::vector<std::string>, std::vector<int>>;
        auto found = done->find(options);
        if (found != done->end()) return found->second;
        TempDir out;
        const std::string shot = out.file("mask.png");
        std::vector<std::string> all = {"--assets", kLesson, "--frames", "3", "--scene-time", "1.5",
                                        "--view", "mask", "--screenshot", shot};
        all.insert(all.end(), options.begin(), options.end());
        ChildResult run = testing_support::runDemo("", all, 180);
        EXPECT_TRUE(run.exited && run.status == 0) << run.out << run.err;
        int w = 0, h = 0;
        std::vector<unsigned char> pixels = testing_support::decodedPixels(shot, &w, &h);
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kHeight);
        std::vector<int> tint;
        if (w != kWidth || h != kHeight) return tint;
        for (const FloorSample& s : *samples_) {
            const unsigned char* p = &pixels[(size_t(kHeight - 1 - s.y) * kWidth + s.x) * 3];  // rows from the bottom
            tint.push_back(int(p[0]) - int(p[1]));
        }
        (*done)[options] = tint;
        return tint;
    }

    static std::vector<Object>* objects_;
    static std::vector<FloorSample>* samples_;
};

std::vector<Object>* LessonPictures::objects_ = nullptr;
std::vector<FloorSample>* LessonPictures::samples_ = nullptr;

// A pixel counts as tinted when its shadow fraction is above a quarter (the
// mask blends red in at 0.6 times that fraction), as clear when below a
// twentieth.
constexpr int kTinted = 38, kClear = 8;

// Counts of samples matching `pick`, and of those tinted and clear.
struct Tally {
    int samples = 0, tinted = 0, clear = 0;
};
template <typename Pick>
Tally tally(const std::vector<FloorSample>& samples, const std::vector<int>& tint, Pick pick) {
    Tally t;
    for (size_t i = 0; i < samples.size() && i < tint.size(); ++i) {
        if (!pick(samples[i])) continue;
        ++t.samples;
        t.tinted += tint[i] > kTinted;
        t.clear += tint[i] < kClear;
    }
    return t;
}

TEST_F(LessonPictures, DefaultsLeaveTheLitFloorClearAndShadeEveryShadow) {
    const std::vector<int> tint = tints({});
    const Tally lit = tally(*samples_, tint, [](const FloorSample& s) { return verdict(s) == Lit; });
    const Tally shadowed = tally(*samples_, tint, [](const FloorSample& s) { return verdict(s) == Shadowed; });
    ASSERT_GT(lit.samples, 10000);
    ASSERT_GT(shadowed.samples, 1000);
    EXPECT_EQ(lit.clear, lit.samples) << "lit floor in shadow (acne or a misplaced shadow)";
    EXPECT_EQ(shadowed.tinted, shadowed.samples) << "shadowed floor lit (a light leak)";
    // Each object casts its own shadow onto the floor.
    for (const char* name : {"cube", "plate", "post", "wall"}) {
        const unsigned only = bit(name);
        const Tally own = tally(*samples_, tint, [&](const FloorSample& s) {
            return s.hits[0] == only && verdict(s, only) == Shadowed;
        });
        EXPECT_GT(own.samples, 50) << name;
        EXPECT_EQ(own.tinted, own.samples) << name;
    }
}

TEST_F(LessonPictures, WithoutCullingOrOffsetAcneCoversTheLitFloor) {
    const std::vector<int> tint = tints({"--cull", "none", "--bias", "0,0"});
    const Tally lit = tally(*samples_, tint, [](const FloorSample& s) { return verdict(s) == Lit; });
    ASSERT_GT(lit.samples, 10000);
    EXPECT_GT(lit.tinted, lit.samples / 5) << "of " << lit.samples << " lit floor samples";
    EXPECT_LT(lit.tinted, lit.samples * 9 / 10) << "acne is a pattern, not a blanket shadow";
}

TEST_F(LessonPictures, ALargeOffsetDetachesThePlatesShadowFromThePlate) {
    const unsigned plate = bit("plate");
    // Floor in the plate's shadow alone, by where the way to the light
    // crosses the plate: just above the floor (the shadow's start, right at
    // the plate's lower edge) or well above it (farther on).
    auto start = [&](const FloorSample& s) {
        return s.hits[0] == plate && verdict(s, plate) == Shadowed && s.plateHeight < 0.4;
    };
    auto farther = [&](const FloorSample& s) {
        return s.hits[0] == plate && verdict(s, plate) == Shadowed && s.plateHeight > 2.0;
    };
    const std::vector<int> defaults = tints({}), offset = tints({"--bias", "20,1000", "--cull", "none"});
    const Tally startAtDefaults = tally(*samples_, defaults, start);
    ASSERT_GT(startAtDefaults.samples, 20);
    EXPECT_EQ(startAtDefaults.tinted, startAtDefaults.samples) << "at the defaults the shadow starts at the plate";
    const Tally startOffset = tally(*samples_, offset, start), fartherOffset = tally(*samples_, offset, farther);
    ASSERT_GT(fartherOffset.samples, 20);
    EXPECT_EQ(startOffset.clear, startOffset.samples) << "the floor beside the plate's edge is lit: a gap";
    EXPECT_EQ(fartherOffset.tinted, fartherOffset.samples) << "the shadow itself is still there";
}

TEST_F(LessonPictures, ACoarseNearestMapDrawsThePostsShadowAsAStaircase) {
    const unsigned post = bit("post");
    // Floor within kNear of the post shadow's edge, on either side, and out
    // of every other shadow.
    auto outside = [&](const FloorSample& s) {
        return verdict(s, ~post) == Lit && verdict(s, post) == Edge && (s.hits[0] & post) == 0;
    };
    auto inside = [&](const FloorSample& s) {
        return verdict(s, ~post) == Lit && verdict(s, post) == Edge && (s.hits[0] & post) != 0;
    };
    const std::vector<int> fine = tints({}), coarse = tints({"--map-size", "256", "--filter", "nearest"});
    const Tally outsideFine = tally(*samples_, fine, outside), insideFine = tally(*samples_, fine, inside);
    ASSERT_GT(outsideFine.samples, 50);
    ASSERT_GT(insideFine.samples, 50);
    // The default map draws the edge where it lies, give or take a pixel.
    EXPECT_LT(outsideFine.tinted, outsideFine.samples / 20);
    EXPECT_GT(insideFine.tinted, insideFine.samples * 19 / 20);
    // The coarse map's steps reach out of the shadow and into it, all along
    // (an edge merely moved would go one way only).
    const Tally outsideCoarse = tally(*samples_, coarse, outside), insideCoarse = tally(*samples_, coarse, inside);
    EXPECT_GT(outsideCoarse.tinted, std::max(2 * outsideFine.tinted, outsideCoarse.samples / 20))
        << "of " << outsideCoarse.samples;
    EXPECT_GT(insideCoarse.clear, insideCoarse.samples / 5) << "of " << insideCoarse.samples;
}

}  // namespace
