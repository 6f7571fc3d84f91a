// Drawing a model with immediate-mode GL.
#include "libraries/glm/glm_internal.h"

void glmDraw(GlmModel*, int) {}
unsigned int glmList(GlmModel*, int) { return 0; }
