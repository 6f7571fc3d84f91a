// glm_info — reads an OBJ file with the model library and prints its counts.
#include <cstdio>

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
    glmDelete(model);
    return 0;
}
