/* SPDX-License-Identifier: MIT */
/*
 * reader_mtl.h — the material library named by an OBJ file's mtllib line.
 */
#ifndef GLM_READER_MTL_H
#define GLM_READER_MTL_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "libraries/glm/glm_internal.h"

namespace glm_reader {

// The model's textures as the material libraries name them. A file reached
// under several names is one texture: byFile finds it by device and inode.
struct TextureTable {
    std::unordered_map<std::string, uint32_t> byName;       // texture of each file name met
    std::map<std::pair<uint64_t, uint64_t>, uint32_t> byFile;  // texture of each file found
    size_t capacity = 0;                                     // records allotted in the model's table
};

// Reads a material library named by an mtllib line (reader_mtl.cpp).
void readMaterialLibrary(GlmModel* model, const char* name, TextureTable& textures);

}  // namespace glm_reader

#endif /* GLM_READER_MTL_H */
