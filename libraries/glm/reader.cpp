// The OBJ and MTL reader.
//
// The file is read once into memory (mapped where possible) and scanned
// there; a reader built on stdio's scanf runs at a fraction of this speed.
// The scanner keeps the rules of the line-oriented reader it replaces: words
// are runs of non-blank characters, numbers skip any blanks before them,
// line ends included (so a face may continue on the next line), and a
// command's unused rest is skipped up to the line end.
//
// Both the counting pass and the filling pass run the same parsing code and
// differ only in whether they store, so the two can never disagree about how
// many vertices, triangles or group entries a file holds, whatever it puts on
// one line; every store is checked against the counted room as well.
#include <fcntl.h>
#include <sys/mman.h>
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
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "libraries/glm/glm_internal.h"

namespace {

// Words are cut to this length in messages (a 128-character buffer).
constexpr size_t WORD_LIMIT = 127;

// The whole contents of a file, mapped or read.
class FileContents {
public:
    FileContents() = default;
    FileContents(const FileContents&) = delete;
    FileContents& operator=(const FileContents&) = delete;
    ~FileContents() {
        if (mapped_ != nullptr) munmap(mapped_, size_);
    }

    // False when the file cannot be opened or read (a directory, say).
    bool load(const char* path) {
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat info;
        if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
            close(fd);
            return false;
        }
        // A mapping is zero-filled past the end of the file up to the page
        // boundary: that zero is the sentinel the scanner relies on. A file
        // that ends exactly on a page boundary is read instead.
        const long page = sysconf(_SC_PAGESIZE);
        if (S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size % page != 0) {
            void* map = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (map != MAP_FAILED) {
                mapped_ = map;
                size_ = static_cast<size_t>(info.st_size);
                madvise(map, size_, MADV_SEQUENTIAL);
                close(fd);
                return true;
            }
        }
        // Pipes, devices and files that cannot be mapped are read in full.
        char chunk[1 << 16];
        for (;;) {
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                close(fd);
                return false;
            }
            if (n == 0) break;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
        close(fd);
        size_ = buffer_.size();
        return true;
    }

    // The contents, followed by a NUL byte.
    const char* begin() const { return mapped_ != nullptr ? static_cast<const char*>(mapped_) : buffer_.data(); }
    const char* end() const { return begin() + size_; }

private:
    void* mapped_ = nullptr;
    size_t size_ = 0;
    std::string buffer_;
};

inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The first WORD_LIMIT characters of a word, for messages.
std::string messageWord(std::string_view word) {
    return std::string(word.substr(0, WORD_LIMIT));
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
    // A line end is LF or CR LF. Lines of any length are taken whole.
    std::string_view restOfLine() {
        const char* start = p_;
        const char* newline = static_cast<const char*>(std::memchr(p_, '\n', static_cast<size_t>(end_ - p_)));
        const char* stop = newline != nullptr ? newline : end_;
        p_ = newline != nullptr ? newline + 1 : end_;
        if (newline != nullptr && stop > start && stop[-1] == '\r') --stop;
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
    // NaN, correctly rounded to float. On failure nothing is consumed. With
    // value null the number is only passed over (the counting pass).
    bool number(float* value) {
        const char* q = p_;
        while (isSpace(*q)) ++q;
        if (q >= end_) return false;
        const char* start = q;
        bool negative = false;
        if (*q == '-' || *q == '+') negative = *q++ == '-';
        const char* digits = q;
        if (value == nullptr && !(q[0] == '0' && (q[1] == 'x' || q[1] == 'X'))) {
            // Passing over: the same extent as below without the arithmetic.
            const char* r = q;
            while (isDigit(*r)) ++r;
            bool any = r > q;
            if (*r == '.') {
                const char* fraction = ++r;
                while (isDigit(*r)) ++r;
                any = any || r > fraction;
            }
            if (any) {
                if (*r == 'e' || *r == 'E') {
                    const char* e = r + 1;
                    if (*e == '+' || *e == '-') ++e;
                    if (isDigit(*e)) {
                        while (isDigit(*e)) ++e;
                        r = e;
                    }
                }
                p_ = r;
                return true;
            }
        } else if (!(q[0] == '0' && (q[1] == 'x' || q[1] == 'X'))) {
            // Decimal: digits, an optional fraction, an optional exponent.
            uint64_t mantissa = 0;
            int significant = 0;  // digits gathered into mantissa, leading zeros not counted
            int exponent = 0;     // power of ten applied to mantissa
            bool exact = true;    // mantissa holds every significant digit
            const char* r = q;
            for (; isDigit(*r); ++r) {
                if (significant < 19) {
                    mantissa = mantissa * 10 + static_cast<uint64_t>(*r - '0');
                    significant += mantissa != 0;
                } else {
                    ++exponent;
                    exact = false;
                }
            }
            bool any = r > q;
            if (*r == '.') {
                const char* fraction = ++r;
                for (; isDigit(*r); ++r) {
                    if (significant < 19) {
                        mantissa = mantissa * 10 + static_cast<uint64_t>(*r - '0');
                        significant += mantissa != 0;
                        --exponent;
                    } else {
                        exact = false;
                    }
                }
                any = any || r > fraction;
            }
            if (any) {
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
                }
                if (value != nullptr) *value = convert(digits, r, negative, mantissa, exponent, exact);
                p_ = r;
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
            if (value != nullptr) *value = parsed;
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
    Scanner scanner() const { return Scanner(text_, text_ + length_); }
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

struct GroupEntry {
    GlmGroup* group;
    uint32_t capacity;  // triangles counted for the group by the first pass
};

// Everything the two passes share.
struct ObjReader {
    GlmModel* model = nullptr;
    const char* path = nullptr;

    // Counts of the first pass, then next free slots of the second.
    uint64_t vertices = 0;
    uint64_t normals = 0;
    uint64_t texcoords = 0;
    uint64_t triangles = 0;

    std::unordered_map<std::string, GroupEntry> groups;  // every group by name
    GroupEntry* group = nullptr;                            // the current group
    uint32_t material = 0;                                  // the current material
    std::unordered_map<std::string, uint32_t> materials;    // first material of each name
    std::unordered_map<std::string, uint32_t> textures;     // texture of each file name
};

// Textures live in the model; this index spares a search per map_Kd line.
uint32_t findOrLoadTexture(ObjReader& reader, const char* name) {
    GlmModel* model = reader.model;
    const auto found = reader.textures.find(name);
    if (found != reader.textures.end()) return found->second;

    char* dir = __glmDirName(model->pathname);
    std::string path = std::string(dir) + name;
    std::free(dir);

    const uint32_t index = model->numtextures;
    model->textures = static_cast<GlmTexture*>(
        __glmRealloc(model->textures, sizeof(GlmTexture) * (static_cast<size_t>(index) + 1)));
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

// One pass over a material library. The counting pass (materials null)
// parses exactly like the reading pass so that both see the same newmtl
// lines; it only counts them and reports nothing but a bad n-word.
uint32_t mtlPass(ObjReader& reader, const FileContents& file, const std::string& path, GlmMaterial* materials,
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
                if (reading) __glmWarning("glmReadMTL: Command \"%s\" ignored", messageWord(word).c_str());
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
                        __glmWarning("glmReadMTL: Command \"%s\" ignored", messageWord(word).c_str());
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
                                messageWord(word).c_str(), path.c_str());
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
                __glmWarning("map %s %s ignored", messageWord(word).c_str(), stripped != nullptr ? stripped.get() : "");
            }
            break;
        }
        case 'n': {
            if (!startsWith(word, "newmtl")) {
                __glmFatalError("glmReadMTL: Got \"%s\" instead of \"newmtl\" in file \"%s\"",
                                messageWord(word).c_str(), path.c_str());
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
            const std::string rest(scanner.restOfLine());
            if (reading) __glmWarning("reflection type ignored: r%s\n", rest.c_str());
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
    std::free(dir);

    FileContents file;
    if (!file.load(path.c_str())) {
        __glmFatalError("glmReadMTL() failed: can't open material file \"%s\".", path.c_str());
    }
    const uint32_t count = mtlPass(reader, file, path, nullptr, 0);

    // A later mtllib replaces the table read before it; its textures stay.
    releaseMaterials(model);
    model->materials = static_cast<GlmMaterial*>(__glmCalloc(count, sizeof(GlmMaterial)));
    model->nummaterials = count;
    for (uint32_t i = 0; i < count; ++i) setMaterialDefaults(&model->materials[i]);
    model->materials[0].name = __glmStrdup("default");
    if (model->materials[0].name == nullptr) __glmFatalError("out of memory");

    mtlPass(reader, file, path, model->materials, count);
}

uint32_t glmFindMaterial(ObjReader& reader, const std::string& name) {
    const auto found = reader.materials.find(name);
    if (found != reader.materials.end()) return found->second;
    __glmWarning("glmFindMaterial():  can't find material \"%s\".", name.c_str());
    return 0;
}

GroupEntry* addGroup(ObjReader& reader, const std::string& name) {
    auto found = reader.groups.find(name);
    if (found != reader.groups.end()) return &found->second;
    GlmGroup* group = __glmNewGroup(reader.model, name.c_str());
    return &reader.groups.emplace(name, GroupEntry{group, 0}).first->second;
}

// The group name: the rest of the line after the g-word without its line
// end, keeping the blank that separates it from the keyword.
std::string groupName(Scanner& scanner) { return cString(scanner.restOfLine()); }

void storeTriangle(ObjReader& reader, const Corner& a, const Corner& b, const Corner& c) {
    GlmModel* model = reader.model;
    GroupEntry* entry = reader.group;
    if (reader.triangles >= model->numtriangles || entry->group->numtriangles >= entry->capacity) return;
    const uint32_t index = static_cast<uint32_t>(reader.triangles++);
    GlmTriangle* triangle = &model->triangles[index];
    const Corner* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
        triangle->vindices[k] = static_cast<uint32_t>(corners[k]->v);
        triangle->nindices[k] = static_cast<uint32_t>(corners[k]->n);
        triangle->tindices[k] = static_cast<uint32_t>(corners[k]->t);
    }
    triangle->findex = GLM_NO_INDEX;
    if (entry->group->material == 0) entry->group->material = reader.material;
    triangle->material = reader.material;
    entry->group->triangles[entry->group->numtriangles++] = index;
}

// Reads the corners after the first in the face's form; the counting pass
// counts the face's triangles, the filling pass stores them as a fan around
// the first corner: corners a b c d e give (a b c), (a c d), (a d e). The
// second and third corners are always taken, repeating the corner before them
// where the file has fewer numbers; further corners end at the first read
// that yields no number, so a face may continue on the next line.
template <bool Fill, FaceForm Form>
void readFaceCorners(ObjReader& reader, Scanner& scanner, Corner corner) {
    const Corner c0 = corner;
    readCorner<Form>(scanner, &corner);
    Corner c1 = corner;
    readCorner<Form>(scanner, &corner);
    Corner c2 = corner;
    uint64_t faceTriangles = 1;
    if (Fill) storeTriangle(reader, c0, c1, c2);
    while (readCorner<Form>(scanner, &corner) > 0) {
        ++faceTriangles;
        if (Fill) {
            c1 = c2;
            c2 = corner;
            storeTriangle(reader, c0, c1, c2);
        }
    }
    if (!Fill) {
        reader.triangles += faceTriangles;
        reader.group->capacity += static_cast<uint32_t>(faceTriangles);
    }
}

// The first corner word decides the form of the whole face: "v//n" when it
// holds "//", else "v/t/n" when it reads as three numbers, "v/t" as two, and
// "v" otherwise. Missing values of the first corner are 0.
template <bool Fill>
void readFace(ObjReader& reader, Scanner& scanner) {
    const WordBuffer first(scanner.word());
    Scanner probe = first.scanner();
    Corner corner = {0, 0, 0};
    if (std::strstr(first.text(), "//") != nullptr) {
        readCorner<FaceForm::VertexNormal>(probe, &corner);
        corner.t = -1;
        readFaceCorners<Fill, FaceForm::VertexNormal>(reader, scanner, corner);
        return;
    }
    // The longest form read once tells all three apart: "%d/%d" reads the
    // same two numbers that "%d/%d/%d" reads first.
    switch (readCorner<FaceForm::VertexTexcoordNormal>(probe, &corner)) {
    case 3:
        readFaceCorners<Fill, FaceForm::VertexTexcoordNormal>(reader, scanner, corner);
        break;
    case 2:
        corner.n = -1;
        readFaceCorners<Fill, FaceForm::VertexTexcoord>(reader, scanner, corner);
        break;
    default:
        corner.t = corner.n = -1;
        readFaceCorners<Fill, FaceForm::Vertex>(reader, scanner, corner);
        break;
    }
}

// Reads up to count numbers into target; with target null only passes over them.
void readCoordinates(Scanner& scanner, float* target, int count) {
    for (int i = 0; i < count; ++i) {
        if (!scanner.number(target != nullptr ? &target[i] : nullptr)) return;
    }
}

// One pass over the OBJ file. Both passes parse alike; see the file comment.
template <bool Fill>
void objPass(ObjReader& reader, const FileContents& file) {
    GlmModel* model = reader.model;
    Scanner scanner(file.begin(), file.end());
    // The filling pass stores past the counted room nowhere: such numbers go here.
    float scratch[3];
    float* const passOver = Fill ? scratch : nullptr;
    for (;;) {
        const std::string_view word = scanner.word();
        if (word.empty()) break;
        switch (word[0]) {
        case 'v':
            if (word.size() == 1) {
                float* slot = passOver;
                if (Fill) {
                    if (reader.vertices < model->numvertices) slot = &model->vertices[3 * ++reader.vertices];
                } else {
                    ++reader.vertices;
                }
                readCoordinates(scanner, slot, 3);
            } else if (word[1] == 'n') {
                float* slot = passOver;
                if (Fill) {
                    if (reader.normals < model->numnormals) slot = &model->normals[3 * ++reader.normals];
                } else {
                    ++reader.normals;
                }
                readCoordinates(scanner, slot, 3);
            } else if (word[1] == 't') {
                float* slot = passOver;
                if (Fill) {
                    if (reader.texcoords < model->numtexcoords) slot = &model->texcoords[2 * ++reader.texcoords];
                } else {
                    ++reader.texcoords;
                }
                readCoordinates(scanner, slot, 2);
            } else {
                __glmFatalError("glmFirstPass(): Unknown token \"%s\".", messageWord(word).c_str());
            }
            break;
        case 'f':
            readFace<Fill>(reader, scanner);
            break;
        case 'g': {
            const std::string name = groupName(scanner);
            if (Fill) {
                const auto found = reader.groups.find(name);
                // The first pass created every group; the fallback is never taken.
                reader.group = found != reader.groups.end() ? &found->second : &reader.groups.at("default");
            } else {
                reader.group = addGroup(reader, name);
            }
            break;
        }
        case 'm':
            if (!startsWith(word, "mtllib")) {
                __glmFatalError("glmReadOBJ: Got \"%s\" instead of \"mtllib\"", messageWord(word).c_str());
            }
            if (Fill) {
                scanner.skipLine();
            } else {
                const std::string name = nameRule(scanner.restOfLine());
                char* stripped = __glmStrStrip(name.c_str());
                if (stripped == nullptr) {
                    __glmWarning("glmReadOBJ: mtllib without a file name ignored");
                    break;
                }
                std::free(model->mtllibname);
                model->mtllibname = stripped;
                glmReadMTL(reader, stripped);
            }
            break;
        case 'u':
            if (!startsWith(word, "usemtl")) {
                __glmFatalError("glmReadOBJ: Got \"%s\" instead of \"usemtl\"", messageWord(word).c_str());
            }
            if (Fill) {
                reader.material = glmFindMaterial(reader, nameRule(scanner.restOfLine()));
                GlmGroup* group = reader.group->group;
                if (group->material == 0 && group->numtriangles > 0) group->material = reader.material;
            } else {
                scanner.skipLine();
            }
            break;
        default:
            scanner.skipLine();
            break;
        }
    }
}

void checkCount(uint64_t count, const char* what) {
    // Arrays hold count + 1 entries addressed by 32-bit indices.
    if (count >= UINT32_MAX) __glmFatalError("glmReadOBJ: too many %s (%llu)", what, static_cast<unsigned long long>(count));
}

void validate(const GlmModel* model) {
    for (uint32_t i = 0; i < model->numtriangles; ++i) {
        const GlmTriangle& triangle = model->triangles[i];
        for (int k = 0; k < 3; ++k) {
            const uint32_t n = triangle.nindices[k];
            if (n != GLM_NO_INDEX && (n < 1 || n > model->numnormals)) {
                __glmFatalError("normal index for triangle %d out of bounds (%d > %d)\n", static_cast<int>(i),
                                static_cast<int>(n), static_cast<int>(model->numnormals));
            }
            const uint32_t v = triangle.vindices[k];
            if (v < 1 || v > model->numvertices) {
                __glmFatalError("vertex index for triangle %d out of bounds (%d > %d)\n", static_cast<int>(i),
                                static_cast<int>(v), static_cast<int>(model->numvertices));
            }
        }
    }
}

// Releases a partly read model when a fatal-error handler unwinds the reader.
struct ModelGuard {
    GlmModel* model;
    ~ModelGuard() {
        if (model != nullptr) glmDelete(model);
    }
};

}  // namespace

GlmModel* glmReadOBJ(const char* filename) {
    assert(filename);
    FileContents file;
    if (!file.load(filename)) __glmFatalError("glmReadOBJ() failed: can't open data file \"%s\".", filename);

    std::printf("loading wavefront file object \"%s\"\n", filename);

    ModelGuard guard{static_cast<GlmModel*>(__glmCalloc(1, sizeof(GlmModel)))};
    GlmModel* model = guard.model;
    model->pathname = __glmStrdup(filename);
    if (model->pathname == nullptr) __glmFatalError("out of memory");

    ObjReader reader;
    reader.model = model;
    reader.path = filename;
    reader.group = addGroup(reader, "default");

    objPass<false>(reader, file);
    checkCount(reader.vertices, "vertices");
    checkCount(reader.normals, "normals");
    checkCount(reader.texcoords, "texture coordinates");
    checkCount(reader.triangles, "triangles");
    model->numvertices = static_cast<uint32_t>(reader.vertices);
    model->numnormals = static_cast<uint32_t>(reader.normals);
    model->numtexcoords = static_cast<uint32_t>(reader.texcoords);
    model->numtriangles = static_cast<uint32_t>(reader.triangles);
    for (auto& named : reader.groups) {
        GlmGroup* group = named.second.group;
        group->triangles = static_cast<uint32_t*>(__glmMalloc(sizeof(uint32_t) * named.second.capacity));
        group->numtriangles = 0;
    }

    model->vertices = static_cast<float*>(__glmCalloc(3 * (static_cast<size_t>(model->numvertices) + 1), sizeof(float)));
    model->triangles = static_cast<GlmTriangle*>(__glmCalloc(model->numtriangles, sizeof(GlmTriangle)));
    if (model->numnormals != 0) {
        model->normals = static_cast<float*>(__glmCalloc(3 * (static_cast<size_t>(model->numnormals) + 1), sizeof(float)));
    }
    if (model->numtexcoords != 0) {
        model->texcoords =
            static_cast<float*>(__glmCalloc(2 * (static_cast<size_t>(model->numtexcoords) + 1), sizeof(float)));
    }
    for (uint32_t i = model->nummaterials; i-- > 0;) {
        reader.materials[model->materials[i].name] = i;  // descending, so the first of a name wins
    }

    reader.vertices = reader.normals = reader.texcoords = reader.triangles = 0;
    reader.group = &reader.groups.at("default");
    reader.material = 0;
    objPass<true>(reader, file);

    // A triangle the filling pass could not store (never, since both passes
    // parse alike) would keep zeroed indices and fail validation below.
    validate(model);
    glmFacetNormals(model);

    guard.model = nullptr;
    return model;
}
