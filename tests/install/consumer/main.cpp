// Prints what each OBJ file named on the command line holds; a malformed file
// is reported and skipped instead of ending the program. Exit status: the
// number of files skipped.
#include <objmodel/glm.h>

#include <cstdio>

namespace {
struct Malformed {};
}  // namespace

int main(int argc, char** argv) {
    glmSetFatalHandler([] { throw Malformed{}; });
    int skipped = 0;
    for (int i = 1; i < argc; ++i) {
        try {
            GlmModel* model = glmReadOBJ(argv[i]);
            std::printf("%s: %u vertices, %u triangles, %u materials\n", argv[i], model->numvertices,
                        model->numtriangles, model->nummaterials);
            glmDelete(model);
        } catch (const Malformed&) {
            std::printf("%s: skipped\n", argv[i]);
            ++skipped;
        }
    }
    return skipped;
}
