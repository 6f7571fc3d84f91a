// The material library: read twice, counting its materials first so that the
// table is allocated once, then filling it. Both passes parse alike so that
// they see the same newmtl lines. Textures are loaded once per file name, and
// a library once per file (see LibraryReading).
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
uint32_t findOrLoadTexture(GlmModel* model, TextureTable& textures, const char* name) {
    const auto found = textures.byName.find(name);
    if (found != textures.byName.end()) return found->second;

    char* dir = __glmDirName(model->pathname);
    std::string path = std::string(dir) + name;
    std::free(dir);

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

    float width = 1.0f;
    float height = 1.0f;
    const unsigned int id = __glmTextureLoader()(path.c_str(), true, true, true, true, &width, &height);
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
    MtlPass(GlmModel* model, TextureTable& textures, const std::string& shownPath,
            GlmMaterial* materials, uint32_t count)
        : model_(model), textures_(textures), shownPath_(shownPath), materials_(materials), count_(count) {}

    uint32_t newmtls() const { return newmtls_; }

    void read(const char* begin, const char* end) {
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
                    int illum = 0;
                    if (scanner.integer(&illum) && reading && illum != 2) {
                        __glmWarning("illum material ignored: illum %d", illum);
                    }
                } else if (reading) {
                    __glmFatalError("glmReadMTL: Got \"%s\" instead of \"illum\" in file \"%s\"",
                                    messageText(word).c_str(), shownPath_.c_str());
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
                        material->map_diffuse = static_cast<int>(findOrLoadTexture(model_, textures_, stripped.get()));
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
                                    messageText(word).c_str(), shownPath_.c_str());
                }
                const std::string name = nameRule(scanner.restOfLine());
                if (!reading) {
                    ++newmtls_;
                    break;
                }
                // Both passes parse alike, and the file is read as it was when
                // its size was taken; still, a disagreement must never write
                // past the table.
                if (current_ + 1 >= count_) break;
                ++current_;
                materials_[current_].name = __glmStrdup(name.c_str());
                if (materials_[current_].name == nullptr) __glmFatalError("out of memory");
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
    }

private:
    GlmModel* model_;
    TextureTable& textures_;
    const std::string& shownPath_;
    GlmMaterial* materials_;
    uint32_t count_;
    uint32_t current_ = 0;  // commands before the first newmtl set "default"
    uint32_t newmtls_ = 1;  // "default" and one per newmtl line
};

// A library that cannot be read on is one that cannot be opened.
void readPieces(const InputFile& file, MtlPass& pass, const std::string& shownPath) {
    Pieces pieces(file, file.start(), file.size());
    const char* begin;
    const char* end;
    while (pieces.next(&begin, &end)) pass.read(begin, end);
    if (pieces.failed()) __glmFatalError("glmReadMTL() failed: can't open material file \"%s\".", shownPath.c_str());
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

void LibraryReading::read(GlmModel* model, const std::string& name) {
    const auto known = byName_.find(name);
    if (known != byName_.end()) {
        use(model, known->second);
        return;
    }
    readFile(model, name);
}

void LibraryReading::readFile(GlmModel* model, const std::string& name) {
    char* dir = __glmDirName(model->pathname);
    const std::string path = std::string(dir) + name;
    const std::string shownPath = std::string(dir) + messageText(name);
    std::free(dir);

    InputFile file;
    if (!file.open(path.c_str())) {
        __glmFatalError("glmReadMTL() failed: can't open material file \"%s\".", shownPath.c_str());
    }
    if (const char* encoding = file.wideEncoding()) {
        __glmFatalError("glmReadMTL() failed: material file \"%s\" is %s text, not UTF-8.", shownPath.c_str(),
                        encoding);
    }
    const std::string identity = std::to_string(file.device()) + ":" + std::to_string(file.inode());
    const auto sameFile = byFile_.find(identity);
    if (sameFile != byFile_.end()) {
        byName_.emplace(name, sameFile->second);
        use(model, sameFile->second);
        return;
    }

    MtlPass counting(model, textures, shownPath, nullptr, 0);
    readPieces(file, counting, shownPath);
    const uint32_t count = counting.newmtls();

    // A later mtllib replaces the table read before it; its textures stay.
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

    MtlPass reading(model, textures, shownPath, model->materials, count);
    readPieces(file, reading, shownPath);
}

}  // namespace glm_reader
