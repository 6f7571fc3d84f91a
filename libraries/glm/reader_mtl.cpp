// SPDX-License-Identifier: MIT
// The material library: read twice, counting its materials first so that the
// table is allocated once, then filling it. Both passes parse alike so that
// they see the same newmtl lines. Textures are loaded once per file, however
// it is named, and a library once per file (see LibraryReading).
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "libraries/glm/reader_input.h"
#include "libraries/glm/reader_mtl.h"
#include "libraries/glm/reader_scanner.h"

namespace glm_reader {
namespace {

// Textures live in the model; the index spares a search per map_Kd line.
// A library may name one file many ways (a.png, ./a.png, x/../a.png, a link
// to it), and each texture costs a decode and an upload of up to 64 MB: the
// names that reach one file share the record made for the first of them.
// A name that reaches no file gets a record of its own, which fails to load.
uint32_t findOrLoadTexture(GlmModel* model, LibraryReading& libraries, const char* name) {
    TextureTable& textures = libraries.textures;
    const auto found = textures.byName.find(name);
    if (found != textures.byName.end()) return found->second;

    char* dir = __glmDirName(model->pathname);
    std::string path = std::string(dir) + name;
    std::free(dir);

    struct stat info;
    const bool exists = stat(path.c_str(), &info) == 0;
    const std::pair<uint64_t, uint64_t> file(exists ? static_cast<uint64_t>(info.st_dev) : 0,
                                             exists ? static_cast<uint64_t>(info.st_ino) : 0);
    if (exists) {
        const auto same = textures.byFile.find(file);
        if (same != textures.byFile.end()) {
            textures.byName.emplace(name, same->second);
            return same->second;
        }
    }

    const uint32_t index = model->numtextures;
    // The table grows by doubling, so that a library naming many textures
    // costs linear time, not a copy of the table per texture.
    if (index >= textures.capacity) {
        textures.capacity = textures.capacity > 0 ? 2 * textures.capacity : 4;
        model->textures =
            static_cast<GlmTexture*>(__glmRealloc(model->textures, sizeof(GlmTexture) * textures.capacity));
    }
    GlmTexture* texture = &model->textures[index];
    texture->name = __glmStrdup(name);
    if (texture->name == nullptr) __glmFatalError("out of memory");
    texture->id = 0;
    texture->width = 1.0f;
    texture->height = 1.0f;
    model->numtextures = index + 1;
    textures.byName.emplace(name, index);
    if (exists) textures.byFile.emplace(file, index);
    if (libraries.skipTextures) return index;

    // Without the GL part there is no loader: the name is kept, nothing loaded.
    const GlmTextureLoader load = __glmTextureLoader();
    if (load == nullptr) return index;
    float width = 1.0f;
    float height = 1.0f;
    const unsigned int id = load(path.c_str(), true, true, true, true, &width, &height);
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

void releaseTable(GlmMaterial* materials, uint32_t count) {
    if (materials == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) std::free(materials[i].name);
    std::free(materials);
}

void readColor(Scanner& scanner, float* rgb) {
    for (int i = 0; i < 3; ++i) {
        if (!scanner.number(&rgb[i])) return;
    }
}

// One pass over a material library. The counting pass (materials null) only
// counts the newmtl lines and reports nothing but a bad n-word.
class MtlPass {
public:
    MtlPass(GlmModel* model, LibraryReading& libraries, const InputFile& file, const std::string& shownPath,
            GlmMaterial* materials, uint32_t count)
        : model_(model),
          libraries_(libraries),
          file_(file),
          shownPath_(shownPath),
          materials_(materials),
          count_(count) {}

    uint32_t newmtls() const { return newmtls_; }

    // Reads a piece of the library that starts at `offset` in its file.
    void read(const char* begin, const char* end, uint64_t offset) {
        begin_ = begin;
        offset_ = offset;
        if (libraries_.lenient) {
            readLenient(begin, end);
        } else {
            readClassic(begin, end);
        }
    }

private:
    // The place of the text at `at`, for the messages of the work on it.
    PlaceScope note(const char* at) {
        return PlaceScope(libraries_.report,
                          Place{&file_, shownPath_.c_str(), offset_ + static_cast<uint64_t>(at - begin_)});
    }

    // A new material from a newmtl line; both passes read it alike.
    void newmtl(Scanner& scanner) {
        const std::string name = nameRule(scanner.restOfLine());
        if (materials_ == nullptr) {
            ++newmtls_;
            return;
        }
        // Both passes parse alike, and the file is read as it was when
        // its size was taken; still, a disagreement must never write
        // past the table.
        if (current_ + 1 >= count_) return;
        ++current_;
        materials_[current_].name = __glmStrdup(name.c_str());
        if (materials_[current_].name == nullptr) __glmFatalError("out of memory");
    }

    void mapDiffuse(GlmMaterial* material, const std::string& rest, const char* at) {
        std::unique_ptr<char, decltype(&std::free)> stripped(__glmStrStrip(rest.c_str()), &std::free);
        const PlaceScope place = note(at);
        if (stripped == nullptr) {
            __glmWarning("glmReadMTL: map_Kd without a file name ignored");
        } else {
            material->map_diffuse = static_cast<int>(findOrLoadTexture(model_, libraries_, stripped.get()));
        }
    }

    // glmReadMTL's rules.
    void readClassic(const char* begin, const char* end) {
        const bool reading = materials_ != nullptr;
        Scanner scanner(begin, end);
        float scratch[4] = {0, 0, 0, 0};
        for (;;) {
            const std::string_view word = scanner.word();
            if (word.empty()) break;
            GlmMaterial* material = reading ? &materials_[current_] : nullptr;
            switch (word[0]) {
            case '#':
                scanner.skipLine();
                break;
            case 'K': {
                const char which = word.size() > 1 ? word[1] : '\0';
                if (which == 'a' || which == 'd' || which == 's') {
                    float* target = scratch;
                    if (reading) {
                        target = which == 'a'   ? material->ambient
                                 : which == 'd' ? material->diffuse
                                                : material->specular;
                    }
                    readColor(scanner, target);
                } else {
                    if (reading) {
                        const PlaceScope place = note(word.data());
                        __glmWarning("glmReadMTL: Command \"%s\" ignored", messageText(word).c_str());
                    }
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
                        const PlaceScope place = note(word.data());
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
                    int illum = 0;
                    if (scanner.integer(&illum) && reading && illum != 2) {
                        const PlaceScope place = note(word.data());
                        __glmWarning("illum material ignored: illum %d", illum);
                    }
                } else if (reading) {
                    const PlaceScope place = note(word.data());
                    __glmFatalError("glmReadMTL: Got \"%s\" instead of \"illum\" in file \"%s\"",
                                    messageText(word).c_str(), shownPath_.c_str());
                } else {
                    scanner.skipLine();
                }
                break;
            case 'm': {
                const std::string rest(scanner.restOfLine());
                if (!reading) break;
                if (startsWith(word, "map_Kd")) {
                    mapDiffuse(material, rest, word.data());
                } else {
                    std::unique_ptr<char, decltype(&std::free)> stripped(__glmStrStrip(rest.c_str()), &std::free);
                    const PlaceScope place = note(word.data());
                    __glmWarning("map %s %s ignored", messageText(word).c_str(),
                                 messageText(stripped != nullptr ? stripped.get() : "", MAP_LINE_LIMIT).c_str());
                }
                break;
            }
            case 'n': {
                if (!startsWith(word, "newmtl")) {
                    const PlaceScope place = note(word.data());
                    __glmFatalError("glmReadMTL: Got \"%s\" instead of \"newmtl\" in file \"%s\"",
                                    messageText(word).c_str(), shownPath_.c_str());
                }
                newmtl(scanner);
                break;
            }
            case 'r': {
                // The rest of the line is quoted as read, with its line end when
                // it had one and the line end fits in the quote as well.
                bool ended = false;
                const std::string_view rest = scanner.restOfLine(&ended);
                if (reading) {
                    const PlaceScope place = note(word.data());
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
    }

    // The lenient rules: statements by their whole word; what the model has
    // no place for is skipped with a warning once per word; a number that is
    // not one is an error with its line.
    void readLenient(const char* begin, const char* end) {
        const bool reading = materials_ != nullptr;
        Scanner scanner(begin, end);
        for (;;) {
            const std::string_view word = scanner.word();
            if (word.empty()) break;
            if (word[0] == '#') {
                scanner.skipLine();
                continue;
            }
            if (word == "newmtl") {
                newmtl(scanner);
                continue;
            }
            if (!reading) {
                scanner.skipLine();
                continue;
            }
            GlmMaterial* material = &materials_[current_];
            if (word == "Ka" || word == "Kd" || word == "Ks") {
                float* target = word[1] == 'a' ? material->ambient : word[1] == 'd' ? material->diffuse : material->specular;
                const std::string_view form = wordOnLine(scanner.position(), scanner.end());
                if (form == "spectral" || form == "xyz") {
                    skip(std::string(word) + " " + std::string(form), word.data());
                    scanner.skipLine();
                    continue;
                }
                // As glmReadMTL: the numbers given replace the first of the
                // three, the others keep their values.
                numbers(scanner, word, target, 1, 3);
            } else if (word == "Ns") {
                float exponent = 0.0f;
                numbers(scanner, word, &exponent, 1, 1);
                material->shininess = exponent / 100.0f * 128.0f;
            } else if (word == "d") {
                if (wordOnLine(scanner.position(), scanner.end()) == "-halo") {
                    skip("d -halo", word.data());
                    scanner.skipLine();
                    continue;
                }
                numbers(scanner, word, &material->diffuse[3], 1, 1);
            } else if (word == "illum") {
                int illum = 0;
                const char* before = scanner.position();
                if (!scanner.integer(&illum) || !endsWord(scanner.position(), scanner.end())) {
                    notANumber(word, before, scanner.end(), 1);
                }
                endOfStatement(scanner);
                if (illum != 2) skip("illum " + std::to_string(illum), word.data());
            } else if (word == "map_Kd") {
                mapDiffuse(material, std::string(scanner.restOfLine()), word.data());
            } else {
                skip(word, word.data());
                scanner.skipLine();
            }
        }
    }

    // Reads at least `least` and at most `most` numbers of a statement into
    // values (those not given keep theirs), then expects the line to end.
    void numbers(Scanner& scanner, std::string_view word, float* values, int least, int most) {
        for (int i = 0; i < most; ++i) {
            const char* before = scanner.position();
            if (wholeNumber(scanner, &values[i])) continue;
            if (i >= least && wordOnLine(before, scanner.end()).empty()) {
                // Fewer numbers than the most, and nothing else on the line.
                return;
            }
            notANumber(word, before, scanner.end(), least);
        }
        endOfStatement(scanner);
    }

    // A number was wanted after `before`: either the line ended or there is
    // a word that is not a number.
    [[noreturn]] void notANumber(std::string_view word, const char* before, const char* end, int least) {
        const std::string_view found = wordOnLine(before, end);
        if (found.empty()) {
            const PlaceScope place = note(word.data());
            __glmFatalError("\"%s\" needs %d number%s", messageText(word).c_str(), least, least == 1 ? "" : "s");
        }
        const PlaceScope place = note(found.data());
        __glmFatalError("\"%s\" is not a number", messageText(wordFrom(before, end)).c_str());
    }

    // Nothing but a comment may follow a statement on its line.
    void endOfStatement(Scanner& scanner) {
        const std::string_view extra = wordOnLine(scanner.position(), scanner.end());
        if (extra.empty()) return;
        const PlaceScope place = note(extra.data());
        __glmFatalError("unexpected \"%s\" at the end of the statement", messageText(extra).c_str());
    }

    void skip(std::string_view what, const char* at) {
        const SkippedWords::Meeting meeting = skipped_.meet(what);
        if (meeting == SkippedWords::AGAIN) return;
        const PlaceScope place = note(at);
        if (meeting == SkippedWords::FIRST) {
            __glmWarning("skipped \"%s\": the model has no place for it (warned once per file)",
                         messageText(what).c_str());
        } else {
            __glmWarning("skipped \"%s\": the model has no place for it (from here on, statements skipped "
                         "are not warned about)",
                         messageText(what).c_str());
        }
    }

    GlmModel* model_;
    LibraryReading& libraries_;
    const InputFile& file_;
    const std::string& shownPath_;
    GlmMaterial* materials_;
    uint32_t count_;
    uint32_t current_ = 0;  // commands before the first newmtl set "default"
    uint32_t newmtls_ = 1;  // "default" and one per newmtl line
    const char* begin_ = nullptr;  // the piece being read, which starts at offset_ in the file
    uint64_t offset_ = 0;
    SkippedWords skipped_;
};

// Reads every piece of the library. A library that cannot be read on is one
// that cannot be opened: fatal with the classic rules, false with the lenient.
bool readPieces(const InputFile& file, MtlPass& pass, const std::string& shownPath, LibraryReading& libraries) {
    Pieces pieces(file, file.start(), file.size(), libraries.lenient ? LineEnds::Lenient : LineEnds::Classic);
    const char* begin;
    const char* end;
    while (pieces.next(&begin, &end)) pass.read(begin, end, pieces.offset());
    if (!pieces.failed()) return true;
    if (libraries.lenient) return false;
    const PlaceScope place(libraries.report, Place{nullptr, shownPath.c_str(), 0});
    __glmFatalError("glmReadMTL() failed: can't open material file \"%s\".", shownPath.c_str());
}

}  // namespace

LibraryReading::~LibraryReading() {
    for (const Table& table : tables_) releaseTable(table.materials, table.count);
}

void LibraryReading::stash(GlmModel* model) {
    if (current_ != NONE) {
        tables_[current_] = Table{model->materials, model->nummaterials};
    } else {
        releaseTable(model->materials, model->nummaterials);
    }
    model->materials = nullptr;
    model->nummaterials = 0;
    current_ = NONE;
}

void LibraryReading::use(GlmModel* model, uint32_t id) {
    if (id == current_) return;
    stash(model);
    model->materials = tables_[id].materials;
    model->nummaterials = tables_[id].count;
    tables_[id].materials = nullptr;
    current_ = id;
}

bool LibraryReading::read(GlmModel* model, const std::string& name) {
    const auto known = byName_.find(name);
    if (known != byName_.end()) {
        if (known->second == NONE) return false;  // could not be read before
        use(model, known->second);
        return true;
    }
    return readFile(model, name);
}

bool LibraryReading::readFile(GlmModel* model, const std::string& name) {
    char* dir = __glmDirName(model->pathname);
    const std::string path = std::string(dir) + name;
    const std::string shownPath = std::string(dir) + messageText(name);
    std::free(dir);

    InputFile file;
    if (!file.open(path.c_str())) {
        if (lenient) {
            byName_.emplace(name, NONE);
            return false;
        }
        __glmFatalError("glmReadMTL() failed: can't open material file \"%s\".", shownPath.c_str());
    }
    if (const char* encoding = file.wideEncoding()) {
        if (lenient) {
            byName_.emplace(name, NONE);
            return false;
        }
        __glmFatalError("glmReadMTL() failed: material file \"%s\" is %s text, not UTF-8.", shownPath.c_str(),
                        encoding);
    }
    const std::string identity = std::to_string(file.device()) + ":" + std::to_string(file.inode());
    const auto sameFile = byFile_.find(identity);
    if (sameFile != byFile_.end()) {
        byName_.emplace(name, sameFile->second);
        use(model, sameFile->second);
        return true;
    }

    MtlPass counting(model, *this, file, shownPath, nullptr, 0);
    if (!readPieces(file, counting, shownPath, *this)) {
        byName_.emplace(name, NONE);
        return false;
    }
    const uint32_t count = counting.newmtls();

    // A later mtllib replaces the table read before it; its textures stay.
    const uint32_t previous = current_;
    stash(model);
    const uint32_t id = static_cast<uint32_t>(tables_.size());
    tables_.push_back(Table());
    byName_.emplace(name, id);
    byFile_.emplace(identity, id);
    model->materials = static_cast<GlmMaterial*>(__glmCalloc(count, sizeof(GlmMaterial)));
    model->nummaterials = count;
    current_ = id;
    for (uint32_t i = 0; i < count; ++i) setMaterialDefaults(&model->materials[i]);
    model->materials[0].name = __glmStrdup("default");
    if (model->materials[0].name == nullptr) __glmFatalError("out of memory");

    MtlPass reading(model, *this, file, shownPath, model->materials, count);
    if (!readPieces(file, reading, shownPath, *this)) {
        // Only a read error after the first pass read the file: no table
        // rather than part of one, and the name is not tried again.
        stash(model);
        releaseTable(tables_[id].materials, tables_[id].count);
        tables_[id] = Table();
        byName_[name] = NONE;
        byFile_.erase(identity);
        if (previous != NONE) use(model, previous);
        return false;
    }
    return true;
}

}  // namespace glm_reader
