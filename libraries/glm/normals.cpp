// SPDX-License-Identifier: MIT
// Facet and vertex normals.
//
// The checks below guard reads and writes inside the model's arrays and name
// the violated condition in their diagnostic; the library is built with
// assertions on in every build type.
#include <cassert>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "libraries/glm/glm_internal.h"

// Written so that the assertion diagnostics read like the conditions they check.
#define T(x) (model->triangles[(x)])

namespace {

// One triangle corner in the list of the vertex it uses. The lists of all
// vertices lie in one block, vertex after vertex.
struct GlmNode {
    uint32_t index;             // 0-based triangle index
    unsigned char in_average;   // the triangle's facet normal goes into the averaged normal
};

// The normal array is indexed by 32-bit counts; a capacity that no longer fits
// would wrap around and hand out slots that are already taken.
uint32_t checkedCapacity(uint64_t capacity) {
    if (capacity >= UINT32_MAX) __glmFatalError("glmVertexNormals(): too many normals (%llu)",
                                                static_cast<unsigned long long>(capacity));
    return static_cast<uint32_t>(capacity);
}

void growNormals(GlmModel* model, uint32_t by) {
    model->numnormals = checkedCapacity(static_cast<uint64_t>(model->numnormals) + by);
    model->normals = static_cast<float*>(
        __glmRealloc(model->normals, sizeof(float) * 3 * (static_cast<size_t>(model->numnormals) + 1)));
}

float dot(const float* u, const float* v) {
    const double sum = static_cast<double>(u[0]) * v[0] + static_cast<double>(u[1]) * v[1] +
                       static_cast<double>(u[2]) * v[2];
    return static_cast<float>(sum);
}

}  // namespace

void __glmNormalize(float* v) {
    assert(v);
    const double squares = static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                           static_cast<double>(v[2]) * v[2];
    const float length = static_cast<float>(std::sqrt(squares));
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

// Models with at least this many triangles get their facet normals from two threads.
constexpr uint32_t PARALLEL_FACET_NORMALS = 1u << 18;

void __glmAllocateFacetNormals(GlmModel* model) {
    std::free(model->facetnorms);
    model->facetnorms = nullptr;  // still deletable should a fatal error handler throw below
    model->numfacetnorms = model->numtriangles;
    const size_t bytes = sizeof(float) * 3 * (static_cast<size_t>(model->numtriangles) + 1);
    model->facetnorms = static_cast<float*>(__glmMalloc(bytes));
    __glmAdviseHugePages(model->facetnorms, bytes);
    // Entry 0 holds no normal; zeroing it keeps anything that reads it anyway defined.
    model->facetnorms[0] = model->facetnorms[1] = model->facetnorms[2] = 0.0f;
}

void __glmFacetNormal(GlmModel* model, uint32_t i) {
    const float* vertices = model->vertices;
    T(i).findex = i + 1;
    const float* p0 = &vertices[3 * static_cast<size_t>(T(i).vindices[0])];
    const float* p1 = &vertices[3 * static_cast<size_t>(T(i).vindices[1])];
    const float* p2 = &vertices[3 * static_cast<size_t>(T(i).vindices[2])];
    const float u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float w[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    float* n = &model->facetnorms[3 * (static_cast<size_t>(i) + 1)];
    n[0] = u[1] * w[2] - u[2] * w[1];
    n[1] = u[2] * w[0] - u[0] * w[2];
    n[2] = u[0] * w[1] - u[1] * w[0];
    __glmNormalize(n);
}

void glmFacetNormals(GlmModel* model) {
    assert(model);
    assert(model->vertices);
    __glmAllocateFacetNormals(model);

    // Each triangle's normal depends on nothing else, so a large model is
    // shared between two threads.
    auto compute = [model](uint32_t begin, uint32_t end) {
        for (uint32_t i = begin; i < end; i++) {
            // A corner outside the vertex array would be read past its end.
            assert(T(i).vindices[0] <= model->numvertices);
            assert(T(i).vindices[1] <= model->numvertices);
            assert(T(i).vindices[2] <= model->numvertices);
            __glmFacetNormal(model, i);
        }
    };
    const uint32_t count = model->numtriangles;
    if (count < PARALLEL_FACET_NORMALS) {
        compute(0, count);
        return;
    }
    std::thread second(compute, count / 2, count);
    compute(0, count / 2);
    second.join();
}

void glmVertexNormals(GlmModel* model, float angle, bool keep_existing) {
    assert(model);
    assert(model->facetnorms);

    const float cos_angle = static_cast<float>(std::cos(3.141592653589793 * angle / 180.0));

    // numnormals is the next free normal index; model->numnormals is the
    // capacity of the normal array until the end.
    uint32_t numnormals;
    if (!keep_existing) {
        std::free(model->normals);
        model->normals = nullptr;  // still deletable should a fatal error handler throw below
        model->numnormals = checkedCapacity(3 * static_cast<uint64_t>(model->numtriangles));
        model->normals = static_cast<float*>(
            __glmMalloc(sizeof(float) * 3 * (static_cast<size_t>(model->numnormals) + 1)));
        __glmAdviseHugePages(model->normals, sizeof(float) * 3 * (static_cast<size_t>(model->numnormals) + 1));
        numnormals = 1;
        // Every corner at a real vertex gets a new index below; a corner at
        // vertex 0 is never visited and must not keep an index into the
        // released array.
        for (uint32_t i = 0; i < model->numtriangles; i++) {
            T(i).nindices[0] = T(i).nindices[1] = T(i).nindices[2] = GLM_NO_INDEX;
        }
    } else {
        numnormals = checkedCapacity(static_cast<uint64_t>(model->numnormals) + 1);
    }
    // A kept index must name one of the normals that exist now: the array is
    // shrunk back to the normals in use at the end, and an index between that
    // count and the temporary capacity would be left pointing past it.
    const uint32_t existing_normals = keep_existing ? model->numnormals : 0;

    // Corner lists per vertex in one block: a counting pass sizes each list,
    // a second pass fills them, so that a vertex's corners lie side by side
    // (nodes pushed one by one onto per-vertex linked lists would scatter
    // them over the block and make every step of a walk a cache miss on
    // large models). Vertex i's list runs from members[i] to members[i + 1];
    // it starts with the highest triangle index that uses the vertex, and a
    // triangle that uses it at two corners appears twice, its later corner
    // first, as if each corner had been pushed onto the list's head in order.
    const size_t numvertices = model->numvertices;
    // Large blocks are fresh pages from the system: huge pages spare most of
    // the faults that touching them costs.
    size_t* list_end = static_cast<size_t*>(__glmCalloc(numvertices + 2, sizeof(size_t)));
    __glmAdviseHugePages(list_end, sizeof(size_t) * (numvertices + 2));
    for (uint32_t i = 0; i < model->numtriangles; i++) {
        assert(T(i).vindices[0] <= model->numvertices);
        assert(T(i).vindices[1] <= model->numvertices);
        assert(T(i).vindices[2] <= model->numvertices);
        for (int j = 0; j < 3; j++) list_end[T(i).vindices[j] + 1]++;
    }
    for (size_t v = 1; v <= numvertices + 1; v++) list_end[v] += list_end[v - 1];
    GlmNode* nodes = static_cast<GlmNode*>(
        __glmMalloc(sizeof(GlmNode) * (3 * static_cast<size_t>(model->numtriangles) + 1)));
    GlmNode** members = static_cast<GlmNode**>(__glmMalloc(sizeof(GlmNode*) * (numvertices + 2)));
    __glmAdviseHugePages(nodes, sizeof(GlmNode) * (3 * static_cast<size_t>(model->numtriangles) + 1));
    __glmAdviseHugePages(members, sizeof(GlmNode*) * (numvertices + 2));
    for (size_t v = 0; v <= numvertices + 1; v++) members[v] = nodes + list_end[v];
    for (uint32_t i = model->numtriangles; i-- > 0;) {
        for (int j = 3; j-- > 0;) nodes[list_end[T(i).vindices[j]]++] = GlmNode{i, 0};
    }
    std::free(list_end);

    for (uint32_t i = 1; i <= model->numvertices; i++) {
        if (members[i] == members[i + 1]) {
            __glmWarning("glmVertexNormals(): vertex %d w/o a triangle", static_cast<int>(i));
            continue;
        }

        // The reference is the last triangle that uses the vertex.
        float average[3] = {0.0f, 0.0f, 0.0f};
        for (GlmNode* node = members[i]; node != members[i + 1]; node++) {
            node->in_average = 0;
            if (T(node->index).findex == GLM_NO_INDEX || T(members[i]->index).findex == GLM_NO_INDEX)
                continue;
            assert(T(node->index).findex <= model->numfacetnorms);
            assert(T(members[i]->index).findex <= model->numfacetnorms);
            const float* facet = &model->facetnorms[3 * static_cast<size_t>(T(node->index).findex)];
            const float* reference =
                &model->facetnorms[3 * static_cast<size_t>(T(members[i]->index).findex)];
            if (dot(facet, reference) > cos_angle) {
                node->in_average = 1;
                average[0] += facet[0];
                average[1] += facet[1];
                average[2] += facet[2];
            }
        }

        uint32_t avg = GLM_NO_INDEX;
        for (GlmNode* node = members[i]; node != members[i + 1]; node++) {
            if (node->in_average) {
                for (int j = 0; j < 3; j++) {
                    assert(T(node->index).vindices[j] <= model->numvertices);
                    if (T(node->index).vindices[j] != i) continue;
                    if (keep_existing && T(node->index).nindices[j] != GLM_NO_INDEX) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
                        assert(T(node->index).nindices[j] == -1 ||
                               T(node->index).nindices[j] <= model->numnormals);
                        assert(T(node->index).nindices[j] <= existing_normals);
#pragma GCC diagnostic pop
                        continue;
                    }
                    if (avg == GLM_NO_INDEX) {
                        while (model->numnormals < numnormals) growNormals(model, 1000);
                        assert(model->numnormals >= numnormals);
                        __glmNormalize(average);
                        std::memcpy(&model->normals[3 * static_cast<size_t>(numnormals)], average,
                                    sizeof average);
                        avg = numnormals;
                        numnormals = checkedCapacity(static_cast<uint64_t>(numnormals) + 1);
                    }
                    T(node->index).nindices[j] = avg;
                }
            } else if (T(node->index).findex == GLM_NO_INDEX) {
                for (int j = 0; j < 3; j++) {
                    assert(T(node->index).vindices[j] <= model->numvertices);
                    if (T(node->index).vindices[j] != i) continue;
                    if (!keep_existing)
                        T(node->index).nindices[j] = GLM_NO_INDEX;
                    else
                        assert(T(node->index).nindices[j] == GLM_NO_INDEX ||
                               T(node->index).nindices[j] <= existing_normals);
                }
            } else {
                // The facet copy goes to the next free slot; it stays there
                // only when some corner takes it.
                while (model->numnormals < numnormals) {
                    __glmWarning("glmVertexNormals(): realloc %d+100\n",
                                 static_cast<int>(model->numnormals + 100));
                    growNormals(model, 100);
                }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
                assert(T(node->index).findex == -1 ||
                       T(node->index).findex <= model->numfacetnorms);
#pragma GCC diagnostic pop
                std::memcpy(&model->normals[3 * static_cast<size_t>(numnormals)],
                            &model->facetnorms[3 * static_cast<size_t>(T(node->index).findex)],
                            3 * sizeof(float));
                bool taken = false;
                for (int j = 0; j < 3; j++) {
                    assert(T(node->index).vindices[j] <= model->numvertices);
                    if (T(node->index).vindices[j] != i) continue;
                    if (!keep_existing || T(node->index).nindices[j] == GLM_NO_INDEX) {
                        T(node->index).nindices[j] = numnormals;
                        taken = true;
                    } else {
                        assert(T(node->index).nindices[j] <= existing_normals);
                    }
                }
                if (taken) numnormals = checkedCapacity(static_cast<uint64_t>(numnormals) + 1);
            }
        }
    }

    model->numnormals = numnormals - 1;
    std::free(nodes);
    std::free(members);

    // Shrink to the exact count.
    const size_t bytes = sizeof(float) * 3 * (static_cast<size_t>(model->numnormals) + 1);
    float* normals = static_cast<float*>(__glmMalloc(bytes));
    __glmAdviseHugePages(normals, bytes);
    normals[0] = normals[1] = normals[2] = 0.0f;
    if (model->numnormals > 0) {
        std::memcpy(&normals[3], &model->normals[3],
                    sizeof(float) * 3 * static_cast<size_t>(model->numnormals));
    }
    std::free(model->normals);
    model->normals = normals;
}
