// room_shell.cpp — the storage room's building: the floor and its painted
// lines, the walls with the window and door openings, the windows, the
// roller door, the ceiling with its steel beams, and the hanging lamps.
#include "room_layout.h"

#include "scene_kit/shapes.h"

namespace storage_room {
namespace {

// Openings: the roller door in the east wall and four windows in the north wall.
constexpr double kDoorZ0 = -2.5, kDoorZ1 = 2.5, kDoorTop = 4.5;
const double kWindowX[] = {-9.0, -3.0, 3.0, 9.0};
constexpr double kWindowHalf = 1.0, kWindowY0 = 3.5, kWindowY1 = 5.0;
constexpr double kReveal = 0.3;

bool inDoor(double z, double y) { return z > kDoorZ0 && z < kDoorZ1 && y < kDoorTop; }
bool inWindow(double x, double y) {
    for (double c : kWindowX)
        if (x > c - kWindowHalf && x < c + kWindowHalf && y > kWindowY0 && y < kWindowY1) return true;
    return false;
}

}  // namespace

void buildShell(ObjBuilder& b) {
    const double cell = 0.5;
    // Floor: fine cells so that the spot lights' per-vertex lighting is smooth.
    b.useGroup("floor");
    b.useMaterial("floor_concrete");
    UvMode slab{false, 4.0};
    for (double z = -kRoomZ; z < kRoomZ - 1e-9; z += cell)
        for (double x = -kRoomX; x < kRoomX - 1e-9; x += cell)
            patch(b, {x, 0, z}, {cell, 0, 0}, {0, 0, cell}, {0, 1, 0}, 1, 1, slab, (x + kRoomX) / 4.0,
                  (z + kRoomZ) / 4.0);
    // Threshold under the roller door.
    patch(b, {kRoomX, 0, kDoorZ0}, {kReveal, 0, 0}, {0, 0, kDoorZ1 - kDoorZ0}, {0, 1, 0}, 1, 10, slab);
    // Painted aisle lines along the rack rows and a loading bay at the door.
    // They lie flat on the floor, so they are no obstacle for the paths.
    b.useMaterial("floor_marking");
    const size_t solidsBeforeLines = b.solids.size();
    const double lineW = 0.08, lineH = 0.006;
    for (double zc : kRackRows)
        for (int side = -1; side <= 1; side += 2) {
            double z = zc + side * (kRackDepth / 2 + 0.35);
            aabox(b, {kRackX0 - 0.3, 0, z - lineW / 2}, {kRackX0 + kBays * kBay + 0.3, lineH, z + lineW / 2}, {});
        }
    aabox(b, {10.0, 0, -3.2 - lineW / 2}, {kRoomX - 0.05, lineH, -3.2 + lineW / 2}, {});
    aabox(b, {10.0, 0, 3.2 - lineW / 2}, {kRoomX - 0.05, lineH, 3.2 + lineW / 2}, {});
    aabox(b, {10.0 - lineW, 0, -3.2 - lineW / 2}, {10.0, lineH, 3.2 + lineW / 2}, {});
    b.solids.resize(solidsBeforeLines);

    // Walls: block texture above a painted band, with the door and window
    // openings left out of the grid and lined by reveals.
    b.useGroup("walls");
    UvMode blocks{false, 2.0};
    struct Wall {
        V3 origin, along;  // along: unit vector, wall runs for `len`
        double len;
        V3 inward;
    };
    const Wall walls[] = {
        {{-kRoomX, 0, -kRoomZ}, {1, 0, 0}, 2 * kRoomX, {0, 0, 1}},   // north, windows
        {{kRoomX, 0, kRoomZ}, {-1, 0, 0}, 2 * kRoomX, {0, 0, -1}},   // south
        {{-kRoomX, 0, kRoomZ}, {0, 0, -1}, 2 * kRoomZ, {1, 0, 0}},   // west
        {{kRoomX, 0, -kRoomZ}, {0, 0, 1}, 2 * kRoomZ, {-1, 0, 0}},   // east, door
    };
    for (int w = 0; w < 4; ++w) {
        const Wall& wall = walls[w];
        for (double y = 0; y < kRoomH - 1e-9; y += cell)
            for (double s = 0; s < wall.len - 1e-9; s += cell) {
                V3 p = wall.origin + wall.along * s;
                double mx = p.x + wall.along.x * cell / 2, mz = p.z + wall.along.z * cell / 2, my = y + cell / 2;
                if (w == 0 && inWindow(mx, my)) continue;
                if (w == 3 && inDoor(mz, my)) continue;
                b.useMaterial(y < 1.0 - 1e-9 ? "wall_band" : "wall_paint");
                patch(b, p + V3{0, y, 0}, wall.along * cell, {0, cell, 0}, wall.inward, 1, 1, blocks,
                      s / blocks.tile, y / blocks.tile);
            }
    }
    b.useMaterial("wall_paint");
    // Window reveals and the view out: a dusk-blue backdrop behind each pane.
    for (double c : kWindowX) {
        double x0 = c - kWindowHalf, x1 = c + kWindowHalf, z = -kRoomZ;
        patch(b, {x0, kWindowY0, z}, {x1 - x0, 0, 0}, {0, 0, -kReveal}, {0, 1, 0}, 4, 1, blocks);       // sill
        patch(b, {x0, kWindowY1, z}, {x1 - x0, 0, 0}, {0, 0, -kReveal}, {0, -1, 0}, 4, 1, blocks);      // head
        patch(b, {x0, kWindowY0, z}, {0, kWindowY1 - kWindowY0, 0}, {0, 0, -kReveal}, {1, 0, 0}, 3, 1, blocks);
        patch(b, {x1, kWindowY0, z}, {0, kWindowY1 - kWindowY0, 0}, {0, 0, -kReveal}, {-1, 0, 0}, 3, 1, blocks);
    }
    // Door reveals.
    patch(b, {kRoomX, 0, kDoorZ0}, {kReveal, 0, 0}, {0, kDoorTop, 0}, {0, 0, 1}, 1, 9, blocks);
    patch(b, {kRoomX, 0, kDoorZ1}, {kReveal, 0, 0}, {0, kDoorTop, 0}, {0, 0, -1}, 1, 9, blocks);
    patch(b, {kRoomX, kDoorTop, kDoorZ0}, {kReveal, 0, 0}, {0, 0, kDoorZ1 - kDoorZ0}, {0, -1, 0}, 1, 10, blocks);

    b.useGroup("windows");
    b.useMaterial("outside");
    for (double c : kWindowX)
        patch(b, {c - kWindowHalf, kWindowY0, -kRoomZ - kReveal}, {2 * kWindowHalf, 0, 0},
              {0, kWindowY1 - kWindowY0, 0}, {0, 0, 1}, 4, 3, {});
    b.useMaterial("window_frame");
    const double fz0 = -kRoomZ - 0.2, fz1 = -kRoomZ - 0.1, bar = 0.06;
    for (double c : kWindowX) {
        double x0 = c - kWindowHalf, x1 = c + kWindowHalf;
        aabox(b, {x0, kWindowY0, fz0}, {x1, kWindowY0 + bar, fz1}, {});
        aabox(b, {x0, kWindowY1 - bar, fz0}, {x1, kWindowY1, fz1}, {});
        aabox(b, {x0, kWindowY0 + bar, fz0}, {x0 + bar, kWindowY1 - bar, fz1}, {});
        aabox(b, {x1 - bar, kWindowY0 + bar, fz0}, {x1, kWindowY1 - bar, fz1}, {});
        aabox(b, {c - bar / 2, kWindowY0 + bar, fz0}, {c + bar / 2, kWindowY1 - bar, fz1}, {});
        double ym = (kWindowY0 + kWindowY1) / 2;
        aabox(b, {x0 + bar, ym - bar / 2, fz0}, {c - bar / 2, ym + bar / 2, fz1}, {});
        aabox(b, {c + bar / 2, ym - bar / 2, fz0}, {x1 - bar, ym + bar / 2, fz1}, {});
    }
    b.useMaterial("window_glass");
    for (double c : kWindowX)
        patch(b, {c - kWindowHalf, kWindowY0, -kRoomZ - 0.15}, {2 * kWindowHalf, 0, 0},
              {0, kWindowY1 - kWindowY0, 0}, {0, 0, 1}, 2, 2, {});

    // Roller door: a corrugated panel set back in the opening, a yellow
    // frame and bump posts on the inside.
    b.useGroup("door");
    b.useMaterial("door_panel");
    patch(b, {kRoomX + kReveal, 0, kDoorZ1}, {0, 0, kDoorZ0 - kDoorZ1}, {0, kDoorTop, 0}, {-1, 0, 0}, 10, 9,
          {false, 1.0});
    // The coil box above the opening.
    aabox(b, {kRoomX - 0.45, kDoorTop, kDoorZ0 - 0.2}, {kRoomX, kDoorTop + 0.55, kDoorZ1 + 0.2}, {false, 1.0});
    b.useMaterial("door_frame");
    aabox(b, {kRoomX - 0.12, 0, kDoorZ0 - 0.2}, {kRoomX, kDoorTop, kDoorZ0}, {});
    aabox(b, {kRoomX - 0.12, 0, kDoorZ1}, {kRoomX, kDoorTop, kDoorZ1 + 0.2}, {});
    for (double z : {kDoorZ0 - 0.35, kDoorZ1 + 0.35})
        lathe(b, {kRoomX - 0.5, 0, z}, Frame{}, {{0.1, 0, true}, {0.1, 1.1, true}}, 16, "door_frame", "drum_lid");

    // Ceiling, steel beams across the room and purlins along it.
    b.useGroup("ceiling");
    b.useMaterial("ceiling_sheet");
    for (double z = -kRoomZ; z < kRoomZ - 1e-9; z += 1.0)
        for (double x = -kRoomX; x < kRoomX - 1e-9; x += 1.0)
            patch(b, {x, kRoomH, z}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 1, 1, {false, 2.0}, x / 2.0, z / 2.0);

    b.useGroup("beams");
    b.useMaterial("steel_beam");
    for (double x = -12.0; x <= 12.0 + 1e-9; x += 6.0) {
        aabox(b, {x - 0.14, kRoomH - 0.5, -kRoomZ}, {x + 0.14, kRoomH - 0.44, kRoomZ}, {}, 1.0);   // flange
        aabox(b, {x - 0.04, kRoomH - 0.44, -kRoomZ}, {x + 0.04, kRoomH, kRoomZ}, {}, 1.0);         // web
    }
    for (double z = -5.0; z <= 5.0 + 1e-9; z += 5.0)
        aabox(b, {-kRoomX, kRoomH - 0.22, z - 0.08}, {kRoomX, kRoomH, z + 0.08}, {}, 1.0);
}

void buildLamps(ObjBuilder& b) {
    b.useGroup("lamps");
    for (double z : {-4.5, 0.5, 6.5})
        for (double x : {-9.0, -3.0, 3.0, 9.0}) {
            b.useMaterial("lamp_housing");
            aabox(b, {x - 0.6, 5.3, z - 0.14}, {x + 0.6, 5.42, z + 0.14}, {});
            for (double dx : {-0.45, 0.45}) aabox(b, {x + dx - 0.01, 5.42, z - 0.01}, {x + dx + 0.01, kRoomH, z + 0.01}, {}, 1.0);
            b.useMaterial("lamp_diffuser");
            aabox(b, {x - 0.55, 5.28, z - 0.1}, {x + 0.55, 5.3, z + 0.1}, {});
        }
}

}  // namespace storage_room
