/* SPDX-License-Identifier: MIT */
/*
 * reader_mtl.h — the material libraries named by an OBJ file's mtllib lines.
 */
#ifndef GLM_READER_MTL_H
#define GLM_READER_MTL_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "libraries/glm/glm_internal.h"
#include "libraries/glm/reader_input.h"

namespace glm_reader {

// The model's textures as the material libraries name them. A file reached
// under several names is one texture: byFile finds it by device and inode.
struct TextureTable {
    std::unordered_map<std::string, uint32_t> byName;       // texture of each file name met
    std::map<std::pair<uint64_t, uint64_t>, uint32_t> byFile;  // texture of each file found
    size_t capacity = 0;                                     // records allotted in the model's table
};

// The material libraries of one reading: the textures they name, the tables
// of the libraries read so far, and how they are read.
//
// A library is read once however often it is named: a later mtllib replaces
// the model's table with the named library's, and when that library was
// read before (by the same name, or another name of the same file) its
// table is taken from then instead of reading it again. The table met by
// each mtllib line is the one a fresh reading of the file would give, since
// textures are shared by name and a library is read as it was when it was
// first opened; its messages come once.
class LibraryReading {
public:
    LibraryReading() = default;
    LibraryReading(const LibraryReading&) = delete;
    LibraryReading& operator=(const LibraryReading&) = delete;
    ~LibraryReading();  // releases the tables the model does not hold

    TextureTable textures;
    Report* report = nullptr;   // a load that reports messages as values, else null
    bool lenient = false;       // the lenient rules (glmLoadOBJ's default)
    bool skipTextures = false;  // texture names kept, no image read

    // Reads the library named by an mtllib line, or takes its table from
    // before. With the classic rules a library that cannot be read is a
    // fatal error; with the lenient ones it gives false (nothing changed,
    // nothing said) for the caller to report.
    bool read(GlmModel* model, const std::string& name);

    // Opens and reads a library once (reader_mtl.cpp).
    bool readFile(GlmModel* model, const std::string& name);

private:
    struct Table {
        GlmMaterial* materials = nullptr;  // null while the model holds it
        uint32_t count = 0;
    };
    static constexpr uint32_t NONE = 0xFFFFFFFFu;

    // Makes library `id`'s table the model's, keeping the one it replaces.
    void use(GlmModel* model, uint32_t id);
    // Keeps the model's table with the library it came from.
    void stash(GlmModel* model);

    std::vector<Table> tables_;
    std::unordered_map<std::string, uint32_t> byName_;
    std::unordered_map<std::string, uint32_t> byFile_;  // device and inode
    uint32_t current_ = NONE;  // the library whose table the model holds
};

}  // namespace glm_reader

#endif /* GLM_READER_MTL_H */
