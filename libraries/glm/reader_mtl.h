/* SPDX-License-Identifier: MIT */
/*
 * reader_mtl.h — the material library named by an OBJ file's mtllib line.
 */
#ifndef GLM_READER_MTL_H
#define GLM_READER_MTL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "libraries/glm/glm_internal.h"

namespace glm_reader {

// The model's textures as the material libraries name them.
struct TextureTable {
    std::unordered_map<std::string, uint32_t> byName;  // texture of each file name
    size_t capacity = 0;                               // records allotted in the model's table
};

// Reads a material library named by an mtllib line (reader_mtl.cpp).
void readMaterialLibrary(GlmModel* model, const char* name, TextureTable& textures);

}  // namespace glm_reader

#endif /* GLM_READER_MTL_H */
