/*
 * The reader's parts, each using only those listed before it:
 *
 *   reader_scanner       words, lines and numbers as scanf reads them; the
 *                        length to which messages quote text from a file
 *   reader_input         files read in pieces that end at a command boundary
 *   reader_mtl           the material library
 *   reader_obj           the OBJ grammar, into an ObjReading
 *   reader_parallel      a large file read in two halves on two threads
 *   reader.cpp           glmReadOBJ: groups, materials, validation, facet normals
 *
 * The file is never held whole: it is read in pieces of a few hundred
 * kilobytes, each ending where a reader of the whole text would begin a new
 * command, so that every piece parses as if it were the text in one block.
 *
 * glmReadOBJ: reads the file (reader_parallel), then builds the model
 * from what the reading collected: the arrays cut to their exact sizes, the
 * groups with their triangles and materials, every triangle's material, the
 * index check and the facet normals.
 *
 * Messages come in the order of a counting pass followed by a filling pass:
 * library and texture messages and the fatal errors of the file's words as
 * they are met, then one warning per unknown usemtl, then index validation.
 * usemtl names are resolved once every material library the file names has
 * been read, so a usemtl always refers to the last library, wherever the
 * mtllib lines stand.
 */
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "libraries/glm/reader_obj.h"
#include "libraries/glm/reader_parallel.h"
#include "libraries/glm/reader_scanner.h"

namespace glm_reader {

namespace {

void checkCount(uint64_t count, const char* what) {
    // Arrays hold count + 1 entries addressed by 32-bit indices.
    if (count >= UINT32_MAX) {
        __glmFatalError("glmReadOBJ: too many %s (%llu)", what, static_cast<unsigned long long>(count));
    }
}

// Hands a filled array to the model, cut to `entries` entries of `width`.
template <typename T>
T* take(Fill<T>& fill, uint64_t entries, size_t width) {
    T* data = fill.data;
    fill.data = nullptr;
    const size_t bytes = static_cast<size_t>(entries) * width * sizeof(T);
    return static_cast<T*>(__glmRealloc(data, bytes > 0 ? bytes : 1));
}

// The coordinate arrays and triangles go to the model at their exact sizes;
// entry 0 of the 1-based arrays is zeroed.
void takeArrays(GlmModel* model, ObjReading& reading) {
    const uint64_t vertices = reading.vertices.next > 0 ? reading.vertices.next - 1 : 0;
    const uint64_t normals = reading.normals.next > 0 ? reading.normals.next - 1 : 0;
    const uint64_t texcoords = reading.texcoords.next > 0 ? reading.texcoords.next - 1 : 0;
    checkCount(vertices, "vertices");
    checkCount(normals, "normals");
    checkCount(texcoords, "texture coordinates");
    checkCount(reading.triangles.next, "triangles");
    model->numvertices = static_cast<uint32_t>(vertices);
    model->numnormals = static_cast<uint32_t>(normals);
    model->numtexcoords = static_cast<uint32_t>(texcoords);
    model->numtriangles = static_cast<uint32_t>(reading.triangles.next);

    // The vertex array exists even without vertices.
    model->vertices = take(reading.vertices, vertices + 1, 3);
    model->vertices[0] = model->vertices[1] = model->vertices[2] = 0.0f;
    if (normals > 0) {
        model->normals = take(reading.normals, normals + 1, 3);
        model->normals[0] = model->normals[1] = model->normals[2] = 0.0f;
    }
    if (texcoords > 0) {
        model->texcoords = take(reading.texcoords, texcoords + 1, 2);
        model->texcoords[0] = model->texcoords[1] = 0.0f;
    }
    model->triangles = take(reading.triangles, reading.triangles.next, 1);
}

// The triangles of segment s: [first, end).
uint64_t segmentEnd(const std::vector<Segment>& segments, size_t s, uint64_t triangles) {
    return s + 1 < segments.size() ? segments[s + 1].first : triangles;
}

// What the triangles of one segment take: a material, and the place in
// their group's list where their indices go.
struct Placement {
    uint32_t material;
    uint32_t* members;
};

// The one rule for groups and materials, over the log of segments in file
// order. A triangle goes to the group current when its face was read and
// takes the material of the usemtl in effect. A group takes the first
// material other than 0 that is in effect at one of its faces, or that a
// usemtl line selects while the group is current and already holds
// triangles. Groups are created in the order their names first appear, so
// "default" comes last in the model's list. Every usemtl line whose name the
// final material table lacks is warned about, in file order. The group lists
// are allotted at their exact sizes and filled with the triangles later.
std::vector<Placement> assignGroupsAndMaterials(GlmModel* model, const ObjReading& reading) {
    const std::vector<Segment>& segments = reading.segments;
    const uint64_t triangles = model->numtriangles;

    std::unordered_map<std::string, uint32_t> materials;  // first material of each name
    for (uint32_t i = model->nummaterials; i-- > 0;) materials[model->materials[i].name] = i;
    const std::vector<std::string>& usemtls = reading.usemtls.names;
    std::vector<uint32_t> materialOf(usemtls.size(), 0);
    std::vector<bool> known(usemtls.size(), false);
    for (size_t id = 0; id < usemtls.size(); ++id) {
        const auto found = materials.find(usemtls[id]);
        known[id] = found != materials.end();
        if (known[id]) materialOf[id] = found->second;
    }
    for (const Segment& segment : segments) {
        if (segment.byUsemtl && !known[segment.usemtl]) {
            __glmWarning("glmFindMaterial():  can't find material \"%s\".",
                         messageText(usemtls[segment.usemtl]).c_str());
        }
    }

    const size_t count = reading.groups.names.size();
    std::vector<GlmGroup*> groups(count);
    for (size_t g = 0; g < count; ++g) groups[g] = __glmNewGroup(model, reading.groups.names[g].c_str());
    std::vector<Placement> placements(segments.size());
    for (size_t s = 0; s < segments.size(); ++s) {
        GlmGroup* group = groups[segments[s].group];
        const uint64_t members = segmentEnd(segments, s, triangles) - segments[s].first;
        const uint32_t material = segments[s].usemtl == NO_USEMTL ? 0 : materialOf[segments[s].usemtl];
        if (group->material == 0 && material != 0 &&
            (members > 0 || (segments[s].byUsemtl && group->numtriangles > 0))) {
            group->material = material;
        }
        placements[s].material = material;
        group->numtriangles += static_cast<uint32_t>(members);
    }
    for (GlmGroup* group : groups) {
        if (group->numtriangles > 0) {
            const size_t bytes = sizeof(uint32_t) * group->numtriangles;
            group->triangles = static_cast<uint32_t*>(__glmMalloc(bytes));
            __glmAdviseHugePages(group->triangles, bytes);
        }
        group->numtriangles = 0;
    }
    for (size_t s = 0; s < segments.size(); ++s) {
        GlmGroup* group = groups[segments[s].group];
        placements[s].members = group->triangles + group->numtriangles;
        group->numtriangles += static_cast<uint32_t>(segmentEnd(segments, s, triangles) - segments[s].first);
    }
    return placements;
}

// A triangle index that failed the check, the first in its range.
struct IndexFault {
    bool found = false;
    bool normal = false;  // a normal index, else a vertex index
    uint32_t triangle = 0;
    uint32_t index = 0;
};

// For triangles begin..end - 1: the group list entry, the material, the
// index check (normal then vertex index of corners 0, 1 and 2) and the facet
// normal, stopping at the first triangle that fails.
IndexFault finishRange(GlmModel* model, const std::vector<Segment>& segments,
                       const std::vector<Placement>& placements, uint32_t begin, uint32_t end) {
    size_t s = 0;
    for (size_t lo = 0, hi = segments.size(); lo < hi;) {  // the last segment that starts at or before begin
        const size_t mid = (lo + hi) / 2;
        if (segments[mid].first <= begin) {
            s = mid;
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    for (uint32_t i = begin; i < end; ++s) {
        const uint64_t segmentStop = segmentEnd(segments, s, end);
        const uint32_t stop = segmentStop < end ? static_cast<uint32_t>(segmentStop) : end;
        const uint32_t material = placements[s].material;
        uint32_t* members = placements[s].members;
        const uint64_t first = segments[s].first;
        for (; i < stop; ++i) {
            members[i - first] = i;
            GlmTriangle& triangle = model->triangles[i];
            triangle.material = material;
            for (int k = 0; k < 3; ++k) {
                const uint32_t n = triangle.nindices[k];
                if (n != GLM_NO_INDEX && (n < 1 || n > model->numnormals)) return {true, true, i, n};
                const uint32_t v = triangle.vindices[k];
                if (v < 1 || v > model->numvertices) return {true, false, i, v};
            }
            __glmFacetNormal(model, i);
        }
    }
    return IndexFault();
}

// Models with at least this many triangles are finished on two threads.
constexpr uint32_t PARALLEL_TRIANGLES = 1u << 18;

// Every triangle's group entry, material, index check and facet normal, as
// validation followed by glmFacetNormals would give them. The first failing
// triangle in index order ends the process.
void finishTriangles(GlmModel* model, const ObjReading& reading, const std::vector<Placement>& placements) {
    __glmAllocateFacetNormals(model);
    const uint32_t count = model->numtriangles;
    IndexFault fault;
    if (count < PARALLEL_TRIANGLES) {
        fault = finishRange(model, reading.segments, placements, 0, count);
    } else {
        IndexFault second;
        std::thread helper;
        try {
            helper = std::thread([&] { second = finishRange(model, reading.segments, placements, count / 2, count); });
        } catch (const std::exception&) {
            // No thread to be had: the whole range on this one.
        }
        fault = finishRange(model, reading.segments, placements, 0, helper.joinable() ? count / 2 : count);
        if (helper.joinable()) helper.join();
        if (!fault.found) fault = second;
    }
    if (!fault.found) return;
    __glmFatalError(fault.normal ? "normal index for triangle %d out of bounds (%d > %d)\n"
                                 : "vertex index for triangle %d out of bounds (%d > %d)\n",
                    static_cast<int>(fault.triangle), static_cast<int>(fault.index),
                    static_cast<int>(fault.normal ? model->numnormals : model->numvertices));
}

// Releases a partly read model when a fatal-error handler unwinds the reader.
struct ModelGuard {
    GlmModel* model;
    ~ModelGuard() {
        if (model != nullptr) glmDelete(model);
    }
};

}  // namespace
}  // namespace glm_reader

void __glmSetReaderSplitThreshold(size_t bytes) { glm_reader::splitThreshold = bytes; }

void __glmSetReaderPieceSize(size_t bytes) {
    glm_reader::pieceBytes = bytes > 0 ? bytes : glm_reader::DEFAULT_PIECE_BYTES;
}

void __glmSetReaderFileHook(GlmReaderFileHook hook) { glm_reader::fileHook = hook; }

GlmModel* glmReadOBJ(const char* filename) {
    using namespace glm_reader;
    assert(filename);
    InputFile file;
    if (!file.open(filename)) __glmFatalError("glmReadOBJ() failed: can't open data file \"%s\".", filename);

    std::printf("loading wavefront file object \"%s\"\n", filename);
    if (const char* encoding = file.wideEncoding()) {
        __glmFatalError("glmReadOBJ() failed: data file \"%s\" is %s text, not UTF-8.", filename, encoding);
    }

    ModelGuard guard{static_cast<GlmModel*>(__glmCalloc(1, sizeof(GlmModel)))};
    GlmModel* model = guard.model;
    model->pathname = __glmStrdup(filename);
    if (model->pathname == nullptr) __glmFatalError("out of memory");

    ObjReading reading;
    reading.model = model;
    reading.ownsModel = true;
    reading.group = reading.groups.id("default");
    reading.segments.push_back({reading.group, NO_USEMTL, 0, false});
    reading.vertices.next = reading.normals.next = reading.texcoords.next = 1;
    readObjFile(reading, file);
    takeArrays(model, reading);
    finishTriangles(model, reading, assignGroupsAndMaterials(model, reading));

    guard.model = nullptr;
    return model;
}
