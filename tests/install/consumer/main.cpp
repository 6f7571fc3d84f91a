// Prints what each OBJ file named on the command line holds; a malformed file
// is reported and skipped instead of ending the program. Exit status: the
// number of files skipped. Built against the core alone (it reads, loads no
// texture and says nothing about it) and against the GL part too, which then
// tries the textures and, without a GL context, warns once.
//
// It also has helpers of its own named as the library's internals once were
// (glmNormalize, glmFindGroup, glmAddGroup): a library that still defined
// them would fail this program's link.
#include <objmodel/glm.h>

#include <cmath>
#include <cstdio>
#include <cstring>

static_assert(OBJMODEL_VERSION_MAJOR == 1, "the install test is written for version 1");

void glmNormalize(float* v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0f)
        for (int i = 0; i < 3; ++i) v[i] /= length;
}

GlmGroup* glmFindGroup(GlmModel* model, const char* name) {
    for (GlmGroup* group = model->groups; group != nullptr; group = group->next)
        if (std::strcmp(group->name, name) == 0) return group;
    return nullptr;
}

// The group named name, or the model's first when there is none.
GlmGroup* glmAddGroup(GlmModel* model, const char* name) {
    GlmGroup* group = glmFindGroup(model, name);
    return group != nullptr ? group : model->groups;
}

namespace {
struct Malformed {};
}  // namespace

int main(int argc, char** argv) {
    glmSetFatalHandler([] { throw Malformed{}; });
    int skipped = 0;
    for (int i = 1; i < argc; ++i) {
        try {
            GlmModel* model = glmReadOBJ(argv[i]);
            unsigned loaded = 0;
            for (unsigned t = 0; t < model->numtextures; ++t) loaded += model->textures[t].id != 0;
            float extent[3];
            glmDimensions(model, extent);
            glmNormalize(extent);
            const GlmGroup* group = glmAddGroup(model, "default");
            std::printf("%s: %u vertices, %u triangles, %u materials, %u textures, %u loaded, default group %u triangles, "
                        "shape %.2f %.2f %.2f\n",
                        argv[i], model->numvertices, model->numtriangles, model->nummaterials, model->numtextures,
                        loaded, group->numtriangles, extent[0], extent[1], extent[2]);
            glmDelete(model);
        } catch (const Malformed&) {
            std::printf("%s: skipped\n", argv[i]);
            ++skipped;
        }
    }
    return skipped;
}
