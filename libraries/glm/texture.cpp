// Texture loading: DevIL first, then the built-in binary PPM reader.
#include "libraries/glm/glm_internal.h"

unsigned int _glmTextureTarget = 0x0DE1; // GL_TEXTURE_2D

unsigned char* __glmParsePPM(const unsigned char*, size_t, int*, int*) { return nullptr; }
unsigned char* glmReadDevIL(const char*, bool, int*, int*, int*) { return nullptr; }
unsigned int glmLoadTexture(const char*, bool, bool, bool, bool, float* w, float* h) { *w = *h = 1.0f; return 0; }
