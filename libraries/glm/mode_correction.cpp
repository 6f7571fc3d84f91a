// SPDX-License-Identifier: MIT
// The mode correction shared by drawing and writing: both take the same flags
// and drop the ones the model's data cannot serve, each with its caller's own
// warning text.
#include "libraries/glm/glm_internal.h"

int __glmCorrectMode(const GlmModel* model, int mode, const GlmModeWarnings& warnings) {
    if ((mode & MODE_FLAT) != 0 && model->facetnorms == nullptr) {
        __glmWarning("%s", warnings.flatWithoutFacetNormals);
        mode &= ~MODE_FLAT;
    }
    if ((mode & MODE_SMOOTH) != 0 && model->normals == nullptr) {
        __glmWarning("%s", warnings.smoothWithoutNormals);
        mode &= ~MODE_SMOOTH;
    }
    if ((mode & MODE_TEXTURE) != 0 && model->texcoords == nullptr) {
        __glmWarning("%s", warnings.textureWithoutTexcoords);
        mode &= ~MODE_TEXTURE;
    }
    if ((mode & MODE_FLAT) != 0 && (mode & MODE_SMOOTH) != 0) {
        __glmWarning("%s", warnings.flatAndSmooth);
        mode &= ~MODE_FLAT;
    }
    if ((mode & MODE_COLOR) != 0 && model->materials == nullptr) {
        __glmWarning("%s", warnings.colorWithoutMaterials);
        mode &= ~MODE_COLOR;
    }
    // Without materials both flags are gone by now, so the last check can
    // only fire on a model that has them.
    if ((mode & MODE_MATERIAL) != 0 && model->materials == nullptr) {
        __glmWarning("%s", warnings.materialWithoutMaterials);
        mode &= ~MODE_MATERIAL;
    }
    if ((mode & MODE_COLOR) != 0 && (mode & MODE_MATERIAL) != 0) {
        __glmWarning("%s", warnings.colorAndMaterial);
        mode &= ~MODE_COLOR;
    }
    return mode;
}
