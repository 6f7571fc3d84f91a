// Facet normals and crease-angle vertex normals on small models built by hand.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "libraries/glm/glm.h"
#include "libraries/glm/glm_internal.h"
#include "support/model_builder.h"

namespace {

using testing_support::Corners;
using testing_support::Vertex;

using testing_support::makeModel;
using testing_support::Model;

Vertex normalAt(const GlmModel* model, uint32_t index) {
    const float* n = &model->normals[3 * static_cast<size_t>(index)];
    return {n[0], n[1], n[2]};
}

Vertex facetOf(const GlmModel* model, uint32_t triangle) {
    const float* n = &model->facetnorms[3 * static_cast<size_t>(model->triangles[triangle].findex)];
    return {n[0], n[1], n[2]};
}

Vertex normalized(Vertex v) {
    __glmNormalize(v.data());
    return v;
}

// Sum in the order the library walks a vertex's list, each step in float.
Vertex sum(std::initializer_list<Vertex> terms) {
    Vertex total = {0.0f, 0.0f, 0.0f};
    for (const Vertex& t : terms)
        for (int k = 0; k < 3; k++) total[k] += t[k];
    return total;
}

Corners normalIndices(const GlmModel* model, uint32_t triangle) {
    const GlmTriangle& t = model->triangles[triangle];
    return {t.nindices[0], t.nindices[1], t.nindices[2]};
}

bool isNan(const Vertex& v) { return std::isnan(v[0]) && std::isnan(v[1]) && std::isnan(v[2]); }

// Two triangles sharing the edge 1-2 along the x axis, folded by 10 degrees:
// A = (1, 2, 3) lies in the x-y plane with normal (0, 0, 1); B = (2, 1, 4) has
// normal (0, sin 10, cos 10).
Model foldModel() {
    const double radians = 10.0 * 3.141592653589793 / 180.0;
    const float c = static_cast<float>(std::cos(radians));
    const float s = static_cast<float>(std::sin(radians));
    return makeModel({{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, -c, s}}, {{1, 2, 3}, {2, 1, 4}});
}

// Two triangles in the x-y plane sharing the edge 1-3: exact facet normals (0, 0, 1).
Model flatSquare() {
    return makeModel({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, 4}});
}

std::string captureVertexNormals(GlmModel* model, float angle, bool keep) {
    testing::internal::CaptureStderr();
    glmVertexNormals(model, angle, keep);
    return testing::internal::GetCapturedStderr();
}

// ---------------------------------------------------------------------------

TEST(Normalize, ScalesToUnitLength) {
    float v[3] = {3.0f, 0.0f, -4.0f};
    __glmNormalize(v);
    EXPECT_EQ(v[0], 0.6f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], -0.8f);
}

TEST(Normalize, LengthDoesNotOverflowForLargeComponents) {
    // x*x alone exceeds the float range; the length is taken in double.
    float v[3] = {3e20f, 4e20f, 0.0f};
    __glmNormalize(v);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[1], 0.8f);
}

TEST(Normalize, ZeroVectorBecomesNotANumber) {
    Vertex v = normalized({0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(isNan(v));
}

TEST(FacetNormals, CounterClockwiseCornersFaceTheViewer) {
    Model model = makeModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, 2}});
    glmFacetNormals(model.get());
    ASSERT_EQ(model->numfacetnorms, 2u);
    EXPECT_EQ(model->triangles[0].findex, 1u);
    EXPECT_EQ(model->triangles[1].findex, 2u);
    EXPECT_EQ(facetOf(model.get(), 0), (Vertex{0, 0, 1}));
    EXPECT_EQ(facetOf(model.get(), 1), (Vertex{0, 0, -1}));
}

TEST(FacetNormals, NormalIsUnitCrossProductOfTheEdges) {
    Model model = makeModel({{1, 1, 1}, {3, 1, 1}, {1, 1, 4}}, {{1, 2, 3}});
    glmFacetNormals(model.get());
    // u = (2, 0, 0), w = (0, 0, 3): u x w = (0, -6, 0).
    EXPECT_EQ(facetOf(model.get(), 0), (Vertex{0, -1, 0}));
}

TEST(FacetNormals, RecomputesAfterTheGeometryChanged) {
    Model model = makeModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    glmFacetNormals(model.get());
    model->vertices[3 * 3 + 1] = 0.0f;  // vertex 3 to (0, 0, 1)
    model->vertices[3 * 3 + 2] = 1.0f;
    glmFacetNormals(model.get());
    EXPECT_EQ(model->numfacetnorms, 1u);
    EXPECT_EQ(facetOf(model.get(), 0), (Vertex{0, -1, 0}));
}

TEST(FacetNormals, DegenerateTriangleGetsNotANumber) {
    Model model = makeModel({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {{1, 2, 3}});
    glmFacetNormals(model.get());
    EXPECT_TRUE(isNan(facetOf(model.get(), 0)));
}

TEST(FacetNormals, ModelWithoutTrianglesGetsAnEmptyArray) {
    Model model = makeModel({{0, 0, 0}}, {});
    glmFacetNormals(model.get());
    EXPECT_EQ(model->numfacetnorms, 0u);
    EXPECT_NE(model->facetnorms, nullptr);
}

// ---------------------------------------------------------------------------

struct FoldCase {
    float angle;
    uint32_t numnormals;
    Corners a;  // normal indices of triangle A's corners
    Corners b;  // normal indices of triangle B's corners
    bool averaged;
};

void PrintTo(const FoldCase& c, std::ostream* os) { *os << "crease " << c.angle; }

class FoldedPair : public testing::TestWithParam<FoldCase> {};

TEST_P(FoldedPair, AveragesAcrossTheFoldOnlyWithinTheCreaseAngle) {
    const FoldCase& c = GetParam();
    Model model = foldModel();
    glmFacetNormals(model.get());
    const Vertex fa = facetOf(model.get(), 0), fb = facetOf(model.get(), 1);

    EXPECT_EQ(captureVertexNormals(model.get(), c.angle, false), "");
    ASSERT_EQ(model->numnormals, c.numnormals);
    EXPECT_EQ(normalIndices(model.get(), 0), c.a);
    EXPECT_EQ(normalIndices(model.get(), 1), c.b);

    // The shared vertices 1 and 2 are corner 0 and 1 of A, corner 1 and 0 of B.
    if (c.averaged) {
        // Each list starts with B, the reference, so B's normal is added first.
        const Vertex shared = normalized(sum({fb, fa}));
        EXPECT_EQ(normalAt(model.get(), c.a[0]), shared);
        EXPECT_EQ(normalAt(model.get(), c.a[1]), shared);
    } else {
        EXPECT_EQ(normalAt(model.get(), c.a[0]), fa);
        EXPECT_EQ(normalAt(model.get(), c.a[1]), fa);
        EXPECT_EQ(normalAt(model.get(), c.b[0]), normalized(fb));
        EXPECT_EQ(normalAt(model.get(), c.b[1]), normalized(fb));
    }
    // The unshared vertices average their one triangle with itself.
    EXPECT_EQ(normalAt(model.get(), c.a[2]), normalized(fa));
    EXPECT_EQ(normalAt(model.get(), c.b[2]), normalized(fb));
}

INSTANTIATE_TEST_SUITE_P(CreaseAngles, FoldedPair,
                         testing::Values(FoldCase{30.0f, 4, {1, 2, 3}, {2, 1, 4}, true},
                                         FoldCase{5.0f, 6, {2, 4, 5}, {3, 1, 6}, false}));

TEST(VertexNormals, ReplacesEveryCornerIndexWhenNotKeeping) {
    Model model = foldModel();
    glmFacetNormals(model.get());
    glmVertexNormals(model.get(), 5.0f, false);
    glmVertexNormals(model.get(), 30.0f, false);
    EXPECT_EQ(model->numnormals, 4u);
    EXPECT_EQ(normalIndices(model.get(), 0), (Corners{1, 2, 3}));
    EXPECT_EQ(normalIndices(model.get(), 1), (Corners{2, 1, 4}));
}

// Triangle A = (1, 2, 3) with normal (1, 0, 0), then B = (1, 4, 5) with
// normal (0, 0, 1), the reference at vertex 1.
struct ThresholdCase {
    float angle;
    bool averaged;
};

void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << "crease " << c.angle; }

class PerpendicularPair : public testing::TestWithParam<ThresholdCase> {};

TEST_P(PerpendicularPair, AveragesOnlyWhenTheDotProductExceedsTheCosine) {
    Model model = makeModel({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
                            {{1, 2, 3}, {1, 4, 5}});
    glmFacetNormals(model.get());
    ASSERT_EQ(facetOf(model.get(), 0), (Vertex{1, 0, 0}));
    ASSERT_EQ(facetOf(model.get(), 1), (Vertex{0, 0, 1}));
    glmVertexNormals(model.get(), GetParam().angle, false);

    const Vertex atA = normalAt(model.get(), model->triangles[0].nindices[0]);
    const Vertex atB = normalAt(model.get(), model->triangles[1].nindices[0]);
    if (GetParam().averaged) {
        EXPECT_EQ(model->triangles[0].nindices[0], model->triangles[1].nindices[0]);
        EXPECT_EQ(atB, normalized({1, 0, 1}));
    } else {
        EXPECT_NE(model->triangles[0].nindices[0], model->triangles[1].nindices[0]);
        EXPECT_EQ(atA, (Vertex{1, 0, 0}));
        EXPECT_EQ(atB, (Vertex{0, 0, 1}));
    }
}

// The single-precision cosine of 90 degrees is a tiny positive number, so the
// dot product 0 does not pass it.
INSTANTIATE_TEST_SUITE_P(Thresholds, PerpendicularPair,
                         testing::Values(ThresholdCase{90.0f, false}, ThresholdCase{91.0f, true}));

TEST(VertexNormals, CreaseOf180AveragesAllButTheOppositeTriangle) {
    // O faces exactly opposite R; P is perpendicular to R; R is the reference.
    Model model = makeModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                            {{1, 3, 2}, {1, 3, 4}, {1, 2, 3}});
    glmFacetNormals(model.get());
    ASSERT_EQ(facetOf(model.get(), 0), (Vertex{0, 0, -1}));
    ASSERT_EQ(facetOf(model.get(), 1), (Vertex{1, 0, 0}));
    ASSERT_EQ(facetOf(model.get(), 2), (Vertex{0, 0, 1}));
    glmVertexNormals(model.get(), 180.0f, false);

    const uint32_t o = model->triangles[0].nindices[0];
    const uint32_t p = model->triangles[1].nindices[0];
    const uint32_t r = model->triangles[2].nindices[0];
    EXPECT_EQ(p, r);
    EXPECT_NE(o, r);
    EXPECT_EQ(normalAt(model.get(), r), normalized(sum({{0, 0, 1}, {1, 0, 0}})));
    EXPECT_EQ(normalAt(model.get(), o), (Vertex{0, 0, -1}));
}

TEST(VertexNormals, ReferenceIsTheLastTriangleAtTheVertex) {
    // P, Q, R around vertex 1 with normals at 0, 40 and 80 degrees from the
    // z axis towards x; each triangle (origin, e_y, b) has normal n when
    // b = n x e_y.
    std::vector<Vertex> vertices = {{0, 0, 0}};
    std::vector<Corners> triangles;
    for (int k = 0; k < 3; k++) {
        const double theta = 40.0 * k * 3.141592653589793 / 180.0;
        vertices.push_back({0, 1, 0});
        vertices.push_back({static_cast<float>(-std::cos(theta)), 0, static_cast<float>(std::sin(theta))});
        triangles.push_back({1, static_cast<uint32_t>(2 * k + 2), static_cast<uint32_t>(2 * k + 3)});
    }
    Model model = makeModel(vertices, triangles);
    glmFacetNormals(model.get());
    const Vertex p = facetOf(model.get(), 0), q = facetOf(model.get(), 1), r = facetOf(model.get(), 2);
    ASSERT_NEAR(q[0], std::sin(40.0 * 3.141592653589793 / 180.0), 1e-6);
    glmVertexNormals(model.get(), 60.0f, false);

    const uint32_t atP = model->triangles[0].nindices[0];
    const uint32_t atQ = model->triangles[1].nindices[0];
    const uint32_t atR = model->triangles[2].nindices[0];
    EXPECT_EQ(atR, 1u);  // vertex 1's list starts with R
    EXPECT_EQ(atQ, atR);
    EXPECT_EQ(atP, 2u);
    EXPECT_EQ(normalAt(model.get(), atR), normalized(sum({r, q})));
    EXPECT_EQ(normalAt(model.get(), atP), p);
}

TEST(VertexNormals, DegenerateReferenceAveragesNothingAtItsVertex) {
    // D = (1, 4, 5) has zero area and is the reference at vertex 1.
    Model model = makeModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}},
                            {{1, 2, 3}, {1, 4, 5}});
    glmFacetNormals(model.get());
    glmVertexNormals(model.get(), 90.0f, false);
    EXPECT_TRUE(isNan(normalAt(model.get(), model->triangles[1].nindices[0])));
    EXPECT_EQ(normalAt(model.get(), model->triangles[0].nindices[0]), (Vertex{0, 0, 1}));
    EXPECT_NE(model->triangles[0].nindices[0], model->triangles[1].nindices[0]);
}

TEST(VertexNormals, CornerAtVertexZeroDropsItsStaleIndex) {
    // Vertex 0 is no vertex: its corner is in no list, so it is never given a
    // new normal, and its old index must not survive into the new array.
    Model model = makeModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}, {0, 2, 3}});
    glmFacetNormals(model.get());
    model->triangles[1].nindices[0] = 99;
    glmVertexNormals(model.get(), 90.0f, false);
    EXPECT_EQ(model->triangles[1].nindices[0], GLM_NO_INDEX);
    EXPECT_LE(model->triangles[1].nindices[1], model->numnormals);
}

TEST(VertexNormals, TriangleWithoutFacetNormalGetsNoNormal) {
    Model model = foldModel();
    glmFacetNormals(model.get());
    model->triangles[1].findex = GLM_NO_INDEX;
    glmVertexNormals(model.get(), 30.0f, false);
    EXPECT_EQ(normalIndices(model.get(), 1), (Corners{GLM_NO_INDEX, GLM_NO_INDEX, GLM_NO_INDEX}));
    EXPECT_EQ(normalIndices(model.get(), 0), (Corners{1, 2, 3}));
    EXPECT_EQ(model->numnormals, 3u);
    EXPECT_EQ(normalAt(model.get(), 1), (Vertex{0, 0, 1}));
}

TEST(VertexNormals, WarnsForEveryVertexOfAModelWithoutTriangles) {
    Model model = makeModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {});
    glmFacetNormals(model.get());
    const std::string err = captureVertexNormals(model.get(), 90.0f, false);
    EXPECT_EQ(err,
              "GLM: Warning: glmVertexNormals(): vertex 1 w/o a triangle\n"
              "GLM: Warning: glmVertexNormals(): vertex 2 w/o a triangle\n"
              "GLM: Warning: glmVertexNormals(): vertex 3 w/o a triangle\n");
    EXPECT_EQ(model->numnormals, 0u);
    EXPECT_NE(model->normals, nullptr);
}

TEST(VertexNormals, UnusedVertexIsNamedAndGetsNoNormal) {
    Model model = makeModel({{0, 0, 0}, {1, 0, 0}, {9, 9, 9}, {0, 1, 0}}, {{1, 2, 4}});
    glmFacetNormals(model.get());
    EXPECT_EQ(captureVertexNormals(model.get(), 90.0f, false),
              "GLM: Warning: glmVertexNormals(): vertex 3 w/o a triangle\n");
    EXPECT_EQ(model->numnormals, 3u);
    EXPECT_EQ(normalIndices(model.get(), 0), (Corners{1, 2, 3}));
}

TEST(VertexNormals, TriangleUsingAVertexTwiceIsVisitedOncePerCorner) {
    // Corners 0 and 2 both use vertex 1: two nodes in its list. With crease
    // 0 nothing is averaged, and each node stores its own facet copy.
    Model model = makeModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 2, 1}});
    glmFacetNormals(model.get());
    model->triangles[1].findex = 1;  // give the degenerate triangle a real normal
    glmVertexNormals(model.get(), 0.0f, false);
    // Vertex 1: the second node overwrites corners 0 and 2 with a newer copy.
    EXPECT_EQ(normalIndices(model.get(), 1)[0], normalIndices(model.get(), 1)[2]);
    EXPECT_EQ(model->numnormals, 3u + 3u);
    for (uint32_t n = 1; n <= model->numnormals; n++) EXPECT_EQ(normalAt(model.get(), n), (Vertex{0, 0, 1}));
}

// The procedure as first written down, with each vertex's corners pushed
// onto the head of a list in triangle order: the oracle for the order in
// which the library visits corners and stores normals (keep false).
struct Reference {
    std::vector<Vertex> normals;             // 1-based, entry 0 unused
    std::vector<Corners> nindices;           // per triangle
};

Reference referenceVertexNormals(const GlmModel* model, float angle) {
    const float cosine = static_cast<float>(std::cos(3.141592653589793 * angle / 180.0));
    std::vector<std::vector<uint32_t>> pushed(model->numvertices + 1);
    for (uint32_t t = 0; t < model->numtriangles; t++)
        for (int j = 0; j < 3; j++) pushed[model->triangles[t].vindices[j]].push_back(t);
    Reference out;
    out.normals.push_back({0, 0, 0});
    out.nindices.assign(model->numtriangles, Corners{GLM_NO_INDEX, GLM_NO_INDEX, GLM_NO_INDEX});
    auto facet = [&](uint32_t t) {
        const float* n = &model->facetnorms[3 * static_cast<size_t>(model->triangles[t].findex)];
        return Vertex{n[0], n[1], n[2]};
    };
    for (uint32_t v = 1; v <= model->numvertices; v++) {
        const std::vector<uint32_t> list(pushed[v].rbegin(), pushed[v].rend());  // head first
        if (list.empty()) continue;
        const uint32_t reference = list[0];
        std::vector<bool> inAverage(list.size(), false);
        Vertex average = {0, 0, 0};
        for (size_t k = 0; k < list.size(); k++) {
            if (model->triangles[list[k]].findex == GLM_NO_INDEX || model->triangles[reference].findex == GLM_NO_INDEX)
                continue;
            const Vertex a = facet(list[k]), b = facet(reference);
            const double dot = static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] +
                               static_cast<double>(a[2]) * b[2];
            if (static_cast<float>(dot) > cosine) {
                inAverage[k] = true;
                for (int c = 0; c < 3; c++) average[c] += a[c];
            }
        }
        uint32_t averaged = GLM_NO_INDEX;
        for (size_t k = 0; k < list.size(); k++) {
            const uint32_t t = list[k];
            const bool noFacet = model->triangles[t].findex == GLM_NO_INDEX;
            if (!inAverage[k] && !noFacet) out.normals.push_back(facet(t));
            for (int j = 0; j < 3; j++) {
                if (model->triangles[t].vindices[j] != v) continue;
                if (inAverage[k]) {
                    if (averaged == GLM_NO_INDEX) {
                        out.normals.push_back(normalized(average));
                        averaged = static_cast<uint32_t>(out.normals.size() - 1);
                    }
                    out.nindices[t][j] = averaged;
                } else if (noFacet) {
                    out.nindices[t][j] = GLM_NO_INDEX;
                } else {
                    out.nindices[t][j] = static_cast<uint32_t>(out.normals.size() - 1);
                }
            }
        }
    }
    return out;
}

// Random meshes with shared vertices, triangles that use a vertex twice,
// unused vertices and triangles without a facet normal.
TEST(VertexNormals, MatchesTheListDefinitionOnRandomMeshes) {
    uint64_t state = 12345;
    auto next = [&state](uint32_t bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>((state >> 33) % bound);
    };
    for (int round = 0; round < 40; round++) {
        const uint32_t numvertices = 5 + next(40);
        std::vector<Vertex> vertices(numvertices);
        for (Vertex& v : vertices)
            for (float& c : v) c = static_cast<float>(next(1000)) / 100.0f;
        std::vector<Corners> triangles(1 + next(80));
        for (Corners& t : triangles)
            for (uint32_t& c : t) c = 1 + next(numvertices);
        Model model = makeModel(vertices, triangles);
        glmFacetNormals(model.get());
        for (uint32_t t = 0; t < model->numtriangles; t += 7) model->triangles[t].findex = GLM_NO_INDEX;
        const float angle = static_cast<float>(next(181));
        const Reference expected = referenceVertexNormals(model.get(), angle);

        testing::internal::CaptureStderr();
        glmVertexNormals(model.get(), angle, false);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(model->numnormals + size_t(1), expected.normals.size()) << "round " << round;
        for (uint32_t t = 0; t < model->numtriangles; t++)
            ASSERT_EQ(normalIndices(model.get(), t), expected.nindices[t]) << "round " << round << " triangle " << t;
        for (uint32_t n = 1; n <= model->numnormals; n++) {
            const Vertex got = normalAt(model.get(), n);
            if (isNan(expected.normals[n])) {
                EXPECT_TRUE(isNan(got)) << "round " << round << " normal " << n;
            } else {
                EXPECT_EQ(got, expected.normals[n]) << "round " << round << " normal " << n;
            }
        }
    }
}

// ---------------------------------------------------------------------------

struct KeepCase {
    float angle;
    std::string warning;  // standard error of the keep=true call
};

void PrintTo(const KeepCase& c, std::ostream* os) { *os << "crease " << c.angle; }

class KeepOnCompleteModel : public testing::TestWithParam<KeepCase> {};

TEST_P(KeepOnCompleteModel, ChangesNoCornerAndAddsNoNormal) {
    Model model = foldModel();
    glmFacetNormals(model.get());
    glmVertexNormals(model.get(), GetParam().angle, false);
    const uint32_t count = model->numnormals;
    const Corners a = normalIndices(model.get(), 0), b = normalIndices(model.get(), 1);
    std::vector<float> before(model->normals + 3, model->normals + 3 * (count + 1));

    EXPECT_EQ(captureVertexNormals(model.get(), GetParam().angle, true), GetParam().warning);
    EXPECT_EQ(model->numnormals, count);
    EXPECT_EQ(normalIndices(model.get(), 0), a);
    EXPECT_EQ(normalIndices(model.get(), 1), b);
    EXPECT_EQ(std::vector<float>(model->normals + 3, model->normals + 3 * (count + 1)), before);
}

// With crease 5 the facet copies still go to a scratch slot past the end, so
// the array grows once, with a warning, although nothing is added.
INSTANTIATE_TEST_SUITE_P(
    CreaseAngles, KeepOnCompleteModel,
    testing::Values(KeepCase{30.0f, ""},
                    KeepCase{5.0f, "GLM: Warning: glmVertexNormals(): realloc 106+100\n\n"}));

struct FromScratchCase {
    const char* name;
    Model (*make)();
    float angle;
    std::string warning;
};

void PrintTo(const FromScratchCase& c, std::ostream* os) { *os << c.name; }

class KeepOnModelWithoutNormals : public testing::TestWithParam<FromScratchCase> {};

TEST_P(KeepOnModelWithoutNormals, MatchesReplacingAllNormals) {
    const FromScratchCase& c = GetParam();
    Model replaced = c.make();
    glmFacetNormals(replaced.get());
    glmVertexNormals(replaced.get(), c.angle, false);

    Model kept = c.make();
    glmFacetNormals(kept.get());
    EXPECT_EQ(captureVertexNormals(kept.get(), c.angle, true), c.warning);

    ASSERT_EQ(kept->numnormals, replaced->numnormals);
    for (uint32_t t = 0; t < kept->numtriangles; t++)
        EXPECT_EQ(normalIndices(kept.get(), t), normalIndices(replaced.get(), t));
    for (uint32_t n = 1; n <= kept->numnormals; n++)
        EXPECT_EQ(normalAt(kept.get(), n), normalAt(replaced.get(), n));
}

// An averaged normal first grows the array by 1000 silently; a facet copy
// first (crease 0: not even a triangle with itself passes) grows it by 100
// with the warning.
INSTANTIATE_TEST_SUITE_P(
    Growth, KeepOnModelWithoutNormals,
    testing::Values(FromScratchCase{"FoldCrease30", foldModel, 30.0f, ""},
                    FromScratchCase{"FoldCrease5", foldModel, 5.0f, ""},
                    FromScratchCase{"FlatCrease0", flatSquare, 0.0f,
                                    "GLM: Warning: glmVertexNormals(): realloc 100+100\n\n"}),
    [](const testing::TestParamInfo<FromScratchCase>& info) { return std::string(info.param.name); });

TEST(VertexNormals, KeepFillsOnlyCornersWithoutANormal) {
    Model model = flatSquare();
    glmFacetNormals(model.get());
    model->numnormals = 1;
    model->normals = static_cast<float*>(std::calloc(6, sizeof(float)));
    model->normals[3] = 1.0f;  // normal 1 = (1, 0, 0)
    model->triangles[0].nindices[0] = 1;
    glmVertexNormals(model.get(), 90.0f, true);

    EXPECT_EQ(model->triangles[0].nindices[0], 1u);
    EXPECT_EQ(normalAt(model.get(), 1), (Vertex{1, 0, 0}));
    // Vertex 1's list is (B, A): B's corner takes the averaged normal 2.
    EXPECT_EQ(model->triangles[1].nindices[0], 2u);
    EXPECT_EQ(normalAt(model.get(), 2), (Vertex{0, 0, 1}));
    for (uint32_t t = 0; t < 2; t++)
        for (int k = 0; k < 3; k++) EXPECT_NE(model->triangles[t].nindices[k], GLM_NO_INDEX);
}

// ---------------------------------------------------------------------------

TEST(VertexNormalsDeathTest, RequiresFacetNormals) {
    Model model = flatSquare();
    EXPECT_DEATH(glmVertexNormals(model.get(), 90.0f, false), "model->facetnorms");
}

TEST(VertexNormalsDeathTest, RejectsAVertexIndexBeyondTheVertices) {
    Model model = flatSquare();
    glmFacetNormals(model.get());
    model->triangles[1].vindices[1] = 5;
    EXPECT_DEATH(glmVertexNormals(model.get(), 90.0f, false),
                 "T\\(i\\)\\.vindices\\[1\\] <= model->numvertices");
}

TEST(VertexNormalsDeathTest, RejectsAFacetIndexBeyondTheFacetNormals) {
    Model model = flatSquare();
    glmFacetNormals(model.get());
    model->triangles[0].findex = 3;
    EXPECT_DEATH(glmVertexNormals(model.get(), 90.0f, false),
                 "T\\(node->index\\)\\.findex <= model->numfacetnorms");
}

TEST(VertexNormalsDeathTest, RejectsAKeptNormalIndexBeyondTheCapacity) {
    Model model = flatSquare();
    glmFacetNormals(model.get());
    model->triangles[0].nindices[0] = 5000;  // the first averaged normal grew the capacity to 1000
    EXPECT_DEATH(glmVertexNormals(model.get(), 90.0f, true),
                 "T\\(node->index\\)\\.nindices\\[j\\] == -1 \\|\\| "
                 "T\\(node->index\\)\\.nindices\\[j\\] <= model->numnormals");
}

// An index within the grown capacity but past the normals that existed would
// be left dangling once the array is shrunk back.
struct DanglingCase {
    float angle;  // 90: the corner is averaged; 0: it would take a facet copy
};

void PrintTo(const DanglingCase& c, std::ostream* os) { *os << "crease " << c.angle; }

class KeptIndexPastTheNormals : public testing::TestWithParam<DanglingCase> {};

TEST_P(KeptIndexPastTheNormals, StopsWithAnAssertion) {
    Model model = flatSquare();
    glmFacetNormals(model.get());
    model->triangles[0].nindices[0] = 7;
    EXPECT_DEATH(glmVertexNormals(model.get(), GetParam().angle, true),
                 "T\\(node->index\\)\\.nindices\\[j\\] <= existing_normals");
}

INSTANTIATE_TEST_SUITE_P(Branches, KeptIndexPastTheNormals,
                         testing::Values(DanglingCase{90.0f}, DanglingCase{0.0f}));

// A normal count that no longer fits the 32-bit indices would wrap around and
// hand out slots already taken; it ends the process like running out of memory.
struct OverflowCase {
    const char* name;
    uint32_t numtriangles;  // claimed, never read
    uint32_t numnormals;
    bool keep;
    const char* message;
};

void PrintTo(const OverflowCase& c, std::ostream* os) { *os << c.name; }

class VertexNormalsOverflow : public testing::TestWithParam<OverflowCase> {};

TEST_P(VertexNormalsOverflow, EndsWithAFatalError) {
    const OverflowCase& c = GetParam();
    EXPECT_EXIT(
        {
            Model model = flatSquare();
            glmFacetNormals(model.get());
            model->numtriangles = c.numtriangles;
            model->numnormals = c.numnormals;
            glmVertexNormals(model.get(), 90.0f, c.keep);
        },
        testing::ExitedWithCode(1), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, VertexNormalsOverflow,
    testing::Values(OverflowCase{"CornerCapacity", 0x60000000u, 0, false,
                                 "^GLM: Fatal Error: glmVertexNormals\\(\\): too many normals \\(4831838208\\)\n$"},
                    OverflowCase{"NextFreeIndex", 2, 0xFFFFFFFEu, true,
                                 "^GLM: Fatal Error: glmVertexNormals\\(\\): too many normals \\(4294967295\\)\n$"}),
    [](const testing::TestParamInfo<OverflowCase>& info) { return std::string(info.param.name); });

TEST(FacetNormalsDeathTest, RequiresAModelWithVertices) {
    EXPECT_DEATH(glmFacetNormals(nullptr), "model");
    Model model = flatSquare();
    std::free(model->vertices);
    model->vertices = nullptr;
    EXPECT_DEATH(glmFacetNormals(model.get()), "model->vertices");
}

}  // namespace
