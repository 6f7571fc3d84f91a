// SPDX-License-Identifier: MIT
// File access for the reader: regular files only, read with pread in pieces
// that end at a command boundary, never more than the size the file had when
// it was opened. Reading stops early at the end of a file that shrinks; a
// mapping would fault on the pages of a file truncated under it instead.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libraries/glm/reader_input.h"
#include "libraries/glm/reader_scanner.h"

namespace glm_reader {

GlmReaderFileHook fileHook = nullptr;
size_t pieceBytes = DEFAULT_PIECE_BYTES;

InputFile::~InputFile() {
    if (fd_ >= 0) close(fd_);
}

bool InputFile::open(const char* path) {
    fd_ = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat info;
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return false;
    size_ = static_cast<uint64_t>(info.st_size);
    device_ = static_cast<uint64_t>(info.st_dev);
    inode_ = static_cast<uint64_t>(info.st_ino);
    if (fileHook != nullptr) fileHook(path);

    // A UTF-8 byte-order mark is passed over. Text in UTF-16 or UTF-32 is
    // told by its byte-order mark or, without one, by the NUL bytes that an
    // ASCII character (every command begins with one) leaves among the first
    // four bytes.
    unsigned char b[4] = {0, 0, 0, 0};
    const ptrdiff_t got = readAt(0, reinterpret_cast<char*>(b), size_ < 4 ? static_cast<size_t>(size_) : 4);
    if (got < 0) return false;
    if (got >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) start_ = 3;
    if (got >= 4 && ((b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) ||
                     (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF))) {
        wide_ = "UTF-32";
    } else if (got >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        wide_ = "UTF-16";
    } else if (got >= 4) {
        const bool nul[4] = {b[0] == 0, b[1] == 0, b[2] == 0, b[3] == 0};
        if ((!nul[0] && nul[1] && nul[2] && nul[3]) || (nul[0] && nul[1] && nul[2] && !nul[3])) {
            wide_ = "UTF-32";
        } else if ((!nul[0] && nul[1] && !nul[2] && nul[3]) || (nul[0] && !nul[1] && nul[2] && !nul[3])) {
            wide_ = "UTF-16";
        }
    }
    return true;
}

ptrdiff_t InputFile::readAt(uint64_t offset, char* into, size_t bytes) const {
    size_t got = 0;
    while (got < bytes) {
        const ssize_t n = pread(fd_, into + got, bytes - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return got > 0 ? static_cast<ptrdiff_t>(got) : -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ptrdiff_t>(got);
}

uint64_t InputFile::lineAt(uint64_t offset) const {
    if (offset > size_) offset = size_;
    if (offset < countedTo_) {
        countedTo_ = 0;
        lineEnds_ = 0;
        afterCarriageReturn_ = false;
    }
    char chunk[16384];
    while (countedTo_ < offset) {
        const uint64_t left = offset - countedTo_;
        const size_t want = left < sizeof chunk ? static_cast<size_t>(left) : sizeof chunk;
        const ptrdiff_t got = readAt(countedTo_, chunk, want);
        if (got <= 0) return 0;
        for (ptrdiff_t i = 0; i < got; ++i) {
            const char c = chunk[i];
            if (c == '\n') {
                if (!afterCarriageReturn_) ++lineEnds_;
                afterCarriageReturn_ = false;
            } else {
                if (c == '\r') ++lineEnds_;
                afterCarriageReturn_ = c == '\r';
            }
        }
        countedTo_ += static_cast<uint64_t>(got);
    }
    return lineEnds_ + 1;
}

uint64_t Report::compose(const char* text, char* out, size_t size) const {
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    const char* name = place.name != nullptr ? place.name : modelName_;
    const uint64_t line = place.file != nullptr ? place.file->lineAt(place.offset) : 0;
    if (line > 0) {
        std::snprintf(out, size, "%s:%llu: %.*s", name, static_cast<unsigned long long>(line),
                      static_cast<int>(length), text);
    } else {
        std::snprintf(out, size, "%s: %.*s", name, static_cast<int>(length), text);
    }
    return line;
}

SkippedWords::Meeting SkippedWords::meet(std::string_view word) {
    word = word.substr(0, WORD_LIMIT);  // as messages quote it
    for (const std::string& seen : words_) {
        if (seen == word) return AGAIN;
    }
    if (words_.size() < WORDS) {
        words_.emplace_back(word);
        return FIRST;
    }
    if (pastLimit_) return AGAIN;
    pastLimit_ = true;
    return FIRST_PAST_LIMIT;
}

bool commandStartsAt(const char* text, const char* line) {
    const char c = *line;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!(c == '#' || (letter && c != 'i' && c != 'I' && c != 'n' && c != 'N'))) return false;
    const char* q = line;
    while (q > text && isSpace(q[-1])) --q;
    const char* wordStart = q;
    while (wordStart > text && !isSpace(wordStart[-1])) --wordStart;
    if (wordStart == text) return false;
    return *wordStart != 'f';
}

Pieces::Pieces(const InputFile& file, uint64_t begin, uint64_t end, LineEnds lineEnds)
    : file_(file), offset_(begin), end_(end), lineEnds_(lineEnds) {
    if (end_ > file.size()) end_ = file.size();
    if (offset_ >= end_) finished_ = true;
}

Pieces::~Pieces() { std::free(buffer_); }

bool Pieces::next(const char** begin, const char** end) {
    if (handed_ > 0) {
        buffer_[handed_] = saved_;
        held_ -= handed_;
        std::memmove(buffer_, buffer_ + handed_, held_);
        rewritten_ -= handed_;
        if (lineStart_ >= handed_) {
            lineStart_ -= handed_;
            searchedTo_ -= handed_;
            blankTo_ = blankTo_ >= handed_ ? blankTo_ - handed_ : 0;
        } else {
            lineStart_ = searchedTo_ = blankTo_ = 0;
            commentKnown_ = false;
        }
        handed_ = 0;
    }
    if (buffer_ == nullptr) {
        capacity_ = pieceBytes < 16 ? 16 : pieceBytes;
        buffer_ = static_cast<char*>(__glmMalloc(capacity_ + PIECE_PADDING));
    }
    size_t searched = 0;  // bytes already known to hold no place to cut
    for (;;) {
        while (!finished_ && held_ < capacity_) {
            const uint64_t left = end_ - offset_;
            const size_t want = capacity_ - held_ < left ? capacity_ - held_ : static_cast<size_t>(left);
            const ptrdiff_t n = file_.readAt(offset_, buffer_ + held_, want);
            if (n <= 0) {
                failed_ = n < 0;
                finished_ = true;
                break;
            }
            held_ += static_cast<size_t>(n);
            offset_ += static_cast<uint64_t>(n);
            if (offset_ >= end_ || static_cast<size_t>(n) < want) finished_ = true;
        }
        if (held_ == 0) return false;
        if (lineEnds_ == LineEnds::Lenient) rewriteLineEnds();
        size_t cut = held_;
        if (!finished_) {
            // The last line start where a command begins, past what is known
            // to hold none, among the bytes whose line ends are settled.
            const size_t settled = lineEnds_ == LineEnds::Lenient ? rewritten_ : held_;
            cut = 0;
            const char* stop = buffer_ + searched;
            for (const char* p = buffer_ + (settled > 0 ? settled - 1 : 0); p > stop;) {
                const char* newline = static_cast<const char*>(memrchr(stop, '\n', static_cast<size_t>(p - stop)));
                if (newline == nullptr) break;
                if (commandStartsAt(buffer_, newline + 1)) {
                    cut = static_cast<size_t>(newline + 1 - buffer_);
                    break;
                }
                p = newline;
            }
            if (cut == 0) {
                // A stretch without a command start: read on into a larger buffer.
                searched = settled > 1 ? settled - 1 : 0;
                capacity_ *= 2;
                buffer_ = static_cast<char*>(__glmRealloc(buffer_, capacity_ + PIECE_PADDING));
                continue;
            }
        }
        handed_ = cut;
        saved_ = buffer_[cut];
        buffer_[cut] = '\0';
        *begin = buffer_;
        *end = buffer_ + cut;
        return true;
    }
}

}  // namespace glm_reader

namespace glm_reader {
namespace {

// The first byte c in [p, end), or end.
const char* find(const char* p, const char* end, char c) {
    const void* found = std::memchr(p, c, static_cast<size_t>(end - p));
    return found != nullptr ? static_cast<const char*>(found) : end;
}

}  // namespace

bool Pieces::commentLine(size_t at) {
    // The line's start is the last LF before `at`; bytes before searchedTo_
    // back to lineStart_ are known to hold none, so each byte is searched
    // once however many lines are joined into one.
    const size_t from = searchedTo_ > lineStart_ ? searchedTo_ : lineStart_;
    if (at > from) {
        const void* newline = memrchr(buffer_ + from, '\n', at - from);
        if (newline != nullptr) {
            lineStart_ = static_cast<size_t>(static_cast<const char*>(newline) + 1 - buffer_);
            blankTo_ = lineStart_;
            commentKnown_ = false;
        }
        searchedTo_ = at;
    }
    if (!commentKnown_) {
        // The first word decides; a line of nothing but blanks (joined lines
        // among them) so far is not a comment yet, and its blanks are not
        // looked at again.
        size_t i = blankTo_ > lineStart_ ? blankTo_ : lineStart_;
        while (i < at && (buffer_[i] == ' ' || buffer_[i] == '\t')) ++i;
        if (i >= at) {
            blankTo_ = at;
            return false;
        }
        comment_ = buffer_[i] == '#';
        commentKnown_ = true;
    }
    return comment_;
}

void Pieces::rewriteLineEnds() {
    char* const b = buffer_;
    const size_t n = held_;
    size_t i = rewritten_;
    // The next backslash and the next CR, each searched for once from where
    // the last was found (the C library's memchr passes over text fastest).
    const char* backslash = b + i;
    const char* carriageReturn = b + i;
    bool searched = false;
    while (i < n) {
        if (!searched || backslash < b + i) backslash = find(b + i, b + n, '\\');
        if (!searched || carriageReturn < b + i) carriageReturn = find(b + i, b + n, '\r');
        searched = true;
        const size_t at = static_cast<size_t>((backslash < carriageReturn ? backslash : carriageReturn) - b);
        if (at >= n) {
            i = n;
            break;
        }
        // What a CR or backslash means depends on up to two bytes after it;
        // near the end of what is held, wait for them unless there are none.
        const size_t known = n - at - 1;
        i = at;  // what comes before is known to need nothing
        if (b[at] == '\r') {
            if (known == 0 && !finished_) break;
            if (known > 0 && b[at + 1] == '\n') {
                i = at + 2;
            } else {
                b[at] = '\n';
                i = at + 1;
            }
            continue;
        }
        if (known == 0) {
            if (!finished_) break;
            i = n;
            break;
        }
        size_t length = 0;  // the backslash and its line end
        if (b[at + 1] == '\n') {
            length = 2;
        } else if (b[at + 1] == '\r') {
            if (known == 1 && !finished_) break;
            length = known > 1 && b[at + 2] == '\n' ? 3 : 2;
        }
        if (length == 0 || commentLine(at)) {
            i = at + 1;
            continue;
        }
        std::memset(b + at, ' ', length);
        i = at + length;
        searchedTo_ = i;
    }
    rewritten_ = i;
}

}  // namespace glm_reader
