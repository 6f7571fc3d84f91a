// File access for the reader: regular files only, read with pread in pieces
// that end at a command boundary, never more than the size the file had when
// it was opened. Reading stops early at the end of a file that shrinks; a
// mapping would fault on the pages of a file truncated under it instead.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

Pieces::Pieces(const InputFile& file, uint64_t begin, uint64_t end) : file_(file), offset_(begin), end_(end) {
    if (end_ > file.size()) end_ = file.size();
    if (offset_ >= end_) finished_ = true;
}

Pieces::~Pieces() { std::free(buffer_); }

bool Pieces::next(const char** begin, const char** end) {
    if (handed_ > 0) {
        buffer_[handed_] = saved_;
        held_ -= handed_;
        std::memmove(buffer_, buffer_ + handed_, held_);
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
        size_t cut = held_;
        if (!finished_) {
            // The last line start where a command begins, past what is known to hold none.
            cut = 0;
            const char* stop = buffer_ + searched;
            for (const char* p = buffer_ + held_ - 1; p > stop;) {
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
                searched = held_ > 1 ? held_ - 1 : 0;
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
