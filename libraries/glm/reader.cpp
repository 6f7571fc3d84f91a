// OBJ and MTL reader.
#include "libraries/glm/glm_internal.h"

GlmModel* glmReadOBJ(const char*) { return nullptr; }
