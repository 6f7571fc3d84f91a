// shadow_map.h — the shadow map's depth texture and its framebuffer object.
#ifndef RENDER_SHADOW_MAP_H
#define RENDER_SHADOW_MAP_H

// Largest side of the square shadow map, in texels.
constexpr int SHADOW_MAP_CEILING = 4096;

// Checks the extensions, chooses the map size, creates the texture and FBO, enables the alpha test.
void initShadows();
// Creates shadowTexture and shadowFBO on texture unit 1 and checks the FBO.
void createShadowTexture();

#endif  // RENDER_SHADOW_MAP_H
