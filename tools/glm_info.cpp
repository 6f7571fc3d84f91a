// glm_info — reads an OBJ file with the model library and prints its counts,
// then each texture its material library names with what the image check
// makes of the file. It links the library's core alone, so no texture is
// loaded.
#include <cstdio>
#include <cstring>
#include <string>

#include "libraries/glm/glm.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: glm_info FILE.obj\n");
        return 2;
    }
    GlmModel* model = glmReadOBJ(argv[1]);
    float dimensions[3] = {0, 0, 0};
    if (model->numvertices > 0) glmDimensions(model, dimensions);
    std::printf("vertices %u\nnormals %u\ntexcoords %u\ntriangles %u\ngroups %u\nmaterials %u\ntextures %u\n",
                model->numvertices, model->numnormals, model->numtexcoords, model->numtriangles,
                model->numgroups, model->nummaterials, model->numtextures);
    std::printf("extent %g %g %g\n", dimensions[0], dimensions[1], dimensions[2]);

    // Texture files lie beside the OBJ file, as the reader looks for them.
    const char* slash = std::strrchr(model->pathname, '/');
    const std::string dir(model->pathname, slash != nullptr ? slash + 1 - model->pathname : 0);
    // A name is as long as its map_Kd line: it is shown as far as the library
    // quotes a texture-map line in its messages.
    const int shown = 259;
    for (uint32_t i = 0; i < model->numtextures; ++i) {
        const char* name = model->textures[i].name;
        GlmImageInfo info;
        if (glmCheckImage((dir + name).c_str(), &info))
            std::printf("texture %.*s: %s %d x %d\n", shown, name, info.format, info.width, info.height);
        else if (info.width > 0)
            std::printf("texture %.*s: refused: %s %d x %d: %s\n", shown, name, info.format, info.width,
                        info.height, info.problem);
        else if (info.format != nullptr)
            std::printf("texture %.*s: refused: %s: %s\n", shown, name, info.format, info.problem);
        else
            std::printf("texture %.*s: refused: %s\n", shown, name, info.problem);
    }
    glmDelete(model);
    return 0;
}
