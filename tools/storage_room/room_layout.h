// room_layout.h — the storage room's plan (its size and where the rack rows
// stand) and the steps that fill an ObjBuilder with it:
//   room_materials.cpp  the material table
//   room_shell.cpp      floor and aisle lines, walls, windows, roller door,
//                       ceiling, beams and lamps
//   room_contents.cpp   racks and the boxes on them, pallets, crates, drums
// Sizes are in scene units (about a metre each).
#pragma once

#include "random.h"
#include "scene_kit/obj_builder.h"

namespace storage_room {
using namespace scene_kit;

// The inside of the room: x from -kRoomX to kRoomX, z from -kRoomZ to kRoomZ,
// floor at y = 0, ceiling at kRoomH. North is -z, east is +x.
inline constexpr double kRoomX = 15.0, kRoomZ = 10.0, kRoomH = 6.0;
// Rack rows: along x from kRackX0, four bays, centred on these z values. The
// aisle lines on the floor follow them.
inline constexpr double kRackX0 = -12.5, kBay = 3.0, kRackDepth = 1.1;
inline constexpr int kBays = 4;
inline constexpr double kRackRows[] = {-7.0, -2.0, 3.0};

// Every other step looks its materials up by name, so this one comes first.
void defineMaterials(ObjBuilder& b);

void buildShell(ObjBuilder& b);
void buildLamps(ObjBuilder& b);

// These draw from `rnd`: calling them in another order, or drawing more in
// one of them, changes the whole layout after it.
void buildRacks(ObjBuilder& b, Random& rnd);
void buildPallets(ObjBuilder& b, Random& rnd);
void buildCrates(ObjBuilder& b, Random& rnd);
void buildDrums(ObjBuilder& b, Random& rnd);

}  // namespace storage_room
