/*
 * reader_input.h — OBJ and MTL files read in pieces that end at a command
 * boundary, so that every piece parses as if it were the text in one block.
 */
#ifndef GLM_READER_INPUT_H
#define GLM_READER_INPUT_H

#include <cstddef>
#include <cstdint>

#include "libraries/glm/glm_internal.h"

namespace glm_reader {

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

    // The file's device and inode, which tell two names of one file apart
    // from two files.
    uint64_t device() const { return device_; }
    uint64_t inode() const { return inode_; }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t start_ = 0;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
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

}  // namespace glm_reader

#endif /* GLM_READER_INPUT_H */
