// textures.h — the storage room's six procedurally drawn textures (wood,
// cardboard, block wall, concrete, brushed metal, corrugated sheet); they are
// saved with scene_kit's writePng and writePpm.
#pragma once

#include "scene_kit/image.h"

namespace storage_room {
using namespace scene_kit;

// Every texture tiles without seams.
Image drawWood();        // planks along the width, 512 pixels
Image drawCardboard();   // kraft board with tape and a shipping label, 256
Image drawBlockWall();   // painted concrete blocks in running bond, 512
Image drawConcrete();    // floor slab with a saw-cut joint, 256
Image drawMetal();       // brushed steel, tinted by the materials, 256
Image drawCorrugated();  // ribbed sheet for the roof and the roller door, 256

}  // namespace storage_room
