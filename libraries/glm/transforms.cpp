// Geometry transforms: measuring, unitizing, scaling, reversing the winding,
// generated texture coordinates and welding.
//
// The checks below guard reads and writes inside the model's arrays and name
// the violated condition in their diagnostic; the library is built with
// assertions on in every build type.
#include <cassert>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "libraries/glm/glm_internal.h"

#define T(x) (model->triangles[(x)])

namespace {

// Bounding values of the vertices; false for a model without vertices.
bool bounds(const GlmModel* model, float* maximum, float* minimum) {
    if (model->numvertices == 0) return false;
    const float* v = model->vertices;
    for (int axis = 0; axis < 3; axis++) maximum[axis] = minimum[axis] = v[3 + axis];
    for (uint32_t i = 1; i <= model->numvertices; i++) {
        for (int axis = 0; axis < 3; axis++) {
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
    for (GlmGroup* group = model->groups; group != nullptr; group = group->next) {
        for (uint32_t k = 0; k < group->numtriangles; k++) {
            assert(group->triangles[k] < model->numtriangles);
            visit(T(group->triangles[k]));
        }
    }
}

void replaceTexcoords(GlmModel* model, uint32_t count) {
    std::free(model->texcoords);
    model->texcoords = nullptr;  // still deletable should a fatal error handler throw below
    model->numtexcoords = count;
    model->texcoords =
        static_cast<float*>(__glmMalloc(sizeof(float) * 2 * (static_cast<size_t>(count) + 1)));
    model->texcoords[0] = model->texcoords[1] = 0.0f;
}

// ---- Welding -------------------------------------------------------------
//
// Each vertex must join the lowest-numbered earlier unique vertex whose
// coordinates all differ from it by less than epsilon. Unique vertices are
// kept in a hash of grid cells of side 2 epsilon: everything within epsilon of
// a coordinate c lies in the open interval (c - epsilon, c + epsilon), one cell
// wide, so two cells per axis (eight in all) usually hold every candidate.
// Cells of side epsilon would need 27 lookups for the same answer.
//
// The cell of a coordinate c is floor(c / side), the quotient taken in double
// precision. Rounding can move a quotient onto the next integer, so instead
// of assuming "own cell and one neighbour" the search spans the cells of the
// outward-rounded bounds c - epsilon and c + epsilon: the cell function is
// monotone, hence every coordinate inside the bounds has its cell in that span
// (two cells, rarely three).
//
// Far from the origin (2^50 cells and more) the spacing of floats is more than
// 2^26 epsilon, so two coordinates there are within epsilon only when equal;
// such a coordinate is keyed by its value instead of a cell index that would
// overflow. Coordinates that are not finite never match anything and stay
// out of the hash.

constexpr double kCellLimit = 1125899906842624.0;  // 2^50
constexpr int64_t kValueKey = int64_t(1) << 60;      // beyond every cell index

class CellKeys {
public:
    explicit CellKeys(float epsilon)
        : epsilon_(epsilon), side_(2.0 * epsilon), infinite_(std::isinf(epsilon)) {}

    // Key of the cell that holds coordinate c (finite).
    int64_t key(float c) const {
        if (infinite_) return 0;
        const double q = static_cast<double>(c) / side_;
        return std::fabs(q) < kCellLimit ? floorToInt(q) : valueKey(c);
    }

    // Keys of every cell that may hold a coordinate within epsilon of c.
    void span(float c, int64_t* first, int64_t* last) const {
        if (infinite_) {
            *first = *last = 0;
            return;
        }
        if (!(std::fabs(static_cast<double>(c) / side_) < kCellLimit)) {
            *first = *last = valueKey(c);
            return;
        }
        const double infinity = std::numeric_limits<double>::infinity();
        const double low = std::nextafter(static_cast<double>(c) - epsilon_, -infinity);
        const double high = std::nextafter(static_cast<double>(c) + epsilon_, infinity);
        *first = floorToInt(low / side_);
        *last = floorToInt(high / side_);
    }

private:
    // floor for |q| a little above 2^50 at most, where int64 holds it exactly.
    static int64_t floorToInt(double q) {
        const int64_t t = static_cast<int64_t>(q);
        return t - (q < static_cast<double>(t) ? 1 : 0);
    }

    static int64_t valueKey(float c) {
        uint32_t bits;
        std::memcpy(&bits, &c, sizeof bits);
        return kValueKey + bits;
    }

    double epsilon_;
    double side_;
    bool infinite_;
};

// Open-addressing hash from a cell to the list of unique vertices in it. Most
// neighbouring cells of a vertex are empty; a bitmap of occupied cells, about
// a sixteenth of the table's size, answers those lookups from cache instead of
// a miss into the table.
class CellTable {
public:
    CellTable() : slots_(nullptr), occupied_(nullptr), mask_(0), used_(0) { allocate(1024); }
    ~CellTable() {
        std::free(slots_);
        std::free(occupied_);
    }
    CellTable(const CellTable&) = delete;
    CellTable& operator=(const CellTable&) = delete;

    // The cell's entry, or null when it is empty. Its head is the newest
    // unique vertex in the cell; the rest of the list runs from `second`
    // through next_in_cell.
    struct Cell {
        uint32_t head;      // unique vertex index, 0 for an empty slot
        uint32_t second;    // the unique vertex after head in the list, or 0
        float position[3];  // head's position, so that one-vertex cells need no other read
    };
    const Cell* find(const int64_t* key) const {
        const uint64_t h = hash(key);
        if (!mayHold(h)) return nullptr;
        for (size_t s = h & mask_;; s = (s + 1) & mask_) {
            const Slot& slot = slots_[s];
            if (slot.cell.head == 0) return nullptr;
            if (slot.key[0] == key[0] && slot.key[1] == key[1] && slot.key[2] == key[2]) return &slot.cell;
        }
    }

    // Asks the processor to fetch what find(key) will read.
    void prefetch(const int64_t* key) const {
        const uint64_t h = hash(key);
        __builtin_prefetch(&occupied_[bitOf(h) / 64]);
        __builtin_prefetch(&slots_[h & mask_]);
    }

    // Makes unique vertex u, at position p, the head of its cell's list;
    // returns the previous head or 0.
    uint32_t push(const int64_t* key, uint32_t u, const float* p) {
        if (2 * (used_ + 1) > mask_ + 1) rehash();
        const uint64_t h = hash(key);
        for (size_t s = h & mask_;; s = (s + 1) & mask_) {
            Slot& slot = slots_[s];
            if (slot.cell.head == 0) {
                std::memcpy(slot.key, key, sizeof slot.key);
                slot.cell = {u, 0, {p[0], p[1], p[2]}};
                mark(h);
                used_++;
                return 0;
            }
            if (slot.key[0] == key[0] && slot.key[1] == key[1] && slot.key[2] == key[2]) {
                const uint32_t previous = slot.cell.head;
                slot.cell = {u, previous, {p[0], p[1], p[2]}};
                return previous;
            }
        }
    }

private:
    struct Slot {
        int64_t key[3];
        Cell cell;
    };

    static uint64_t hash(const int64_t* key) {
        uint64_t h = static_cast<uint64_t>(key[0]) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint64_t>(key[1]) * 0xC2B2AE3D27D4EB4Full;
        h ^= static_cast<uint64_t>(key[2]) * 0x165667B19E3779F9ull;
        h ^= h >> 32;
        h *= 0xD6E8FEB86659FD93ull;
        h ^= h >> 32;
        return h;
    }

    // Eight bits per slot, at most half the slots used: 16 bits per cell. The
    // bit comes from the hash's high half, the slot from its low half.
    size_t bitOf(uint64_t h) const { return static_cast<size_t>(h >> 32) & (8 * (mask_ + 1) - 1); }
    bool mayHold(uint64_t h) const {
        const size_t bit = bitOf(h);
        return (occupied_[bit / 64] >> (bit % 64)) & 1u;
    }
    void mark(uint64_t h) {
        const size_t bit = bitOf(h);
        occupied_[bit / 64] |= uint64_t(1) << (bit % 64);
    }

    void allocate(size_t capacity) {
        slots_ = static_cast<Slot*>(__glmCalloc(capacity, sizeof(Slot)));
        occupied_ = static_cast<uint64_t*>(__glmCalloc(capacity / 8, sizeof(uint64_t)));
        mask_ = capacity - 1;
        used_ = 0;
    }

    void rehash() {
        Slot* old = slots_;
        std::free(occupied_);
        const size_t capacity = mask_ + 1;
        allocate(2 * capacity);
        for (size_t s = 0; s < capacity; s++) {
            if (old[s].cell.head == 0) continue;
            const uint64_t h = hash(old[s].key);
            size_t t = h & mask_;
            while (slots_[t].cell.head != 0) t = (t + 1) & mask_;
            slots_[t] = old[s];
            mark(h);
            used_++;
        }
        std::free(old);
    }

    Slot* slots_;
    uint64_t* occupied_;
    size_t mask_;
    size_t used_;
};

bool within(const float* a, const float* b, float epsilon) {
    return std::fabs(a[0] - b[0]) < epsilon && std::fabs(a[1] - b[1]) < epsilon &&
           std::fabs(a[2] - b[2]) < epsilon;
}

bool finite(const float* v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

}  // namespace

void glmDimensions(GlmModel* model, float* dimensions) {
    assert(model);
    assert(model->vertices);
    assert(dimensions);

    float maximum[3], minimum[3];
    if (!bounds(model, maximum, minimum)) {
        dimensions[0] = dimensions[1] = dimensions[2] = 0.0f;
        return;
    }
    for (int axis = 0; axis < 3; axis++)
        dimensions[axis] = std::fabs(maximum[axis]) + std::fabs(minimum[axis]);
}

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
    for (size_t k = 3; k < 3 * (static_cast<size_t>(model->numvertices) + 1); k++) v[k] *= factor;
}

void glmReverseWinding(GlmModel* model) {
    assert(model);

    for (uint32_t i = 0; i < model->numtriangles; i++) {
        GlmTriangle& t = T(i);
        std::swap(t.vindices[0], t.vindices[2]);
        if (model->numnormals != 0) std::swap(t.nindices[0], t.nindices[2]);
        if (model->numtexcoords != 0) std::swap(t.tindices[0], t.tindices[2]);
    }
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

    replaceTexcoords(model, model->numvertices);
    const float* v = model->vertices;
    float* uv = model->texcoords;
    for (uint32_t i = 1; i <= model->numvertices; i++) {
        const float x = v[3 * static_cast<size_t>(i)];
        const float z = v[3 * static_cast<size_t>(i) + 2];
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

    replaceTexcoords(model, model->numnormals);
    const float* n = model->normals;
    float* uv = model->texcoords;
    for (uint32_t i = 1; i <= model->numnormals; i++) {
        const float x = n[3 * static_cast<size_t>(i)];
        const float y = n[3 * static_cast<size_t>(i) + 1];
        const float z = n[3 * static_cast<size_t>(i) + 2];
        const float r = static_cast<float>(std::sqrt(static_cast<double>(y) * y + static_cast<double>(z) * z));
        const float rho = static_cast<float>(std::sqrt(static_cast<double>(r) * r + static_cast<double>(x) * x));
        float u = 0.0f, v = 0.0f;
        if (r != 0.0f) {
            const float phi = x == 0.0f ? 1.5707964f
                                        : static_cast<float>(std::acos(static_cast<double>(x) / rho));
            if (y == 0.0f) {
                u = 0.49999994f;
            } else {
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

void glmWeld(GlmModel* model, float epsilon) {
    const uint32_t numvertices = model->numvertices;
    // New index of every vertex; entry 0 keeps an unset corner at 0.
    uint32_t* remap = static_cast<uint32_t*>(
        __glmMalloc(sizeof(uint32_t) * (static_cast<size_t>(numvertices) + 1)));
    remap[0] = 0;

    // Unique vertex k is written over position k of the same array: k never
    // exceeds the vertex being read, and positions below it are done.
    float* v = model->vertices;
    uint32_t count = 0;
    if (!(epsilon > 0.0f)) {
        // No difference is less than zero (or a non-number): nothing merges.
        for (uint32_t i = 1; i <= numvertices; i++) remap[i] = i;
        count = numvertices;
    } else {
        const CellKeys keys(epsilon);
        CellTable cells;
        // Next unique vertex in the same cell (lists run from high to low indices).
        uint32_t* next_in_cell = static_cast<uint32_t*>(
            __glmMalloc(sizeof(uint32_t) * (static_cast<size_t>(numvertices) + 1)));
        // Vertices in no particular spatial order make every lookup a cache
        // miss into a large table; fetching the cells of a vertex a few steps
        // ahead keeps the cost per vertex flat as the model grows.
        constexpr uint32_t kAhead = 8;
        auto prefetchCells = [&](uint32_t i) {
            const float* ahead = &v[3 * static_cast<size_t>(i)];
            if (!finite(ahead)) return;
            // A fetch needs no exact bounds: the cells of c -/+ epsilon.
            int64_t first[3], last[3];
            for (int axis = 0; axis < 3; axis++) {
                first[axis] = keys.key(ahead[axis] - epsilon);
                last[axis] = keys.key(ahead[axis] + epsilon);
                if (last[axis] - first[axis] > 2) return;  // far from the origin: keyed by value
            }
            int64_t key[3];
            for (key[0] = first[0]; key[0] <= last[0]; key[0]++)
                for (key[1] = first[1]; key[1] <= last[1]; key[1]++)
                    for (key[2] = first[2]; key[2] <= last[2]; key[2]++) cells.prefetch(key);
        };
        for (uint32_t i = 1; i <= numvertices; i++) {
            // Positions ahead are still unread originals: uniques are only
            // written at or below the vertex being read.
            if (i + kAhead <= numvertices) prefetchCells(i + kAhead);
            float vertex[3];
            std::memcpy(vertex, &v[3 * static_cast<size_t>(i)], sizeof vertex);
            uint32_t found = 0;
            const bool is_finite = finite(vertex);
            if (is_finite) {
                int64_t first[3], last[3];
                for (int axis = 0; axis < 3; axis++) keys.span(vertex[axis], &first[axis], &last[axis]);
                int64_t key[3];
                for (key[0] = first[0]; key[0] <= last[0]; key[0]++) {
                    for (key[1] = first[1]; key[1] <= last[1]; key[1]++) {
                        for (key[2] = first[2]; key[2] <= last[2]; key[2]++) {
                            const CellTable::Cell* cell = cells.find(key);
                            if (cell == nullptr) continue;
                            if ((found == 0 || cell->head < found) && within(cell->position, vertex, epsilon))
                                found = cell->head;
                            for (uint32_t u = cell->second; u != 0; u = next_in_cell[u]) {
                                if ((found == 0 || u < found) &&
                                    within(&v[3 * static_cast<size_t>(u)], vertex, epsilon))
                                    found = u;
                            }
                        }
                    }
                }
            }
            if (found == 0) {
                found = ++count;
                std::memcpy(&v[3 * static_cast<size_t>(count)], vertex, sizeof vertex);
                if (is_finite) {
                    const int64_t key[3] = {keys.key(vertex[0]), keys.key(vertex[1]),
                                            keys.key(vertex[2])};
                    next_in_cell[count] = cells.push(key, count, vertex);
                }
            }
            remap[i] = found;
        }
        std::free(next_in_cell);
    }

    for (uint32_t i = 0; i < model->numtriangles; i++) {
        for (int j = 0; j < 3; j++) {
            assert(T(i).vindices[j] <= model->numvertices);
            T(i).vindices[j] = remap[T(i).vindices[j]];
        }
    }
    std::free(remap);

    model->numvertices = count;
    model->vertices = static_cast<float*>(
        __glmRealloc(model->vertices, sizeof(float) * 3 * (static_cast<size_t>(count) + 1)));
}
