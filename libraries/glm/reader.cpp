/* SPDX-License-Identifier: MIT */
/*
 * The reader's parts, each using only those listed before it:
 *
 *   reader_scanner       words, lines and numbers as scanf reads them; the
 *                        length to which messages quote text from a file
 *   reader_input         files read in pieces that end at a command boundary;
 *                        the places messages name and their line numbers
 *   reader_mtl           the material libraries
 *   reader_obj           the OBJ grammar, classic and lenient, into an ObjReading
 *   reader_parallel      a large file read in two halves on two threads
 *   reader.cpp           glmReadOBJ and glmLoadOBJ: groups, materials,
 *                        validation, facet normals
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
 *
 * glmLoadOBJ reads alike, by the lenient rules or (strict) the classic ones,
 * with this thread's messages routed to its sink: warnings to the caller's
 * callback and a fatal error, turned into an exception, to the caller's
 * error record. The reader notes the place of what it works on before a
 * message may come, and the sink counts the line of that place in its file.
 */
#include <cassert>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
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
    std::vector<bool> warned(usemtls.size(), false);
    for (const Segment& segment : segments) {
        if (!segment.byUsemtl || known[segment.usemtl]) continue;
        // The classic rules warn at every such usemtl line, the lenient once per name.
        if (reading.libraries.lenient && warned[segment.usemtl]) continue;
        warned[segment.usemtl] = true;
        const PlaceScope place(reading.libraries.report, Place{reading.file, nullptr, segment.at});
        if (reading.libraries.lenient) {
            __glmWarning("material \"%s\" not found: its faces take the default material (warned once per name)",
                         messageText(usemtls[segment.usemtl]).c_str());
        } else {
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
enum IndexKind { VERTEX_INDEX, NORMAL_INDEX, TEXCOORD_INDEX };
struct IndexFault {
    bool found = false;
    IndexKind kind = VERTEX_INDEX;
    uint32_t triangle = 0;
    uint32_t index = 0;
};

// For triangles begin..end - 1: the group list entry, the material, the
// index check and the facet normal, stopping at the first triangle that
// fails. The classic rules check the normal then the vertex index of corners
// 0, 1 and 2; the lenient check the vertex, texture-coordinate and normal
// index of each.
template <bool LENIENT>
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
                const uint32_t v = triangle.vindices[k];
                const uint32_t n = triangle.nindices[k];
                if (LENIENT) {
                    const uint32_t t = triangle.tindices[k];
                    if (v < 1 || v > model->numvertices) return {true, VERTEX_INDEX, i, v};
                    if (t != GLM_NO_INDEX && (t < 1 || t > model->numtexcoords)) return {true, TEXCOORD_INDEX, i, t};
                    if (n != GLM_NO_INDEX && (n < 1 || n > model->numnormals)) return {true, NORMAL_INDEX, i, n};
                } else {
                    if (n != GLM_NO_INDEX && (n < 1 || n > model->numnormals)) return {true, NORMAL_INDEX, i, n};
                    if (v < 1 || v > model->numvertices) return {true, VERTEX_INDEX, i, v};
                }
            }
            __glmFacetNormal(model, i);
        }
    }
    return IndexFault();
}

// Models with at least this many triangles are finished on two threads.
constexpr uint32_t PARALLEL_TRIANGLES = 1u << 18;

template <bool LENIENT>
IndexFault finishAll(GlmModel* model, const ObjReading& reading, const std::vector<Placement>& placements) {
    const uint32_t count = model->numtriangles;
    if (count >= PARALLEL_TRIANGLES) {
        IndexFault second;
        std::thread helper;
        try {
            helper = std::thread(
                [&] { second = finishRange<LENIENT>(model, reading.segments, placements, count / 2, count); });
        } catch (const std::exception&) {
            return finishRange<LENIENT>(model, reading.segments, placements, 0, count);
        }
        const IndexFault fault = finishRange<LENIENT>(model, reading.segments, placements, 0, count / 2);
        helper.join();
        return fault.found ? fault : second;
    }
    return finishRange<LENIENT>(model, reading.segments, placements, 0, count);
}

// Every triangle's group entry, material, index check and facet normal, as
// validation followed by glmFacetNormals would give them. The first failing
// triangle in index order is a fatal error, which a load that reports its
// messages places at the face that made it.
void finishTriangles(GlmModel* model, const ObjReading& reading, const std::vector<Placement>& placements) {
    __glmAllocateFacetNormals(model);
    const bool lenient = reading.libraries.lenient;
    const IndexFault fault =
        lenient ? finishAll<true>(model, reading, placements) : finishAll<false>(model, reading, placements);
    if (!fault.found) return;
    if (Report* report = reading.libraries.report) {
        const uint64_t at = locateFace(*reading.file, model, lenient, fault.triangle);
        if (at != ObjReading::NO_OFFSET) report->at(*reading.file, nullptr, at);
    }
    if (!lenient) {
        const bool normal = fault.kind == NORMAL_INDEX;
        __glmFatalError(normal ? "normal index for triangle %d out of bounds (%d > %d)\n"
                               : "vertex index for triangle %d out of bounds (%d > %d)\n",
                        static_cast<int>(fault.triangle), static_cast<int>(fault.index),
                        static_cast<int>(normal ? model->numnormals : model->numvertices));
    }
    const char* what = fault.kind == VERTEX_INDEX ? "vertex" : fault.kind == NORMAL_INDEX ? "normal" : "texture coordinate";
    const char* whats = fault.kind == VERTEX_INDEX ? "vertices" : fault.kind == NORMAL_INDEX ? "normals" : "texture coordinates";
    const uint32_t count = fault.kind == VERTEX_INDEX   ? model->numvertices
                           : fault.kind == NORMAL_INDEX ? model->numnormals
                                                        : model->numtexcoords;
    if (count == 0) __glmFatalError("%s index %u in a face, but the file has no %s", what, fault.index, whats);
    __glmFatalError("%s index %u in a face is past the last %s (%u)", what, fault.index, what, count);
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

namespace glm_reader {
namespace {

// How a model is read: glmReadOBJ's way, or glmLoadOBJ's with its options.
struct Rules {
    bool lenient = false;
    bool skipTextures = false;
    Report* report = nullptr;
};

GlmModel* readModel(const char* filename, const InputFile& file, const Rules& rules) {
    ModelGuard guard{static_cast<GlmModel*>(__glmCalloc(1, sizeof(GlmModel)))};
    GlmModel* model = guard.model;
    model->pathname = __glmStrdup(filename);
    if (model->pathname == nullptr) __glmFatalError("out of memory");

    ObjReading reading;
    reading.model = model;
    reading.ownsModel = true;
    reading.libraries.lenient = rules.lenient;
    reading.libraries.skipTextures = rules.skipTextures;
    reading.libraries.report = rules.report;
    reading.group = reading.groups.id("default");
    reading.segments.push_back({reading.group, NO_USEMTL, 0, false, 0});
    reading.vertices.next = reading.normals.next = reading.texcoords.next = 1;
    readObjFile(reading, file);
    if (rules.report != nullptr) rules.report->nowhere();
    takeArrays(model, reading);
    finishTriangles(model, reading, assignGroupsAndMaterials(model, reading));

    guard.model = nullptr;
    return model;
}

// A load's fatal error, thrown by its sink once the error record is written.
struct LoadFailed {};

// Where glmLoadOBJ's messages go.
struct LoadSink {
    Report* report;
    const GlmLoadOptions* options;
    GlmLoadError* error;
};

void loadWarning(void* context, const char* text) {
    const LoadSink& sink = *static_cast<const LoadSink*>(context);
    if (sink.options->warning == nullptr) return;
    char message[sizeof(GlmLoadError::message)];
    sink.report->compose(text, message, sizeof message);
    sink.options->warning(sink.options->user, message);
}

void loadFatal(void* context, const char* text) {
    const LoadSink& sink = *static_cast<const LoadSink*>(context);
    if (sink.error != nullptr) {
        const uint64_t line = sink.report->compose(text, sink.error->message, sizeof sink.error->message);
        sink.error->line = line > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(line);
    }
    throw LoadFailed{};
}

// Sets this thread's message sink while it lives.
class SinkScope {
public:
    explicit SinkScope(const GlmMessageSink* sink) : previous_(__glmSetMessageSink(sink)) {}
    ~SinkScope() { __glmSetMessageSink(previous_); }
    SinkScope(const SinkScope&) = delete;
    SinkScope& operator=(const SinkScope&) = delete;

private:
    const GlmMessageSink* previous_;
};

}  // namespace
}  // namespace glm_reader

GlmModel* glmReadOBJ(const char* filename) {
    using namespace glm_reader;
    assert(filename);
    InputFile file;
    if (!file.open(filename)) __glmFatalError("glmReadOBJ() failed: can't open data file \"%s\".", filename);

    std::printf("loading wavefront file object \"%s\"\n", filename);
    if (const char* encoding = file.wideEncoding()) {
        __glmFatalError("glmReadOBJ() failed: data file \"%s\" is %s text, not UTF-8.", filename, encoding);
    }
    return readModel(filename, file, Rules());
}

GlmModel* glmLoadOBJ(const char* filename, const GlmLoadOptions* options, GlmLoadError* error) {
    using namespace glm_reader;
    const GlmLoadOptions defaults = {};
    if (options == nullptr) options = &defaults;
    if (error != nullptr) {
        error->message[0] = '\0';
        error->line = 0;
    }
    Report report(filename != nullptr ? filename : "(null)");
    LoadSink sink{&report, options, error};
    const GlmMessageSink messages = {loadWarning, loadFatal, &sink};
    const SinkScope scope(&messages);
    try {
        if (filename == nullptr) __glmFatalError("no file name given");
        InputFile file;
        const bool strict = options->strict;
        if (!file.open(filename)) {
            if (strict) __glmFatalError("glmReadOBJ() failed: can't open data file \"%s\".", filename);
            __glmFatalError("can't open the file (missing, unreadable or not a regular file)");
        }
        if (const char* encoding = file.wideEncoding()) {
            if (strict) __glmFatalError("glmReadOBJ() failed: data file \"%s\" is %s text, not UTF-8.", filename, encoding);
            __glmFatalError("the file is %s text, not UTF-8", encoding);
        }
        Rules rules;
        rules.lenient = !strict;
        rules.skipTextures = options->skip_textures;
        rules.report = &report;
        return readModel(filename, file, rules);
    } catch (const LoadFailed&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        // The reader's own containers, where memory runs out in them.
        if (error != nullptr) {
            report.nowhere();
            report.compose("out of memory", error->message, sizeof error->message);
            error->line = 0;
        }
        return nullptr;
    }
}
