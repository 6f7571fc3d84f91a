// shadow_settings.cpp — the settings a learner changes, and their names.
#include "render/shadow_settings.h"

// Holds the program's one settings object and turns each of its enum values into a fixed word for
// messages. The switches have no default case, so a compiler that warns about unhandled
// enumerators can point at a name left out.
ShadowSettings shadowSettings;

const char* viewName(ShadowView view) {
    switch (view) {
    case ShadowView::Final: return "final";
    case ShadowView::Depth: return "depth";
    case ShadowView::Lit: return "lit";
    case ShadowView::Shadow: return "shadow";
    case ShadowView::Mask: return "mask";
    }
    // Reached only by a value outside the enumerators, which gets the default setting's name
    // instead of a null pointer.
    return "final";
}

const char* culledFaceName(CulledFace face) {
    switch (face) {
    case CulledFace::Front: return "front";
    case CulledFace::Back: return "back";
    case CulledFace::None: return "none";
    }
    return "front";
}

const char* outsideMapName(OutsideMap outside) {
    switch (outside) {
    case OutsideMap::Clamp: return "clamp";
    case OutsideMap::Lit: return "lit";
    case OutsideMap::Shadow: return "shadow";
    }
    return "clamp";
}

const char* lightFovName(LightFov fov) {
    switch (fov) {
    case LightFov::Fixed: return "fixed";
    case LightFov::Cone: return "cone";
    }
    return "fixed";
}
