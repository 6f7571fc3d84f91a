// Geometry transforms.
#include "libraries/glm/glm_internal.h"

void glmDimensions(GlmModel*, float*) {}
float glmUnitize(GlmModel*) { return 1.0f; }
void glmScale(GlmModel*, float) {}
void glmReverseWinding(GlmModel*) {}
void glmLinearTexture(GlmModel*) {}
void glmSpheremapTexture(GlmModel*) {}
void glmWeld(GlmModel*, float) {}
