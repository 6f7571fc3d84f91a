// shapes.h — the shapes the generated scenes are built from, added to an
// ObjBuilder with its current group and material: flat patches, boxes
// (which also register as solids) and solids of revolution.
#pragma once

#include <string>
#include <vector>

#include "obj_builder.h"
#include "vector_math.h"

namespace scene_kit {

// How a flat patch gets its texture coordinates.
struct UvMode {
    bool perFace = false;  // the whole face spans 0..1
    double tile = 1.0;     // otherwise: scene units per texture repeat
};

// A grid of nu x nv quads spanning origin + s*edgeU + t*edgeV, facing
// `facing`; (u0, v0) offsets tiled texture coordinates so that neighbouring
// patches continue one another.
void patch(ObjBuilder& b, V3 origin, V3 edgeU, V3 edgeV, V3 facing, int nu, int nv, UvMode uv,
           double u0 = 0, double v0 = 0);

// A closed box with flat-shaded faces. Centre, half sizes along the frame's
// axes; faces are split into cells no longer than `cell` so that per-vertex
// spot lighting stays smooth on long members. Registers its bounds as a solid.
void box(ObjBuilder& b, V3 centre, V3 half, const Frame& f, UvMode uv, double cell = 0.5);

// Axis-aligned box from its low and high corners.
void aabox(ObjBuilder& b, V3 lo, V3 hi, UvMode uv, double cell = 0.5);

struct ProfilePoint {
    double r, y;  // distance from the axis and height above the base
    bool crease;  // normals do not blend across this point
};

// A solid of revolution about the frame's y axis with smooth normals along
// the profile (bottom to top), closed by flat caps drawn as triangle fans in
// the v//n form. Registers its bounds as a solid.
void lathe(ObjBuilder& b, V3 base, const Frame& f, const std::vector<ProfilePoint>& prof, int segments,
           const std::string& sideMaterial, const std::string& capMaterial);

}  // namespace scene_kit
