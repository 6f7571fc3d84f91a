// SPDX-License-Identifier: MIT
// Drawing a model with immediate-mode GL, directly or into a display list.
//
// The index checks below are programming-error guards whose diagnostics name
// the violated condition; the library is built with assertions on in every
// build type, because a failed check would otherwise become a read outside
// the model's arrays.
#include <cassert>

#include <GL/gl.h>

#include <cstdint>

#include "libraries/glm/glm_internal.h"

namespace {

constexpr int kMaterialAwareModes = MODE_TEXTURE | MODE_COLOR | MODE_MATERIAL;

// GL accepts specular exponents in [0, 128] only and rejects anything else
// with GL_INVALID_VALUE, on every call and every replay of a display list.
// MTL files scale Ns up to 1000, so values above 128 are common; the model
// keeps what it read and only the value sent is clamped. NaN goes as 0.
GLfloat clampShininess(float shininess) {
    if (!(shininess >= 0.0f)) return 0.0f;
    if (shininess > 128.0f) return 128.0f;
    return shininess;
}

// NaN compares false, so a material whose alpha is not a number stays opaque.
bool isTranslucent(const GlmMaterial& material) { return material.diffuse[3] < 1.0f; }

// What the current pass believes GL holds. Reset at the start of each pass
// without any GL call: the first material of a pass always re-sends state.
struct DrawState {
    int64_t material = -1;      // index into materials, or -1 for none yet
    int64_t texture = -1;       // index into textures, or -1 for none
    bool translucent = false;   // translucency of the current material
    bool texturePending = false;
    bool materialPending = false;
};

class ModelDrawer {
public:
    ModelDrawer(GlmModel* model, int mode)
        : model_(model),
          mode_(mode),
          // A model without a material library has nothing to make current;
          // MODE_TEXTURE alone survives the mode correction on such a model,
          // and tracking materials there would read through a null array.
          tracking_((mode & kMaterialAwareModes) != 0 && model->materials != nullptr) {}

    void drawPass(int pass) {
        state_ = DrawState();
        const bool wantTranslucent = pass == 1;
        for (GlmGroup* group = model_->groups; group != nullptr; group = group->next) {
            if (tracking_) {
                makeGroupMaterialCurrent(group->material);
            }
            glBegin(GL_TRIANGLES);
            for (uint32_t i = 0; i < group->numtriangles; ++i) {
                assert(group->triangles[i] < model_->numtriangles);
                const GlmTriangle* triangle = &model_->triangles[group->triangles[i]];
                if (tracking_ && triangle->material != 0 &&
                    static_cast<int64_t>(triangle->material) != state_.material) {
                    switchToMaterial(triangle->material);
                    if (state_.translucent == wantTranslucent) {
                        emitState();
                        drawTriangle(triangle);
                    } else {
                        state_.materialPending = true;
                    }
                } else if (state_.translucent == wantTranslucent) {
                    if (state_.materialPending) emitState();
                    drawTriangle(triangle);
                }
            }
            glEnd();
        }
    }

    bool translucentSeen() const { return translucentSeen_; }

private:
    const GlmMaterial& materialAt(uint32_t index) const {
        assert(index < model_->nummaterials);
        return model_->materials[index];
    }

    void makeGroupMaterialCurrent(uint32_t index) {
        const GlmMaterial& material = materialAt(index);
        state_.material = index;
        state_.translucent = isTranslucent(material);
        if (state_.translucent) translucentSeen_ = true;
        if (material.map_diffuse != state_.texture) {
            state_.texture = material.map_diffuse;
            state_.texturePending = true;
        }
        // A new group sends its material again even when it is unchanged, so
        // that every group starts from the state its own material defines.
        state_.materialPending = true;
    }

    void switchToMaterial(uint32_t index) {
        const GlmMaterial& material = materialAt(index);
        if (material.map_diffuse != state_.texture) state_.texturePending = true;
        state_.translucent = isTranslucent(material);
        if (state_.translucent) translucentSeen_ = true;
        state_.texture = material.map_diffuse;
        state_.material = index;
    }

    void emitState() {
        GlmModel* const model = model_;
        if ((mode_ & MODE_TEXTURE) != 0 && state_.texturePending) {
            GLuint name = 0;
            if (state_.texture != -1) {
                const int64_t map_diffuse = state_.texture;
                assert(map_diffuse >= 0 && map_diffuse < model->numtextures);
                name = model->textures[map_diffuse].id;
            }
            // Texture binds are not allowed inside a glBegin/glEnd bracket.
            glEnd();
            glBindTexture(GL_TEXTURE_2D, name);
            glBegin(GL_TRIANGLES);
            state_.texturePending = false;
        }
        if ((mode_ & MODE_MATERIAL) != 0) {
            const GlmMaterial& material = model->materials[state_.material];
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material.ambient);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material.diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material.specular);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, clampShininess(material.shininess));
        }
        if ((mode_ & MODE_COLOR) != 0) {
            glColor3fv(model->materials[state_.material].diffuse);
        }
    }

    void drawTriangle(const GlmTriangle* triangle) {
        GlmModel* const model = model_;
        if ((mode_ & MODE_FLAT) != 0) {
            assert(triangle->findex >= 1 && triangle->findex <= model->numfacetnorms);
            glNormal3fv(&model->facetnorms[3 * static_cast<size_t>(triangle->findex)]);
        }
        for (int j = 0; j < 3; ++j) {
            if ((mode_ & MODE_SMOOTH) != 0 && triangle->nindices[j] != GLM_NO_INDEX) {
                assert(triangle->nindices[j]>=1 && triangle->nindices[j]<=model->numnormals);
                glNormal3fv(&model->normals[3 * static_cast<size_t>(triangle->nindices[j])]);
            }
            // An index the file did not hold (the reader keeps it as written)
            // sends nothing, exactly like a corner without one.
            const uint32_t t = triangle->tindices[j];
            if ((mode_ & MODE_TEXTURE) != 0 && t >= 1 && t <= model->numtexcoords &&
                state_.texture != -1) {
                const int64_t map_diffuse = state_.texture;
                assert(map_diffuse >= 0 && map_diffuse < model->numtextures);
                const GlmTexture& texture = model->textures[map_diffuse];
                const float* uv = &model->texcoords[2 * static_cast<size_t>(t)];
                glTexCoord2f(uv[0] * texture.width, uv[1] * texture.height);
            }
            assert(triangle->vindices[j]>=1 && triangle->vindices[j]<=model->numvertices);
            glVertex3fv(&model->vertices[3 * static_cast<size_t>(triangle->vindices[j])]);
        }
        state_.materialPending = false;
    }

    GlmModel* model_;
    int mode_;
    bool tracking_;
    bool translucentSeen_ = false;
    DrawState state_;
};

const GlmModeWarnings kModeWarnings = {
    "glmDraw() warning: flat render mode requested with no facet normals defined.",
    "glmDraw() warning: smooth render mode requested with no normals defined.",
    "glmDraw() warning: texture render mode requested with no texture coordinates defined.",
    "glmDraw() warning: flat render mode requested and smooth render mode requested (using smooth).",
    "glmDraw() warning: color render mode requested with no materials defined.",
    "glmDraw() warning: material render mode requested with no materials defined.",
    "glmDraw() warning: color and material render mode requested using only material mode.",
};

}  // namespace

void glmDraw(GlmModel* model, int mode) {
    assert(model);
    assert(model->vertices);

    mode = __glmCorrectMode(model, mode, kModeWarnings);

    if ((mode & MODE_COLOR) != 0) {
        glEnable(GL_COLOR_MATERIAL);
    } else if ((mode & MODE_MATERIAL) != 0) {
        glDisable(GL_COLOR_MATERIAL);
    }
    if ((mode & MODE_TEXTURE) != 0) {
        glEnable(GL_TEXTURE_2D);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }

    ModelDrawer drawer(model, mode);
    drawer.drawPass(0);
    if (!drawer.translucentSeen()) return;

    // Translucent surfaces add their light on top of what is already drawn
    // and must not hide one another, whatever order they come in.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthMask(GL_FALSE);
    drawer.drawPass(1);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

unsigned int glmList(GlmModel* model, int mode) {
    assert(model);
    const GLuint list = glGenLists(1);
    // No name means no list could be opened (out of names, or called while
    // another list is being compiled): drawing now would paint the frame or
    // spill into the caller's open list and close it, so nothing is drawn.
    if (list == 0) {
        __glmWarning("glmList() warning: no display list name available; nothing recorded.");
        return 0;
    }
    glNewList(list, GL_COMPILE);
    glmDraw(model, mode);
    glEndList();
    return list;
}
