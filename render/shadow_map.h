// shadow_map.h — the shadow map's depth texture and its framebuffer object.
#ifndef RENDER_SHADOW_MAP_H
#define RENDER_SHADOW_MAP_H

#include <functional>
#include <string>

// Largest side of the square shadow map, in texels.
constexpr int SHADOW_MAP_CEILING = 4096;

// The map's side when none is asked for: the largest texture, up to 4096.
int defaultShadowMapSize(int maxTextureSize);

// What the GL lacks of what the passes need, as one line: "I require OpenGL
// 1.2 or later (this GL is 1.0 Mesa ...)", "I require ARB_depth_texture and
// ARB_shadow extensions", both joined by "and"; empty when it lacks nothing.
// `version` is 10 x major + minor, `versionText` the GL_VERSION string, and
// `has` tells whether an extension ("GL_ARB_shadow") is offered.
std::string missingGlRequirements(int version, const char* versionText, const std::function<bool(const char*)>& has);
// Ends the process with status -1 and that line when the current GL lacks
// anything. Start-up calls it before the first call that needs more than GL
// 1.0, the model library's texture uploads included.
void requireShadowGl();

// Checks the GL (requireShadowGl), chooses the map size (unless one was set before:
// shadowMapSize above 0), creates the texture and FBO, enables the alpha test.
void initShadows();
// Creates shadowTexture and shadowFBO on texture unit 1 and checks the FBO.
void createShadowTexture();
// Re-creates the texture and FBO at `size` x `size` texels and says so.
void resizeShadowMap(int size);
// Sets the bound shadow map's filter from shadowSettings (GL_LINEAR by default).
void setShadowMapFilter();
// Sets the bound shadow map's wrap mode and border from shadowSettings.outside:
// GL_CLAMP with the default border (depth 0), or GL_CLAMP_TO_BORDER with a
// border of depth 1 or 0.
void setShadowMapWrap();

// Counts the depth passes that rendered the map (a skipped pass does not), so
// that a picture made from the map knows when it is out of date.
unsigned shadowMapGeneration();
void countShadowMapRendered();

#endif  // RENDER_SHADOW_MAP_H
