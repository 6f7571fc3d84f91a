// The OBJ and MTL reader.
//
// The file is read once into memory and scanned there; a reader built on
// stdio's scanf runs at a fraction of this speed.
// The scanner keeps the rules of the line-oriented reader it replaces: words
// are runs of non-blank characters, numbers skip any blanks before them,
// line ends included (so a face may continue on the next line), and a
// command's unused rest is skipped up to the line end.
//
// The OBJ file is read in one pass: arrays grow as they fill and are cut to
// their exact size at the end, and usemtl names are resolved once every
// material library the file names has been read, so a usemtl always refers
// to the last library, wherever the mtllib lines stand. Messages come in the
// order of a counting pass followed by a filling pass: library and texture
// messages and the fatal errors of the file's words as they are met, then
// one warning per unknown usemtl, then index validation. A material library
// is small and is still read twice, counting its materials first.
//
// A large file is read in two halves on two threads (see findSplit and
// Part), and the index check with the facet normals is shared between two
// threads as well; the model and the messages are those of one reading in
// order.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "libraries/glm/glm_internal.h"

namespace {

// Text from a file is quoted in messages as far as the line buffers of a
// reader built on fixed buffers would hold it, so that no line can make a
// message of any length: words, names and the rest of a line to 127
// characters (a 128-character buffer), the rest of a texture-map line to 259.
constexpr size_t WORD_LIMIT = 127;
constexpr size_t MAP_LINE_LIMIT = 259;

// Called between taking a file's size and reading it (tests change the file there).
GlmReaderFileHook readerFileHook = nullptr;

// The contents of a regular file, read into a buffer of our own and followed
// by a NUL byte, the sentinel the scanner relies on.
class FileContents {
public:
    FileContents() = default;
    FileContents(const FileContents&) = delete;
    FileContents& operator=(const FileContents&) = delete;
    ~FileContents() { std::free(data_); }

    // False when the file cannot be opened or read, or is not a regular
    // file. A FIFO would block the open until a writer comes, and a FIFO or a
    // device (/dev/zero) may never end, so the open does not wait and
    // anything but a regular file is refused before a byte is read.
    bool load(const char* path) {
        struct Descriptor {
            int fd;
            ~Descriptor() {
                if (fd >= 0) close(fd);
            }
        } file{open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
        if (file.fd < 0) return false;
        struct stat info;
        if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
            static_cast<uintmax_t>(info.st_size) >= SIZE_MAX) {
            return false;
        }
        if (readerFileHook != nullptr) readerFileHook(path);
        // At most the size fstat gave is read, stopping early at the end of
        // the file: a file that grows meanwhile is read as it was, one that
        // shrinks as far as it still goes. (A mapping would fault on the
        // pages of a file truncated under it, and lose its zero sentinel to
        // one that grew.)
        const size_t capacity = static_cast<size_t>(info.st_size);
        data_ = static_cast<char*>(__glmMalloc(capacity + 1));
        __glmAdviseHugePages(data_, capacity + 1);
        size_t got = 0;
        while (got < capacity) {
            const ssize_t n = read(file.fd, data_ + got, capacity - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        data_[got] = '\0';
        size_ = got;
        if (got >= 3 && std::memcmp(data_, "\xEF\xBB\xBF", 3) == 0) start_ = 3;
        return true;
    }

    // The contents after a UTF-8 byte-order mark, followed by a NUL byte.
    const char* begin() const { return data_ + start_; }
    const char* end() const { return data_ + size_; }

    // "UTF-16" or "UTF-32" for text in those encodings, which reads as
    // nothing the reader knows; null otherwise. Told by a byte-order mark or,
    // without one, by the NUL bytes that an ASCII character (every command
    // begins with one) leaves among the first four bytes.
    const char* wideEncoding() const {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(data_);
        if (size_ >= 4 && ((b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) ||
                           (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF))) {
            return "UTF-32";
        }
        if (size_ >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) return "UTF-16";
        if (size_ < 4) return nullptr;
        const bool nul[4] = {b[0] == 0, b[1] == 0, b[2] == 0, b[3] == 0};
        if ((!nul[0] && nul[1] && nul[2] && nul[3]) || (nul[0] && nul[1] && nul[2] && !nul[3])) return "UTF-32";
        if ((!nul[0] && nul[1] && !nul[2] && nul[3]) || (nul[0] && !nul[1] && nul[2] && !nul[3])) return "UTF-16";
        return nullptr;
    }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t start_ = 0;  // past a UTF-8 byte-order mark
};

inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The first `limit` characters of a text from the file, for messages.
std::string messageText(std::string_view text, size_t limit = WORD_LIMIT) {
    return std::string(text.substr(0, limit));
}

// Decimal text to the nearest float. Short numbers (the usual case) take an
// exact double computation: a mantissa below 2^53 times or over a power of
// ten up to 10^22 is correctly rounded in double, and rounding that double to
// float is correct unless it fell exactly on a halfway point between two
// floats. Everything else goes to the library's correctly rounded parser.
float convert(const char* digits, const char* end, bool negative, uint64_t mantissa, int exponent, bool exact) {
    static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (exact && mantissa < (uint64_t(1) << 53) && exponent >= -22 && exponent <= 22) {
        double d = static_cast<double>(mantissa);
        d = exponent < 0 ? d / powers[-exponent] : d * powers[exponent];
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        const bool halfway = (bits & 0x1FFFFFFFu) == 0x10000000u;
        const bool normalFloat = d == 0.0 || (d >= 0x1p-126 && d < 0x1p127);
        if (!halfway && normalFloat) {
            const float f = static_cast<float>(d);
            return negative ? -f : f;
        }
    }
    float parsed = 0.0f;
    const auto result = std::from_chars(digits, end, parsed, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Keep strtof's answer for overflow and underflow: infinity, or a tiny value or zero.
        parsed = std::strtof(std::string(digits, end).c_str(), nullptr);
    }
    return negative ? -parsed : parsed;
}

// A cursor over text in memory with the reading rules of scanf's %s, %d and
// %f. The text must be followed by a NUL byte (FileContents and WordBuffer
// guarantee it), so that number parsing stops there without bound checks.
class Scanner {
public:
    Scanner(const char* begin, const char* end) : p_(begin), end_(end) {}

    // The next run of non-blank characters; empty at the end of the text.
    std::string_view word() {
        while (p_ < end_ && isSpace(*p_)) ++p_;
        const char* start = p_;
        while (p_ < end_ && !isSpace(*p_)) ++p_;
        return std::string_view(start, static_cast<size_t>(p_ - start));
    }

    // Everything up to the line end, without it; the cursor moves past it.
    // A line end is LF or CR LF, or a CR that ends the text (a last line cut
    // after it). Lines of any length are taken whole. *ended tells whether
    // the line had a line end.
    std::string_view restOfLine(bool* ended = nullptr) {
        const char* start = p_;
        const char* newline = static_cast<const char*>(std::memchr(p_, '\n', static_cast<size_t>(end_ - p_)));
        const char* stop = newline != nullptr ? newline : end_;
        p_ = newline != nullptr ? newline + 1 : end_;
        const bool carriageReturn = stop > start && stop[-1] == '\r';
        if (carriageReturn) --stop;
        if (ended != nullptr) *ended = newline != nullptr || carriageReturn;
        return std::string_view(start, static_cast<size_t>(stop - start));
    }

    void skipLine() {
        const char* newline = static_cast<const char*>(std::memchr(p_, '\n', static_cast<size_t>(end_ - p_)));
        p_ = newline != nullptr ? newline + 1 : end_;
    }

    // scanf("%d"): blanks (line ends too), an optional sign, digits. On
    // failure nothing is consumed, so the next command is never lost (scanf
    // would swallow a lone sign). Values beyond 32 bits are clamped.
    bool integer(int* value) {
        const char* q = p_;
        while (isSpace(*q)) ++q;
        bool negative = false;
        if (*q == '-' || *q == '+') negative = *q++ == '-';
        unsigned digit = static_cast<unsigned>(*q - '0');
        if (digit > 9 || q >= end_) return false;
        constexpr uint64_t cap = uint64_t(1) << 31;
        uint64_t magnitude = 0;
        do {
            magnitude = magnitude * 10 + digit;
            if (magnitude > cap) magnitude = cap;
            digit = static_cast<unsigned>(*++q - '0');
        } while (digit <= 9);
        if (negative) {
            *value = static_cast<int>(-static_cast<int64_t>(magnitude));
        } else {
            *value = magnitude >= cap ? INT32_MAX : static_cast<int>(magnitude);
        }
        p_ = q;
        return true;
    }

    // Matches one literal character without skipping blanks.
    bool literal(char c) {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }

    // scanf("%f"): blanks, then a decimal or hexadecimal number, infinity or
    // NaN, correctly rounded to float. On failure nothing is consumed.
    bool number(float* value) {
        const char* q = p_;
        while (isSpace(*q)) ++q;
        if (q >= end_) return false;
        const char* start = q;
        bool negative = false;
        if (*q == '-' || *q == '+') negative = *q++ == '-';
        const char* digits = q;
        if (!(q[0] == '0' && (q[1] == 'x' || q[1] == 'X'))) {
            // Decimal: digits, an optional fraction, an optional exponent.
            // Up to 19 digits fit the mantissa exactly; longer numbers are
            // converted from their text.
            uint64_t mantissa = 0;
            const char* r = q;
            while (isDigit(*r)) mantissa = mantissa * 10 + static_cast<uint64_t>(*r++ - '0');
            size_t count = static_cast<size_t>(r - q);
            int exponent = 0;  // power of ten applied to mantissa
            if (*r == '.') {
                const char* fraction = ++r;
                while (isDigit(*r)) mantissa = mantissa * 10 + static_cast<uint64_t>(*r++ - '0');
                exponent = -static_cast<int>(std::min<ptrdiff_t>(r - fraction, 1000000));
                count += static_cast<size_t>(r - fraction);
            }
            const bool exact = count <= 19;
            if (count > 0) {
                // As with scanf, an exponent without digits ("1e", "1e+")
                // is consumed, and the value is that of the digits before it.
                const char* consumed = r;
                if (*r == 'e' || *r == 'E') {
                    const char* e = r + 1;
                    bool negativeExponent = false;
                    if (*e == '+' || *e == '-') negativeExponent = *e++ == '-';
                    if (isDigit(*e)) {
                        int written = 0;
                        for (; isDigit(*e); ++e) {
                            if (written < 100000) written = written * 10 + (*e - '0');
                        }
                        exponent += negativeExponent ? -written : written;
                        r = e;
                    }
                    consumed = e;
                }
                *value = convert(digits, r, negative, mantissa, exponent, exact);
                p_ = consumed;
                return true;
            }
        }
        // Rare forms (hexadecimal, inf, nan): strtof decides on a bounded copy.
        if (*digits == '0' || *digits == 'i' || *digits == 'I' || *digits == 'n' || *digits == 'N') {
            const size_t length = std::min<size_t>(static_cast<size_t>(end_ - start), 64);
            std::string copy(start, length);
            char* stop = nullptr;
            const float parsed = std::strtof(copy.c_str(), &stop);
            if (stop == copy.c_str()) return false;
            *value = parsed;
            p_ = start + (stop - copy.c_str());
            return true;
        }
        return false;
    }

private:
    const char* p_;
    const char* end_;
};

// A word copied into a NUL-terminated buffer of 128 characters (longer words
// are cut), so that parsing it never reads past it.
class WordBuffer {
public:
    explicit WordBuffer(std::string_view word) {
        length_ = std::min(word.size(), WORD_LIMIT);
        std::memcpy(text_, word.data(), length_);
        text_[length_] = '\0';
    }
    const char* text() const { return text_; }

private:
    char text_[WORD_LIMIT + 1];
    size_t length_;
};

// Names are kept as C strings, so a NUL byte in the file ends a name; the
// lookups must use the same cut name, or two names that print alike would
// count as different.
std::string cString(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

// The name of an mtllib, usemtl or newmtl command: the second blank-separated
// word of the rest of the line if there are two or more, otherwise the first,
// and empty when the line holds none.
std::string nameRule(std::string_view rest) {
    std::string_view words[2];
    size_t found = 0;
    size_t i = 0;
    while (i < rest.size() && found < 2) {
        while (i < rest.size() && isSpace(rest[i])) ++i;
        const size_t start = i;
        while (i < rest.size() && !isSpace(rest[i])) ++i;
        if (i > start) words[found++] = rest.substr(start, i - start);
    }
    if (found == 0) return std::string();
    return cString(found >= 2 ? words[1] : words[0]);
}

bool startsWith(std::string_view word, const char* prefix) {
    const size_t length = std::strlen(prefix);
    return word.size() >= length && std::memcmp(word.data(), prefix, length) == 0;
}

// The corner forms of a face, chosen by its first corner.
enum class FaceForm { VertexNormal, VertexTexcoordNormal, VertexTexcoord, Vertex };

struct Corner {
    int v, t, n;
};

// Reads one corner in the given form with scanf's rules; returns how many
// numbers were read. Values not read stay as they were.
template <FaceForm Form>
inline int readCorner(Scanner& scanner, Corner* corner) {
    int value = 0;
    if (!scanner.integer(&value)) return 0;
    corner->v = value;
    if (Form == FaceForm::Vertex) return 1;
    if (Form == FaceForm::VertexNormal) {
        if (!scanner.literal('/') || !scanner.literal('/') || !scanner.integer(&value)) return 1;
        corner->n = value;
        return 2;
    }
    if (!scanner.literal('/') || !scanner.integer(&value)) return 1;
    corner->t = value;
    if (Form == FaceForm::VertexTexcoord) return 2;
    if (!scanner.literal('/') || !scanner.integer(&value)) return 2;
    corner->n = value;
    return 3;
}

// A material named by usemtl before the library that defines it is known:
// usemtl names are resolved once the whole file (and every library it names)
// has been read, so they always refer to the last library, as a reader that
// reads the libraries in a counting pass and the faces afterwards would see.
constexpr uint32_t NO_USEMTL = 0xFFFFFFFFu;

struct Part;

struct GroupEntry {
    GlmGroup* group;
    size_t capacity;                   // entries allotted in group->triangles
    std::vector<uint32_t> candidates;  // usemtl ids the group's material may come from, in order
};

// The state of one read. Arrays grow as the file is read and are cut to
// their exact size at the end.
struct ObjReader {
    GlmModel* model = nullptr;

    uint64_t vertices = 0;   // stored so far (the arrays are 1-based)
    uint64_t normals = 0;
    uint64_t texcoords = 0;
    uint64_t triangles = 0;
    size_t vertexCapacity = 0;  // floats allotted
    size_t normalCapacity = 0;
    size_t texcoordCapacity = 0;
    size_t triangleCapacity = 0;  // records allotted
    size_t textureCapacity = 0;   // texture records allotted in the model

    std::unordered_map<std::string, GroupEntry> groups;  // every group by name
    GroupEntry* group = nullptr;                            // the current group
    uint32_t usemtl = NO_USEMTL;                            // the current usemtl id
    bool candidateNoted = false;  // the current group has seen the current usemtl id

    std::unordered_map<std::string, uint32_t> usemtlIds;   // usemtl name -> id
    std::vector<std::string> usemtlNames;                   // id -> name
    std::vector<uint32_t> usemtlLines;                      // the id of every usemtl line, in order

    std::unordered_map<std::string, uint32_t> materials;  // first material of each name (final table)
    std::unordered_map<std::string, uint32_t> textures;   // texture of each file name

    // The second half of a file read on another thread. Its triangles are
    // moved into the model while they are checked, at the end.
    std::unique_ptr<Part> part;
    uint64_t partOffset = 0;             // index of the part's first triangle in the model
    std::vector<uint32_t> partUsemtls;   // part-local usemtl id -> the reader's id
    uint32_t partInherited = NO_USEMTL;  // the reader's usemtl id in effect where the part starts
};

// Makes room for `needed` elements, at least doubling, so that filling is
// linear. An array starts at the size first asked for: a file may hold
// hundreds of thousands of groups of one face each, and memory must follow
// what the model holds.
template <typename T>
void reserve(T** data, size_t* capacity, size_t needed) {
    if (needed <= *capacity) return;
    const size_t grown = std::max(*capacity * 2, needed);
    *data = static_cast<T*>(__glmRealloc(*data, grown * sizeof(T)));
    *capacity = grown;
    __glmAdviseHugePages(*data, grown * sizeof(T));
}

// Textures live in the model; this index spares a search per map_Kd line.
uint32_t findOrLoadTexture(ObjReader& reader, const char* name) {
    GlmModel* model = reader.model;
    const auto found = reader.textures.find(name);
    if (found != reader.textures.end()) return found->second;

    char* dir = __glmDirName(model->pathname);
    std::string path = std::string(dir) + name;
    std::free(dir);

    const uint32_t index = model->numtextures;
    // The table grows by doubling, so that a library naming many textures
    // costs linear time, not a copy of the table per texture.
    reserve(&model->textures, &reader.textureCapacity, static_cast<size_t>(index) + 1);
    GlmTexture* texture = &model->textures[index];
    texture->name = __glmStrdup(name);
    if (texture->name == nullptr) __glmFatalError("out of memory");
    texture->id = 0;
    texture->width = 1.0f;
    texture->height = 1.0f;
    model->numtextures = index + 1;
    reader.textures.emplace(name, index);

    float width = 1.0f;
    float height = 1.0f;
    const unsigned int id = __glmTextureLoader()(path.c_str(), true, true, true, true, &width, &height);
    // The loader may have grown nothing, but re-take the pointer all the same.
    texture = &model->textures[index];
    texture->id = id;
    texture->width = width;
    texture->height = height;
    return index;
}

void setMaterialDefaults(GlmMaterial* material) {
    material->name = nullptr;
    const float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    const float specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(material->diffuse, diffuse, sizeof diffuse);
    std::memcpy(material->ambient, ambient, sizeof ambient);
    std::memcpy(material->specular, specular, sizeof specular);
    material->shininess = 65.0f;
    material->map_diffuse = -1;
}

void releaseMaterials(GlmModel* model) {
    if (model->materials == nullptr) return;
    for (uint32_t i = 0; i < model->nummaterials; ++i) std::free(model->materials[i].name);
    std::free(model->materials);
    model->materials = nullptr;
    model->nummaterials = 0;
}

void readColor(Scanner& scanner, float* rgb) {
    for (int i = 0; i < 3; ++i) {
        if (!scanner.number(&rgb[i])) return;
    }
}

// One pass over a material library, whose path `shownPath` gives as the
// messages show it. The counting pass (materials null) parses exactly like
// the reading pass so that both see the same newmtl lines; it only counts
// them and reports nothing but a bad n-word.
uint32_t mtlPass(ObjReader& reader, const FileContents& file, const std::string& shownPath, GlmMaterial* materials,
                 uint32_t count) {
    const bool reading = materials != nullptr;
    Scanner scanner(file.begin(), file.end());
    uint32_t current = 0;  // commands before the first newmtl set "default"
    uint32_t newmtls = 1;
    float scratch[4] = {0, 0, 0, 0};
    for (;;) {
        const std::string_view word = scanner.word();
        if (word.empty()) break;
        GlmMaterial* material = reading ? &materials[current] : nullptr;
        switch (word[0]) {
        case '#':
            scanner.skipLine();
            break;
        case 'K': {
            const char which = word.size() > 1 ? word[1] : '\0';
            if (which == 'a' || which == 'd' || which == 's') {
                float* target = scratch;
                if (reading) {
                    target = which == 'a' ? material->ambient : which == 'd' ? material->diffuse : material->specular;
                }
                readColor(scanner, target);
            } else {
                if (reading) __glmWarning("glmReadMTL: Command \"%s\" ignored", messageText(word).c_str());
                scanner.skipLine();
            }
            break;
        }
        case 'N': {
            const char which = word.size() > 1 ? word[1] : '\0';
            if (which == 's') {
                float exponent = 0.0f;
                if (scanner.number(&exponent) && reading) material->shininess = exponent / 100.0f * 128.0f;
            } else {
                if (reading) {
                    if (which == 'i') {
                        __glmWarning("refraction index ignored");
                    } else {
                        __glmWarning("glmReadMTL: Command \"%s\" ignored", messageText(word).c_str());
                    }
                }
                scanner.skipLine();
            }
            break;
        }
        case 'd': {
            float alpha = 0.0f;
            if (scanner.number(&alpha) && reading) material->diffuse[3] = alpha;
            break;
        }
        case 'i':
            if (startsWith(word, "illum")) {
                int model = 0;
                if (scanner.integer(&model) && reading && model != 2) {
                    __glmWarning("illum material ignored: illum %d", model);
                }
            } else if (reading) {
                __glmFatalError("glmReadMTL: Got \"%s\" instead of \"illum\" in file \"%s\"",
                                messageText(word).c_str(), shownPath.c_str());
            } else {
                scanner.skipLine();
            }
            break;
        case 'm': {
            const std::string rest(scanner.restOfLine());
            if (!reading) break;
            std::unique_ptr<char, decltype(&std::free)> stripped(__glmStrStrip(rest.c_str()), &std::free);
            if (startsWith(word, "map_Kd")) {
                if (stripped == nullptr) {
                    __glmWarning("glmReadMTL: map_Kd without a file name ignored");
                } else {
                    material->map_diffuse = static_cast<int>(findOrLoadTexture(reader, stripped.get()));
                }
            } else {
                __glmWarning("map %s %s ignored", messageText(word).c_str(),
                             messageText(stripped != nullptr ? stripped.get() : "", MAP_LINE_LIMIT).c_str());
            }
            break;
        }
        case 'n': {
            if (!startsWith(word, "newmtl")) {
                __glmFatalError("glmReadMTL: Got \"%s\" instead of \"newmtl\" in file \"%s\"",
                                messageText(word).c_str(), shownPath.c_str());
            }
            const std::string name = nameRule(scanner.restOfLine());
            if (!reading) {
                ++newmtls;
                break;
            }
            // Both passes parse alike, so this always holds; it keeps a
            // disagreement from ever writing past the table.
            if (current + 1 >= count) break;
            ++current;
            materials[current].name = __glmStrdup(name.c_str());
            if (materials[current].name == nullptr) __glmFatalError("out of memory");
            break;
        }
        case 'r': {
            // The rest of the line is quoted as read, with its line end when
            // it had one and the line end fits in the quote as well.
            bool ended = false;
            const std::string_view rest = scanner.restOfLine(&ended);
            if (reading) {
                __glmWarning("reflection type ignored: r%s%s", messageText(rest).c_str(),
                             ended && rest.size() < WORD_LIMIT ? "\n" : "");
            }
            break;
        }
        default:
            scanner.skipLine();
            break;
        }
    }
    return newmtls;
}

void glmReadMTL(ObjReader& reader, const char* name) {
    GlmModel* model = reader.model;
    char* dir = __glmDirName(model->pathname);
    const std::string path = std::string(dir) + name;
    const std::string shownPath = std::string(dir) + messageText(name);
    std::free(dir);

    FileContents file;
    if (!file.load(path.c_str())) {
        __glmFatalError("glmReadMTL() failed: can't open material file \"%s\".", shownPath.c_str());
    }
    if (const char* encoding = file.wideEncoding()) {
        __glmFatalError("glmReadMTL() failed: material file \"%s\" is %s text, not UTF-8.", shownPath.c_str(),
                        encoding);
    }
    const uint32_t count = mtlPass(reader, file, shownPath, nullptr, 0);

    // A later mtllib replaces the table read before it; its textures stay.
    releaseMaterials(model);
    model->materials = static_cast<GlmMaterial*>(__glmCalloc(count, sizeof(GlmMaterial)));
    model->nummaterials = count;
    for (uint32_t i = 0; i < count; ++i) setMaterialDefaults(&model->materials[i]);
    model->materials[0].name = __glmStrdup("default");
    if (model->materials[0].name == nullptr) __glmFatalError("out of memory");

    mtlPass(reader, file, shownPath, model->materials, count);
}

// The material of a usemtl name: the first material of that name, or 0 with
// a warning when the model has none of that name or no materials at all.
uint32_t glmFindMaterial(ObjReader& reader, const std::string& name) {
    const auto found = reader.materials.find(name);
    if (found != reader.materials.end()) return found->second;
    __glmWarning("glmFindMaterial():  can't find material \"%s\".", messageText(name).c_str());
    return 0;
}

GroupEntry* addGroup(ObjReader& reader, const std::string& name) {
    auto found = reader.groups.find(name);
    if (found != reader.groups.end()) return &found->second;
    GlmGroup* group = __glmNewGroup(reader.model, name.c_str());
    return &reader.groups.emplace(name, GroupEntry{group, 0, {}}).first->second;
}

// The group name: the rest of the line after the g-word without its line
// end, keeping the blank that separates it from the keyword.
std::string groupName(Scanner& scanner) { return cString(scanner.restOfLine()); }

// Cuts an array to exactly `count` elements (at least one byte stays allotted).
template <typename T>
T* shrink(T* data, size_t count) {
    return static_cast<T*>(__glmRealloc(data, count * sizeof(T)));
}

void noteCandidate(GroupEntry* entry, uint32_t usemtl) {
    if (usemtl != NO_USEMTL && (entry->candidates.empty() || entry->candidates.back() != usemtl)) {
        entry->candidates.push_back(usemtl);
    }
}

uint32_t usemtlId(ObjReader& reader, std::string name) {
    const auto found = reader.usemtlIds.find(name);
    if (found != reader.usemtlIds.end()) return found->second;
    const uint32_t id = static_cast<uint32_t>(reader.usemtlNames.size());
    reader.usemtlIds.emplace(name, id);
    reader.usemtlNames.push_back(std::move(name));
    return id;
}

void fillTriangle(GlmTriangle* triangle, const Corner& a, const Corner& b, const Corner& c, uint32_t material) {
    triangle->vindices[0] = static_cast<uint32_t>(a.v);
    triangle->vindices[1] = static_cast<uint32_t>(b.v);
    triangle->vindices[2] = static_cast<uint32_t>(c.v);
    triangle->nindices[0] = static_cast<uint32_t>(a.n);
    triangle->nindices[1] = static_cast<uint32_t>(b.n);
    triangle->nindices[2] = static_cast<uint32_t>(c.n);
    triangle->tindices[0] = static_cast<uint32_t>(a.t);
    triangle->tindices[1] = static_cast<uint32_t>(b.t);
    triangle->tindices[2] = static_cast<uint32_t>(c.t);
    triangle->findex = GLM_NO_INDEX;
    triangle->material = material;
}

// Where the parsed commands go when the file is read in order by the calling
// thread: straight into the model.
struct ModelSink {
    ObjReader& reader;

    float* vertex() { return slot(&reader.model->vertices, &reader.vertexCapacity, &reader.vertices, 3); }
    float* normal() { return slot(&reader.model->normals, &reader.normalCapacity, &reader.normals, 3); }
    float* texcoord() { return slot(&reader.model->texcoords, &reader.texcoordCapacity, &reader.texcoords, 2); }

    void triangle(const Corner& a, const Corner& b, const Corner& c) {
        GlmModel* model = reader.model;
        reserve(&model->triangles, &reader.triangleCapacity, reader.triangles + 1);
        const uint32_t index = static_cast<uint32_t>(reader.triangles++);
        // The usemtl id is resolved to a material index at the end.
        fillTriangle(&model->triangles[index], a, b, c, reader.usemtl);
        GroupEntry* entry = reader.group;
        GlmGroup* group = entry->group;
        reserve(&group->triangles, &entry->capacity, static_cast<size_t>(group->numtriangles) + 1);
        group->triangles[group->numtriangles++] = index;
        if (!reader.candidateNoted) {
            noteCandidate(entry, reader.usemtl);
            reader.candidateNoted = true;
        }
    }

    void group(std::string name) {
        reader.group = addGroup(reader, name);
        reader.candidateNoted = false;
    }

    void usemtl(std::string name) {
        reader.usemtl = usemtlId(reader, std::move(name));
        reader.usemtlLines.push_back(reader.usemtl);
        reader.candidateNoted = false;
        // A group that already has faces takes the material selected while
        // it is current, if it has none yet.
        if (reader.group->group->numtriangles > 0) noteCandidate(reader.group, reader.usemtl);
    }

    bool mtllib(std::string_view rest) {
        GlmModel* model = reader.model;
        const std::string name = nameRule(rest);
        char* stripped = __glmStrStrip(name.c_str());
        if (stripped == nullptr) {
            __glmWarning("glmReadOBJ: mtllib without a file name ignored");
            return true;
        }
        std::free(model->mtllibname);
        model->mtllibname = stripped;
        glmReadMTL(reader, stripped);
        return true;
    }

    bool unknownToken(std::string_view word) {
        __glmFatalError("glmFirstPass(): Unknown token \"%s\".", messageText(word).c_str());
    }
    bool badWord(std::string_view word, const char* expected) {
        __glmFatalError("glmReadOBJ: Got \"%s\" instead of \"%s\"", messageText(word).c_str(), expected);
    }

private:
    // The next slot of a 1-based coordinate array, zeroed so that numbers a
    // line lacks read as 0.
    static float* slot(float** data, size_t* capacity, uint64_t* stored, int count) {
        reserve(data, capacity, (*stored + 2) * static_cast<size_t>(count));
        float* next = *data + (*stored + 1) * static_cast<size_t>(count);
        ++*stored;
        for (int i = 0; i < count; ++i) next[i] = 0.0f;
        return next;
    }
};

// Reads the corners after the first in the face's form and stores the face
// as a fan around its first corner: corners a b c d e give (a b c), (a c d),
// (a d e). The second and third corners are always taken, repeating the
// corner before them where the file has fewer numbers; further corners end at
// the first read that yields no number, so a face may continue on the next line.
template <FaceForm Form, class Sink>
void readFaceCorners(Sink& sink, Scanner& scanner, Corner corner) {
    const Corner c0 = corner;
    readCorner<Form>(scanner, &corner);
    Corner c1 = corner;
    readCorner<Form>(scanner, &corner);
    Corner c2 = corner;
    sink.triangle(c0, c1, c2);
    while (readCorner<Form>(scanner, &corner) > 0) {
        c1 = c2;
        c2 = corner;
        sink.triangle(c0, c1, c2);
    }
}

// The first corner word decides the form of the whole face: "v//n" when it
// holds "//", else "v/t/n" when it reads as three numbers, "v/t" as two, and
// "v" otherwise. Missing values of the first corner are 0.
template <class Sink>
void readFace(Sink& sink, Scanner& scanner, std::string_view word) {
    // A word is followed by a blank or the end of the text, so it can be read
    // in place; an overlong one is cut to the word buffer's length first.
    std::optional<WordBuffer> cut;
    if (word.size() > WORD_LIMIT) {
        cut.emplace(word);
        word = std::string_view(cut->text(), WORD_LIMIT);
    }
    Scanner probe(word.data(), word.data() + word.size());
    Corner corner = {0, 0, 0};
    if (word.find("//") != std::string_view::npos) {
        readCorner<FaceForm::VertexNormal>(probe, &corner);
        corner.t = -1;
        readFaceCorners<FaceForm::VertexNormal>(sink, scanner, corner);
        return;
    }
    // The longest form read once tells all three apart: "%d/%d" reads the
    // same two numbers that "%d/%d/%d" reads first.
    switch (readCorner<FaceForm::VertexTexcoordNormal>(probe, &corner)) {
    case 3:
        readFaceCorners<FaceForm::VertexTexcoordNormal>(sink, scanner, corner);
        break;
    case 2:
        corner.n = -1;
        readFaceCorners<FaceForm::VertexTexcoord>(sink, scanner, corner);
        break;
    default:
        corner.t = corner.n = -1;
        readFaceCorners<FaceForm::Vertex>(sink, scanner, corner);
        break;
    }
}

void readCoordinates(Scanner& scanner, float* slot, int count) {
    for (int i = 0; i < count; ++i) {
        if (!scanner.number(&slot[i])) return;
    }
}

// Reads OBJ words until the end of the text. Each word is acted on by its
// first character; to skip is to pass over the rest of the line. Returns
// false when the sink asked to stop.
template <class Sink>
bool readObj(Sink& sink, Scanner& scanner) {
    for (;;) {
        const std::string_view word = scanner.word();
        if (word.empty()) return true;
        switch (word[0]) {
        case 'v':
            if (word.size() == 1) {
                readCoordinates(scanner, sink.vertex(), 3);
            } else if (word[1] == 'n') {
                readCoordinates(scanner, sink.normal(), 3);
            } else if (word[1] == 't') {
                readCoordinates(scanner, sink.texcoord(), 2);
            } else if (!sink.unknownToken(word)) {
                return false;
            }
            break;
        case 'f':
            readFace(sink, scanner, scanner.word());
            break;
        case 'g':
            sink.group(groupName(scanner));
            break;
        case 'm':
            if (!startsWith(word, "mtllib")) {
                if (!sink.badWord(word, "mtllib")) return false;
            } else if (!sink.mtllib(scanner.restOfLine())) {
                return false;
            }
            break;
        case 'u':
            if (!startsWith(word, "usemtl")) {
                if (!sink.badWord(word, "usemtl")) return false;
            } else {
                sink.usemtl(nameRule(scanner.restOfLine()));
            }
            break;
        default:
            scanner.skipLine();
            break;
        }
    }
}

// The second half of a large file is read by a second thread into a part of
// its own, which is appended to the model once the first half is read. The
// part cannot know the group and usemtl in effect where it starts, so it
// records them as "inherited" and the merge fills them in. Anything with an
// effect outside the part (a material library, a message) makes the part
// give up; the calling thread then reads that half itself, in order.
constexpr uint32_t INHERITED_USEMTL = 0xFFFFFFFEu;

struct PartCandidate {
    uint32_t usemtl;       // part-local usemtl id, or INHERITED_USEMTL
    bool needsTriangles;   // counts only if the group had triangles before the part
};

struct PartGroup {
    std::string name;                       // unused for the inherited group (entry 0)
    std::vector<uint32_t> triangles;        // part-local triangle indices
    std::vector<PartCandidate> candidates;  // in order
};

struct Part {
    bool complete = false;
    float* vertices = nullptr;  // 0-based, 3 floats each
    float* normals = nullptr;
    float* texcoords = nullptr;
    GlmTriangle* triangles = nullptr;  // material: part-local usemtl id, INHERITED_USEMTL or NO_USEMTL
    uint64_t numVertices = 0, numNormals = 0, numTexcoords = 0, numTriangles = 0;
    size_t vertexCapacity = 0, normalCapacity = 0, texcoordCapacity = 0, triangleCapacity = 0;

    std::vector<PartGroup> groups;  // entry 0: the group in effect where the part starts
    std::unordered_map<std::string, uint32_t> groupIndex;
    uint32_t group = 0;
    uint32_t usemtl = INHERITED_USEMTL;
    bool candidateNoted = false;
    std::vector<std::string> usemtlNames;
    std::unordered_map<std::string, uint32_t> usemtlIds;
    std::vector<uint32_t> usemtlLines;

    Part() { groups.emplace_back(); }
    ~Part() {
        std::free(vertices);
        std::free(normals);
        std::free(texcoords);
        std::free(triangles);
    }
};

struct PartSink {
    Part& part;

    float* vertex() { return slot(&part.vertices, &part.vertexCapacity, &part.numVertices, 3); }
    float* normal() { return slot(&part.normals, &part.normalCapacity, &part.numNormals, 3); }
    float* texcoord() { return slot(&part.texcoords, &part.texcoordCapacity, &part.numTexcoords, 2); }

    void triangle(const Corner& a, const Corner& b, const Corner& c) {
        reserve(&part.triangles, &part.triangleCapacity, part.numTriangles + 1);
        const uint32_t index = static_cast<uint32_t>(part.numTriangles++);
        fillTriangle(&part.triangles[index], a, b, c, part.usemtl);
        PartGroup& group = part.groups[part.group];
        group.triangles.push_back(index);
        if (!part.candidateNoted) {
            note(group, part.usemtl, false);
            part.candidateNoted = true;
        }
    }

    void group(std::string name) {
        const auto found = part.groupIndex.find(name);
        if (found != part.groupIndex.end()) {
            part.group = found->second;
        } else {
            part.group = static_cast<uint32_t>(part.groups.size());
            part.groupIndex.emplace(name, part.group);
            part.groups.emplace_back();
            part.groups.back().name = std::move(name);
        }
        part.candidateNoted = false;
    }

    void usemtl(std::string name) {
        const auto found = part.usemtlIds.find(name);
        if (found != part.usemtlIds.end()) {
            part.usemtl = found->second;
        } else {
            part.usemtl = static_cast<uint32_t>(part.usemtlNames.size());
            part.usemtlIds.emplace(name, part.usemtl);
            part.usemtlNames.push_back(std::move(name));
        }
        part.usemtlLines.push_back(part.usemtl);
        part.candidateNoted = false;
        PartGroup& group = part.groups[part.group];
        note(group, part.usemtl, group.triangles.empty());
    }

    bool mtllib(std::string_view) { return false; }
    bool unknownToken(std::string_view) { return false; }
    bool badWord(std::string_view, const char*) { return false; }

private:
    static void note(PartGroup& group, uint32_t usemtl, bool needsTriangles) {
        if (usemtl == NO_USEMTL) return;
        if (!group.candidates.empty() && group.candidates.back().usemtl == usemtl &&
            !group.candidates.back().needsTriangles) {
            return;
        }
        group.candidates.push_back({usemtl, needsTriangles});
    }

    static float* slot(float** data, size_t* capacity, uint64_t* stored, int count) {
        reserve(data, capacity, (*stored + 1) * static_cast<size_t>(count));
        float* next = *data + *stored * static_cast<size_t>(count);
        ++*stored;
        for (int i = 0; i < count; ++i) next[i] = 0.0f;
        return next;
    }
};

void readPart(Part* part, const char* begin, const char* end) {
    PartSink sink{*part};
    Scanner scanner(begin, end);
    part->complete = readObj(sink, scanner);
}

// Files smaller than this are read by one thread.
size_t parallelThreshold = size_t(4) << 20;

// A place to split the file: the start of a line, past the middle, that
// begins with a letter or '#' (but not i or n, which may begin "inf" or
// "nan"). Whatever the first half ends with, a reader that went on would stop
// there too: numbers and corners cannot start with such a character, and the
// rest-of-line commands end before it. The one exception, a face whose first
// corner word would be taken from the next line, is excluded. Null: no split.
bool startsCommand(char c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return c == '#' || (letter && c != 'i' && c != 'I' && c != 'n' && c != 'N');
}

const char* findSplit(const char* begin, const char* end) {
    const size_t size = static_cast<size_t>(end - begin);
    if (size < parallelThreshold || size < 2) return nullptr;
    const char* p = begin + size / 2;
    for (;;) {
        p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (p == nullptr || p + 1 >= end) return nullptr;
        ++p;
        if (!startsCommand(*p)) continue;
        // The last word before the split must not be a face keyword.
        const char* q = p;
        while (q > begin && isSpace(q[-1])) --q;
        const char* wordStart = q;
        while (wordStart > begin && !isSpace(wordStart[-1])) --wordStart;
        if (wordStart < q && *wordStart == 'f') continue;
        return p;
    }
}

// Joins the second thread however the calling thread leaves (a fatal-error
// handler may unwind it).
struct Joiner {
    std::thread thread;
    ~Joiner() {
        if (thread.joinable()) thread.join();
    }
};

// Appends a part read by the second thread to the model, as if the calling
// thread had read it after the first half.
void mergePart(ObjReader& reader, Part& part) {
    GlmModel* model = reader.model;
    auto append = [](float** data, size_t* capacity, uint64_t* stored, const float* more, uint64_t count, int width) {
        if (count == 0) return;
        reserve(data, capacity, (*stored + 1 + count) * static_cast<size_t>(width));
        std::memcpy(*data + (*stored + 1) * static_cast<size_t>(width), more,
                    count * static_cast<size_t>(width) * sizeof(float));
        *stored += count;
    };
    // The coordinates are copied on a second thread while this one appends
    // the triangles and groups; the two touch different arrays.
    Joiner coordinates{std::thread([&] {
        append(&model->vertices, &reader.vertexCapacity, &reader.vertices, part.vertices, part.numVertices, 3);
        append(&model->normals, &reader.normalCapacity, &reader.normals, part.normals, part.numNormals, 3);
        append(&model->texcoords, &reader.texcoordCapacity, &reader.texcoords, part.texcoords, part.numTexcoords, 2);
    })};

    // Part-local usemtl ids to the reader's. The triangles themselves are
    // moved into the model when they are checked (finishTriangles).
    const uint32_t inherited = reader.usemtl;
    reader.partUsemtls.clear();
    for (std::string& name : part.usemtlNames) reader.partUsemtls.push_back(usemtlId(reader, std::move(name)));
    reader.partInherited = inherited;
    auto global = [&](uint32_t id) {
        return id == INHERITED_USEMTL ? inherited : id == NO_USEMTL ? NO_USEMTL : reader.partUsemtls[id];
    };
    const uint64_t offset = reader.triangles;
    reserve(&model->triangles, &reader.triangleCapacity, reader.triangles + part.numTriangles);
    reader.triangles += part.numTriangles;
    reader.partOffset = offset;

    // Groups in the order the part met them, the inherited one first; a name
    // new to the model is created now, in that order, as the reader would have.
    GroupEntry* current = reader.group;
    for (size_t g = 0; g < part.groups.size(); ++g) {
        PartGroup& partGroup = part.groups[g];
        GroupEntry* entry = g == 0 ? reader.group : addGroup(reader, partGroup.name);
        if (g == part.group) current = entry;
        GlmGroup* group = entry->group;
        const bool hadTriangles = group->numtriangles > 0;
        for (const PartCandidate& candidate : partGroup.candidates) {
            if (!candidate.needsTriangles || hadTriangles) noteCandidate(entry, global(candidate.usemtl));
        }
        reserve(&group->triangles, &entry->capacity, group->numtriangles + partGroup.triangles.size());
        for (const uint32_t index : partGroup.triangles) {
            group->triangles[group->numtriangles++] = static_cast<uint32_t>(offset + index);
        }
    }
    for (const uint32_t id : part.usemtlLines) reader.usemtlLines.push_back(global(id));
    reader.group = current;
    reader.usemtl = global(part.usemtl);
    reader.candidateNoted = false;
}

// Reads the whole OBJ file into the model: large files in two halves, the
// second on another thread, with the same outcome as one reading in order.
void readObjFile(ObjReader& reader, const FileContents& file) {
    ModelSink sink{reader};
    const char* split = findSplit(file.begin(), file.end());
    if (split == nullptr) {
        Scanner scanner(file.begin(), file.end());
        readObj(sink, scanner);
        return;
    }
    auto part = std::make_unique<Part>();
    Joiner joiner{std::thread(readPart, part.get(), split, file.end())};
    Scanner first(file.begin(), split);
    readObj(sink, first);
    joiner.thread.join();
    if (part->complete) {
        mergePart(reader, *part);
        reader.part = std::move(part);
    } else {
        Scanner second(split, file.end());
        readObj(sink, second);
    }
}

// Resolves every usemtl against the final material table, warning once per
// usemtl line in file order, and gives the groups their materials. Returns
// the material index of each usemtl id, for the triangles.
std::vector<uint32_t> resolveMaterials(ObjReader& reader) {
    GlmModel* model = reader.model;
    for (uint32_t i = model->nummaterials; i-- > 0;) {
        reader.materials[model->materials[i].name] = i;  // descending, so the first of a name wins
    }
    std::vector<uint32_t> materialOf(reader.usemtlNames.size());
    for (uint32_t id = 0; id < materialOf.size(); ++id) {
        const auto found = reader.materials.find(reader.usemtlNames[id]);
        materialOf[id] = found != reader.materials.end() ? found->second : 0;
    }
    for (const uint32_t id : reader.usemtlLines) glmFindMaterial(reader, reader.usemtlNames[id]);

    for (auto& named : reader.groups) {
        for (const uint32_t id : named.second.candidates) {
            if (materialOf[id] != 0) {
                named.second.group->material = materialOf[id];
                break;
            }
        }
    }
    return materialOf;
}

void checkCount(uint64_t count, const char* what) {
    // Arrays hold count + 1 entries addressed by 32-bit indices.
    if (count >= UINT32_MAX) {
        __glmFatalError("glmReadOBJ: too many %s (%llu)", what, static_cast<unsigned long long>(count));
    }
}

// Cuts the arrays to their exact sizes; entry 0 of the 1-based arrays is zeroed.
void finishArrays(ObjReader& reader) {
    GlmModel* model = reader.model;
    checkCount(reader.vertices, "vertices");
    checkCount(reader.normals, "normals");
    checkCount(reader.texcoords, "texture coordinates");
    checkCount(reader.triangles, "triangles");
    model->numvertices = static_cast<uint32_t>(reader.vertices);
    model->numnormals = static_cast<uint32_t>(reader.normals);
    model->numtexcoords = static_cast<uint32_t>(reader.texcoords);
    model->numtriangles = static_cast<uint32_t>(reader.triangles);

    // The vertex array exists even without vertices.
    reserve(&model->vertices, &reader.vertexCapacity, 3);
    model->vertices = shrink(model->vertices, 3 * (static_cast<size_t>(model->numvertices) + 1));
    model->vertices[0] = model->vertices[1] = model->vertices[2] = 0.0f;
    if (model->numnormals == 0) {
        std::free(model->normals);
        model->normals = nullptr;
    } else {
        model->normals = shrink(model->normals, 3 * (static_cast<size_t>(model->numnormals) + 1));
        model->normals[0] = model->normals[1] = model->normals[2] = 0.0f;
    }
    if (model->numtexcoords == 0) {
        std::free(model->texcoords);
        model->texcoords = nullptr;
    } else {
        model->texcoords = shrink(model->texcoords, 2 * (static_cast<size_t>(model->numtexcoords) + 1));
        model->texcoords[0] = model->texcoords[1] = 0.0f;
    }
    model->triangles = shrink(model->triangles, model->numtriangles);
    for (auto& named : reader.groups) {
        GlmGroup* group = named.second.group;
        group->triangles = shrink(group->triangles, group->numtriangles);
    }
}

// A triangle index that failed the check, the first in its range.
struct IndexFault {
    bool found = false;
    bool normal = false;  // a normal index, else a vertex index
    uint32_t triangle = 0;
    uint32_t index = 0;
};

// For triangles begin..end - 1: the triangle (taken by `load`, which also
// gives it its material index), the index check (normal then vertex index of
// corners 0, 1 and 2) and the facet normal, stopping at the first triangle
// that fails.
template <class Load>
IndexFault finishRange(GlmModel* model, uint32_t begin, uint32_t end, Load load) {
    for (uint32_t i = begin; i < end; ++i) {
        GlmTriangle& triangle = model->triangles[i];
        load(i, triangle);
        for (int k = 0; k < 3; ++k) {
            const uint32_t n = triangle.nindices[k];
            if (n != GLM_NO_INDEX && (n < 1 || n > model->numnormals)) return {true, true, i, n};
            const uint32_t v = triangle.vindices[k];
            if (v < 1 || v > model->numvertices) return {true, false, i, v};
        }
        __glmFacetNormal(model, i);
    }
    return IndexFault();
}

// Models with at least this many triangles are finished on two threads.
constexpr uint32_t PARALLEL_TRIANGLES = 1u << 18;

// Gives every triangle its material, checks its indices and computes its
// facet normal, as validation followed by glmFacetNormals would. The first
// failing triangle in index order ends the process. Triangles read by the
// second thread are moved into the model here, by a thread of their own.
void finishTriangles(ObjReader& reader, const std::vector<uint32_t>& materialOf) {
    GlmModel* model = reader.model;
    __glmAllocateFacetNormals(model);
    const uint32_t count = model->numtriangles;
    auto inPlace = [&](uint32_t, GlmTriangle& triangle) {
        triangle.material = triangle.material == NO_USEMTL ? 0 : materialOf[triangle.material];
    };
    IndexFault fault;
    IndexFault second;
    if (reader.part != nullptr) {
        const uint32_t offset = static_cast<uint32_t>(reader.partOffset);
        const GlmTriangle* moved = reader.part->triangles;
        auto fromPart = [&](uint32_t i, GlmTriangle& triangle) {
            triangle = moved[i - offset];
            const uint32_t id = triangle.material;
            const uint32_t usemtl = id == INHERITED_USEMTL ? reader.partInherited
                                    : id == NO_USEMTL      ? NO_USEMTL
                                                           : reader.partUsemtls[id];
            triangle.material = usemtl == NO_USEMTL ? 0 : materialOf[usemtl];
        };
        Joiner joiner{std::thread([&] { second = finishRange(model, offset, count, fromPart); })};
        fault = finishRange(model, 0, offset, inPlace);
    } else if (count < PARALLEL_TRIANGLES) {
        fault = finishRange(model, 0, count, inPlace);
    } else {
        Joiner joiner{std::thread([&] { second = finishRange(model, count / 2, count, inPlace); })};
        fault = finishRange(model, 0, count / 2, inPlace);
    }
    if (!fault.found) fault = second;
    if (!fault.found) return;
    __glmFatalError(fault.normal ? "normal index for triangle %d out of bounds (%d > %d)\n"
                                 : "vertex index for triangle %d out of bounds (%d > %d)\n",
                    static_cast<int>(fault.triangle), static_cast<int>(fault.index),
                    static_cast<int>(fault.normal ? model->numnormals : model->numvertices));
}

// Releases a partly read model when a fatal-error handler unwinds the reader.
struct ModelGuard {
    GlmModel* model;
    ~ModelGuard() {
        if (model != nullptr) glmDelete(model);
    }
};

}  // namespace

void __glmSetReaderSplitThreshold(size_t bytes) { parallelThreshold = bytes; }

void __glmSetReaderFileHook(GlmReaderFileHook hook) { readerFileHook = hook; }

GlmModel* glmReadOBJ(const char* filename) {
    assert(filename);
    FileContents file;
    if (!file.load(filename)) __glmFatalError("glmReadOBJ() failed: can't open data file \"%s\".", filename);

    std::printf("loading wavefront file object \"%s\"\n", filename);
    if (const char* encoding = file.wideEncoding()) {
        __glmFatalError("glmReadOBJ() failed: data file \"%s\" is %s text, not UTF-8.", filename, encoding);
    }

    ModelGuard guard{static_cast<GlmModel*>(__glmCalloc(1, sizeof(GlmModel)))};
    GlmModel* model = guard.model;
    model->pathname = __glmStrdup(filename);
    if (model->pathname == nullptr) __glmFatalError("out of memory");

    ObjReader reader;
    reader.model = model;
    reader.group = addGroup(reader, "default");
    readObjFile(reader, file);
    finishArrays(reader);
    finishTriangles(reader, resolveMaterials(reader));

    guard.model = nullptr;
    return model;
}
