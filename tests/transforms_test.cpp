// Geometry transforms on small models built by hand: measuring, unitizing,
// scaling, reversing the winding, generated texture coordinates and welding.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "libraries/glm/glm.h"
#include "libraries/glm/glm_internal.h"
#include "support/model_builder.h"

namespace {

using testing_support::Corners;
using testing_support::Vertex;

constexpr float kInf = std::numeric_limits<float>::infinity();
// NaN compares unequal even to itself, so tests that put it in coordinates compare results through
// sameBits rather than with operator==.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

using testing_support::makeModel;
using testing_support::Model;

// Gives the model the normals 1..n (1-based) from the list.
void setNormals(GlmModel* model, const std::vector<Vertex>& normals) {
    // The old array is released first because the pointer is overwritten below. The replacement
    // also comes from the C allocator, so it can be freed the same way later.
    std::free(model->normals);
    model->numnormals = static_cast<uint32_t>(normals.size());
    // One extra slot of three floats covers the unused index 0. An empty list therefore still
    // allocates that slot instead of asking for zero bytes.
    model->normals = static_cast<float*>(std::calloc(3 * (normals.size() + 1), sizeof(float)));
    // Normal i of the list lands at float offset 3 * (i + 1): the first occupies floats 3 to 5,
    // which is why tests read its z as normals[5].
    for (size_t i = 0; i < normals.size(); i++)
        std::memcpy(&model->normals[3 * (i + 1)], normals[i].data(), 3 * sizeof(float));
}

Vertex vertexAt(const GlmModel* model, uint32_t index) {
    // The index is 1-based, so vertex 1 starts at float 3. Widening to size_t before the
    // multiplication keeps 3 * index from wrapping in 32 bits.
    const float* v = &model->vertices[3 * static_cast<size_t>(index)];
    return {v[0], v[1], v[2]};
}

std::vector<Vertex> allVertices(const GlmModel* model) {
    std::vector<Vertex> result;
    // Counting runs from 1 up to and including numvertices, which leaves out the unused slot 0.
    // Element k of the result is therefore vertex k + 1.
    for (uint32_t i = 1; i <= model->numvertices; i++) result.push_back(vertexAt(model, i));
    return result;
}

// Entries hold two floats and are numbered from 1, so coordinate 1 sits at floats 2 and 3.
std::array<float, 2> texcoordAt(const GlmModel* model, uint32_t index) {
    return {model->texcoords[2 * index], model->texcoords[2 * index + 1]};
}

// The triangle number counts from 0, unlike the vertex indices it returns, which count from 1.
Corners vertexIndices(const GlmModel* model, uint32_t triangle) {
    const GlmTriangle& t = model->triangles[triangle];
    return {t.vindices[0], t.vindices[1], t.vindices[2]};
}

// Bit-for-bit comparison, so that NaN coordinates compare equal to themselves.
bool sameBits(const std::vector<Vertex>& a, const std::vector<Vertex>& b) {
    // The size test must come first, since memcmp reads a.size() elements from both. The empty
    // test avoids handing memcmp the possibly null data() of an empty vector. Comparing bits also
    // tells 0.0 from -0.0, which operator== would not.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Vertex)) == 0);
}

// ---------------------------------------------------------------------------

TEST(Dimensions, ExtentIsTheSumOfTheAbsoluteBounds) {
    // The bounds are x -1..1, y 2..4 and z -3..3. Only y lies entirely on one side of the origin,
    // so only there does the sum of absolute bounds (6) differ from the real width (2).
    Model model = makeModel({{-1, 4, 3}, {1, 2, -3}, {0, 3, 0}}, {});
    // The starting values cannot be a valid extent, so a component that is not written makes the
    // test fail.
    float dimensions[3] = {-1, -1, -1};
    glmDimensions(model.get(), dimensions);
    EXPECT_EQ(dimensions[0], 2.0f);
    EXPECT_EQ(dimensions[1], 6.0f);  // |4| + |2|, not 4 - 2
    EXPECT_EQ(dimensions[2], 6.0f);
    // Measuring must leave the vertices as they were.
    EXPECT_EQ(vertexAt(model.get(), 1), (Vertex{-1, 4, 3}));
}

TEST(Dimensions, ModelWithoutVerticesMeasuresZero) {
    Model model = makeModel({}, {});
    // Non-zero starting values show that the zeros are really written for an empty model, not just
    // left over.
    float dimensions[3] = {7, 7, 7};
    glmDimensions(model.get(), dimensions);
    EXPECT_EQ(dimensions[0], 0.0f);
    EXPECT_EQ(dimensions[1], 0.0f);
    EXPECT_EQ(dimensions[2], 0.0f);
}

TEST(Unitize, CubeMovesAroundTheOrigin) {
    // The box runs from 0 to 2 on each axis, so its centre is (1, 1, 1) and the scale is 2 / 2 =
    // 1. Only the shift shows in the result: (1, 2, 0) becomes (0, 1, -1).
    Model model = makeModel({{0, 0, 0}, {2, 2, 2}, {1, 2, 0}}, {});
    EXPECT_EQ(glmUnitize(model.get()), 1.0f);
    EXPECT_EQ(allVertices(model.get()), (std::vector<Vertex>{{-1, -1, -1}, {1, 1, 1}, {0, 1, -1}}));
}

TEST(Unitize, OffCentreBoxCountsItsExtentFromTheOrigin) {
    // The box is 2 wide on x but counts as |4| + |2| = 6. After moving the centre (3, 0, 0) to the
    // origin, the corner (2, -1, -1) becomes (-1, -1, -1) and is then divided by 3, so the result
    // fills only a third of the range -1..1.
    Model model = makeModel({{2, -1, -1}, {4, 1, 1}}, {});
    const float scale = glmUnitize(model.get());
    EXPECT_EQ(scale, 0.33333334f);  // 2 / (|4| + |2|)
    EXPECT_EQ(vertexAt(model.get(), 1), (Vertex{-0.33333334f, -0.33333334f, -0.33333334f}));
    EXPECT_EQ(vertexAt(model.get(), 2), (Vertex{0.33333334f, 0.33333334f, 0.33333334f}));
}

TEST(Unitize, LargestExtentPrefersTheEarlierAxisOnTies) {
    // y and z both have extent 8; the result is the same either way, but the
    // scale must come from 8, not from x's 2.
    Model model = makeModel({{-1, -4, -4}, {1, 4, 4}}, {});
    // 2 / 8 = 0.25, and the box is already centred, so (1, 4, 4) becomes (0.25, 1, 1). Using x's
    // extent of 2 would give a scale of 1 and leave the model unchanged.
    EXPECT_EQ(glmUnitize(model.get()), 0.25f);
    EXPECT_EQ(vertexAt(model.get(), 2), (Vertex{0.25f, 1, 1}));
}

// The vertices serve as both the input and the expected result.
struct UnchangedCase {
    const char* name;
    std::vector<Vertex> vertices;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const UnchangedCase& c, std::ostream* os) { *os << c.name; }

class UnitizeWithoutExtent : public testing::TestWithParam<UnchangedCase> {};

TEST_P(UnitizeWithoutExtent, LeavesTheModelAndReturnsOne) {
    Model model = makeModel(GetParam().vertices, {});
    // A zero extent would make 2 / extent infinite, so the expected answer is the neutral scale 1.
    EXPECT_EQ(glmUnitize(model.get()), 1.0f);
    // This comparison uses float equality, under which -0.0 equals 0.0, so the sign of a zero is
    // not checked here.
    EXPECT_EQ(allVertices(model.get()), GetParam().vertices);
}

INSTANTIATE_TEST_SUITE_P(
    Models, UnitizeWithoutExtent,
    testing::Values(UnchangedCase{"NoVertices", {}},
                    UnchangedCase{"AllAtTheOrigin", {{0, 0, 0}, {0, -0.0f, 0}}}),
    [](const testing::TestParamInfo<UnchangedCase>& info) { return std::string(info.param.name); });

TEST(Scale, MultipliesEveryCoordinateAndLeavesNormals) {
    Model model = makeModel({{1, -2, 0.5f}, {0, 3, -4}}, {});
    // The single normal occupies floats 3 to 5, so normals[5] below is its z. Scaled by 5 it would
    // no longer have unit length.
    setNormals(model.get(), {{0, 0, 1}});
    glmScale(model.get(), 5.0f);
    EXPECT_EQ(allVertices(model.get()), (std::vector<Vertex>{{5, -10, 2.5f}, {0, 15, -20}}));
    EXPECT_EQ(model->normals[5], 1.0f);
}

TEST(Scale, ModelWithoutVerticesStaysUnchanged) {
    Model model = makeModel({}, {});
    glmScale(model.get(), 5.0f);
    EXPECT_EQ(model->numvertices, 0u);
}

TEST(ReverseWinding, SwapsFirstAndLastCornerAndNegatesNormals) {
    // The corners run counter-clockwise in the xy plane, so the facet normal starts as (0, 0, 1)
    // and its z, at facetnorms[5], must turn to -1.
    Model model = makeModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    glmFacetNormals(model.get());
    // Each normal has its single 1 on a different axis. The negated values are then found at float
    // 4 (y of normal 1), 6 (x of normal 2) and 11 (z of normal 3): the normals change sign in
    // place while the triangle's indices to them are swapped.
    setNormals(model.get(), {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}});
    model->triangles[0].nindices[0] = 1;
    model->triangles[0].nindices[1] = 2;
    model->triangles[0].nindices[2] = 3;
    glmReverseWinding(model.get());

    const GlmTriangle& t = model->triangles[0];
    EXPECT_EQ(vertexIndices(model.get(), 0), (Corners{3, 2, 1}));
    EXPECT_EQ((Corners{t.nindices[0], t.nindices[1], t.nindices[2]}), (Corners{3, 2, 1}));
    EXPECT_EQ(model->facetnorms[5], -1.0f);
    EXPECT_EQ(model->normals[4], -1.0f);
    EXPECT_EQ(model->normals[6], -1.0f);
    EXPECT_EQ(model->normals[11], -1.0f);
}

TEST(ReverseWinding, LeavesIndicesOfAbsentArraysUnswapped) {
    // Without normals or texture coordinates their index fields are not
    // corner data: they stay as they are.
    Model model = makeModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    GlmTriangle& t = model->triangles[0];
    t.nindices[0] = GLM_NO_INDEX;
    // With no normals array, 9 refers to nothing. It differs from corner 0's GLM_NO_INDEX, so a
    // swap would show in both fields.
    t.nindices[2] = 9;
    t.tindices[0] = 4;
    glmReverseWinding(model.get());
    EXPECT_EQ(t.nindices[0], GLM_NO_INDEX);
    EXPECT_EQ(t.nindices[2], 9u);
    EXPECT_EQ(t.tindices[0], 4u);
    EXPECT_EQ(vertexIndices(model.get(), 0), (Corners{3, 2, 1}));
}

TEST(ReverseWinding, TwiceRestoresTheModel) {
    Model model = makeModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    glmFacetNormals(model.get());
    model->numtexcoords = 3;
    // Three coordinates plus the unused slot 0, at two floats each, make 8 floats.
    model->texcoords = static_cast<float*>(std::calloc(8, sizeof(float)));
    model->triangles[0].tindices[0] = 1;
    model->triangles[0].tindices[1] = 2;
    model->triangles[0].tindices[2] = 3;
    // Copying the whole triangle lets the final memcmp cover its remaining fields, such as findex,
    // along with the three index triples.
    const GlmTriangle before = model->triangles[0];
    glmReverseWinding(model.get());
    // Checking the state after the first call rules out a function that does nothing, which would
    // also pass the round trip.
    EXPECT_EQ(model->triangles[0].tindices[0], 3u);
    glmReverseWinding(model.get());
    EXPECT_EQ(std::memcmp(&before, &model->triangles[0], sizeof before), 0);
    EXPECT_EQ(model->facetnorms[5], 1.0f);
}

TEST(LinearTexture, ProjectsOntoTheXZPlane) {
    Model model = makeModel({{-1, 7, 1}, {1, -9, -1}, {0.5f, 0, 0}}, {{1, 2, 3}});
    // The model starts with a smaller coordinate array, so this also checks that old coordinates
    // are replaced: the count must go from 1 to 3.
    model->numtexcoords = 1;
    model->texcoords = static_cast<float*>(std::calloc(4, sizeof(float)));
    glmLinearTexture(model.get());

    // The largest extent is y's 16: scale 2 / 16.
    ASSERT_EQ(model->numtexcoords, 3u);
    // With the scale at 0.125, x = -1 gives (-0.125 + 1) / 2 = 0.4375 and z = 1 gives (0.125 + 1)
    // / 2 = 0.5625. The vertex's y of 7 influences only the scale.
    EXPECT_EQ(texcoordAt(model.get(), 1), (std::array<float, 2>{0.4375f, 0.5625f}));
    EXPECT_EQ(texcoordAt(model.get(), 2), (std::array<float, 2>{0.5625f, 0.4375f}));
    EXPECT_EQ(texcoordAt(model.get(), 3), (std::array<float, 2>{0.53125f, 0.5f}));
    const GlmTriangle& t = model->triangles[0];
    EXPECT_EQ((Corners{t.tindices[0], t.tindices[1], t.tindices[2]}), (Corners{1, 2, 3}));
}

TEST(LinearTexture, LargestExtentOfTwoMapsCoordinatesDirectly) {
    // The extents are 2, 0.5 and 2, so the scale is 1 and drops out. Vertex 3, for example, maps
    // to ((0.5 + 1) / 2, (-0.25 + 1) / 2) = (0.75, 0.375).
    Model model = makeModel({{-1, 0, 1}, {1, 0.5f, -1}, {0.5f, 0, -0.25f}}, {{3, 1, 2}});
    glmLinearTexture(model.get());
    for (uint32_t i = 1; i <= 3; i++) {
        const Vertex v = vertexAt(model.get(), i);
        EXPECT_EQ(texcoordAt(model.get(), i), (std::array<float, 2>{(v[0] + 1) / 2, (v[2] + 1) / 2}));
    }
    const GlmTriangle& t = model->triangles[0];
    // Coordinates are made per vertex, so the texture indices repeat the vertex indices. The order
    // 3, 1, 2 tells that apart from plain numbering by corner.
    EXPECT_EQ((Corners{t.tindices[0], t.tindices[1], t.tindices[2]}), (Corners{3, 1, 2}));
}

TEST(LinearTexture, ModelWithoutVerticesGetsNoCoordinates) {
    Model model = makeModel({}, {});
    glmLinearTexture(model.get());
    EXPECT_EQ(model->numtexcoords, 0u);
    // The array is allocated even when it holds no coordinates, so a null pointer is not how an
    // empty result shows.
    EXPECT_NE(model->texcoords, nullptr);
}

TEST(LinearTexture, VerticesAllAtTheOriginMapToTheCentre) {
    // Zero extent has no usable scale. The expected 0.5 is what (0 + 1) / 2 gives, whereas an
    // infinite scale times 0 would yield NaN.
    Model model = makeModel({{0, 0, 0}, {0, 0, 0}}, {});
    glmLinearTexture(model.get());
    ASSERT_EQ(model->numtexcoords, 2u);
    EXPECT_EQ(texcoordAt(model.get(), 1), (std::array<float, 2>{0.5f, 0.5f}));
    EXPECT_EQ(texcoordAt(model.get(), 2), (std::array<float, 2>{0.5f, 0.5f}));
}

// A normal and the coordinates expected for it, compared exactly. The values follow the angles:
// (0, 0.6, 0.8) has u = 0.5 + asin(0.6) / pi, about 0.7048, and (0.6, 0.8, 0) has v = acos(0.6) /
// pi, about 0.2952. Normals along x leave no direction in the yz plane to measure, and both of
// them map to (0, 0).
struct SphereCase {
    Vertex normal;
    float u, v;
};

void PrintTo(const SphereCase& c, std::ostream* os) {
    *os << "normal (" << c.normal[0] << ", " << c.normal[1] << ", " << c.normal[2] << ")";
}

class SpheremapOfOneNormal : public testing::TestWithParam<SphereCase> {};

TEST_P(SpheremapOfOneNormal, MapsTheNormalToTheGivenCoordinates) {
    Model model = makeModel({{0, 0, 0}}, {});
    setNormals(model.get(), {GetParam().normal});
    glmSpheremapTexture(model.get());
    ASSERT_EQ(model->numtexcoords, 1u);
    EXPECT_EQ(texcoordAt(model.get(), 1), (std::array<float, 2>{GetParam().u, GetParam().v}));
}

// 0.49999994 is the float with bits 0x3EFFFFFE; the constants 3.14159265 and
// 1.570796325 are not the full-precision pi and pi/2.
INSTANTIATE_TEST_SUITE_P(Normals, SpheremapOfOneNormal,
                         testing::Values(SphereCase{{0, 1, 0}, 1.0f, 0.5f},
                                         SphereCase{{0, 0, 1}, 0.49999994f, 0.5f},
                                         SphereCase{{1, 0, 0}, 0.0f, 0.0f},
                                         SphereCase{{-1, 0, 0}, 0.0f, 0.0f},
                                         SphereCase{{0, 0.6f, 0.8f}, 0.70483279f, 0.5f},
                                         SphereCase{{0.6f, 0.8f, 0}, 1.0f, 0.29516724f}));

TEST(SpheremapTexture, DownwardNormalLandsJustBelowZero) {
    Model model = makeModel({{0, 0, 0}}, {});
    setNormals(model.get(), {{0, -1, 0}});
    glmSpheremapTexture(model.get());
    const std::array<float, 2> uv = texcoordAt(model.get(), 1);
    EXPECT_LT(uv[0], 0.0f);
    // The angle here is -pi/2, and the constant 1.570796325 falls short of pi/2 by about 1.8e-9.
    // Adding it leaves that small negative remainder, which divided by pi is about -5.7e-10. A
    // full-precision constant would change this result.
    EXPECT_NEAR(uv[0], -5.7e-10, 0.05e-10);
    EXPECT_EQ(uv[1], 0.5f);
}

TEST(SpheremapTexture, CornersUseTheirNormalIndices) {
    Model model = makeModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    setNormals(model.get(), {{0, 0, 1}, {0, 1, 0}});
    // Corners 0 and 1 use the two normals in reverse order, so copying the vertex indices would be
    // noticed. Corner 2 is given no normal here and must end up with GLM_NO_INDEX.
    model->triangles[0].nindices[0] = 2;
    model->triangles[0].nindices[1] = 1;
    model->triangles[0].tindices[2] = 3;  // from a file; discarded
    glmSpheremapTexture(model.get());
    const GlmTriangle& t = model->triangles[0];
    EXPECT_EQ((Corners{t.tindices[0], t.tindices[1], t.tindices[2]}), (Corners{2, 1, GLM_NO_INDEX}));
    // One coordinate is made per normal, so the count is 2 although the model has 3 vertices.
    EXPECT_EQ(model->numtexcoords, 2u);
}

// EXPECT_DEATH runs its statement in a child process and matches the pattern against that
// process's error output, so the model in this process is still usable after each check.
TEST(TransformsDeathTest, PreconditionsNameTheCondition) {
    Model model = makeModel({{0, 0, 0}}, {});
    EXPECT_DEATH(glmDimensions(model.get(), nullptr), "dimensions");
    EXPECT_DEATH(glmUnitize(nullptr), "model");
    EXPECT_DEATH(glmReverseWinding(nullptr), "model");
    EXPECT_DEATH(glmLinearTexture(nullptr), "model");
    EXPECT_DEATH(glmSpheremapTexture(model.get()), "model->normals");
    // The count stays at 1 while the array goes away, so the precondition has to look at the
    // pointer itself. Clearing the pointer after the free keeps it from dangling.
    std::free(model->vertices);
    model->vertices = nullptr;
    EXPECT_DEATH(glmUnitize(model.get()), "model->vertices");
}

// ---------------------------------------------------------------------------
// Welding.

// The plain definition: each vertex in order joins the first unique vertex
// whose coordinates all differ from it by less than epsilon.
struct Welded {
    // Stored from 0, although the weld numbers its vertices from 1: unique[j] is vertex j + 1.
    std::vector<Vertex> unique;
    std::vector<uint32_t> remap;  // 1-based; remap[0] = 0
};

// Compares each vertex with the unique ones found so far, not with all earlier vertices, so a
// vertex that was merged away attracts no others. The cost is quadratic, which is acceptable at
// the sizes used here.
Welded referenceWeld(const std::vector<Vertex>& vertices, float epsilon) {
    Welded w;
    w.remap.push_back(0);
    for (const Vertex& v : vertices) {
        // 0 can mean "none yet" because real indices start at 1. The loop stops at the first
        // match, so the lowest-numbered candidate wins.
        uint32_t found = 0;
        for (size_t j = 0; j < w.unique.size() && found == 0; j++) {
            const Vertex& u = w.unique[j];
            // The strict comparison settles the edge cases: it is false when epsilon is zero,
            // negative or NaN, when a coordinate is NaN, and for two equal infinities, whose
            // difference is NaN.
            if (std::fabs(v[0] - u[0]) < epsilon && std::fabs(v[1] - u[1]) < epsilon &&
                std::fabs(v[2] - u[2]) < epsilon)
                found = static_cast<uint32_t>(j + 1);
        }
        if (found == 0) {
            w.unique.push_back(v);
            // Taken after the push, the size is the 1-based index of the new entry.
            found = static_cast<uint32_t>(w.unique.size());
        }
        w.remap.push_back(found);
    }
    return w;
}

TEST(Weld, SharedCornersOfTwoTrianglesJoin) {
    // Vertex 4 equals vertex 3, and vertex 5 is 0.0005 from vertex 2. Vertex 6 is new and becomes
    // number 4, as the unique vertices are numbered without gaps, so the corners 4, 5, 6 turn into
    // 3, 2, 4.
    Model model = makeModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0.0005f}, {1, 1, 0}},
                            {{1, 2, 3}, {4, 5, 6}});
    glmWeld(model.get(), 0.001f);
    EXPECT_EQ(model->numvertices, 4u);
    EXPECT_EQ(vertexIndices(model.get(), 0), (Corners{1, 2, 3}));
    EXPECT_EQ(vertexIndices(model.get(), 1), (Corners{3, 2, 4}));
    // The representative keeps the first occurrence's position.
    EXPECT_EQ(allVertices(model.get()),
              (std::vector<Vertex>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
}

TEST(Weld, VertexWithinEpsilonOfTwoJoinsTheLowerNumbered) {
    // Vertex 3 is 0.125 from both others, which are 0.25 apart and so stay separate at epsilon
    // 0.2. It joins number 1. The triangle then uses vertex 1 twice and is still kept.
    Model model = makeModel({{0.25f, 0, 0}, {0, 0, 0}, {0.125f, 0, 0}}, {{3, 2, 1}});
    glmWeld(model.get(), 0.2f);
    EXPECT_EQ(model->numvertices, 2u);
    EXPECT_EQ(vertexIndices(model.get(), 0), (Corners{1, 2, 1}));
}

// Input whose vertices must all survive the weld, so there is no separate expected result.
struct NoMergeCase {
    const char* name;
    std::vector<Vertex> vertices;
    float epsilon;
};

void PrintTo(const NoMergeCase& c, std::ostream* os) { *os << c.name; }

class WeldMergesNothing : public testing::TestWithParam<NoMergeCase> {};

TEST_P(WeldMergesNothing, RebuildsTheSameVertices) {
    const NoMergeCase& c = GetParam();
    std::vector<Corners> triangles;
    // Writing i + 2 <= size avoids size - 2, which would wrap around in unsigned arithmetic for
    // fewer than two vertices. The triangles are the consecutive triples 1 2 3, 4 5 6 and so on.
    for (uint32_t i = 1; i + 2 <= c.vertices.size(); i += 3) triangles.push_back({i, i + 1, i + 2});
    Model model = makeModel(c.vertices, triangles);
    glmWeld(model.get(), c.epsilon);
    // Some cases hold NaN, which operator== would report as a mismatch even when the vertex is
    // untouched.
    EXPECT_TRUE(sameBits(allVertices(model.get()), c.vertices));
    for (uint32_t t = 0; t < triangles.size(); t++) EXPECT_EQ(vertexIndices(model.get(), t), triangles[t]);
}

// Equal finite vertices merge at any positive epsilon, so the cases using this list depend on the
// epsilon alone.
const std::vector<Vertex> kEqualVertices = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}};

INSTANTIATE_TEST_SUITE_P(
    Cases, WeldMergesNothing,
    testing::Values(
        NoMergeCase{"ZeroEpsilon", kEqualVertices, 0.0f},
        NoMergeCase{"NegativeEpsilon", kEqualVertices, -1.0f},
        NoMergeCase{"NaNEpsilon", kEqualVertices, kNaN},
        // 0.5 and 0.25 are exact, so their difference is exactly epsilon.
        NoMergeCase{"DifferenceOfExactlyEpsilon", {{0, 0, 0}, {0, 0.25f, 0}, {0.5f, 0.25f, 0}}, 0.25f},
        NoMergeCase{"NotANumberCoordinates", {{kNaN, 0, 0}, {kNaN, 0, 0}, {0, 0, kNaN}}, 1.0f},
        NoMergeCase{"InfiniteCoordinates", {{kInf, 0, 0}, {kInf, 0, 0}, {0, -kInf, 0}}, kInf},
        NoMergeCase{"NeighbouringFloatsFarOut",
                    {{1e30f, 0, 0}, {std::nextafter(1e30f, kInf), 0, 0}, {-1e30f, 0, 0}}, 1e-6f},
        NoMergeCase{"DifferenceOverflowsWithInfiniteEpsilon",
                    {{FLT_MAX, FLT_MAX, 0}, {-FLT_MAX, FLT_MAX, 0}, {0, -FLT_MAX, 0}}, kInf}),
    [](const testing::TestParamInfo<NoMergeCase>& info) { return std::string(info.param.name); });

// The expected indices are written out by hand, which gives a check on referenceWeld as well as on
// glmWeld.
struct MergeCase {
    const char* name;
    std::vector<Vertex> vertices;
    float epsilon;
    std::vector<uint32_t> remap;  // new index of vertices 1..n
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class WeldMergesLikeThePlainDefinition : public testing::TestWithParam<MergeCase> {};

TEST_P(WeldMergesLikeThePlainDefinition, GivesTheExpectedIndices) {
    const MergeCase& c = GetParam();
    std::vector<Corners> triangles;
    for (uint32_t i = 1; i + 2 <= c.vertices.size(); i += 3) triangles.push_back({i, i + 1, i + 2});
    Model model = makeModel(c.vertices, triangles);
    glmWeld(model.get(), c.epsilon);

    const Welded expected = referenceWeld(c.vertices, c.epsilon);
    // The table starts at vertex 1, so a leading 0 is added to match the layout of Welded::remap.
    std::vector<uint32_t> remap = {0};
    remap.insert(remap.end(), c.remap.begin(), c.remap.end());
    // This stops the test before the weld's output is judged if the table and the reference
    // disagree, so a wrong table entry is reported as such.
    ASSERT_EQ(expected.remap, remap) << "table entry disagrees with the definition";
    EXPECT_TRUE(sameBits(allVertices(model.get()), expected.unique));
    for (uint32_t t = 0; t < triangles.size(); t++) {
        const Corners old = triangles[t];
        EXPECT_EQ(vertexIndices(model.get(), t),
                  (Corners{expected.remap[old[0]], expected.remap[old[1]], expected.remap[old[2]]}));
    }
}

// Examples of the numbers: with epsilon FLT_MAX, -3e38 and 3e38 differ by an overflowing amount
// and stay apart, while -1e38 is 2e38 from the first and joins it. In the negative-coordinate
// case, vertex 2 is 0.15 from vertex 1 on each axis, under 0.2, but vertex 3 is 0.25 away on x.
INSTANTIATE_TEST_SUITE_P(
    Cases, WeldMergesLikeThePlainDefinition,
    testing::Values(
        // A chain: 3 is within epsilon of 2 but not of 1, and 2 joined 1.
        MergeCase{"ChainDoesNotPropagate", {{0, 0, 0}, {0.6f, 0, 0}, {1.2f, 0, 0}}, 1.0f, {1, 1, 2}},
        MergeCase{"InfiniteEpsilonJoinsAllFinite", {{1e30f, -5, 0}, {-1e30f, 3, 1}, {kInf, 0, 0}},
                  kInf, {1, 1, 2}},
        MergeCase{"EnormousEpsilon", {{-3e38f, 0, 0}, {3e38f, 0, 0}, {-1e38f, 0, 0}}, FLT_MAX,
                  {1, 2, 1}},
        MergeCase{"EqualVerticesFarOutWithTinyEpsilon", {{1e30f, -1e30f, 7}, {2, 2, 2}, {1e30f, -1e30f, 7}},
                  1e-6f, {1, 2, 1}},
        MergeCase{"SmallestEpsilonJoinsOnlyEqual",
                  {{1, 2, 3}, {1, 2, std::nextafter(3.0f, 4.0f)}, {1, 2, 3}},
                  std::numeric_limits<float>::denorm_min(), {1, 2, 1}},
        MergeCase{"SignedZerosJoin", {{0, 0, 0}, {-0.0f, -0.0f, -0.0f}, {0, 1, 0}}, 1e-30f, {1, 1, 2}},
        MergeCase{"NegativeCoordinatesAcrossCellBoundaries",
                  {{-0.1f, -0.1f, -0.1f}, {0.05f, 0.05f, 0.05f}, {-0.35f, 0, 0}}, 0.2f, {1, 1, 2}},
        MergeCase{"NonFiniteVerticesAmongCopies",
                  {{1, 1, 1}, {kNaN, 1, 1}, {1, 1, 1.05f}, {kInf, 0, 0}, {1.05f, 1, 1}, {2, 2, 2}}, 0.1f,
                  {1, 2, 1, 3, 1, 4}}),
    [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// Two vertices within epsilon on either side of a corner, edge or face of
// the cells the weld groups vertices by (side 4 epsilon, here 1), in each of
// the 26 directions: the second joins the first.
TEST(Weld, JoinsAcrossCellBoundariesInEveryDirection) {
    for (int dx = -1; dx <= 1; dx++) {
        for (int dy = -1; dy <= 1; dy++) {
            for (int dz = -1; dz <= 1; dz++) {
                // The zero direction would put both vertices at the same point in the middle of a
                // cell. Skipping it leaves 27 - 1 = 26 directions.
                if (dx == 0 && dy == 0 && dz == 0) continue;
                const int d[3] = {dx, dy, dz};
                Vertex a, b;
                for (int axis = 0; axis < 3; axis++) {
                    // For direction 1 the pair is at 0.96 and 1.04, on either side of the cell
                    // boundary at 1; for -1 the two swap sides. On an axis with direction 0 both
                    // sit at 0.5, inside one cell. The distance of 0.08 is well below epsilon.
                    a[axis] = d[axis] == 0 ? 0.5f : 1.0f - 0.04f * static_cast<float>(d[axis]);
                    b[axis] = d[axis] == 0 ? 0.5f : 1.0f + 0.04f * static_cast<float>(d[axis]);
                }
                // The third vertex is far from the pair, so it stays separate and must receive
                // index 2.
                Model model = makeModel({a, b, {5, 5, 5}}, {{1, 2, 3}});
                glmWeld(model.get(), 0.25f);
                EXPECT_EQ(vertexIndices(model.get(), 0), (Corners{1, 1, 2})) << dx << " " << dy << " " << dz;
            }
        }
    }
}

// Welds the vertices, as triangles of consecutive triples, and compares the
// result with the plain definition.
void expectPlainDefinition(const std::vector<Vertex>& vertices, float epsilon) {
    std::vector<Corners> triangles;
    for (uint32_t i = 1; i + 2 <= vertices.size(); i += 3) triangles.push_back({i, i + 1, i + 2});
    Model model = makeModel(vertices, triangles);
    glmWeld(model.get(), epsilon);
    const Welded expected = referenceWeld(vertices, epsilon);
    // A failed ASSERT returns only from this helper, so the loops in the calling tests go on to
    // their next size or width.
    ASSERT_EQ(model->numvertices, expected.unique.size());
    EXPECT_TRUE(sameBits(allVertices(model.get()), expected.unique));
    for (uint32_t t = 0; t < triangles.size(); t++) {
        const Corners old = triangles[t];
        EXPECT_EQ(vertexIndices(model.get(), t),
                  (Corners{expected.remap[old[0]], expected.remap[old[1]], expected.remap[old[2]]}));
    }
}

// A group of neighbouring cells is welded pairwise up to 32 vertices and
// through the hash beyond; around that size, with its vertices spread over
// several cells and shuffled over the array, and beside a small group, both
// give the definition's result.
TEST(Weld, GroupsAroundThePairwiseLimitAgreeWithThePlainDefinition) {
    for (int size = 30; size <= 35; size++) {
        SCOPED_TRACE(testing::Message() << "group of " << size);
        // Seeding with the size gives each group its own sequence and makes a failing size
        // repeatable by itself.
        std::mt19937 random(static_cast<uint32_t>(size));
        std::uniform_int_distribution<int> step(-2, 2);
        std::vector<Vertex> vertices;
        // 0.125 apart along x, offsets in sixteenths: a chain over six cells
        // of side 1, with differences of exactly epsilon among them.
        for (int k = 0; k < size; k++) {
            // Initialisers in braces are evaluated from left to right, so the three draws go to x,
            // y and z in a fixed order.
            vertices.push_back({0.125f * static_cast<float>(k) + 0.0625f * static_cast<float>(step(random)),
                                0.0625f * static_cast<float>(step(random)), 0.0625f * static_cast<float>(step(random))});
        }
        // These four lie far from the chain and differ by at most 0.0625, so they form the small
        // group and merge into one vertex.
        for (int k = 0; k < 4; k++) vertices.push_back({40, 40, 40 + 0.0625f * static_cast<float>(k % 2)});
        std::shuffle(vertices.begin(), vertices.end(), random);
        expectPlainDefinition(vertices, 0.25f);
    }
}

// The weld goes by cells while a cell code and a vertex index fit 63 bits
// together, and through the hash beyond: at and around that width, copies
// at both ends of the range and in the middle join as defined.
TEST(Weld, CellKeysAtTheirWidestAgreeWithThePlainDefinition) {
    // Epsilon 0.25 makes cells of side 1. Cells 0 .. 2^20 - 4 on y and z,
    // with room for a neighbour on either side, take 20 bits each, nine
    // vertices take 4 bits of index, and x's cells decide the rest.
    const float far = 1048572.0f;  // 2^20 - 4
    // Together with 44 bits for y, z and the index, these widths give keys of 61 to 65 bits, on
    // both sides of the 63-bit limit.
    for (int xBits = 17; xBits <= 21; xBits++) {
        SCOPED_TRACE(testing::Message() << "key of " << xBits + 44 << " bits");
        // The coordinates used here are exactly representable as floats, so x and x - 0.25 differ
        // by exactly epsilon and must stay separate, while the repeated (x, far, far) joins its
        // first copy.
        const float x = std::ldexp(1.0f, xBits) - 4.0f;
        const float half = std::ldexp(1.0f, xBits - 1);
        expectPlainDefinition({{0, 0, 0}, {0.125f, 0, 0}, {x, far, far}, {x - 0.25f, far, far}, {x, far, far},
                               {half, 524288.0f, 524288.0f}, {half + 0.125f, 524288.0f, 524288.0f},
                               {half - 1.0f, 524288.0f, 524287.875f}, {0, 0.0625f, 0}},
                              0.25f);
    }
}

// Corner index 0 means "no vertex"; welding keeps it.
TEST(Weld, UnsetCornerStaysAtZero) {
    // Vertices 1 and 2 coincide and vertex 3 becomes number 2, so the corners 0, 2, 3 turn into 0,
    // 1, 2. The 0 must pass through without being looked up as a vertex.
    Model model = makeModel({{0, 0, 0}, {0, 0, 0}, {1, 1, 1}}, {{0, 2, 3}});
    glmWeld(model.get(), 0.5f);
    EXPECT_EQ(model->numvertices, 2u);
    EXPECT_EQ(vertexIndices(model.get(), 0), (Corners{0, 1, 2}));
}

TEST(Weld, ModelWithoutVerticesStaysEmpty) {
    Model model = makeModel({}, {});
    glmWeld(model.get(), 0.1f);
    EXPECT_EQ(model->numvertices, 0u);
    // The array must still exist after welding nothing, since glmUnitize, for one, refuses a model
    // whose vertices pointer is null.
    EXPECT_NE(model->vertices, nullptr);
}

TEST(Weld, LeavesNormalsTexcoordsAndFacetIndicesAlone) {
    Model model = makeModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 2, 4}});
    glmFacetNormals(model.get());
    // 5 and 6 match no vertex of this model, so an index wrongly sent through the vertex
    // renumbering would not keep its value by chance.
    model->triangles[1].nindices[2] = 5;
    model->triangles[1].tindices[1] = 6;
    glmWeld(model.get(), 0.5f);
    EXPECT_EQ(model->numvertices, 3u);
    EXPECT_EQ(model->triangles[1].nindices[2], 5u);
    EXPECT_EQ(model->triangles[1].tindices[1], 6u);
    EXPECT_EQ(model->triangles[1].findex, 2u);
    // Vertex 4 equals vertex 3, so the vertex indices do change in the same triangle whose other
    // indices stay put.
    EXPECT_EQ(vertexIndices(model.get(), 1), (Corners{1, 2, 3}));
}

// Clustered random vertices, with coordinates on a coarse lattice so that
// differences of exactly epsilon and ties between candidates are common,
// compared against the plain quadratic definition. Without vertices far from
// the origin the weld goes by groups of neighbouring cells (small groups
// pairwise, large ones through the hash); with them, all through the hash.
class WeldOnRandomClusters : public testing::TestWithParam<bool> {};

TEST_P(WeldOnRandomClusters, AgreesWithThePlainDefinition) {
    const bool farOut = GetParam();
    // The fixed seed makes repeated runs of a build use the same vertices. The expected result is
    // computed by referenceWeld, so no listed values depend on the sequence.
    std::mt19937 random(20240611u);
    std::vector<Vertex> vertices;
    std::uniform_real_distribution<float> centre(-20.0f, 20.0f);
    std::uniform_real_distribution<float> spread(-0.3f, 0.3f);
    std::uniform_int_distribution<int> lattice(-8, 8);
    // Whole clusters are added, so the final count may go somewhat past 3000.
    while (vertices.size() < 3000) {
        const Vertex c = {centre(random), centre(random), centre(random)};
        const int members = 1 + static_cast<int>(random() % 12);
        for (int m = 0; m < members; m++) {
            if (random() % 3 == 0) {
                // Multiples of 1/16: differences come out exact.
                vertices.push_back({std::round(c[0] * 16) / 16 + 0.0625f * lattice(random),
                                    std::round(c[1] * 16) / 16 + 0.0625f * lattice(random),
                                    std::round(c[2] * 16) / 16 + 0.0625f * lattice(random)});
            } else {
                // The other members, about two thirds, are spread freely around the centre, up to
                // 0.3 on each axis, so their differences carry ordinary rounding.
                vertices.push_back({c[0] + spread(random), c[1] + spread(random), c[2] + spread(random)});
            }
        }
        // Adds an exact copy after about one cluster in fifty, usually far from the original in
        // array order. push_back accepts an element of its own vector even when it has to
        // reallocate.
        if (random() % 50 == 0) vertices.push_back(vertices[random() % vertices.size()]);
    }
    // A vertex with a NaN or infinite coordinate joins nothing, so each of these two keeps an
    // entry of its own at every epsilon in the list below.
    vertices.push_back({kNaN, 1, 1});
    vertices.push_back({kInf, 1, 1});
    if (farOut) {
        vertices.push_back({3e30f, -3e30f, 0});
        // The second far vertex equals the first, so a merge is also expected among the far ones.
        vertices.push_back({3e30f, -3e30f, 0});
    }
    while (vertices.size() % 3 != 0) vertices.push_back(vertices[1]);
    std::vector<Corners> triangles;
    // The padding above makes the count a multiple of 3, so each vertex is a corner of one
    // triangle and its new index gets checked. Rotating the corners makes their order differ from
    // the vertex order.
    for (uint32_t i = 1; i + 2 <= vertices.size(); i += 3) triangles.push_back({i + 2, i, i + 1});

    // 0.0625, 0.25, 0.5 and 3 are multiples of the lattice step, so lattice differences can equal
    // them exactly; 0.1 is not. At 1e30 the vertices near the origin collapse into one but those
    // at 3e30 stay apart, while infinity joins all the finite ones.
    for (float epsilon : {1e-4f, 0.0625f, 0.1f, 0.25f, 0.5f, 3.0f, 1e30f, kInf}) {
        SCOPED_TRACE(testing::Message() << "epsilon " << epsilon);
        // The weld changes the model in place, so each epsilon needs a fresh one.
        Model model = makeModel(vertices, triangles);
        glmWeld(model.get(), epsilon);
        const Welded expected = referenceWeld(vertices, epsilon);
        ASSERT_EQ(model->numvertices, expected.unique.size());
        EXPECT_TRUE(sameBits(allVertices(model.get()), expected.unique));
        // One flag gathers the comparison of about a thousand triangles, so a mismatch is reported
        // once per epsilon instead of flooding the output.
        bool same = true;
        for (uint32_t t = 0; t < triangles.size(); t++) {
            const Corners old = triangles[t];
            same = same && vertexIndices(model.get(), t) ==
                               Corners{expected.remap[old[0]], expected.remap[old[1]], expected.remap[old[2]]};
        }
        EXPECT_TRUE(same);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, WeldOnRandomClusters, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithVerticesFarOut" : "NearTheOrigin");
                         });

}  // namespace
