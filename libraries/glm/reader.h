/*
 * reader.h — the parts of the OBJ and MTL reader and what they share. Not part
 * of the library's interface.
 *
 *   reader_input.cpp     files read in pieces that end at a command boundary
 *   reader_scanner.h     the scanner: words, lines and numbers as scanf reads them
 *   reader_numbers.cpp   decimal text to float, correctly rounded
 *   reader_obj.cpp       the OBJ grammar, into an ObjReading
 *   reader_mtl.cpp       the material library
 *   reader_parallel.cpp  a large file read in two halves on two threads
 *   reader.cpp           glmReadOBJ: groups, materials, validation, facet normals
 *
 * The file is never held whole: it is read in pieces of a few hundred
 * kilobytes, each ending where a reader of the whole text would begin a new
 * command, so that every piece parses as if it were the text in one block.
 */
#ifndef GLM_READER_H
#define GLM_READER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "libraries/glm/glm_internal.h"

namespace glm_reader {

// Text from a file is quoted in messages as far as the line buffers of a
// reader built on fixed buffers would hold it, so that no line can make a
// message of any length: words, names and the rest of a line to 127
// characters (a 128-character buffer), the rest of a texture-map line to 259.
constexpr size_t WORD_LIMIT = 127;
constexpr size_t MAP_LINE_LIMIT = 259;

// ---- Input (reader_input.cpp) ------------------------------------------------

// A regular file opened for reading, read at most up to the size it had when
// it was opened, however it changes meanwhile.
class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // False when the file cannot be opened or is not a regular file. A FIFO
    // would block the open until a writer came, and a FIFO or a device may
    // never end, so the open does not wait and nothing else is read. The
    // file hook is called once the size is taken.
    bool open(const char* path);

    // Bytes of the file at offset (below size()); fewer at a file that shrank.
    // Returns the count, or -1 on a read error.
    ptrdiff_t readAt(uint64_t offset, char* into, size_t bytes) const;

    // Where the text starts (past a UTF-8 byte-order mark) and the size taken at open.
    uint64_t start() const { return start_; }
    uint64_t size() const { return size_; }

    // "UTF-16" or "UTF-32" for text in those encodings, which reads as
    // nothing the reader knows; null otherwise.
    const char* wideEncoding() const { return wide_; }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t start_ = 0;
    const char* wide_ = nullptr;
};

// Bytes of a piece of text held at most while reading, when no line is longer.
constexpr size_t DEFAULT_PIECE_BYTES = size_t(256) << 10;

// Bytes a piece's buffer holds beyond its end: the NUL byte, and room for
// readers that load 16 bytes at a time.
constexpr size_t PIECE_PADDING = 64;

// A byte range of a file handed out in pieces. Each piece but the last ends
// just before a line that begins a command (see commandStartsAt), so a reader
// of the piece alone stops exactly where a reader of the whole text would
// begin that command. A piece is followed by a NUL byte. A stretch without
// such a line is held whole, however long.
class Pieces {
public:
    Pieces(const InputFile& file, uint64_t begin, uint64_t end);
    ~Pieces();
    Pieces(const Pieces&) = delete;
    Pieces& operator=(const Pieces&) = delete;

    // The next piece; false at the end of the range. A read error ends the range.
    bool next(const char** begin, const char** end);

    // A read error ended the range.
    bool failed() const { return failed_; }

private:
    const InputFile& file_;
    uint64_t offset_;  // next byte of the file to read
    uint64_t end_;
    char* buffer_ = nullptr;
    size_t capacity_ = 0;  // bytes of text the buffer holds, PIECE_PADDING more allotted
    size_t held_ = 0;      // bytes read and not yet handed out, from the buffer start
    size_t handed_ = 0;    // bytes of the buffer handed out by the last call
    char saved_ = 0;       // the byte after the last piece, where its NUL stands
    bool finished_ = false;
    bool failed_ = false;
};

// True when a reader of the whole text, having read everything before
// `line` (a line start inside text), would begin a new command exactly there:
// the line begins with a character that no number, corner or name can begin
// with (a letter other than i and n, which may begin "inf" or "nan", or '#'),
// and the last word before it is not a face keyword, which would take the
// line's first word as its first corner. `text` is where the text at hand
// begins; a last word that may reach back beyond it is not trusted.
bool commandStartsAt(const char* text, const char* line);

// Test hooks (glm_internal.h).
extern GlmReaderFileHook fileHook;
extern size_t pieceBytes;
extern size_t splitThreshold;

// ---- The state of an OBJ reading (reader_obj.cpp, reader.cpp) ----------------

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
};

// The model's textures as the material libraries name them.
struct TextureTable {
    std::unordered_map<std::string, uint32_t> byName;  // texture of each file name
    size_t capacity = 0;                               // records allotted in the model's table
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
// order grows it, a reading of the second half gives up.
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
    TextureTable textures;

    // Room for one more entry; false when the reading must stop.
    template <typename T>
    bool room(Fill<T>& fill, int array) {
        return fill.next < fill.end || full(*this, array);
    }
    void startGroup(const std::string& name);
    void startUsemtl(const std::string& name);
};

// Reads OBJ text (followed by a NUL byte) into the reading. False when the
// reading stopped early: a second-half reading met something that only the
// reading in order may do (a material library, an error) or ran out of room.
bool readObjText(ObjReading& reading, const char* begin, const char* end);

// Reads a material library named by an mtllib line (reader_mtl.cpp).
void readMaterialLibrary(GlmModel* model, const char* name, TextureTable& textures);

// Reads the whole OBJ file into a reading that owns the model, a large file
// in two halves on two threads (reader_parallel.cpp).
void readObjFile(ObjReading& reading, const InputFile& file);

}  // namespace glm_reader

#endif /* GLM_READER_H */
