// Facet and vertex normals.
#include "libraries/glm/glm_internal.h"

void glmNormalize(float*) {}
void glmFacetNormals(GlmModel*) {}
void glmVertexNormals(GlmModel*, float, bool) {}
