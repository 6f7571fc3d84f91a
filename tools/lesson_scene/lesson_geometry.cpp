// lesson_geometry.cpp — the lesson scene's materials, floor texture, floor and
// objects.
#include <algorithm>
#include <cmath>

#include "lesson_scene.h"
#include "scene_kit/shapes.h"

namespace lesson_scene {
namespace {

// The frame of a plate rising towards the west (-x) by `tiltDegrees`: local x
// runs down the slope, local y is the upper face's normal.
Frame risingWest(double tiltDegrees) {
    double t = tiltDegrees * kPi / 180.0;
    Frame f;
    f.ax = {std::cos(t), -std::sin(t), 0};
    f.ay = {std::sin(t), std::cos(t), 0};
    return f;
}

}  // namespace

// Diffuse colours are the objects' own; the floor's multiplies its texture.
// Little specular: a highlight on the floor would read as a lit patch.
void defineMaterials(ObjBuilder& b) {
    auto add = [&](const char* name, double r, double g, double bl, double ks, const char* map) {
        Material m;
        m.name = name;
        m.kd[0] = r, m.kd[1] = g, m.kd[2] = bl;
        for (int i = 0; i < 3; ++i) m.ka[i] = m.kd[i] * 0.25, m.ks[i] = ks;
        m.ns = 20;
        m.d = 1;
        m.map = map;
        b.materials.push_back(m);
    };
    add("floor_tiles", 1.0, 1.0, 1.0, 0.02, "tiles.png");
    add("cube_paint", 0.85, 0.5, 0.22, 0.1, "");
    add("plate_metal", 0.3, 0.45, 0.3, 0.2, "");
    add("post_paint", 0.35, 0.48, 0.8, 0.1, "");
    add("wall_plaster", 0.78, 0.74, 0.66, 0.05, "");
}

// Grey tiles with darker joints; the texture repeats every two units, four
// tiles to a repeat.
Image drawFloorTiles() {
    const int n = 128, tile = n / 2;
    Image img(n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            int ex = std::min(x % tile, tile - 1 - x % tile), ey = std::min(y % tile, tile - 1 - y % tile);
            // Neighbouring tiles differ a little in tone, like laid stone.
            double tone = ((x / tile + y / tile) % 2 == 0) ? 0.86 : 0.8;
            double grey = std::min(ex, ey) < 2 ? 0.55 : tone;
            img.set(x, y, grey, grey, grey);
        }
    return img;
}

void buildFloor(ObjBuilder& b) {
    b.useGroup("floor");
    b.useMaterial("floor_tiles");
    // Large cells: the caster's spot has no fall-off inside its cone, so
    // per-vertex lighting needs no fine grid.
    patch(b, {-kFloorX, 0, -kFloorZ}, {2 * kFloorX, 0, 0}, {0, 0, 2 * kFloorZ}, {0, 1, 0}, 7, 5,
          UvMode{false, 2.0});
}

// The cube and the post are turned so that, from the camera's side, the faces
// in view either face the light or turn squarely away from it: a face that
// the light grazes from behind goes into the map (only faces towards the
// light are culled there) and is compared with its own depth, which shows
// as speckles at the default offset.
void buildObjects(ObjBuilder& b) {
    b.useGroup("cube");
    b.useMaterial("cube_paint");
    box(b, {-2.6, 0.6, -1.3}, {0.6, 0.6, 0.6}, yawFrame(-20), {}, 1.2);

    // Leaning towards the light, steeper than the light's rays come in, so
    // that its shadow falls beyond its lower edge; that edge hovers 0.005
    // above the floor. Under a large offset the floor just beyond the edge,
    // where plate and floor are closest, comes out lit first. The top always
    // faces away from the light: a dark paint keeps its speckles (see above)
    // out of sight.
    b.useGroup("plate");
    b.useMaterial("plate_metal");
    const double plateTilt = 30, halfLength = 0.7, halfThickness = 0.015;
    Frame plate = risingWest(plateTilt);
    // The plate's lowest line: the underside's edge at its east end.
    const V3 lowEdge{1.6, 0.005, 1.0};
    box(b, lowEdge - plate.ax * halfLength + plate.ay * halfThickness, {halfLength, halfThickness, 0.6}, plate, {},
        2.0);

    b.useGroup("post");
    b.useMaterial("post_paint");
    box(b, {-2.2, 1.2, 3.0}, {0.12, 1.2, 0.12}, yawFrame(-20), {}, 0.6);

    // Almost along the light's rays: the light grazes its south face, where
    // acne is worst once lit faces go into the map.
    b.useGroup("wall");
    b.useMaterial("wall_plaster");
    box(b, {0.8, 0.9, -3.1}, {1.8, 0.9, 0.1}, yawFrame(-12), {}, 1.0);
}

}  // namespace lesson_scene
