// SPDX-License-Identifier: MIT
// Geometry transforms: measuring, unitizing, scaling, reversing the winding
// and generated texture coordinates (welding is in weld.cpp).
//
// The checks below guard reads and writes inside the model's arrays and name
// the violated condition in their diagnostic; the library is built with
// assertions on in every build type.
#include <cassert>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "libraries/glm/glm_internal.h"

// Measures a model and rewrites its arrays in place: vertex positions, triangle winding with the
// normals, and texture coordinates with the corner indices that refer to them. Vertices, normals
// and texture coordinates are numbered from 1, so loops over them skip entry 0, while triangles
// count from 0. Unitizing and linear texturing both start from a pass over the vertex bounds. The
// two texture generators replace the coordinate array first, fill it, then point the corners of
// grouped triangles at it. The macro T needs a variable called model in scope.
#define T(x) (model->triangles[(x)])

namespace {

// Bounding values of the vertices; false for a model without vertices.
bool bounds(const GlmModel* model, float* maximum, float* minimum) {
    // Both outputs stay unwritten here, so a caller must test the result before reading them.
    if (model->numvertices == 0) return false;
    const float* v = model->vertices;
    // Seeding from vertex 1 rather than from zero keeps the origin out of the bounds when no
    // vertex lies there.
    for (int axis = 0; axis < 3; axis++) maximum[axis] = minimum[axis] = v[3 + axis];
    for (uint32_t i = 1; i <= model->numvertices; i++) {
        for (int axis = 0; axis < 3; axis++) {
            // The cast widens the product: 3 * i in 32 bits would wrap once i passes 1431655765.
            const float c = v[3 * static_cast<size_t>(i) + axis];
            if (c > maximum[axis]) maximum[axis] = c;
            if (c < minimum[axis]) minimum[axis] = c;
        }
    }
    return true;
}

float largestExtent(const float* extent) {
    float largest = extent[0];
    if (extent[1] > largest) largest = extent[1];
    if (extent[2] > largest) largest = extent[2];
    return largest;
}

// Calls visit(triangle) for every triangle listed by a group.
template <typename Visit>
void forEachGroupTriangle(GlmModel* model, Visit visit) {
    // A triangle listed twice is visited twice, so visit must give the same result when repeated,
    // as copying indices does.
    for (GlmGroup* group = model->groups; group != nullptr; group = group->next) {
        for (uint32_t k = 0; k < group->numtriangles; k++) {
            assert(group->triangles[k] < model->numtriangles);
            visit(T(group->triangles[k]));
        }
    }
}

// Leaves room for count pairs plus entry 0. Only entry 0 is set here; the caller must fill
// 1..count, and must renumber the corners, whose old indices referred to the freed array.
void replaceTexcoords(GlmModel* model, uint32_t count) {
    std::free(model->texcoords);
    model->texcoords = nullptr;  // still deletable should a fatal error handler throw below
    model->numtexcoords = count;
    model->texcoords =
        static_cast<float*>(__glmMalloc(sizeof(float) * 2 * (static_cast<size_t>(count) + 1)));
    model->texcoords[0] = model->texcoords[1] = 0.0f;
}

}  // namespace

void glmDimensions(GlmModel* model, float* dimensions) {
    assert(model);
    assert(model->vertices);
    assert(dimensions);

    float maximum[3], minimum[3];
    // Without vertices there are no bounds to read, so the result is three zeros.
    if (!bounds(model, maximum, minimum)) {
        dimensions[0] = dimensions[1] = dimensions[2] = 0.0f;
        return;
    }
    for (int axis = 0; axis < 3; axis++)
        dimensions[axis] = std::fabs(maximum[axis]) + std::fabs(minimum[axis]);
}

// Returns the factor applied, or 1 when the model is left untouched. The bounds are complete
// before the first write, since the second loop overwrites the coordinates they come from. With x
// from -2 to 2 as the largest extent, 4, the scale is 0.5 and x ends up in -1..1.
float glmUnitize(GlmModel* model) {
    assert(model);
    assert(model->vertices);

    float maximum[3], minimum[3];
    if (!bounds(model, maximum, minimum)) return 1.0f;
    float extent[3], centre[3];
    for (int axis = 0; axis < 3; axis++) {
        extent[axis] = std::fabs(maximum[axis]) + std::fabs(minimum[axis]);
        centre[axis] = (maximum[axis] + minimum[axis]) * 0.5f;
    }
    const float largest = largestExtent(extent);
    // All vertices at the origin: 2 / 0 would turn every coordinate into a
    // non-number, so the model stays as it is.
    if (!(largest > 0.0f)) return 1.0f;
    // One factor serves all three axes, which keeps the model's proportions.
    const float scale = static_cast<float>(2.0 / largest);

    float* v = model->vertices;
    for (uint32_t i = 1; i <= model->numvertices; i++) {
        for (int axis = 0; axis < 3; axis++) {
            float& c = v[3 * static_cast<size_t>(i) + axis];
            c = (c - centre[axis]) * scale;
        }
    }
    return scale;
}

void glmScale(GlmModel* model, float factor) {
    float* v = model->vertices;
    // Index 3 is the x of vertex 1. With no vertices the limit is 3 as well, and nothing is
    // touched.
    for (size_t k = 3; k < 3 * (static_cast<size_t>(model->numvertices) + 1); k++) v[k] *= factor;
}

void glmReverseWinding(GlmModel* model) {
    assert(model);

    for (uint32_t i = 0; i < model->numtriangles; i++) {
        GlmTriangle& t = T(i);
        // Exchanging the outer corners turns (a, b, c) into (c, b, a). Normal and texture indices
        // swap along with them, so each corner keeps its own attributes.
        std::swap(t.vindices[0], t.vindices[2]);
        if (model->numnormals != 0) std::swap(t.nindices[0], t.nindices[2]);
        if (model->numtexcoords != 0) std::swap(t.tindices[0], t.tindices[2]);
    }
    // Reversed corners flip the sign of a face's cross product, so stored normals are negated to
    // match. A second call restores both.
    if (model->facetnorms != nullptr) {
        for (size_t k = 3; k < 3 * (static_cast<size_t>(model->numfacetnorms) + 1); k++)
            model->facetnorms[k] = -model->facetnorms[k];
    }
    if (model->normals != nullptr) {
        for (size_t k = 3; k < 3 * (static_cast<size_t>(model->numnormals) + 1); k++)
            model->normals[k] = -model->normals[k];
    }
}

void glmLinearTexture(GlmModel* model) {
    assert(model);

    float dimensions[3];
    glmDimensions(model, dimensions);
    // A model whose vertices all sit at the origin has no extent to divide
    // by; scale 0 puts all its texture coordinates at the centre (0.5, 0.5).
    const float largest = std::fabs(largestExtent(dimensions));
    const float scale = largest > 0.0f ? static_cast<float>(2.0 / largest) : 0.0f;

    // One coordinate pair per vertex, so that a vertex index can serve as a texture index below.
    replaceTexcoords(model, model->numvertices);
    const float* v = model->vertices;
    float* uv = model->texcoords;
    for (uint32_t i = 1; i <= model->numvertices; i++) {
        const float x = v[3 * static_cast<size_t>(i)];
        const float z = v[3 * static_cast<size_t>(i) + 2];
        // Projects along y: x gives u and z gives v. For x from -2 to 2 and a largest extent of 4,
        // scale is 0.5, and x = -2, 0, 2 give u = 0, 0.5, 1.
        uv[2 * static_cast<size_t>(i)] = (x * scale + 1.0f) * 0.5f;
        uv[2 * static_cast<size_t>(i) + 1] = (z * scale + 1.0f) * 0.5f;
    }

    forEachGroupTriangle(model, [](GlmTriangle& t) {
        t.tindices[0] = t.vindices[0];
        t.tindices[1] = t.vindices[1];
        t.tindices[2] = t.vindices[2];
    });
}

void glmSpheremapTexture(GlmModel* model) {
    assert(model);
    assert(model->normals);

    // One pair per normal: corners that share a normal share a texture coordinate, wherever their
    // vertices lie.
    replaceTexcoords(model, model->numnormals);
    const float* n = model->normals;
    float* uv = model->texcoords;
    for (uint32_t i = 1; i <= model->numnormals; i++) {
        const float x = n[3 * static_cast<size_t>(i)];
        const float y = n[3 * static_cast<size_t>(i) + 1];
        const float z = n[3 * static_cast<size_t>(i) + 2];
        // The length of the normal's y-z part; rho below is its full length, so normals need not
        // be unit length.
        const float r = static_cast<float>(std::sqrt(static_cast<double>(y) * y + static_cast<double>(z) * z));
        const float rho = static_cast<float>(std::sqrt(static_cast<double>(r) * r + static_cast<double>(x) * x));
        float u = 0.0f, v = 0.0f;
        // A normal along the x axis, or a zero one, has no angle around that axis and would divide
        // by zero; it keeps (0, 0).
        if (r != 0.0f) {
            // The angle from the x axis, 0 to pi. rho is never rounded below |x|, so the quotient
            // stays within acos's domain. Normal (0, 0, 1) gives v = 0.5.
            const float phi = x == 0.0f ? 1.5707964f
                                        : static_cast<float>(std::acos(static_cast<double>(x) / rho));
            if (y == 0.0f) {
                u = 0.49999994f;
            } else {
                // asin gives -pi/2 to pi/2, and the added quarter turn shifts that to 0..pi: y =
                // -r gives u near 0, y = r gives u near 1. The sign of z plays no part.
                const float theta =
                    static_cast<float>(std::asin(static_cast<double>(y) / r) + 1.570796325);
                u = static_cast<float>(theta / 3.14159265);
            }
            v = static_cast<float>(phi / 3.14159265);
        }
        uv[2 * static_cast<size_t>(i)] = u;
        uv[2 * static_cast<size_t>(i) + 1] = v;
    }

    forEachGroupTriangle(model, [](GlmTriangle& t) {
        t.tindices[0] = t.nindices[0];
        t.tindices[1] = t.nindices[1];
        t.tindices[2] = t.nindices[2];
    });
}
