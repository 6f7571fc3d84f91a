/* SPDX-License-Identifier: MIT */
/*
 * reader_obj.h — the OBJ grammar and the state of a reading: the arrays it
 * fills, the names it met and the log of group and usemtl segments.
 */
#ifndef GLM_READER_OBJ_H
#define GLM_READER_OBJ_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "libraries/glm/glm_internal.h"
#include "libraries/glm/reader_input.h"
#include "libraries/glm/reader_mtl.h"

namespace glm_reader {

constexpr uint32_t NO_USEMTL = 0xFFFFFFFFu;
// In a reading that starts inside the file (the second half): the group or
// usemtl in effect where it starts, known only once the first half is read.
constexpr uint32_t INHERITED = 0xFFFFFFFEu;

// A stretch of triangles read under one group and one usemtl, or a usemtl
// line. Every usemtl line starts a segment of its own; a group line starts
// one unless the last segment is still empty and was not started by a usemtl.
// The log of segments decides which group every triangle goes to and which
// material each group and triangle takes (see assignGroupsAndMaterials).
struct Segment {
    uint32_t group;    // group id of the reading, or INHERITED
    uint32_t usemtl;   // usemtl id of the reading, NO_USEMTL or INHERITED
    uint64_t first;    // index of its first triangle; it ends where the next begins
    bool byUsemtl;     // started by a usemtl line
    uint64_t at;       // file offset of that usemtl line, for its message
};

// Names in the order of their first appearance, with an index.
struct NameTable {
    std::vector<std::string> names;
    std::unordered_map<std::string, uint32_t> ids;
    uint32_t id(const std::string& name);
};

// One of the arrays a reading fills: the model's array, of which entries
// below `next` are written, and entries below `end` may be. Coordinate
// arrays are 1-based (entry 0 is not read from the file).
template <typename T>
struct Fill {
    T* data = nullptr;
    uint64_t next = 0;  // index of the next entry
    uint64_t end = 0;   // entries allotted, or where the second half's entries begin
};

class ObjReading;

// What a reading does when an array is full: the reading of the file in
// order grows it, a reading of the second half gives up, and so does a
// reading that looks for the face of a triangle, at that triangle.
using FullHandler = bool (*)(ObjReading& reading, int array);
enum FillArray { VERTICES, NORMALS, TEXCOORDS, TRIANGLES };

// What reading OBJ text produces, and the state that carries from command to
// command. A reading of the whole file, or of its first half, writes straight
// into the model; a reading of the second half writes into the same arrays
// past the first half's entries, and keeps its own names until it is merged.
class ObjReading {
public:
    ObjReading() = default;
    ObjReading(const ObjReading&) = delete;
    ObjReading& operator=(const ObjReading&) = delete;
    ~ObjReading();  // releases the arrays while it owns the model's

    GlmModel* model = nullptr;
    bool ownsModel = false;     // may read material libraries and report errors
    bool locating = false;      // looks for a triangle's face: passes over libraries
    FullHandler full = nullptr;
    void* owner = nullptr;      // for the full handler
    const std::atomic<bool>* stop = nullptr;  // set when a second-half reading is no longer wanted

    Fill<float> vertices, normals, texcoords;  // floats: 3, 3 and 2 per entry
    Fill<GlmTriangle> triangles;

    NameTable groups;   // the reading of the whole file begins with "default"
    NameTable usemtls;
    std::vector<Segment> segments;
    uint32_t group = 0;
    uint32_t usemtl = NO_USEMTL;
    LibraryReading libraries;   // also the rules (lenient or classic) and the report

    // The piece being read and where it starts in the file, for the offset
    // of what a message is about.
    const InputFile* file = nullptr;
    const char* pieceBegin = nullptr;
    uint64_t pieceOffset = 0;
    uint64_t offsetOf(const char* p) const { return pieceOffset + static_cast<uint64_t>(p - pieceBegin); }

    // The offset of the face statement at which a reading stopped for want
    // of room for a triangle, or NO_OFFSET.
    static constexpr uint64_t NO_OFFSET = ~uint64_t(0);
    uint64_t stoppedAt = NO_OFFSET;

    // The lenient rules' warnings: statements skipped, once per word, and
    // faces with fewer than three corners, once. A reading of the second
    // half keeps the first of each with its offset for the merge.
    SkippedWords skipped;
    bool warnedShortFace = false;
    struct Deferred {
        uint64_t offset;
        std::string word;  // empty: a face with fewer than three corners
    };
    std::vector<Deferred> deferred;
    std::unordered_set<std::string> unreadableLibraries;  // warned about once each

    // Room for one more entry; false when the reading must stop.
    template <typename T>
    bool room(Fill<T>& fill, int array) {
        return fill.next < fill.end || full(*this, array);
    }
    void startGroup(const std::string& name);
    void startUsemtl(const std::string& name, uint64_t at);
};

// Reads OBJ text (followed by a NUL byte, and starting at pieceOffset in the
// file) into the reading, by the reading's rules. False when the reading
// stopped early: a second-half reading met something that only the reading
// in order may do (a material library, an error) or ran out of room.
bool readObjText(ObjReading& reading, const char* begin, const char* end);
bool readObjTextLenient(ObjReading& reading, const char* begin, const char* end);

// Warns about what the lenient rules skipped in a second half, as the
// reading in order would have where it met it (reader_obj.cpp).
void warnDeferred(ObjReading& reading, const std::vector<ObjReading::Deferred>& deferred);

}  // namespace glm_reader

#endif /* GLM_READER_OBJ_H */
