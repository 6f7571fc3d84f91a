// room_contents.cpp — what is stored in the room and where: the pallet racks
// and the cardboard boxes on their shelves, loaded and empty pallets, the
// wooden crates and the steel drums.
#include "room_layout.h"

#include <algorithm>
#include <string>
#include <vector>

#include "scene_kit/shapes.h"

namespace storage_room {
namespace {

// Height of the rack frames, and of the beams' tops at each shelf level (the
// deck boards rest on them).
constexpr double kRackHeight = 4.6;
constexpr double kRackLevels[] = {0.15, 1.35, 2.55, 3.75};

// Cardboard boxes filling a shelf (or pallet) area from x0 to x1, z0 to z1,
// standing on height y, at most maxH tall.
void fillWithBoxes(ObjBuilder& b, Random& rnd, double x0, double x1, double z0, double z1, double y, double maxH,
                   double gapChance) {
    double x = x0 + rnd.range(0.0, 0.08);
    while (x < x1 - 0.3) {
        double w = std::min(rnd.range(0.4, 0.9), x1 - x);
        if (rnd.uniform() < gapChance) {
            x += w + 0.05;
            continue;
        }
        double depth = std::min(rnd.range(0.45, 0.95), z1 - z0);
        double zc = z0 + (z1 - z0) / 2 + rnd.range(-1, 1) * ((z1 - z0) - depth) / 2;
        double h = rnd.range(0.3, maxH);
        b.useMaterial(rnd.uniform() < 0.3 ? "cardboard_dark" : "cardboard");
        double yaw = rnd.range(-4, 4);
        box(b, {x + w / 2, y + h / 2, zc}, {w / 2 - 0.02, h / 2, depth / 2}, yawFrame(yaw), {true, 1});
        // A smaller box on top now and then, where there is room.
        if (h < maxH - 0.35 && rnd.uniform() < 0.45) {
            double h2 = rnd.range(0.2, std::min(0.5, maxH - h - 0.05));
            double w2 = w * rnd.range(0.5, 0.85), d2 = depth * rnd.range(0.5, 0.9);
            b.useMaterial(rnd.uniform() < 0.5 ? "cardboard_dark" : "cardboard");
            box(b, {x + w / 2 + rnd.range(-0.05, 0.05), y + h + h2 / 2, zc}, {w2 / 2, h2 / 2, d2 / 2},
                yawFrame(rnd.range(-8, 8)), {true, 1});
        }
        x += w + rnd.range(0.02, 0.08);
    }
}

// A standard pallet (1.2 x 1.0 x 0.144) with its centre at (x, y, z) floor level.
void pallet(ObjBuilder& b, V3 at, double yaw) {
    Frame f = yawFrame(yaw);
    UvMode grain{false, 1.5};
    auto piece = [&](V3 centre, V3 half) { box(b, at + f.apply(centre), half, f, grain, 0.6); };
    b.useMaterial("pallet_wood");
    for (double z : {-0.45, 0.0, 0.45}) piece({0, 0.011, z}, {0.6, 0.011, 0.05});
    for (double x : {-0.55, 0.0, 0.55})
        for (double z : {-0.45, 0.0, 0.45}) piece({x, 0.022 + 0.039, z}, {0.05, 0.039, 0.05});
    for (double x : {-0.55, 0.0, 0.55}) piece({x, 0.1 + 0.011, 0}, {0.05, 0.011, 0.5});
    for (double z : {-0.43, -0.215, 0.0, 0.215, 0.43}) piece({0, 0.122 + 0.011, z}, {0.6, 0.011, 0.06});
}
// Height of a pallet's top deck, where its load stands.
constexpr double kPalletTop = 0.144;

// Wooden crate: a board box with battens along its edges.
void crate(ObjBuilder& b, V3 base, double size, double yaw) {
    Frame f = yawFrame(yaw);
    double h = size / 2;
    V3 centre = base + V3{0, h, 0};
    b.useMaterial("crate_wood");
    box(b, centre, {h, h, h}, f, {true, 1}, 0.6);
    b.useMaterial("crate_batten");
    const double t = 0.05;
    // Slightly different offsets per direction keep crossing battens from
    // sharing a plane at the corners.
    const double out[3] = {0.02, 0.026, 0.014};
    for (int axis = 0; axis < 3; ++axis)
        for (int i = 0; i < 4; ++i) {
            double o = out[axis];
            double c1 = (i & 1 ? 1 : -1) * (h + o - t), c2 = (i & 2 ? 1 : -1) * (h + o - t);
            double len = axis == 1 ? h + o : h + 0.01;
            V3 local, half;
            if (axis == 0) local = {0, c1, c2}, half = {len, t, t};
            if (axis == 1) local = {c1, 0, c2}, half = {t, len, t};
            if (axis == 2) local = {c1, c2, 0}, half = {t, t, len};
            box(b, centre + f.apply(local), half, f, {false, 1.0}, 0.6);
            b.solids.pop_back();
        }
}

// A steel drum: rolling hoops, rim and recessed lid.
void drum(ObjBuilder& b, V3 base, const Frame& f, const std::string& paint) {
    const std::vector<ProfilePoint> profile = {
        {0.27, 0.0, true},     {0.285, 0.012, false}, {0.29, 0.03, false},  {0.29, 0.27, false},
        {0.298, 0.29, false},  {0.29, 0.31, false},   {0.29, 0.57, false},  {0.298, 0.59, false},
        {0.29, 0.61, false},   {0.29, 0.85, false},   {0.285, 0.868, false}, {0.272, 0.88, true},
        {0.26, 0.88, true},    {0.26, 0.865, true}};
    lathe(b, base, f, profile, 32, paint, "drum_lid");
}

}  // namespace

void buildRacks(ObjBuilder& b, Random& rnd) {
    const double post = 0.045, beamH = 0.12, beamT = 0.025;
    for (double zc : kRackRows) {
        double zf = zc - kRackDepth / 2 + post, zb = zc + kRackDepth / 2 - post;
        b.useGroup("racks");
        for (int k = 0; k <= kBays; ++k) {
            double x = kRackX0 + k * kBay;
            b.useMaterial("rack_upright");
            for (double z : {zf, zb})
                aabox(b, {x - post, 0, z - post}, {x + post, kRackHeight, z + post}, {false, 1.0});
            // Horizontal ties between the front and back posts of a frame.
            b.useMaterial("rack_beam");
            for (double y : {0.6, 2.0, 3.4, 4.45})
                aabox(b, {x - 0.02, y, zf + post}, {x + 0.02, y + 0.04, zb - post}, {});
        }
        for (int k = 0; k < kBays; ++k) {
            double x0 = kRackX0 + k * kBay + post, x1 = kRackX0 + (k + 1) * kBay - post;
            for (double level : kRackLevels) {
                b.useGroup("racks");
                b.useMaterial("rack_beam");
                for (double z : {zf, zb})
                    aabox(b, {x0, level - beamH, z - beamT}, {x1, level, z + beamT}, {});
                b.useMaterial("shelf_wood");
                // Three deck boards resting on the beams.
                double span = (zb - zf) + 2 * beamT, boardW = (span - 2 * 0.03) / 3;
                for (int i = 0; i < 3; ++i) {
                    double z0 = zf - beamT + i * (boardW + 0.03);
                    aabox(b, {x0, level, z0}, {x1, level + 0.025, z0 + boardW}, {false, 2.0});
                }
                b.useGroup("boxes");
                double top = level == kRackLevels[3] ? kRackHeight - 0.05 : level + 1.2 - beamH - 0.1;
                fillWithBoxes(b, rnd, x0 + 0.05, x1 - 0.05, zf - beamT + 0.02, zb + beamT - 0.02, level + 0.025,
                              top - level - 0.025, level == kRackLevels[0] ? 0.1 : 0.2);
            }
        }
    }
}

void buildPallets(ObjBuilder& b, Random& rnd) {
    // Loaded pallets along the south wall and two on the open floor.
    struct Load {
        double x, z, yaw;
        bool wrapped;
    };
    const Load loads[] = {{-11.5, 8.7, 2, false}, {-8.8, 8.8, -3, true}, {-6.0, 8.7, 1, false},
                          {-3.2, 8.8, 4, false},  {3.0, 8.7, -2, false}, {5.8, 8.8, 3, true},
                          {4.5, 0.5, 12, false},  {6.2, -0.8, -8, false}};
    for (const Load& l : loads) {
        b.useGroup("pallets");
        pallet(b, {l.x, 0, l.z}, l.yaw);
        b.useGroup("boxes");
        Frame f = yawFrame(l.yaw);
        // Two or three layers of equal cartons, as a supplier ships them.
        int layers = 2 + rnd.below(2);
        double ch = rnd.range(0.35, 0.5);
        for (int layer = 0; layer < layers; ++layer)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 2; ++j) {
                    if (layer == layers - 1 && rnd.uniform() < 0.25) continue;
                    b.useMaterial((i + j + layer) % 3 == 0 ? "cardboard_dark" : "cardboard");
                    V3 local{-0.4 + 0.4 * i, kPalletTop + ch * (layer + 0.5), -0.25 + 0.5 * j};
                    box(b, V3{l.x, 0, l.z} + f.apply(local), {0.19, ch / 2, 0.24}, f, {true, 1});
                }
        if (l.wrapped) {
            b.useGroup("plastic");
            b.useMaterial("plastic_wrap");
            double top = kPalletTop + ch * layers + 0.02;
            box(b, {l.x, (kPalletTop + top) / 2 + 0.01, l.z}, {0.62, (top - kPalletTop) / 2, 0.52}, f, {}, 0.5);
            b.solids.pop_back();
        }
    }
    // Stacks of empty pallets in the south-west corner.
    b.useGroup("pallets");
    for (int s = 0; s < 2; ++s) {
        int count = 6 + 3 * s;
        for (int i = 0; i < count; ++i) pallet(b, {-13.8, kPalletTop * i, 6.8 + 1.3 * s}, rnd.range(-3, 3) + 90);
    }
}

void buildCrates(ObjBuilder& b, Random& rnd) {
    b.useGroup("crates");
    // Stacks along the north wall, east of the middle, one to three high.
    struct Stack {
        double x, z;
        int height;
    };
    const Stack stacks[] = {{2.2, -8.9, 3}, {3.4, -8.9, 2}, {4.6, -8.8, 3}, {2.3, -7.7, 2},
                            {3.5, -7.6, 1}, {6.4, -8.9, 2}, {7.6, -8.8, 1}, {6.5, -7.7, 1}};
    for (const Stack& s : stacks) {
        double y = 0;
        for (int i = 0; i < s.height; ++i) {
            double size = rnd.range(0.95, 1.08);
            crate(b, {s.x + rnd.range(-0.04, 0.04), y, s.z + rnd.range(-0.04, 0.04)}, size, rnd.range(-5, 5));
            y += size + 0.04;
        }
    }
    // A few crates on the open floor near the middle.
    crate(b, {7.4, 0, 1.9}, 1.0, 20);
    crate(b, {7.4, 1.04, 1.9}, 0.8, 32);
    crate(b, {3.2, 0, -2.4}, 1.0, -10);
}

void buildDrums(ObjBuilder& b, Random& rnd) {
    b.useGroup("drums");
    const double step = 0.62;
    // A block of drums in the north-east corner and a group by the south wall.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            if (i == 3 && j == 0) continue;
            drum(b, {11.6 + i * step + rnd.range(-0.02, 0.02), 0, -9.3 + j * step + rnd.range(-0.02, 0.02)},
                 yawFrame(rnd.range(0, 360)), (i + j) % 4 == 0 ? "drum_red" : "drum_blue");
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            drum(b, {12.0 + i * step, 0, 8.8 + j * step}, yawFrame(rnd.range(0, 360)), j == 0 ? "drum_red" : "drum_blue");
    // Two drums on a pallet, and one lying on its side.
    b.useGroup("pallets");
    pallet(b, {9.6, 0, 8.9}, 0);
    b.useGroup("drums");
    drum(b, {9.3, kPalletTop, 8.9}, yawFrame(40), "drum_blue");
    drum(b, {9.9, kPalletTop, 8.9}, yawFrame(75), "drum_blue");
    Frame lying;
    lying.ay = {1, 0, 0};
    lying.ax = {0, 1, 0};
    lying.az = {0, 0, -1};
    drum(b, {10.7, 0.29, 6.9}, lying, "drum_red");
}

}  // namespace storage_room
