// The OBJ grammar. Each word is acted on by its first character; to skip is
// to pass over the rest of the line. Parsed vertices, normals, texture
// coordinates and triangles go straight into the arrays of the reading;
// group and usemtl lines go to its log of segments.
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
        segments.push_back({group, usemtl, triangles.next, false});
    }
}

void ObjReading::startUsemtl(const std::string& name) {
    usemtl = usemtls.id(name);
    Segment& last = segments.back();
    if (last.first == triangles.next && !last.byUsemtl) {
        last.usemtl = usemtl;
        last.byUsemtl = true;
    } else {
        segments.push_back({group, usemtl, triangles.next, true});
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

// Errors end the process from the reading in order; a reading of the second
// half gives up instead, and the reading in order meets them itself.
bool badWord(const ObjReading& reading, std::string_view word, const char* expected) {
    if (!reading.ownsModel) return false;
    __glmFatalError("glmReadOBJ: Got \"%s\" instead of \"%s\"", messageText(word).c_str(), expected);
}

bool mtllib(ObjReading& reading, std::string_view rest) {
    if (!reading.ownsModel) return false;
    GlmModel* model = reading.model;
    const std::string name = nameRule(rest);
    char* stripped = __glmStrStrip(name.c_str());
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
                __glmFatalError("glmFirstPass(): Unknown token \"%s\".", messageText(word).c_str());
            }
            break;
        case 'f':
            if (!readFace(reading, scanner, scanner.word())) return false;
            break;
        case 'g':
            // The group name is the rest of the line without its line end,
            // keeping the blank that separates it from the keyword.
            reading.startGroup(cString(scanner.restOfLine()));
            break;
        case 'm':
            if (!startsWith(word, "mtllib")) {
                if (!badWord(reading, word, "mtllib")) return false;
            } else if (!mtllib(reading, scanner.restOfLine())) {
                return false;
            }
            break;
        case 'u':
            if (!startsWith(word, "usemtl")) {
                if (!badWord(reading, word, "usemtl")) return false;
            } else {
                reading.startUsemtl(nameRule(scanner.restOfLine()));
            }
            break;
        default:
            scanner.skipLine();
            break;
        }
    }
}

}  // namespace glm_reader
