/* SPDX-License-Identifier: MIT */
/*
 * reader_input.h — OBJ and MTL files read in pieces that end at a command
 * boundary, so that every piece parses as if it were the text in one block.
 */
#ifndef GLM_READER_INPUT_H
#define GLM_READER_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

    // The 1-based line that holds the byte at offset, counting LF, CR LF and
    // a CR alone as line ends; 0 when the file cannot be read that far. Lines
    // are counted only when a message needs one: from the last offset asked
    // for when it lies before this one, else from the start. Not for use by
    // two threads at once.
    uint64_t lineAt(uint64_t offset) const;

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t start_ = 0;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
    const char* wide_ = nullptr;
    // Where lineAt stopped: the offset, the line ends before it, and whether
    // the byte before it was a CR (whose LF, if one follows, ends no line).
    mutable uint64_t countedTo_ = 0;
    mutable uint64_t lineEnds_ = 0;
    mutable bool afterCarriageReturn_ = false;
};

// Bytes of a piece of text held at most while reading, when no line is longer.
constexpr size_t DEFAULT_PIECE_BYTES = size_t(256) << 10;

// Bytes a piece's buffer holds beyond its end: the NUL byte, and room for
// readers that load 16 bytes at a time.
constexpr size_t PIECE_PADDING = 64;

// How a line ends in text read by the lenient grammar (lineEnds): a CR
// alone ends a line as LF does, and a backslash just before a line end
// joins the next line to its own (except on a comment line).
enum class LineEnds { Classic, Lenient };

// A byte range of a file handed out in pieces. Each piece but the last ends
// just before a line that begins a command (see commandStartsAt), so a reader
// of the piece alone stops exactly where a reader of the whole text would
// begin that command. A piece is followed by a NUL byte. A stretch without
// such a line is held whole, however long.
//
// With lenient line ends, the text is handed out rewritten in place, keeping
// every byte's offset: a CR alone becomes LF, and a backslash with the line
// end after it becomes blanks, so that the joined lines read as one and no
// piece ends between them.
class Pieces {
public:
    Pieces(const InputFile& file, uint64_t begin, uint64_t end, LineEnds lineEnds = LineEnds::Classic);
    ~Pieces();
    Pieces(const Pieces&) = delete;
    Pieces& operator=(const Pieces&) = delete;

    // The next piece; false at the end of the range. A read error ends the range.
    bool next(const char** begin, const char** end);

    // A read error ended the range.
    bool failed() const { return failed_; }

    // The file offset of the first byte of the last piece handed out.
    uint64_t offset() const { return offset_ - held_; }

private:
    // Rewrites the lenient line ends of the bytes held, up to where the
    // bytes after them are known.
    void rewriteLineEnds();
    // Whether the line that holds buffer byte `at` is a comment line.
    bool commentLine(size_t at);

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
    LineEnds lineEnds_;
    size_t rewritten_ = 0;  // bytes from the buffer start whose line ends are rewritten
    // The line of the last backslash looked at: where it starts in the
    // buffer, how far it is known to hold no LF, how far nothing but blanks,
    // and whether it is a comment.
    size_t lineStart_ = 0;
    size_t searchedTo_ = 0;
    size_t blankTo_ = 0;
    bool commentKnown_ = false;
    bool comment_ = false;
};

// True when a reader of the whole text, having read everything before
// `line` (a line start inside text), would begin a new command exactly there:
// the line begins with a character that no number, corner or name can begin
// with (a letter other than i and n, which may begin "inf" or "nan", or '#'),
// and the last word before it is not a face keyword, which would take the
// line's first word as its first corner. `text` is where the text at hand
// begins; a last word that may reach back beyond it is not trusted.
bool commandStartsAt(const char* text, const char* line);

// A place in a file that a message of a load names as "file:line".
struct Place {
    const InputFile* file = nullptr;  // null: no line to blame
    const char* name = nullptr;       // the file as messages name it; null: the model's file
    uint64_t offset = 0;              // of the statement or word the message is about
};

// A load that reports its messages as values (glmLoadOBJ): the reader notes
// the place of what it works on before anything it does there may bring a
// message, and the load's message sink turns each message into
// "file:line: text". Noting happens only where a message may follow, never
// per statement read.
class Report {
public:
    explicit Report(const char* modelName) : modelName_(modelName) {}

    Place place;
    void at(const InputFile& file, const char* name, uint64_t offset) { place = Place{&file, name, offset}; }
    void nowhere() { place = Place(); }

    // The message for text at the noted place: "file:line: text", or
    // "file: text" without a line (trailing line ends of text dropped), cut
    // to size - 1 characters; returns the line, 0 for none.
    uint64_t compose(const char* text, char* out, size_t size) const;

private:
    const char* modelName_;
};

// Notes a place for the messages of the work done while it lives, and puts
// back the place noted before it when it goes, so that no message names a
// place whose work is done (or a file that is closed): an mtllib line's
// place holds while its library is read, each of the library's messages
// notes its own, and once the library is read no place is left noted.
class PlaceScope {
public:
    PlaceScope(Report* report, const Place& place) : report_(report) {
        if (report_ != nullptr) {
            kept_ = report_->place;
            report_->place = place;
        }
    }
    ~PlaceScope() {
        if (report_ != nullptr) report_->place = kept_;
    }
    PlaceScope(const PlaceScope&) = delete;
    PlaceScope& operator=(const PlaceScope&) = delete;

private:
    Report* report_;
    Place kept_;
};

// Statements the lenient rules skip, warned about once per word per file:
// the first of each word, up to WORDS words, then once that later words pass
// without a warning, so that no file can make warnings without end.
class SkippedWords {
public:
    static constexpr size_t WORDS = 16;
    enum Meeting { AGAIN, FIRST, FIRST_PAST_LIMIT };
    Meeting meet(std::string_view word);

private:
    std::vector<std::string> words_;
    bool pastLimit_ = false;
};

// Test hooks (glm_internal.h).
extern GlmReaderFileHook fileHook;
extern size_t pieceBytes;

}  // namespace glm_reader

#endif /* GLM_READER_INPUT_H */
