// SPDX-License-Identifier: MIT
// Reading the OBJ file, a large one in two halves on two threads.
//
// Both threads write straight into the model's arrays, so nothing is copied
// when they are done: a counting pass over both halves (one per thread) tells
// how many vertices, normals, texture coordinates and triangles the first half
// holds, and the second half's reading starts its entries after those. The
// count reads lines the way common files write them ("v x y z", "f a b c d");
// where it is wrong (commands sharing a line, faces continued on the next
// line) the second half's work is thrown away and the first thread reads on
// through it, so the count only decides the speed, never the model.
//
// The second half's reading cannot know the group and usemtl in effect where
// it starts; it records them as inherited, and the merge fills them in.
// Anything with an effect outside its half (a material library, an error)
// makes it give up, and the first thread then reads that half itself, in
// order, so the model and the messages are those of one reading in order.
// A helper thread never ends the process: when memory runs out there, or no
// thread can be made, the first thread reads on alone.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>

#include "libraries/glm/reader_parallel.h"
#include "libraries/glm/reader_scanner.h"

namespace glm_reader {

size_t splitThreshold = size_t(4) << 20;

namespace {

LineEnds lineEndsOf(const ObjReading& reading) {
    return reading.libraries.lenient ? LineEnds::Lenient : LineEnds::Classic;
}

// Reads the pieces of [begin, end) into the reading; false when it stopped.
// A file that cannot be read on is one that cannot be opened, to the reading
// in order; a second-half reading gives up.
bool readRange(ObjReading& reading, const InputFile& file, uint64_t begin, uint64_t end) {
    const bool lenient = reading.libraries.lenient;
    Pieces pieces(file, begin, end, lineEndsOf(reading));
    const char* text;
    const char* textEnd;
    while (pieces.next(&text, &textEnd)) {
        if (reading.stop != nullptr && reading.stop->load(std::memory_order_relaxed)) return false;
        reading.pieceBegin = text;
        reading.pieceOffset = pieces.offset();
        if (!(lenient ? readObjTextLenient(reading, text, textEnd) : readObjText(reading, text, textEnd))) {
            return false;
        }
    }
    if (!pieces.failed()) return true;
    if (!reading.ownsModel) return false;
    if (Report* report = reading.libraries.report) report->nowhere();
    __glmFatalError("glmReadOBJ() failed: can't open data file \"%s\".", reading.model->pathname);
}

// A helper thread never ends the process: a fatal error there (memory
// running out) makes it give up, and the calling thread does its work.
struct HelperGaveUp {};
void helperWarning(void*, const char*) {}
void helperFatal(void*, const char*) { throw HelperGaveUp{}; }
const GlmMessageSink helperSink = {helperWarning, helperFatal, nullptr};

// Runs body on a helper thread; false when it gave up.
template <typename Body>
bool asHelper(Body body) {
    __glmSetMessageSink(&helperSink);
    try {
        body();
        return true;
    } catch (...) {
        return false;
    }
}

// Makes room for at least `needed` entries of `width` elements, at least
// doubling, so that filling is linear.
template <typename T>
void grow(Fill<T>& fill, uint64_t needed, size_t width) {
    if (needed <= fill.end) return;
    uint64_t entries = fill.end * 2;
    if (entries < needed) entries = needed;
    if (entries < 64) entries = 64;
    fill.data = static_cast<T*>(__glmRealloc(fill.data, entries * width * sizeof(T)));
    __glmAdviseHugePages(fill.data, entries * width * sizeof(T));
    fill.end = entries;
}

// The reading in order grows a full array.
bool growWhenFull(ObjReading& reading, int array) {
    switch (array) {
    case VERTICES:
        grow(reading.vertices, reading.vertices.next + 1, 3);
        break;
    case NORMALS:
        grow(reading.normals, reading.normals.next + 1, 3);
        break;
    case TEXCOORDS:
        grow(reading.texcoords, reading.texcoords.next + 1, 2);
        break;
    default:
        grow(reading.triangles, reading.triangles.next + 1, 1);
        break;
    }
    return true;
}

// A reading of the second half gives up when its room runs out.
bool giveUp(ObjReading&, int) { return false; }

struct Counts {
    uint64_t vertices = 0, normals = 0, texcoords = 0, triangles = 0;
};

// The bits set in a 16-bit mask. Inline: without a popcount instruction in
// the target (x86-64's baseline has none) the builtin is a library call.
inline unsigned bitsSet16(unsigned x) {
    x = x - ((x >> 1) & 0x5555u);
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return (x + (x >> 8)) & 0x1Fu;
}

// The end of the line at p (its '\n', or end), adding the words after p[0]
// up to it to *words when counting (a word begins where a byte other than a
// space follows a space). Reads whole blocks of 16 bytes, which the piece's
// padding allows past its end.
template <bool COUNT>
inline const char* lineEnd(const char* p, const char* end, uint64_t* words) {
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i space = _mm_set1_epi8(' ');
    unsigned spaceBefore = 0;  // bit 0: the byte before the block is a space
    for (;; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, newline)));
        if (end - p < 16) ends |= 1u << (end - p);
        unsigned spaces = 0;
        unsigned starts = 0;
        if (COUNT) {
            spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, space)));
            starts = ~spaces & ((spaces << 1) | spaceBefore);
        }
        if (ends != 0) {
            const unsigned at = static_cast<unsigned>(__builtin_ctz(ends));
            if (COUNT) *words += bitsSet16(starts & ((1u << at) - 1));
            return p + at;
        }
        if (COUNT) {
            *words += bitsSet16(starts & 0xFFFFu);
            spaceBefore = spaces >> 15;
        }
    }
#else
    bool spaceBefore = false;
    for (; p < end && *p != '\n'; ++p) {
        if (COUNT) *words += *p != ' ' && spaceBefore;
        spaceBefore = *p == ' ';
    }
    return p;
#endif
}

// Counts the lines of [begin, end) as the common forms read: a "v", "vn" or
// "vt" line is one entry, a face line "f a b c ..." of k corners k - 2
// triangles. The counts only size the arrays; where the text is unusual they
// are wrong, and then the reading grows its arrays or reads on. No count
// exceeds what the range's bytes can hold (a vertex line takes at least 7
// bytes, "v 0 0 0", a normal 8, a texture coordinate 4, and each triangle
// past a face's first one more corner of 2), so that text made to be
// counted high costs no memory that reading it would not.
Counts countRange(const InputFile& file, uint64_t begin, uint64_t end, LineEnds lineEnds) {
    Counts counts;
    Pieces pieces(file, begin, end, lineEnds);
    const char* text;
    const char* textEnd;
    while (pieces.next(&text, &textEnd)) {
        uint64_t faces = 0;
        uint64_t faceWords = 0;
        for (const char* p = text; p < textEnd;) {
            const char c0 = p[0];
            const char c1 = p[1];
            if (c0 == 'f' && c1 == ' ') {
                ++faces;
                p = lineEnd<true>(p, textEnd, &faceWords) + 1;
                continue;
            }
            if (c0 == 'v') {
                counts.vertices += c1 == ' ' || c1 == '\t';
                counts.normals += c1 == 'n';
                counts.texcoords += c1 == 't';
            }
            p = lineEnd<false>(p, textEnd, nullptr) + 1;
        }
        counts.triangles += faceWords > 2 * faces ? faceWords - 2 * faces : 0;
    }
    const uint64_t bytes = end - begin;
    auto atMost = [](uint64_t& count, uint64_t most) {
        if (count > most) count = most;
    };
    atMost(counts.vertices, bytes / 7);
    atMost(counts.normals, bytes / 8);
    atMost(counts.texcoords, bytes / 4);
    atMost(counts.triangles, bytes / 2);
    return counts;
}

// Whether a line start follows a line that ends in a backslash, which the
// lenient rules join to it.
bool afterBackslash(const char* text, const char* line) {
    const char* p = line - 1;  // the LF
    if (p > text && p[-1] == '\r') --p;
    return p > text && p[-1] == '\\';
}

// Where to split [start, size): the first line past the middle where a
// command begins, or 0 when there is none.
uint64_t findSplit(const InputFile& file, LineEnds lineEnds) {
    const uint64_t start = file.start();
    const uint64_t size = file.size();
    if (size - start < splitThreshold || size - start < 2) return 0;
    constexpr size_t WINDOW = 64 << 10;
    constexpr size_t BEFORE = 256;  // bytes before the window's first line, for the word before it
    std::unique_ptr<char[]> window(new char[BEFORE + WINDOW]);
    for (uint64_t from = start + (size - start) / 2; from < size;) {
        const uint64_t at = from - start >= BEFORE ? from - BEFORE : start;
        const ptrdiff_t got = file.readAt(at, window.get(), static_cast<size_t>(from - at) + WINDOW);
        if (got <= static_cast<ptrdiff_t>(from - at)) return 0;
        const char* text = window.get();
        const char* end = text + got;
        for (const char* p = text + (from - at); p < end;) {
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (newline == nullptr || newline + 1 >= end) break;
            if (commandStartsAt(text, newline + 1) &&
                !(lineEnds == LineEnds::Lenient && afterBackslash(text, newline + 1))) {
                return at + static_cast<uint64_t>(newline + 1 - text);
            }
            p = newline + 1;
        }
        from = at + static_cast<uint64_t>(got);
        if (from >= size) return 0;
        from -= 1;  // a newline at the window's last byte starts a line in the next one
    }
    return 0;
}

// The second half's reading on its own thread, stopped and joined however
// the first thread leaves (a fatal-error handler may unwind it).
class SecondHalf {
public:
    ObjReading reading;
    bool complete = false;
    std::atomic<bool> stop{false};

    // False when no thread could be made.
    bool start(const InputFile& file, uint64_t begin, uint64_t end) {
        reading.stop = &stop;
        try {
            thread_ = std::thread([this, &file, begin, end] {
                bool read = false;
                complete = asHelper([&] { read = readRange(reading, file, begin, end); }) && read;
            });
        } catch (const std::exception&) {
            return false;  // no thread to be had
        }
        return true;
    }
    bool running() const { return thread_.joinable(); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    void abandon() {
        stop.store(true, std::memory_order_relaxed);
        join();
        complete = false;
    }
    ~SecondHalf() { abandon(); }

private:
    std::thread thread_;
};

// The first half's reading while the second is read: its arrays end where
// the second half's entries begin, until the second half is given up.
struct FirstHalf {
    SecondHalf* second;
    uint64_t capacity[4];  // entries allotted in each array
};

// Lets the first half's reading use each array up to its allotted end.
void openWholeArrays(ObjReading& reading, const FirstHalf& first) {
    reading.vertices.end = first.capacity[VERTICES];
    reading.normals.end = first.capacity[NORMALS];
    reading.texcoords.end = first.capacity[TEXCOORDS];
    reading.triangles.end = first.capacity[TRIANGLES];
}

bool firstHalfFull(ObjReading& reading, int array) {
    FirstHalf& first = *static_cast<FirstHalf*>(reading.owner);
    if (first.second->running()) {
        first.second->abandon();
        openWholeArrays(reading, first);
    }
    reading.full = growWhenFull;
    reading.owner = nullptr;
    return growWhenFull(reading, array);
}

template <typename T>
void allot(Fill<T>& fill, uint64_t entries, size_t width) {
    fill.data = static_cast<T*>(__glmMalloc((entries > 0 ? entries : 1) * width * sizeof(T)));
    __glmAdviseHugePages(fill.data, entries * width * sizeof(T));
    fill.end = entries;
}

// Adds the second half's reading to the first's, as if the first had read on.
void merge(ObjReading& reading, ObjReading& second) {
    reading.vertices.next = second.vertices.next;
    reading.normals.next = second.normals.next;
    reading.texcoords.next = second.texcoords.next;
    reading.triangles.next = second.triangles.next;

    std::vector<uint32_t> groupOf(second.groups.names.size());
    for (size_t i = 0; i < groupOf.size(); ++i) groupOf[i] = reading.groups.id(second.groups.names[i]);
    std::vector<uint32_t> usemtlOf(second.usemtls.names.size());
    for (size_t i = 0; i < usemtlOf.size(); ++i) usemtlOf[i] = reading.usemtls.id(second.usemtls.names[i]);
    const uint32_t inheritedGroup = reading.group;
    const uint32_t inheritedUsemtl = reading.usemtl;
    auto group = [&](uint32_t id) { return id == INHERITED ? inheritedGroup : groupOf[id]; };
    auto usemtl = [&](uint32_t id) {
        return id == INHERITED ? inheritedUsemtl : id == NO_USEMTL ? NO_USEMTL : usemtlOf[id];
    };
    for (const Segment& segment : second.segments) {
        reading.segments.push_back(
            {group(segment.group), usemtl(segment.usemtl), segment.first, segment.byUsemtl, segment.at});
    }
    reading.group = group(second.group);
    reading.usemtl = usemtl(second.usemtl);
    warnDeferred(reading, second.deferred);
}

}  // namespace

void readObjFile(ObjReading& reading, const InputFile& file) {
    reading.full = growWhenFull;
    reading.file = &file;
    const LineEnds lineEnds = lineEndsOf(reading);
    const uint64_t split = findSplit(file, lineEnds);
    if (split == 0) {
        readRange(reading, file, file.start(), file.size());
        return;
    }

    Counts counts[2];
    bool counted = false;  // the helper counted the second half
    {
        // Joined however this thread leaves.
        struct Joiner {
            std::thread thread;
            ~Joiner() {
                if (thread.joinable()) thread.join();
            }
        } counter;
        try {
            counter.thread = std::thread(
                [&] { counted = asHelper([&] { counts[1] = countRange(file, split, file.size(), lineEnds); }); });
        } catch (const std::exception&) {
            // No thread to be had: one reading in order.
        }
        counts[0] = countRange(file, file.start(), split, lineEnds);
    }
    if (!counted) {
        // No helper thread, or it gave up: one reading in order.
        readRange(reading, file, file.start(), file.size());
        return;
    }
    const Counts& firstCounts = counts[0];
    FirstHalf first;
    first.capacity[VERTICES] = 1 + counts[0].vertices + counts[1].vertices;
    first.capacity[NORMALS] = 1 + counts[0].normals + counts[1].normals;
    first.capacity[TEXCOORDS] = 1 + counts[0].texcoords + counts[1].texcoords;
    first.capacity[TRIANGLES] = counts[0].triangles + counts[1].triangles;
    allot(reading.vertices, first.capacity[VERTICES], 3);
    allot(reading.normals, first.capacity[NORMALS], 3);
    allot(reading.texcoords, first.capacity[TEXCOORDS], 2);
    allot(reading.triangles, first.capacity[TRIANGLES], 1);

    SecondHalf second;
    ObjReading& half = second.reading;
    half.model = reading.model;
    half.file = &file;
    half.libraries.lenient = reading.libraries.lenient;
    half.full = giveUp;
    half.vertices = {reading.vertices.data, 1 + firstCounts.vertices, first.capacity[VERTICES]};
    half.normals = {reading.normals.data, 1 + firstCounts.normals, first.capacity[NORMALS]};
    half.texcoords = {reading.texcoords.data, 1 + firstCounts.texcoords, first.capacity[TEXCOORDS]};
    half.triangles = {reading.triangles.data, firstCounts.triangles, first.capacity[TRIANGLES]};
    half.group = INHERITED;
    half.usemtl = INHERITED;
    half.segments.push_back({INHERITED, INHERITED, firstCounts.triangles, false, 0});

    first.second = &second;
    reading.full = firstHalfFull;
    reading.owner = &first;
    reading.vertices.end = half.vertices.next;
    reading.normals.end = half.normals.next;
    reading.texcoords.end = half.texcoords.next;
    reading.triangles.end = half.triangles.next;
    if (!second.start(file, split, file.size())) {
        openWholeArrays(reading, first);
        reading.full = growWhenFull;
        reading.owner = nullptr;
        readRange(reading, file, file.start(), file.size());
        return;
    }

    readRange(reading, file, file.start(), split);
    second.join();
    const bool inPlace = reading.vertices.next == 1 + firstCounts.vertices &&
                         reading.normals.next == 1 + firstCounts.normals &&
                         reading.texcoords.next == 1 + firstCounts.texcoords &&
                         reading.triangles.next == firstCounts.triangles;
    if (reading.full == firstHalfFull) {
        // The first half fitted its room: lift the limit for what follows.
        openWholeArrays(reading, first);
        reading.full = growWhenFull;
        reading.owner = nullptr;
    }
    if (second.complete && inPlace) {
        merge(reading, half);
    } else {
        readRange(reading, file, split, file.size());
    }
}

namespace {

bool stopAtTriangle(ObjReading&, int) { return false; }

}  // namespace

uint64_t locateFace(const InputFile& file, GlmModel* model, bool lenient, uint64_t triangle) {
    // The reading writes into the model's arrays, which hold what it reads
    // there already; it stops when it has no room for the triangle.
    ObjReading probe;
    probe.model = model;
    probe.locating = true;
    probe.file = &file;
    probe.libraries.lenient = lenient;
    probe.full = stopAtTriangle;
    probe.vertices = {model->vertices, 1, uint64_t(model->numvertices) + 1};
    probe.normals = {model->normals, 1, model->normals != nullptr ? uint64_t(model->numnormals) + 1 : 1};
    probe.texcoords = {model->texcoords, 1, model->texcoords != nullptr ? uint64_t(model->numtexcoords) + 1 : 1};
    probe.triangles = {model->triangles, 0, triangle};
    probe.group = probe.groups.id("default");
    probe.segments.push_back({probe.group, NO_USEMTL, 0, false, 0});
    readRange(probe, file, file.start(), file.size());
    return probe.stoppedAt;
}

}  // namespace glm_reader
