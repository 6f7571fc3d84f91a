// OBJ and MTL writer.
#include "libraries/glm/glm_internal.h"

void glmWriteOBJ(GlmModel*, const char*, int) {}
