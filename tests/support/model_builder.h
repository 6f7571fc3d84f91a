// model_builder.h — small models built by hand for the library's tests.
#ifndef TESTS_SUPPORT_MODEL_BUILDER_H
#define TESTS_SUPPORT_MODEL_BUILDER_H

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "libraries/glm/glm.h"

namespace testing_support {

using Vertex = std::array<float, 3>;
using Corners = std::array<uint32_t, 3>;

struct ModelDeleter {
    void operator()(GlmModel* model) const { glmDelete(model); }
};
using Model = std::unique_ptr<GlmModel, ModelDeleter>;

// A model with the given vertices and triangles (1-based vertex indices), no
// normals, texture coordinates or facet normals, and one group "default"
// holding every triangle. Everything is malloc'd so that glmDelete frees it.
inline Model makeModel(const std::vector<Vertex>& vertices, const std::vector<Corners>& triangles) {
    GlmModel* model = static_cast<GlmModel*>(std::calloc(1, sizeof(GlmModel)));
    model->numvertices = static_cast<uint32_t>(vertices.size());
    model->vertices = static_cast<float*>(std::calloc(3 * (vertices.size() + 1), sizeof(float)));
    for (size_t i = 0; i < vertices.size(); i++)
        std::memcpy(&model->vertices[3 * (i + 1)], vertices[i].data(), 3 * sizeof(float));
    model->numtriangles = static_cast<uint32_t>(triangles.size());
    model->triangles =
        static_cast<GlmTriangle*>(std::calloc(triangles.size() + 1, sizeof(GlmTriangle)));
    GlmGroup* group = static_cast<GlmGroup*>(std::calloc(1, sizeof(GlmGroup)));
    group->name = strdup("default");
    group->numtriangles = model->numtriangles;
    group->triangles = static_cast<uint32_t*>(std::calloc(triangles.size() + 1, sizeof(uint32_t)));
    for (size_t i = 0; i < triangles.size(); i++) {
        GlmTriangle& t = model->triangles[i];
        for (int k = 0; k < 3; k++) {
            t.vindices[k] = triangles[i][k];
            t.nindices[k] = GLM_NO_INDEX;
            t.tindices[k] = GLM_NO_INDEX;
        }
        t.findex = GLM_NO_INDEX;
        group->triangles[i] = static_cast<uint32_t>(i);
    }
    model->groups = group;
    model->numgroups = 1;
    return Model(model);
}

}  // namespace testing_support

#endif  // TESTS_SUPPORT_MODEL_BUILDER_H
