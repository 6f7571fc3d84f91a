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
#include <algorithm>
#include <utility>
#include <vector>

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
        __glmAdviseHugePages(slots_, capacity * sizeof(Slot));
        __glmAdviseHugePages(occupied_, capacity / 8 * sizeof(uint64_t));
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


// Welds the vertices listed in `order` (ascending indices) among themselves,
// in that order, with the hash of cells: rep[i] becomes the lowest-numbered
// earlier unique vertex of the list within epsilon of vertex i, or i itself.
// Correct for any list that holds, with each vertex, every vertex within
// epsilon of it. next_in_cell is scratch indexed by vertex.
void weldInOrder(const float* v, const uint32_t* order, size_t count, const CellKeys& keys, float epsilon,
                 uint32_t* rep, uint32_t* next_in_cell) {
    CellTable cells;
    // Vertices in no particular spatial order make every lookup a cache
    // miss into a large table; fetching the cells of a vertex a few steps
    // ahead keeps the cost per vertex down as the model grows.
    constexpr size_t kAhead = 8;
    auto prefetchCells = [&](uint32_t i) {
        const float* ahead = &v[3 * static_cast<size_t>(i)];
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
    for (size_t n = 0; n < count; n++) {
        if (n + kAhead < count) prefetchCells(order[n + kAhead]);
        const uint32_t i = order[n];
        const float* vertex = &v[3 * static_cast<size_t>(i)];
        uint32_t found = 0;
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
                        if ((found == 0 || u < found) && within(&v[3 * static_cast<size_t>(u)], vertex, epsilon))
                            found = u;
                    }
                }
            }
        }
        if (found == 0) {
            found = i;
            const int64_t own[3] = {keys.key(vertex[0]), keys.key(vertex[1]), keys.key(vertex[2])};
            next_in_cell[i] = cells.push(own, i, vertex);
        }
        rep[i] = found;
    }
}

// An array of fresh memory for one weld: large ones get huge pages, since
// first touching pages costs more than the work done on them.
template <typename T>
class Scratch {
public:
    explicit Scratch(size_t count) : data_(static_cast<T*>(__glmMalloc(sizeof(T) * (count + 1)))) {
        __glmAdviseHugePages(data_, sizeof(T) * (count + 1));
    }
    ~Scratch() { std::free(data_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    T* get() { return data_; }
    T& operator[](size_t n) { return data_[n]; }

private:
    T* data_;
};

// Sorts keys by their bits from `low` up to the highest bit `all` holds,
// keeping the order of keys equal there: least significant digit first, 12
// bits at a time, with the counts of every digit taken in one pass.
void sortKeys(uint64_t*& keys, uint64_t*& scratch, size_t count, int low, uint64_t all) {
    constexpr int kBits = 12;
    constexpr size_t kBuckets = size_t(1) << kBits;
    int digits = 0;
    while (low + digits * kBits < 64 && (all >> (low + digits * kBits)) != 0) digits++;
    if (digits == 0) return;
    std::vector<size_t> histograms(kBuckets * static_cast<size_t>(digits), 0);
    for (size_t n = 0; n < count; n++) {
        for (int d = 0; d < digits; d++) histograms[kBuckets * d + ((keys[n] >> (low + d * kBits)) & (kBuckets - 1))]++;
    }
    for (int d = 0; d < digits; d++) {
        size_t* histogram = &histograms[kBuckets * d];
        size_t total = 0;
        for (size_t bucket = 0; bucket < kBuckets; bucket++) {
            const size_t here = histogram[bucket];
            histogram[bucket] = total;
            total += here;
        }
        const int shift = low + d * kBits;
        for (size_t n = 0; n < count; n++) scratch[histogram[(keys[n] >> shift) & (kBuckets - 1)]++] = keys[n];
        std::swap(keys, scratch);
    }
}

// Union-find over cells, with path halving; a union keeps the lower root.
uint32_t findRoot(uint32_t* parent, uint32_t c) {
    while (parent[c] != c) {
        parent[c] = parent[parent[c]];
        c = parent[c];
    }
    return c;
}

void unite(uint32_t* parent, uint32_t a, uint32_t b) {
    a = findRoot(parent, a);
    b = findRoot(parent, b);
    if (a < b) {
        parent[b] = a;
    } else if (b < a) {
        parent[a] = b;
    }
}

// Groups of neighbouring occupied cells with at most this many vertices are
// welded by comparing each vertex with the group's earlier uniques.
constexpr size_t kSmallGroup = 32;

// Welds vertices by groups of neighbouring cells. Each key holds a vertex's
// cell code above `indexBits` bits and the vertex index below; a code holds
// the cell index of each axis (counted from 1, so that a neighbour on either
// side has a code too) at shift[axis], z lowest. Cells have a side of at
// least twice epsilon, so two vertices within epsilon lie in cells that
// differ by at most one on every axis: a group of cells connected through
// such neighbours holds, with each vertex, every vertex within epsilon of
// it, and welding each group by itself in index order gives what welding all
// vertices in order gives. Sorted by cell, the work on each group is local,
// where the hash of all cells would miss the cache at every vertex of a
// large model. Vertices of groups too large to compare pairwise are appended
// to `rest`, to be welded together with the hash.
void weldByGroups(const float* v, uint64_t* keys, size_t count, int indexBits, const int* shift, float epsilon,
                  uint32_t* rep, std::vector<uint32_t>& rest) {
    uint64_t all = 0;
    for (size_t n = 0; n < count; n++) all |= keys[n];
    Scratch<uint64_t> other(count);
    uint64_t* sorted = keys;
    uint64_t* scratch = other.get();
    // Keys come in index order, and the sort is stable: a cell's vertices
    // stay in index order.
    sortKeys(sorted, scratch, count, indexBits, all);
    const uint64_t indexMask = (uint64_t(1) << indexBits) - 1;

    // Cells: runs of equal codes (the arrays are sized for a cell per
    // vertex; pages past the cells found are never touched).
    Scratch<uint32_t> cellStart(count + 1);  // first key of each cell, and the end
    Scratch<uint64_t> cellCode(count);
    size_t cells = 0;
    for (size_t n = 0; n < count; n++) {
        const uint64_t code = sorted[n] >> indexBits;
        if (n == 0 || code != cellCode[cells - 1]) {
            cellStart[cells] = static_cast<uint32_t>(n);
            cellCode[cells++] = code;
        }
    }
    cellStart[cells] = static_cast<uint32_t>(count);

    // Join neighbouring cells, column by column: a column is a run of cells
    // with the same x and y, in z order. Cells next to each other in a
    // column are joined, and so are the cells of a column and of each of its
    // four neighbour columns that come later in code order, (x, y + 1) and
    // (x + 1, y - 1 .. y + 1), whose z differ by at most one. The columns of
    // each neighbour offset rise with the column's own, so one cursor per
    // offset walks the columns once.
    Scratch<uint32_t> parent(cells);
    const int columnShift = shift[1];
    const uint64_t zMask = (uint64_t(1) << columnShift) - 1;
    Scratch<uint32_t> columnStart(cells + 1);  // first cell of each column, and the end
    Scratch<uint64_t> columnCode(cells);       // x and y of each column
    size_t columns = 0;
    for (size_t c = 0; c < cells; c++) {
        parent[c] = static_cast<uint32_t>(c);
        const uint64_t column = cellCode[c] >> columnShift;
        if (c == 0 || column != columnCode[columns - 1]) {
            columnStart[columns] = static_cast<uint32_t>(c);
            columnCode[columns++] = column;
        } else if (cellCode[c] == cellCode[c - 1] + 1) {
            unite(parent.get(), static_cast<uint32_t>(c - 1), static_cast<uint32_t>(c));
        }
    }
    columnStart[columns] = static_cast<uint32_t>(cells);
    const int offsets[4][2] = {{0, 1}, {1, -1}, {1, 0}, {1, 1}};
    for (const auto& offset : offsets) {
        const uint64_t delta = (uint64_t(offset[0]) << (shift[0] - columnShift)) + static_cast<uint64_t>(int64_t(offset[1]));
        size_t cursor = 0;
        for (size_t k = 0; k < columns && cursor < columns; k++) {
            const uint64_t wanted = columnCode[k] + delta;
            while (cursor < columns && columnCode[cursor] < wanted) cursor++;
            if (cursor == columns || columnCode[cursor] != wanted) continue;
            // Both columns in z order: join the cells whose z differ by at most one.
            size_t b = columnStart[cursor];
            const size_t bEnd = columnStart[cursor + 1];
            for (size_t a = columnStart[k]; a < columnStart[k + 1]; a++) {
                const uint64_t z = cellCode[a] & zMask;
                while (b < bEnd && (cellCode[b] & zMask) + 1 < z) b++;
                for (size_t n = b; n < bEnd && (cellCode[n] & zMask) <= z + 1; n++) {
                    unite(parent.get(), static_cast<uint32_t>(a), static_cast<uint32_t>(n));
                }
            }
        }
    }

    // Each group as a list of its cells in code order, from its root (its
    // first cell): after[c] is the next cell of c's group, or c itself at the end.
    Scratch<uint32_t> after(cells);
    Scratch<uint32_t> last(cells);  // by root: the group's last cell so far
    for (size_t c = 0; c < cells; c++) {
        const uint32_t root = findRoot(parent.get(), static_cast<uint32_t>(c));
        after[c] = static_cast<uint32_t>(c);
        if (root != c) after[last[root]] = static_cast<uint32_t>(c);
        last[root] = static_cast<uint32_t>(c);
    }

    // Each small group: its vertices in index order, each compared with the
    // group's uniques so far, lowest index first.
    uint32_t members[kSmallGroup];
    uint32_t uniques[kSmallGroup];
    constexpr size_t kAhead = 32;  // keys whose positions are fetched ahead
    size_t fetched = 0;
    for (size_t c = 0; c < cells; c++) {
        if (parent[c] != c) continue;  // not a root
        // The positions and results of the vertices a little ahead in cell
        // order, wherever they lie.
        for (const size_t ahead = std::min(count, cellStart[c] + kAhead); fetched < ahead; fetched++) {
            __builtin_prefetch(&v[3 * (sorted[fetched] & indexMask)]);
            __builtin_prefetch(&rep[sorted[fetched] & indexMask], 1);
        }
        size_t size = 0;
        for (uint32_t cell = static_cast<uint32_t>(c);; cell = after[cell]) {
            size += cellStart[cell + 1] - cellStart[cell];
            if (after[cell] == cell) break;
        }
        if (size > kSmallGroup) {
            for (uint32_t cell = static_cast<uint32_t>(c);; cell = after[cell]) {
                for (size_t n = cellStart[cell]; n < cellStart[cell + 1]; n++) {
                    rest.push_back(static_cast<uint32_t>(sorted[n] & indexMask));
                }
                if (after[cell] == cell) break;
            }
            continue;
        }
        size = 0;
        for (uint32_t cell = static_cast<uint32_t>(c);; cell = after[cell]) {
            for (size_t n = cellStart[cell]; n < cellStart[cell + 1]; n++) {
                // Insertion by index: the group is small.
                const uint32_t index = static_cast<uint32_t>(sorted[n] & indexMask);
                size_t at = size++;
                for (; at > 0 && members[at - 1] > index; at--) members[at] = members[at - 1];
                members[at] = index;
            }
            if (after[cell] == cell) break;
        }
        size_t count_uniques = 0;
        for (size_t m = 0; m < size; m++) {
            const float* vertex = &v[3 * static_cast<size_t>(members[m])];
            uint32_t found = 0;
            for (size_t u = 0; u < count_uniques && found == 0; u++) {
                if (within(&v[3 * static_cast<size_t>(uniques[u])], vertex, epsilon)) found = uniques[u];
            }
            if (found == 0) {
                found = members[m];
                uniques[count_uniques++] = found;
            }
            rep[members[m]] = found;
        }
    }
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
    // New index of every vertex; entry 0 keeps an unset corner at 0. Until
    // the end it holds each vertex's representative: the vertex itself when
    // it is unique, else the unique vertex it joins.
    uint32_t* remap = static_cast<uint32_t*>(
        __glmMalloc(sizeof(uint32_t) * (static_cast<size_t>(numvertices) + 1)));
    __glmAdviseHugePages(remap, sizeof(uint32_t) * (static_cast<size_t>(numvertices) + 1));
    remap[0] = 0;
    float* v = model->vertices;

    // No difference is less than zero (or a non-number): nothing merges. A
    // vertex with a coordinate that is not finite matches nothing.
    if (!(epsilon > 0.0f)) {
        for (uint32_t i = 1; i <= numvertices; i++) remap[i] = i;
    } else {
        const CellKeys keys(epsilon);
        // Groups are formed over cells of side 4 epsilon (twice the hash's):
        // a cluster of near copies then lies in fewer cells, and two
        // vertices within epsilon still lie in cells that differ by at most
        // one on every axis.
        const CellKeys groupKeys(2.0f * epsilon);
        std::vector<uint32_t> rest;
        // The keys of the lowest and highest coordinates bound every key,
        // since a cell's key grows with the coordinate. Keys by value (far
        // from the origin), or cell codes and vertex indices that do not fit
        // 64 bits together, send every vertex to the hash.
        float lowestCoordinate[3] = {0, 0, 0};
        float highestCoordinate[3] = {0, 0, 0};
        size_t finiteCount = 0;
        for (uint32_t i = 1; i <= numvertices; i++) {
            remap[i] = i;
            const float* vertex = &v[3 * static_cast<size_t>(i)];
            if (!finite(vertex)) continue;
            for (int axis = 0; axis < 3; axis++) {
                if (finiteCount == 0 || vertex[axis] < lowestCoordinate[axis]) lowestCoordinate[axis] = vertex[axis];
                if (finiteCount == 0 || vertex[axis] > highestCoordinate[axis]) highestCoordinate[axis] = vertex[axis];
            }
            finiteCount++;
        }
        int64_t lowest[3];
        int bits[3] = {0, 0, 0};
        int indexBits = 1;
        while ((uint64_t(1) << indexBits) <= numvertices) indexBits++;
        bool byGroups = finiteCount > 0;
        for (int axis = 0; axis < 3 && byGroups; axis++) {
            lowest[axis] = groupKeys.key(lowestCoordinate[axis]);
            const int64_t highest = groupKeys.key(highestCoordinate[axis]);
            byGroups = lowest[axis] < kValueKey && highest < kValueKey;
            // Room for a neighbour on either side.
            const uint64_t span = static_cast<uint64_t>(highest - lowest[axis]) + 3;
            while (bits[axis] < 63 && (uint64_t(1) << bits[axis]) < span) bits[axis]++;
        }
        byGroups = byGroups && indexBits + bits[0] + bits[1] + bits[2] <= 64;
        if (byGroups) {
            const int shift[3] = {bits[1] + bits[2], bits[2], 0};
            Scratch<uint64_t> cellKeys(finiteCount);
            size_t count = 0;
            for (uint32_t i = 1; i <= numvertices; i++) {
                const float* vertex = &v[3 * static_cast<size_t>(i)];
                if (!finite(vertex)) continue;
                uint64_t code = 0;
                for (int axis = 0; axis < 3; axis++) {
                    code |= static_cast<uint64_t>(groupKeys.key(vertex[axis]) - lowest[axis] + 1) << shift[axis];
                }
                cellKeys[count++] = code << indexBits | i;
            }
            weldByGroups(v, cellKeys.get(), count, indexBits, shift, epsilon, remap, rest);
        } else {
            for (uint32_t i = 1; i <= numvertices; i++) {
                if (finite(&v[3 * static_cast<size_t>(i)])) rest.push_back(i);
            }
        }
        if (!rest.empty()) {
            std::sort(rest.begin(), rest.end());
            uint32_t* next_in_cell = static_cast<uint32_t*>(
                __glmMalloc(sizeof(uint32_t) * (static_cast<size_t>(numvertices) + 1)));
            weldInOrder(v, rest.data(), rest.size(), keys, epsilon, remap, next_in_cell);
            std::free(next_in_cell);
        }
    }

    // Unique vertex k is written over position k of the same array: k never
    // exceeds the vertex being read, and positions below it are done.
    uint32_t count = 0;
    for (uint32_t i = 1; i <= numvertices; i++) {
        // The representative of a vertex a little ahead, wherever it lies.
        if (i + 16 <= numvertices) __builtin_prefetch(&remap[remap[i + 16]]);
        if (remap[i] == i) {
            ++count;
            for (int axis = 0; axis < 3; axis++) v[3 * static_cast<size_t>(count) + axis] = v[3 * static_cast<size_t>(i) + axis];
            remap[i] = count;
        } else {
            remap[i] = remap[remap[i]];
        }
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
