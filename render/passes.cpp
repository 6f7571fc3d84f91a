// passes.cpp — the three shadow-mapping passes.
//
// Texture units: unit 1 holds the shadow map and is the active unit between
// passes; unit 0 receives the model's textures and is active only while a lit
// pass calls the scene list.
#include <epoxy/gl.h>

#include <GL/freeglut.h>

#include <algorithm>
#include <optional>

#include "libraries/glm/glm.h"
#include "lights/light.h"
#include "lights/light_motion.h"
#include "lights/scene_lights.h"
#include "render/light_projection.h"
#include "render/pass_lighting.h"
#include "render/passes.h"
#include "render/scene.h"
#include "render/shadow_map.h"
#include "render/shadow_settings.h"
#include "state/state.h"

namespace {

Light* shadowCaster() { return data->casterMotion->light; }

void callSceneList(ScenePass) { glCallList(data->sceneList); }

SceneDrawer drawScene = callSceneList;

// Whether what unit 0 textures with is one of the scene's textures, whose
// lowest alpha the scene measured. Unit 0 keeps what the last lit pass's list
// left there.
bool unitZeroHoldsSceneTexture() {
    glActiveTextureARB(GL_TEXTURE0_ARB);
    const GLboolean enabled = glIsEnabled(GL_TEXTURE_2D);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    if (!enabled || bound == 0) return true;
    for (uint32_t i = 0; i < data->model->numtextures; ++i) {
        if (data->model->textures[i].id == static_cast<GLuint>(bound)) return true;
    }
    return false;
}

// Whether the alpha test can discard a fragment of the depth pass. There colour
// writes are off and lighting too, so a fragment's alpha is the current
// colour's alpha times what the model textures on units 0 and 1 make of it.
// When the test cannot discard, switching it off for the list changes no depth
// value and spares GL from texturing every fragment of the shadow map.
bool alphaTestCanDiscardInDepthPass() {
    if (!glIsEnabled(GL_ALPHA_TEST)) return false;
    if (data->model == nullptr || !unitZeroHoldsSceneTexture()) return true;
    GLint func = GL_ALWAYS;
    GLfloat reference = 0.0f;
    GLfloat colour[4] = {1, 1, 1, 1};
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
    glGetFloatv(GL_ALPHA_TEST_REF, &reference);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    const float texture = std::clamp(lowestSceneTextureAlpha(), 0.0f, 1.0f);
    const float lowest = std::clamp(colour[3], 0.0f, 1.0f) * texture * texture;
    switch (func) {
        case GL_ALWAYS:
            return false;
        case GL_GEQUAL:
            return !(lowest >= reference);
        case GL_GREATER:
            return !(lowest > reference);
        default:
            return true;
    }
}

// Everything the shadow map's contents depend on, as of one depth pass.
struct DepthPassInputs {
    float lightProjection[16];
    float lightModelview[16];
    int mapSize;
    GLuint texture;
    GLuint sceneList;
    SceneDrawer drawer;
    float offsetFactor;
    float offsetUnits;
    CulledFace culledFace;

    bool operator==(const DepthPassInputs& other) const {
        return std::equal(lightProjection, lightProjection + 16, other.lightProjection) &&
               std::equal(lightModelview, lightModelview + 16, other.lightModelview) && mapSize == other.mapSize &&
               texture == other.texture && sceneList == other.sceneList && drawer == other.drawer &&
               offsetFactor == other.offsetFactor && offsetUnits == other.offsetUnits &&
               culledFace == other.culledFace;
    }
};

std::optional<DepthPassInputs> lastDepthPass;

DepthPassInputs currentDepthPassInputs() {
    DepthPassInputs inputs{};
    const Light* light = shadowCaster();
    std::copy(light->projection, light->projection + 16, inputs.lightProjection);
    std::copy(light->modelview, light->modelview + 16, inputs.lightModelview);
    inputs.mapSize = data->shadowMapSize;
    inputs.texture = data->shadowTexture;
    inputs.sceneList = data->sceneList;
    inputs.drawer = drawScene;
    inputs.offsetFactor = shadowSettings.offsetFactor;
    inputs.offsetUnits = shadowSettings.offsetUnits;
    inputs.culledFace = shadowSettings.culledFace;
    return inputs;
}

void setDepthPassCulling(CulledFace face) {
    if (face == CulledFace::None) {
        glDisable(GL_CULL_FACE);
    } else {
        glCullFace(face == CulledFace::Front ? GL_FRONT : GL_BACK);
    }
}

void setTextureGeneration(bool on) {
    const GLenum coordinates[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
    for (GLenum coordinate : coordinates) {
        if (on) {
            glEnable(coordinate);
        } else {
            glDisable(coordinate);
        }
    }
}

// Passes 2 and 3 differ only in the depth comparison and in which lights are on.
void litPass(GLint compareFunc, void (*lighting)()) {
    glClear(GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, data->width, data->height);
    // The camera's modelview must be in force before the eye planes and the
    // lights are set, so that both are taken in world coordinates.
    restoreOriginalCamera();
    glEnable(GL_LIGHTING);

    glActiveTextureARB(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D, data->shadowTexture);
    glEnable(GL_TEXTURE_2D);
    setTextureGeneration(true);
    createTextureProjectionMatrix();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, compareFunc);

    lighting();

    glActiveTextureARB(GL_TEXTURE0_ARB);
    drawScene(ScenePass::Lit);

    glActiveTextureARB(GL_TEXTURE1_ARB);
    setTextureGeneration(false);
}

}  // namespace

void setSceneDrawer(SceneDrawer drawer) { drawScene = drawer != nullptr ? drawer : callSceneList; }

void invalidateShadowMap() { lastDepthPass.reset(); }

void shadowFirstPass() {
    positionCameraAtShadowCaster(shadowSettings.lightFov == LightFov::Cone);
    // A frame whose map would come out as the last one (time paused or held,
    // nothing the map depends on changed) keeps it: the pass is a third of a
    // frame. The state the pass leaves behind is already in place, since each
    // frame ends as the pass does.
    const DepthPassInputs inputs = currentDepthPassInputs();
    if (lastDepthPass.has_value() && *lastDepthPass == inputs) return;
    lastDepthPass = inputs;
    countShadowMapRendered();

    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, data->shadowFBO);
    glViewport(0, 0, data->shadowMapSize, data->shadowMapSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // The offset pushes every depth written a little away from the light, so
    // that a lit surface compared with its own depth does not fall in shadow
    // by rounding (shadow acne); too much detaches shadows from their casters.
    glPolygonOffset(shadowSettings.offsetFactor, shadowSettings.offsetUnits);
    // By default only faces turned away from the light go into the map, which
    // keeps the lit surfaces themselves clear of self-shadowing.
    setDepthPassCulling(shadowSettings.culledFace);

    positionCameraAtLight();
    const bool keepAlphaTest = alphaTestCanDiscardInDepthPass();
    // Unit 1 must not sample the shadow map while rendering into it: until the
    // list binds a model texture there, it would read its own render target.
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!keepAlphaTest) glDisable(GL_ALPHA_TEST);
    drawScene(ScenePass::Depth);
    if (!keepAlphaTest) glEnable(GL_ALPHA_TEST);

    // The list may have bound model textures on unit 1; put the shadow map back.
    // The depth needs no copying: the map is the framebuffer object's depth
    // attachment and already holds what was just rendered.
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D, data->shadowTexture);

    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glViewport(0, 0, data->width, data->height);
}

void shadowSecondPass() {
    // A fragment no farther from the light than the map's depth is lit.
    litPass(GL_LEQUAL, fullLighting);
}

void shadowThirdPass() {
    // A fragment behind the map's depth is in shadow: only the second light.
    // GL_GREATER is GL_LEQUAL's complement at every texel compared, so the
    // weights linear filtering gives the two passes add up to exactly one; with
    // GL_GEQUAL a fragment at the map's own depth would be lit by both passes
    // and their sum could go past 1, which the accumulation buffer wraps.
    litPass(GL_GREATER, shadowLighting);
}
