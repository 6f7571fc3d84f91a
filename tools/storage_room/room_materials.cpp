// room_materials.cpp — the storage room's material table: colours,
// shininess, translucency and which texture each material uses.
#include "room_layout.h"

namespace storage_room {

// Diffuse colours multiply the textures. Ambient is a quarter of the diffuse
// colour: the demo's lights have no ambient part, but other viewers use it.
// Translucent materials keep d at 0.5 or above, since the demo's alpha test
// drops every fragment below 0.5; they are drawn without depth writes, so
// window panes and plastic wrap cast no shadow.
void defineMaterials(ObjBuilder& b) {
    auto add = [&](const char* name, double kd0, double kd1, double kd2, double ks, double ns, double d,
                   const char* map) {
        Material m;
        m.name = name;
        m.kd[0] = kd0, m.kd[1] = kd1, m.kd[2] = kd2;
        for (int i = 0; i < 3; ++i) m.ka[i] = m.kd[i] * 0.25, m.ks[i] = ks;
        m.ns = ns;
        m.d = d;
        m.map = map;
        b.materials.push_back(m);
    };
    add("floor_concrete", 0.72, 0.72, 0.72, 0.08, 12, 1, "concrete.ppm");
    add("floor_marking", 0.85, 0.68, 0.08, 0.15, 20, 1, "");
    add("wall_paint", 0.62, 0.62, 0.6, 0.04, 8, 1, "blockwall.png");
    add("wall_band", 0.32, 0.42, 0.55, 0.06, 10, 1, "blockwall.png");
    add("ceiling_sheet", 0.5, 0.52, 0.55, 0.1, 20, 1, "corrugated.png");
    add("steel_beam", 0.42, 0.44, 0.47, 0.3, 40, 1, "");
    add("lamp_housing", 0.55, 0.57, 0.6, 0.4, 60, 1, "");
    add("lamp_diffuser", 0.95, 0.95, 0.9, 0.5, 80, 1, "");
    add("rack_upright", 0.22, 0.36, 0.62, 0.35, 50, 1, "metal.ppm");
    add("rack_beam", 0.9, 0.42, 0.08, 0.3, 40, 1, "");
    add("shelf_wood", 0.62, 0.58, 0.52, 0.05, 10, 1, "wood.png");
    add("cardboard", 0.68, 0.66, 0.62, 0.05, 8, 1, "cardboard.png");
    add("cardboard_dark", 0.5, 0.46, 0.4, 0.05, 8, 1, "cardboard.png");
    add("crate_wood", 0.66, 0.6, 0.5, 0.05, 10, 1, "wood.png");
    add("crate_batten", 0.45, 0.38, 0.3, 0.05, 10, 1, "wood.png");
    add("pallet_wood", 0.72, 0.66, 0.55, 0.05, 10, 1, "wood.png");
    add("drum_blue", 0.18, 0.32, 0.62, 0.6, 70, 1, "metal.ppm");
    add("drum_red", 0.66, 0.14, 0.1, 0.6, 70, 1, "metal.ppm");
    add("drum_lid", 0.4, 0.41, 0.43, 0.5, 60, 1, "");
    add("door_panel", 0.58, 0.6, 0.62, 0.3, 40, 1, "corrugated.png");
    add("door_frame", 0.88, 0.7, 0.06, 0.2, 30, 1, "");
    add("window_frame", 0.75, 0.76, 0.78, 0.3, 40, 1, "");
    add("outside", 0.18, 0.24, 0.36, 0.0, 1, 1, "");
    add("window_glass", 0.55, 0.7, 0.8, 0.9, 100, 0.6, "");
    add("plastic_wrap", 0.8, 0.82, 0.85, 0.8, 90, 0.55, "");
}

}  // namespace storage_room
