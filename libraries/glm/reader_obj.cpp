// SPDX-License-Identifier: MIT
// The OBJ grammar. Each word is acted on by its first character; to skip is
// to pass over the rest of the line. Parsed vertices, normals, texture
// coordinates and triangles go straight into the arrays of the reading;
// group and usemtl lines go to its log of segments.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "libraries/glm/reader_mtl.h"
#include "libraries/glm/reader_obj.h"
#include "libraries/glm/reader_scanner.h"

namespace glm_reader {

ObjReading::~ObjReading() {
    if (!ownsModel) return;
    std::free(vertices.data);
    std::free(normals.data);
    std::free(texcoords.data);
    std::free(triangles.data);
}

uint32_t NameTable::id(const std::string& name) {
    const auto found = ids.find(name);
    if (found != ids.end()) return found->second;
    const uint32_t id = static_cast<uint32_t>(names.size());
    ids.emplace(name, id);
    names.push_back(name);
    return id;
}

void ObjReading::startGroup(const std::string& name) {
    group = groups.id(name);
    Segment& last = segments.back();
    if (last.first == triangles.next && !last.byUsemtl) {
        last.group = group;
    } else {
        segments.push_back({group, usemtl, triangles.next, false, 0});
    }
}

void ObjReading::startUsemtl(const std::string& name, uint64_t at) {
    usemtl = usemtls.id(name);
    Segment& last = segments.back();
    if (last.first == triangles.next && !last.byUsemtl) {
        last.usemtl = usemtl;
        last.byUsemtl = true;
        last.at = at;
    } else {
        segments.push_back({group, usemtl, triangles.next, true, at});
    }
}

namespace {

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

inline bool storeTriangle(ObjReading& reading, const Corner& a, const Corner& b, const Corner& c) {
    if (!reading.room(reading.triangles, TRIANGLES)) return false;
    GlmTriangle* triangle = reading.triangles.data + reading.triangles.next++;
    triangle->vindices[0] = static_cast<uint32_t>(a.v);
    triangle->vindices[1] = static_cast<uint32_t>(b.v);
    triangle->vindices[2] = static_cast<uint32_t>(c.v);
    triangle->nindices[0] = static_cast<uint32_t>(a.n);
    triangle->nindices[1] = static_cast<uint32_t>(b.n);
    triangle->nindices[2] = static_cast<uint32_t>(c.n);
    triangle->tindices[0] = static_cast<uint32_t>(a.t);
    triangle->tindices[1] = static_cast<uint32_t>(b.t);
    triangle->tindices[2] = static_cast<uint32_t>(c.t);
    // The facet normal and the material are set once the whole file is read.
    triangle->findex = GLM_NO_INDEX;
    triangle->material = 0;
    return true;
}

// Reads the corners after the first in the face's form and stores the face
// as a fan around its first corner: corners a b c d e give (a b c), (a c d),
// (a d e). The second and third corners are always taken, repeating the
// corner before them where the file has fewer numbers; further corners end at
// the first read that yields no number, so a face may continue on the next line.
template <FaceForm Form>
bool readFaceCorners(ObjReading& reading, Scanner& scanner, Corner corner) {
    const Corner c0 = corner;
    readCorner<Form>(scanner, &corner);
    Corner c1 = corner;
    readCorner<Form>(scanner, &corner);
    Corner c2 = corner;
    if (!storeTriangle(reading, c0, c1, c2)) return false;
    while (readCorner<Form>(scanner, &corner) > 0) {
        c1 = c2;
        c2 = corner;
        if (!storeTriangle(reading, c0, c1, c2)) return false;
    }
    return true;
}

// A word copied into a NUL-terminated buffer of 128 characters (longer words
// are cut), so that parsing it never reads past it.
class WordBuffer {
public:
    explicit WordBuffer(std::string_view word) {
        const size_t length = word.size() < WORD_LIMIT ? word.size() : WORD_LIMIT;
        std::memcpy(text_, word.data(), length);
        text_[length] = '\0';
    }
    const char* text() const { return text_; }

private:
    char text_[WORD_LIMIT + 1];
};

// The first corner word decides the form of the whole face: "v//n" when it
// holds "//", else "v/t/n" when it reads as three numbers, "v/t" as two, and
// "v" otherwise. Missing values of the first corner are 0. A word is followed
// by a blank or the end of the text, so it can be read in place.
bool readFaceFrom(ObjReading& reading, Scanner& scanner, std::string_view word) {
    Scanner probe(word.data(), word.data() + word.size());
    Corner corner = {0, 0, 0};
    if (word.find("//") != std::string_view::npos) {
        readCorner<FaceForm::VertexNormal>(probe, &corner);
        corner.t = -1;
        return readFaceCorners<FaceForm::VertexNormal>(reading, scanner, corner);
    }
    // The longest form read once tells all three apart: "%d/%d" reads the
    // same two numbers that "%d/%d/%d" reads first.
    switch (readCorner<FaceForm::VertexTexcoordNormal>(probe, &corner)) {
    case 3:
        return readFaceCorners<FaceForm::VertexTexcoordNormal>(reading, scanner, corner);
    case 2:
        corner.n = -1;
        return readFaceCorners<FaceForm::VertexTexcoord>(reading, scanner, corner);
    default:
        corner.t = corner.n = -1;
        return readFaceCorners<FaceForm::Vertex>(reading, scanner, corner);
    }
}

// An overlong first corner word is cut to the word buffer's length first.
[[gnu::noinline]] bool readFaceFromLongWord(ObjReading& reading, Scanner& scanner, std::string_view word) {
    const WordBuffer cut(word);
    return readFaceFrom(reading, scanner, std::string_view(cut.text(), WORD_LIMIT));
}

inline bool readFace(ObjReading& reading, Scanner& scanner, std::string_view word) {
    if (word.size() > WORD_LIMIT) return readFaceFromLongWord(reading, scanner, word);
    return readFaceFrom(reading, scanner, word);
}

// The next entry of a 1-based coordinate array with `width` floats, zeroed
// so that numbers a line lacks read as 0, filled from the text.
inline bool readCoordinates(ObjReading& reading, Scanner& scanner, Fill<float>& fill, int array, int width) {
    if (!reading.room(fill, array)) return false;
    float* slot = fill.data + fill.next++ * static_cast<uint64_t>(width);
    slot[0] = slot[1] = 0.0f;
    if (width == 3) slot[2] = 0.0f;
    for (int i = 0; i < width; ++i) {
        if (!scanner.number(&slot[i])) break;
    }
    return true;
}

// The place of the text at `at`, for the messages of the work on it.
PlaceScope note(const ObjReading& reading, const char* at) {
    return PlaceScope(reading.libraries.report, Place{reading.file, nullptr, reading.offsetOf(at)});
}

// Errors end the process from the reading in order; a reading of the second
// half gives up instead, and the reading in order meets them itself.
bool badWord(const ObjReading& reading, std::string_view word, const char* expected) {
    if (!reading.ownsModel) return false;
    const PlaceScope place = note(reading, word.data());
    __glmFatalError("glmReadOBJ: Got \"%s\" instead of \"%s\"", messageText(word).c_str(), expected);
}

bool mtllib(ObjReading& reading, std::string_view rest, const char* at) {
    if (!reading.ownsModel) return reading.locating;
    GlmModel* model = reading.model;
    const std::string name = nameRule(rest);
    char* stripped = __glmStrStrip(name.c_str());
    const PlaceScope place = note(reading, at);
    if (stripped == nullptr) {
        __glmWarning("glmReadOBJ: mtllib without a file name ignored");
        return true;
    }
    std::free(model->mtllibname);
    model->mtllibname = stripped;
    reading.libraries.read(model, stripped);
    return true;
}

}  // namespace

bool readObjText(ObjReading& reading, const char* begin, const char* end) {
    Scanner scanner(begin, end);
    for (;;) {
        const std::string_view word = scanner.word();
        if (word.empty()) return true;
        switch (word[0]) {
        case 'v':
            if (word.size() == 1) {
                if (!readCoordinates(reading, scanner, reading.vertices, VERTICES, 3)) return false;
            } else if (word[1] == 'n') {
                if (!readCoordinates(reading, scanner, reading.normals, NORMALS, 3)) return false;
            } else if (word[1] == 't') {
                if (!readCoordinates(reading, scanner, reading.texcoords, TEXCOORDS, 2)) return false;
            } else {
                if (!reading.ownsModel) return false;
                const PlaceScope place = note(reading, word.data());
                __glmFatalError("glmFirstPass(): Unknown token \"%s\".", messageText(word).c_str());
            }
            break;
        case 'f':
            if (!readFace(reading, scanner, scanner.word())) {
                reading.stoppedAt = reading.offsetOf(word.data());
                return false;
            }
            break;
        case 'g':
            // The group name is the rest of the line without its line end,
            // keeping the blank that separates it from the keyword.
            reading.startGroup(cString(scanner.restOfLine()));
            break;
        case 'm':
            if (!startsWith(word, "mtllib")) {
                if (!badWord(reading, word, "mtllib")) return false;
            } else if (!mtllib(reading, scanner.restOfLine(), word.data())) {
                return false;
            }
            break;
        case 'u':
            if (!startsWith(word, "usemtl")) {
                if (!badWord(reading, word, "usemtl")) return false;
            } else {
                reading.startUsemtl(nameRule(scanner.restOfLine()), reading.offsetOf(word.data()));
            }
            break;
        default:
            scanner.skipLine();
            break;
        }
    }
}

// The lenient rules (glmLoadOBJ's default). Numbers are read as the classic
// rules read them, so that every file the classic reader reads right gives
// the same model; on top of that a statement is known by its whole word, what
// the model has no place for is skipped with a warning once per word, and a
// number that is not one, an index that refers to nothing and text after a
// statement are errors with their line. Negative indices count back from the
// last entry read, and each corner of a face is read in its own form.
namespace {

// An error of the lenient rules: reported with its place by the reading in
// order, given up on by a reading of the second half.
bool fail(const ObjReading& reading, const char* at, const char* format, ...) GLM_PRINTF(3, 4);
bool fail(const ObjReading& reading, const char* at, const char* format, ...) {
    if (!reading.ownsModel) return false;
    char text[GLM_MESSAGE_TEXT_LIMIT];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const PlaceScope place = note(reading, at);
    __glmFatalError("%s", text);
}

// A number was wanted after `before` for the statement `word`.
bool notANumber(const ObjReading& reading, std::string_view word, const char* before, const char* end,
                int needed) {
    const std::string_view found = wordOnLine(before, end);
    if (found.empty()) {
        return fail(reading, word.data(), "\"%s\" needs %d number%s", messageText(word).c_str(), needed,
                    needed == 1 ? "" : "s");
    }
    return fail(reading, found.data(), "\"%s\" is not a number", messageText(wordFrom(before, end)).c_str());
}

// Nothing but a comment may follow a statement on its line.
inline bool endOfStatement(const ObjReading& reading, const Scanner& scanner) {
    const std::string_view extra = wordOnLine(scanner.position(), scanner.end());
    if (extra.empty()) return true;
    return fail(reading, extra.data(), "unexpected \"%s\" at the end of the statement", messageText(extra).c_str());
}

// A statement skipped (the word as it stands in the text): warned about
// where it is first met, once per word; a second half keeps the first of
// each word for the merge.
void warnSkipped(ObjReading& reading, std::string_view word) {
    if (reading.locating) return;
    const SkippedWords::Meeting meeting = reading.skipped.meet(word);
    if (meeting == SkippedWords::AGAIN) return;
    if (!reading.ownsModel) {
        reading.deferred.push_back({reading.offsetOf(word.data()), std::string(word.substr(0, WORD_LIMIT))});
        return;
    }
    const PlaceScope place = note(reading, word.data());
    if (meeting == SkippedWords::FIRST) {
        __glmWarning("skipped \"%s\": the model has no place for it (warned once per file)", messageText(word).c_str());
    } else {
        __glmWarning("skipped \"%s\": the model has no place for it (from here on, statements skipped are not "
                     "warned about)",
                     messageText(word).c_str());
    }
}

void warnShortFace(ObjReading& reading, uint64_t offset) {
    if (reading.locating || reading.warnedShortFace) return;
    reading.warnedShortFace = true;
    if (!reading.ownsModel) {
        reading.deferred.push_back({offset, std::string()});
        return;
    }
    const PlaceScope place(reading.libraries.report, Place{reading.file, nullptr, offset});
    __glmWarning("skipped a face with fewer than three corners (warned once per file)");
}

// The coordinates of a "v", "vn" or "vt" line: at least `needed` of `width`
// numbers, then any numbers more on the line (a vertex's w or colour), which
// are passed over.
inline bool coordinates(ObjReading& reading, Scanner& scanner, Fill<float>& fill, int array, int width, int needed,
                        std::string_view word) {
    if (!reading.room(fill, array)) return false;
    float* slot = fill.data + fill.next * static_cast<uint64_t>(width);
    slot[0] = slot[1] = 0.0f;
    if (width == 3) slot[2] = 0.0f;
    for (int i = 0; i < width; ++i) {
        const char* before = scanner.position();
        if (wholeNumber(scanner, &slot[i])) continue;
        if (i >= needed && wordOnLine(before, scanner.end()).empty()) break;
        return notANumber(reading, word, before, scanner.end(), needed);
    }
    ++fill.next;
    for (;;) {
        const char* before = scanner.position();
        if (wordOnLine(before, scanner.end()).empty()) return true;
        float ignored = 0.0f;
        if (!wholeNumber(scanner, &ignored)) return endOfStatement(reading, scanner);
    }
}

struct Indices {
    uint32_t v, t, n;
};

// A face corner's index: positive as written, negative counting back from the
// last entry read so far (-1 is the last).
// The corner is the word after `before`.
inline bool resolve(const ObjReading& reading, int written, uint64_t readSoFar, uint32_t* index, const char* what,
                    const char* before, const char* end) {
    if (written > 0) {
        *index = static_cast<uint32_t>(written);
        return true;
    }
    if (written < 0 && static_cast<uint64_t>(-static_cast<int64_t>(written)) <= readSoFar) {
        *index = static_cast<uint32_t>(readSoFar + 1 - static_cast<uint64_t>(-static_cast<int64_t>(written)));
        return true;
    }
    const char* corner = wordFrom(before, end).data();
    const std::string text = messageText(wordFrom(corner, end));
    if (written == 0) return fail(reading, corner, "index 0 in face corner \"%s\" (indices start at 1)", text.c_str());
    return fail(reading, corner, "face corner \"%s\" reaches back past the first %s (%llu read so far)", text.c_str(),
                what, static_cast<unsigned long long>(readSoFar));
}

inline bool storeCorners(ObjReading& reading, const Indices& a, const Indices& b, const Indices& c) {
    if (!reading.room(reading.triangles, TRIANGLES)) return false;
    GlmTriangle* triangle = reading.triangles.data + reading.triangles.next++;
    triangle->vindices[0] = a.v;
    triangle->vindices[1] = b.v;
    triangle->vindices[2] = c.v;
    triangle->nindices[0] = a.n;
    triangle->nindices[1] = b.n;
    triangle->nindices[2] = c.n;
    triangle->tindices[0] = a.t;
    triangle->tindices[1] = b.t;
    triangle->tindices[2] = c.t;
    triangle->findex = GLM_NO_INDEX;
    triangle->material = 0;
    return true;
}

// A face: corners v, v/t, v//n or v/t/n, each read in its own form, fanned
// around the first as the classic rules fan them. Corners continue on the next
// line when it begins with one, as with the classic rules.
bool face(ObjReading& reading, Scanner& scanner, std::string_view keyword) {
    Indices first = {0, 0, 0}, previous = {0, 0, 0};
    uint64_t corners = 0;
    for (;;) {
        const char* before = scanner.position();
        int v = 0;
        if (!scanner.integer(&v)) break;
        int t = 0, n = 0;
        bool hasT = false, hasN = false, formed = true;
        if (scanner.literal('/')) {
            if (scanner.literal('/')) {
                formed = hasN = scanner.integer(&n);
            } else {
                formed = hasT = scanner.integer(&t);
                if (formed && scanner.literal('/')) formed = hasN = scanner.integer(&n);
            }
        }
        if (!formed || !endsWord(scanner.position(), scanner.end())) {
            const std::string_view corner = wordFrom(before, scanner.end());
            return fail(reading, corner.data(), "\"%s\" is not a face corner (v, v/t, v//n or v/t/n)",
                        messageText(corner).c_str());
        }
        Indices indices = {0, GLM_NO_INDEX, GLM_NO_INDEX};
        if (!resolve(reading, v, reading.vertices.next - 1, &indices.v, "vertex", before, scanner.end()) ||
            (hasT && !resolve(reading, t, reading.texcoords.next - 1, &indices.t, "texture coordinate", before,
                              scanner.end())) ||
            (hasN && !resolve(reading, n, reading.normals.next - 1, &indices.n, "normal", before, scanner.end()))) {
            return false;
        }
        if (corners >= 2) {
            if (!storeCorners(reading, first, previous, indices)) {
                reading.stoppedAt = reading.offsetOf(keyword.data());
                return false;
            }
        } else if (corners == 0) {
            first = indices;
        }
        previous = indices;
        ++corners;
    }
    const std::string_view extra = wordOnLine(scanner.position(), scanner.end());
    if (!extra.empty()) {
        return fail(reading, extra.data(), "\"%s\" is not a face corner (v, v/t, v//n or v/t/n)",
                    messageText(extra).c_str());
    }
    if (corners < 3) warnShortFace(reading, reading.offsetOf(keyword.data()));
    return true;
}

// The words of an mtllib line, where a backslash before a blank keeps the
// blank in the name ("my\ materials.mtl").
std::vector<std::string> libraryNames(std::string_view rest) {
    std::vector<std::string> names;
    std::string name;
    for (size_t i = 0; i <= rest.size(); ++i) {
        const char c = i < rest.size() ? rest[i] : ' ';
        if (c == '\\' && i + 1 < rest.size() && (rest[i + 1] == ' ' || rest[i + 1] == '\t')) {
            name += rest[++i];
        } else if (isSpace(c)) {
            if (!name.empty()) names.push_back(cString(name));
            name.clear();
        } else {
            name += c;
        }
    }
    std::vector<std::string> kept;
    for (std::string& n : names) {
        if (!n.empty()) kept.push_back(std::move(n));
    }
    return kept;
}

// A material library: the name the classic rules take (the second word of
// several, else the first), and when that cannot be read the other names of
// the line in order, the first that reads. Each name that cannot be read is
// warned about once.
bool lenientMtllib(ObjReading& reading, std::string_view rest, const char* at) {
    if (!reading.ownsModel) return reading.locating;
    const std::vector<std::string> names = libraryNames(rest);
    const PlaceScope place = note(reading, at);
    if (names.empty()) {
        if (reading.skipped.meet("mtllib") != SkippedWords::AGAIN) {
            __glmWarning("skipped \"mtllib\" without a file name (warned once per file)");
        }
        return true;
    }
    std::vector<size_t> order;
    order.push_back(names.size() >= 2 ? 1 : 0);
    for (size_t i = 0; i < names.size(); ++i) {
        if (i != order[0]) order.push_back(i);
    }
    GlmModel* model = reading.model;
    for (const size_t i : order) {
        if (reading.libraries.read(model, names[i])) {
            char* copy = __glmStrdup(names[i].c_str());
            if (copy == nullptr) __glmFatalError("out of memory");
            std::free(model->mtllibname);
            model->mtllibname = copy;
            return true;
        }
        if (reading.unreadableLibraries.insert(names[i]).second) {
            char* dir = __glmDirName(model->pathname);
            const std::string shown = std::string(dir) + messageText(names[i]);
            std::free(dir);
            __glmWarning("material library \"%s\" skipped: it cannot be read", shown.c_str());
        }
    }
    return true;
}

}  // namespace

void warnDeferred(ObjReading& reading, const std::vector<ObjReading::Deferred>& deferred) {
    for (const ObjReading::Deferred& d : deferred) {
        if (d.word.empty()) {
            warnShortFace(reading, d.offset);
            continue;
        }
        const SkippedWords::Meeting meeting = reading.skipped.meet(d.word);
        if (meeting == SkippedWords::AGAIN) continue;
        const PlaceScope place(reading.libraries.report, Place{reading.file, nullptr, d.offset});
        if (meeting == SkippedWords::FIRST) {
            __glmWarning("skipped \"%s\": the model has no place for it (warned once per file)", d.word.c_str());
        } else {
            __glmWarning("skipped \"%s\": the model has no place for it (from here on, statements skipped are not "
                         "warned about)",
                         d.word.c_str());
        }
    }
}

bool readObjTextLenient(ObjReading& reading, const char* begin, const char* end) {
    Scanner scanner(begin, end);
    for (;;) {
        const std::string_view word = scanner.word();
        if (word.empty()) return true;
        switch (word[0]) {
        case 'v':
            if (word.size() == 1) {
                if (!coordinates(reading, scanner, reading.vertices, VERTICES, 3, 3, word)) return false;
                continue;
            }
            if (word.size() == 2 && word[1] == 'n') {
                if (!coordinates(reading, scanner, reading.normals, NORMALS, 3, 3, word)) return false;
                continue;
            }
            if (word.size() == 2 && word[1] == 't') {
                if (!coordinates(reading, scanner, reading.texcoords, TEXCOORDS, 2, 1, word)) return false;
                continue;
            }
            break;
        case 'f':
            // "fo" is the face keyword of older files.
            if (word.size() == 1 || word == "fo") {
                if (!face(reading, scanner, word)) return false;
                continue;
            }
            break;
        case 'g':
            if (word.size() == 1) {
                reading.startGroup(cString(scanner.restOfLine()));
                continue;
            }
            break;
        case 'u':
            if (word == "usemtl") {
                reading.startUsemtl(nameRule(scanner.restOfLine()), reading.offsetOf(word.data()));
                continue;
            }
            break;
        case 'm':
            if (word == "mtllib") {
                if (!lenientMtllib(reading, scanner.restOfLine(), word.data())) return false;
                continue;
            }
            break;
        case '#':
            scanner.skipLine();
            continue;
        default:
            break;
        }
        scanner.skipLine();
        warnSkipped(reading, word);
    }
}

}  // namespace glm_reader
