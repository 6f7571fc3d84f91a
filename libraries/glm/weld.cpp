// SPDX-License-Identifier: MIT
// glmWeld: merging vertices that lie within epsilon of each other.
//
// The checks below guard reads and writes inside the model's arrays and name
// the violated condition in their diagnostic; the library is built with
// assertions on in every build type.
#include <cassert>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "libraries/glm/glm_internal.h"

#define T(x) (model->triangles[(x)])

namespace {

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

// The scratch arrays of one weld, carved from a single allocation. Touching
// fresh pages costs more than the work done on them, so the weld touches as
// little fresh memory as it can: one block that the allocator can hand back
// whole to the next weld, with large blocks aligned to huge pages so that
// every page of them can be one.
class ScratchBlock {
public:
    // Bytes that take<T>(count) uses.
    template <typename T>
    static size_t bytesFor(size_t count) {
        return (sizeof(T) * count + kLine - 1) & ~(kLine - 1);
    }

    explicit ScratchBlock(size_t bytes) {
        const size_t slack = bytes >= kHugePage ? kHugePage : 0;
        raw_ = static_cast<char*>(__glmMalloc(bytes + slack + kLine));
        const uintptr_t align = slack != 0 ? kHugePage : kLine;
        next_ = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw_) + align - 1) & ~(align - 1));
        end_ = next_ + bytes;
        __glmAdviseHugePages(next_, bytes);
    }
    ~ScratchBlock() { std::free(raw_); }
    ScratchBlock(const ScratchBlock&) = delete;
    ScratchBlock& operator=(const ScratchBlock&) = delete;

    // count Ts from the block, starting on a cache line.
    template <typename T>
    T* take(size_t count) {
        T* data = reinterpret_cast<T*>(next_);
        next_ += bytesFor<T>(count);
        assert(next_ <= end_);
        return data;
    }

private:
    static constexpr size_t kLine = 64;
    static constexpr size_t kHugePage = size_t(2) << 20;
    char* raw_;
    char* next_;
    char* end_;
};

// How vertices map to the cells that the weld groups them by. The cells have
// a side of 4 epsilon: a cluster of near copies then lies in few cells, and
// two vertices within epsilon lie in cells that differ by at most one on
// every axis. A vertex's key holds its cell code above `indexBits` bits and
// its index below; the code holds the cell of each axis, counted from one
// below the lowest (so that a neighbour on either side has a code too), at
// shift[axis], z lowest.
struct CellGrid {
    double perSide;     // cells per unit of coordinate: 1 / (4 epsilon)
    int64_t lowest[3];  // the lowest cell on each axis
    int shift[3];       // bit position of each axis in a code
    int codeBits;       // bits of a code
    int indexBits;      // bits of a key below the code

    // The cell of coordinate c along an axis: floor(c * perSide). The product
    // is monotone in c and, with |c * perSide| below 2^50, off by less than a
    // quarter of a cell, so coordinates less than epsilon (a quarter of a
    // cell) apart still land at most one cell apart.
    int64_t cell(float c) const {
        const double q = static_cast<double>(c) * perSide;
        const int64_t t = static_cast<int64_t>(q);
        return t - (q < static_cast<double>(t) ? 1 : 0);
    }

    uint64_t key(const float* vertex, uint32_t index) const {
        uint64_t code = 0;
        for (int axis = 0; axis < 3; axis++)
            code |= static_cast<uint64_t>(cell(vertex[axis]) - lowest[axis] + 1) << shift[axis];
        return code << indexBits | index;
    }
};

// Plans the grid for the finite vertices whose bounds are given; false when
// some coordinate lies so far out, in cells, that products lose the cell, or
// when codes and indices do not fit 63 bits together (the top bit of a key
// stays free for the end marker of weldByGroups).
bool planGrid(const float* lowestCoordinate, const float* highestCoordinate, uint32_t numvertices, float epsilon,
              CellGrid* grid) {
    grid->perSide = 1.0 / (4.0 * static_cast<double>(epsilon));
    int bits[3];
    for (int axis = 0; axis < 3; axis++) {
        const double low = static_cast<double>(lowestCoordinate[axis]) * grid->perSide;
        const double high = static_cast<double>(highestCoordinate[axis]) * grid->perSide;
        if (!(std::fabs(low) < kCellLimit && std::fabs(high) < kCellLimit)) return false;
        grid->lowest[axis] = grid->cell(lowestCoordinate[axis]);
        // Room for a neighbour on either side.
        const uint64_t span = static_cast<uint64_t>(grid->cell(highestCoordinate[axis]) - grid->lowest[axis]) + 3;
        bits[axis] = 0;
        while ((uint64_t(1) << bits[axis]) < span) bits[axis]++;
    }
    grid->indexBits = 1;
    while ((uint64_t(1) << grid->indexBits) <= numvertices) grid->indexBits++;
    grid->codeBits = bits[0] + bits[1] + bits[2];
    grid->shift[0] = bits[1] + bits[2];
    grid->shift[1] = bits[2];
    grid->shift[2] = 0;
    return grid->indexBits + grid->codeBits <= 63;
}

// Radix digits of at most this many bits: the counters of a digit and the
// current line of each of its buckets stay in the cache while it is sorted.
constexpr int kDigitBits = 11;

size_t sortCounterCount(int codeBits) {
    const int digits = (codeBits + kDigitBits - 1) / kDigitBits;
    return static_cast<size_t>(digits) << kDigitBits;
}

// Sorts keys by their code, the bits from `low` up, keeping the order of
// keys with equal codes: least significant digit first, digits of equal
// width, all counted in one pass. Returns the array that holds the result,
// `keys` or `spare`; `counters` holds sortCounterCount(codeBits) entries.
uint64_t* sortByCode(uint64_t* keys, uint64_t* spare, size_t count, int low, int codeBits, uint32_t* counters) {
    const int digits = (codeBits + kDigitBits - 1) / kDigitBits;
    const int width = (codeBits + digits - 1) / digits;
    const size_t buckets = size_t(1) << width;
    std::fill(counters, counters + digits * buckets, 0u);
    for (size_t n = 0; n < count; n++) {
        const uint64_t code = keys[n] >> low;
        for (int d = 0; d < digits; d++) counters[d * buckets + ((code >> (d * width)) & (buckets - 1))]++;
    }
    for (int d = 0; d < digits; d++) {
        uint32_t* counter = &counters[d * buckets];
        // A digit that all keys share would leave them where they are.
        if (std::find(counter, counter + buckets, static_cast<uint32_t>(count)) != counter + buckets) continue;
        uint32_t total = 0;
        for (size_t bucket = 0; bucket < buckets; bucket++) {
            const uint32_t here = counter[bucket];
            counter[bucket] = total;
            total += here;
        }
        const int shift = low + d * width;
        for (size_t n = 0; n < count; n++) spare[counter[(keys[n] >> shift) & (buckets - 1)]++] = keys[n];
        std::swap(keys, spare);
    }
    return keys;
}

// Union-find over cells, with path halving; a union keeps the lower root, so
// that a group's root is its first cell. ring[] links each group's cells in
// a cycle: a union splices the two cycles into one.
struct CellGroups {
    uint32_t* parent;
    uint32_t* ring;

    uint32_t root(uint32_t c) const {
        while (parent[c] != c) {
            parent[c] = parent[parent[c]];
            c = parent[c];
        }
        return c;
    }

    void unite(uint32_t a, uint32_t b) const {
        const uint32_t ra = root(a);
        const uint32_t rb = root(b);
        if (ra == rb) return;
        if (ra < rb) {
            parent[rb] = ra;
        } else {
            parent[ra] = rb;
        }
        std::swap(ring[a], ring[b]);
    }
};

// Groups of neighbouring occupied cells with at most this many vertices are
// welded by comparing each vertex with the group's earlier uniques.
constexpr size_t kSmallGroup = 32;

// Scratch arrays that weldByGroups needs for `count` finite vertices, in bytes.
size_t groupScratchBytes(size_t count, int codeBits) {
    return 2 * ScratchBlock::bytesFor<uint64_t>(count + 1) + ScratchBlock::bytesFor<uint32_t>(count) +
           ScratchBlock::bytesFor<uint8_t>(count) + ScratchBlock::bytesFor<uint32_t>(sortCounterCount(codeBits));
}

// Welds the `count` finite vertices by groups of neighbouring cells: a group
// of cells connected through neighbours holds, with each vertex, every
// vertex within epsilon of it, so welding each group by itself in index
// order gives what welding all vertices in order gives. Sorted by cell, the
// work on each group is local, where a hash of all cells would miss the
// cache at every vertex of a large model. rep[i] becomes vertex i's
// representative; non-finite vertices are their own. Vertices of groups too
// large to compare pairwise are appended to `rest`, to be welded together
// with the hash.
void weldByGroups(const float* v, uint32_t numvertices, size_t count, const CellGrid& grid, float epsilon,
                  ScratchBlock& block, uint32_t* rep, std::vector<uint32_t>& rest) {
    uint64_t* keys = block.take<uint64_t>(count + 1);
    uint64_t* spare = block.take<uint64_t>(count + 1);
    uint32_t* ring = block.take<uint32_t>(count);
    uint8_t* groupSize = block.take<uint8_t>(count);
    uint32_t* counters = block.take<uint32_t>(sortCounterCount(grid.codeBits));

    // Past the last key, one whose code is beyond every cell and its
    // neighbours (the codes leave the top bit free) ends each walk over cells.
    keys[count] = spare[count] = ~uint64_t(0);
    size_t n = 0;
    for (uint32_t i = 1; i <= numvertices; i++) {
        const float* vertex = &v[3 * static_cast<size_t>(i)];
        if (finite(vertex)) keys[n++] = grid.key(vertex, i);
    }
    assert(n == count);
    // Keys come in index order and the sort is stable: each cell's vertices
    // stay in index order.
    const uint64_t* sorted = sortByCode(keys, spare, count, grid.indexBits, grid.codeBits, counters);
    const int indexBits = grid.indexBits;
    const uint64_t indexMask = (uint64_t(1) << indexBits) - 1;
    // The array the sort left free, room for two 32-bit entries per key,
    // holds first the code of each cell, then, once the cells are joined,
    // the first key of each cell followed by the groups' member lists.
    uint64_t* cellCode = sorted == keys ? spare : keys;
    uint32_t* cellStart = reinterpret_cast<uint32_t*>(cellCode);

    // Cells: runs of equal codes. This pass, and the one that finds their
    // first keys, write at every key and keep what they wrote at the first
    // key of a cell: a cell holds one key or two as often as more, which no
    // branch predicts.
    size_t cells = 0;
    uint64_t previous = ~uint64_t(0);  // no code: codes have at most 63 bits
    for (size_t k = 0; k < count; k++) {
        const uint64_t code = sorted[k] >> indexBits;
        cellCode[cells] = code;
        cells += code != previous;
        previous = code;
    }
    cellCode[cells] = sorted[count] >> indexBits;

    // Join each cell with its neighbours that come later in code order: the
    // next cell along z, and the cells of columns (x, y + 1) and
    // (x + 1, y - 1 .. y + 1) whose z differ by at most one. The codes of
    // each of these columns rise with the cell's own, so one cursor per
    // column walks the cells once. The parents take the representatives'
    // array (past entry 0, which must stay 0) until the groups are welded.
    const CellGroups groups{rep + 1, ring};
    for (uint32_t c = 0; c < cells; c++) groups.parent[c] = groups.ring[c] = c;
    const uint64_t yStep = uint64_t(1) << grid.shift[1];
    const uint64_t xStep = uint64_t(1) << grid.shift[0];
    const uint64_t columnSteps[4] = {yStep, xStep - yStep, xStep, xStep + yStep};
    size_t cursor[4] = {0, 0, 0, 0};
    for (uint32_t a = 0; a < cells; a++) {
        const uint64_t own = cellCode[a];
        if (cellCode[a + 1] == own + 1) groups.unite(a, a + 1);
        for (int k = 0; k < 4; k++) {
            const uint64_t below = own + columnSteps[k] - 1;
            size_t& b = cursor[k];
            // A cursor mostly stays or moves one cell: that step costs no branch.
            b += cellCode[b] < below;
            while (cellCode[b] < below) b++;
            for (size_t c = b; cellCode[c] <= below + 2; c++) groups.unite(a, static_cast<uint32_t>(c));
        }
    }

    cells = 0;
    previous = ~uint64_t(0);
    for (size_t k = 0; k < count; k++) {
        const uint64_t code = sorted[k] >> indexBits;
        cellStart[cells] = static_cast<uint32_t>(k);
        cells += code != previous;
        previous = code;
    }
    cellStart[cells] = static_cast<uint32_t>(count);

    // The members of each small group, in index order, one group after the
    // other in the order of their first cells. A group is visited from its
    // first cell, which every later cell of it follows in code order, and its
    // cells are marked as they are visited.
    constexpr uint32_t kVisited = ~uint32_t(0);
    uint32_t* order = cellStart + cells + 1;
    size_t listed = 0;
    size_t groupCount = 0;
    for (uint32_t c = 0; c < cells; c++) {
        if (ring[c] == kVisited) continue;
        uint32_t* members = &order[listed];
        size_t size = 0;
        uint32_t cell = c;
        do {
            for (size_t k = cellStart[cell]; k < cellStart[cell + 1]; k++)
                members[size++] = static_cast<uint32_t>(sorted[k] & indexMask);
            const uint32_t next = ring[cell];
            ring[cell] = kVisited;
            cell = next;
        } while (cell != c);
        if (size > kSmallGroup) {
            // Too large to compare pairwise: the group goes to the hash.
            rest.insert(rest.end(), members, members + size);
            continue;
        }
        // Each cell is in index order, but its group's cells are not.
        if (size <= 8) {
            // Each member goes to its rank: a fixed count of comparisons
            // and no branch on the indices.
            uint32_t eight[8];
            for (size_t m = 0; m < 8; m++) eight[m] = m < size ? members[m] : ~uint32_t(0);
            for (size_t m = 0; m < size; m++) {
                size_t rank = 0;
                for (size_t other = 0; other < 8; other++) rank += eight[other] < eight[m];
                members[rank] = eight[m];
            }
        } else {
            for (size_t m = 1; m < size; m++) {
                const uint32_t index = members[m];
                size_t at = m;
                for (; at > 0 && members[at - 1] > index; at--) members[at] = members[at - 1];
                members[at] = index;
            }
        }
        listed += size;
        groupSize[groupCount++] = static_cast<uint8_t>(size);
    }

    // Each small group: every vertex compared with the group's uniques so
    // far, lowest index first. The vertices lie anywhere in the model, so
    // their positions and results are fetched some vertices ahead.
    constexpr size_t kAhead = 16;
    float uniques[kSmallGroup][3];
    uint32_t uniqueIndex[kSmallGroup];
    size_t first = 0;
    for (size_t g = 0; g < groupCount; g++) {
        const size_t end = first + groupSize[g];
        size_t uniqueCount = 0;
        for (size_t m = first; m < end; m++) {
            if (m + kAhead < listed) {
                __builtin_prefetch(&v[3 * static_cast<size_t>(order[m + kAhead])]);
                __builtin_prefetch(&rep[order[m + kAhead]], 1);
            }
            const uint32_t index = order[m];
            const float* vertex = &v[3 * static_cast<size_t>(index)];
            uint32_t found = 0;
            for (size_t u = 0; u < uniqueCount && found == 0; u++) {
                if (within(uniques[u], vertex, epsilon)) found = uniqueIndex[u];
            }
            if (found == 0) {
                found = index;
                std::memcpy(uniques[uniqueCount], vertex, sizeof uniques[0]);
                uniqueIndex[uniqueCount++] = found;
            }
            rep[index] = found;
        }
        first = end;
    }
    if (count < numvertices) {
        for (uint32_t i = 1; i <= numvertices; i++) {
            if (!finite(&v[3 * static_cast<size_t>(i)])) rep[i] = i;
        }
    }
}
}  // namespace

void glmWeld(GlmModel* model, float epsilon) {
    const uint32_t numvertices = model->numvertices;
    float* v = model->vertices;

    // No difference is less than zero (or a non-number): nothing merges. A
    // vertex with a coordinate that is not finite matches nothing. The
    // bounds of the finite vertices bound their cells, since a cell grows
    // with the coordinate.
    const bool merging = epsilon > 0.0f;
    const float infinity = std::numeric_limits<float>::infinity();
    float lowestCoordinate[3] = {infinity, infinity, infinity};
    float highestCoordinate[3] = {-infinity, -infinity, -infinity};
    size_t finiteCount = 0;
    if (merging) {
        for (uint32_t i = 1; i <= numvertices; i++) {
            const float* vertex = &v[3 * static_cast<size_t>(i)];
            if (!finite(vertex)) continue;
            for (int axis = 0; axis < 3; axis++) {
                lowestCoordinate[axis] = std::min(lowestCoordinate[axis], vertex[axis]);
                highestCoordinate[axis] = std::max(highestCoordinate[axis], vertex[axis]);
            }
            finiteCount++;
        }
    }
    // Coordinates too far out for the grid send every vertex to the hash.
    CellGrid grid{};
    const bool byGroups =
        finiteCount > 0 && planGrid(lowestCoordinate, highestCoordinate, numvertices, epsilon, &grid);

    ScratchBlock block(ScratchBlock::bytesFor<uint32_t>(static_cast<size_t>(numvertices) + 1) +
                       (byGroups ? groupScratchBytes(finiteCount, grid.codeBits) : 0));
    // New index of every vertex; entry 0 keeps an unset corner at 0. Until
    // the end it holds each vertex's representative: the vertex itself when
    // it is unique, else the unique vertex it joins.
    uint32_t* remap = block.take<uint32_t>(static_cast<size_t>(numvertices) + 1);
    remap[0] = 0;
    std::vector<uint32_t> rest;
    if (byGroups) {
        weldByGroups(v, numvertices, finiteCount, grid, epsilon, block, remap, rest);
    } else {
        for (uint32_t i = 1; i <= numvertices; i++) {
            remap[i] = i;
            if (merging && finite(&v[3 * static_cast<size_t>(i)])) rest.push_back(i);
        }
    }
    if (!rest.empty()) {
        std::sort(rest.begin(), rest.end());
        ScratchBlock lists(ScratchBlock::bytesFor<uint32_t>(static_cast<size_t>(numvertices) + 1));
        weldInOrder(v, rest.data(), rest.size(), CellKeys(epsilon), epsilon, remap,
                    lists.take<uint32_t>(static_cast<size_t>(numvertices) + 1));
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
    // The count first: should the array fail to shrink, the model stays whole.
    model->numvertices = count;
    model->vertices = static_cast<float*>(
        __glmRealloc(model->vertices, sizeof(float) * 3 * (static_cast<size_t>(count) + 1)));
}
