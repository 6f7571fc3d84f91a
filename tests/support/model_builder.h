// model_builder.h — models built by hand for the library's tests, in the
// library's own layout: every array malloc'd, entry 0 of the 1-based arrays
// unused, so that glmDelete releases a built model as it releases one it read.
//
//   ModelBuilder builder;
//   builder.vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
//   const uint32_t red = builder.material({"red", {1, 0, 0, 1}});
//   builder.group("default", {builder.triangle({1, 2, 3})}, red);
//   Model model = builder.build();
//
// Nothing is checked: a test may build exactly the broken model it needs.
// makeModel(vertices, triangles) is the short form for geometry alone.
#ifndef TESTS_SUPPORT_MODEL_BUILDER_H
#define TESTS_SUPPORT_MODEL_BUILDER_H

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "libraries/glm/glm.h"

namespace testing_support {

using Vertex = std::array<float, 3>;    // also a normal
using Texcoord = std::array<float, 2>;  // (u, v)
using Corners = std::array<uint32_t, 3>;
using Colour = std::array<float, 4>;    // RGBA

constexpr Corners kNoCorners = {GLM_NO_INDEX, GLM_NO_INDEX, GLM_NO_INDEX};

struct ModelDeleter {
    void operator()(GlmModel* model) const { glmDelete(model); }
};
using Model = std::unique_ptr<GlmModel, ModelDeleter>;

// A material as GlmMaterial holds it; the defaults are the reader's "default".
struct MaterialSpec {
    std::string name = "default";
    Colour diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
    Colour ambient = {0.2f, 0.2f, 0.2f, 1.0f};
    Colour specular = {0.0f, 0.0f, 0.0f, 1.0f};
    float shininess = 65.0f;
    int map = -1;  // 0-based index into the textures, -1 for none
};

class ModelBuilder {
public:
    ModelBuilder() : model_(static_cast<GlmModel*>(std::calloc(1, sizeof(GlmModel)))) {}
    ~ModelBuilder() {
        if (model_ != nullptr) glmDelete(model_);
    }
    ModelBuilder(ModelBuilder&& other) noexcept : model_(std::exchange(other.model_, nullptr)) {}
    ModelBuilder(const ModelBuilder&) = delete;
    ModelBuilder& operator=(const ModelBuilder&) = delete;
    ModelBuilder& operator=(ModelBuilder&&) = delete;

    // The model so far, still owned by the builder.
    GlmModel* get() const { return model_; }
    GlmModel* operator->() const { return model_; }
    // Hands the model over; the builder is empty afterwards.
    Model build() { return Model(release()); }
    GlmModel* release() { return std::exchange(model_, nullptr); }

    ModelBuilder& pathname(const char* path) {
        replace(&model_->pathname, path);
        return *this;
    }
    ModelBuilder& materialLibrary(const char* name) {
        replace(&model_->mtllibname, name);
        return *this;
    }
    // Each call replaces the whole array; an empty list leaves entry 0 alone.
    ModelBuilder& vertices(const std::vector<Vertex>& vertices) {
        model_->numvertices = fill(&model_->vertices, vertices);
        return *this;
    }
    ModelBuilder& normals(const std::vector<Vertex>& normals) {
        model_->numnormals = fill(&model_->normals, normals);
        return *this;
    }
    ModelBuilder& facetNormals(const std::vector<Vertex>& normals) {
        model_->numfacetnorms = fill(&model_->facetnorms, normals);
        return *this;
    }
    ModelBuilder& texcoords(const std::vector<Texcoord>& texcoords) {
        model_->numtexcoords = fill(&model_->texcoords, texcoords);
        return *this;
    }

    // Each returns the 0-based index of what it added.
    uint32_t texture(const char* name, uint32_t id, float width = 1.0f, float height = 1.0f) {
        const uint32_t k = model_->numtextures++;
        grow(&model_->textures, model_->numtextures);
        model_->textures[k] = GlmTexture{strdup(name), id, width, height};
        return k;
    }
    uint32_t material(const MaterialSpec& wanted) {
        const uint32_t k = model_->nummaterials++;
        grow(&model_->materials, model_->nummaterials);
        GlmMaterial& material = model_->materials[k];
        material.name = strdup(wanted.name.c_str());
        std::memcpy(material.diffuse, wanted.diffuse.data(), sizeof material.diffuse);
        std::memcpy(material.ambient, wanted.ambient.data(), sizeof material.ambient);
        std::memcpy(material.specular, wanted.specular.data(), sizeof material.specular);
        material.shininess = wanted.shininess;
        material.map_diffuse = wanted.map;
        return k;
    }
    // Vertex, normal and texture-coordinate indices are 1-based.
    uint32_t triangle(const Corners& vertices, const Corners& normals = kNoCorners,
                      const Corners& texcoords = kNoCorners, uint32_t material = 0,
                      uint32_t facetNormal = GLM_NO_INDEX) {
        const uint32_t k = model_->numtriangles++;
        grow(&model_->triangles, model_->numtriangles);
        GlmTriangle& triangle = model_->triangles[k];
        std::memcpy(triangle.vindices, vertices.data(), sizeof triangle.vindices);
        std::memcpy(triangle.nindices, normals.data(), sizeof triangle.nindices);
        std::memcpy(triangle.tindices, texcoords.data(), sizeof triangle.tindices);
        triangle.findex = facetNormal;
        triangle.material = material;
        return k;
    }
    // Groups are listed (and drawn and written) in the order they are added.
    ModelBuilder& group(const char* name, const std::vector<uint32_t>& triangles, uint32_t material = 0) {
        GlmGroup* group = static_cast<GlmGroup*>(std::calloc(1, sizeof(GlmGroup)));
        group->name = strdup(name);
        group->numtriangles = static_cast<uint32_t>(triangles.size());
        group->triangles = static_cast<uint32_t*>(std::calloc(triangles.size() + 1, sizeof(uint32_t)));
        if (!triangles.empty()) std::memcpy(group->triangles, triangles.data(), triangles.size() * sizeof(uint32_t));
        group->material = material;
        GlmGroup** tail = &model_->groups;
        while (*tail != nullptr) tail = &(*tail)->next;
        *tail = group;
        model_->numgroups++;
        return *this;
    }

private:
    static void replace(char** field, const char* text) {
        std::free(*field);
        *field = text != nullptr ? strdup(text) : nullptr;
    }
    template <typename T>
    static void grow(T** array, uint32_t count) {
        *array = static_cast<T*>(std::realloc(*array, count * sizeof(T)));
        std::memset(&(*array)[count - 1], 0, sizeof(T));
    }
    template <size_t N>
    static uint32_t fill(float** array, const std::vector<std::array<float, N>>& items) {
        std::free(*array);
        *array = static_cast<float*>(std::calloc(N * (items.size() + 1), sizeof(float)));
        for (size_t i = 0; i < items.size(); i++) std::memcpy(&(*array)[N * (i + 1)], items[i].data(), sizeof items[i]);
        return static_cast<uint32_t>(items.size());
    }

    GlmModel* model_;
};

// A model with the given vertices and triangles (1-based vertex indices), no
// normals, texture coordinates or facet normals, and one group "default"
// holding every triangle.
inline Model makeModel(const std::vector<Vertex>& vertices, const std::vector<Corners>& triangles) {
    ModelBuilder builder;
    builder.vertices(vertices);
    std::vector<uint32_t> all;
    for (const Corners& corners : triangles) all.push_back(builder.triangle(corners));
    builder.group("default", all);
    return builder.build();
}

}  // namespace testing_support

#endif  // TESTS_SUPPORT_MODEL_BUILDER_H
