// paths.h — the three path files of the storage room: the camera's walk,
// the shadow-casting light that keeps lighting what the camera looks at,
// and the second light that follows the camera; with the check that each
// closed loop keeps clear of the room's solids and surfaces.
#pragma once

#include <string>
#include <vector>

#include "obj_builder.h"
#include "vector_math.h"

namespace storage_room {

// One key of a path.
struct Key {
    V3 position;       // scene units; pathText writes it in world units
    V3 direction, up;  // written as they are
};

std::vector<Key> cameraKeys();
std::vector<Key> casterKeys();
std::vector<Key> fillKeys(const std::vector<Key>& camera);  // one key per camera key

// Samples the closed loop through the keys as the demo evaluates it and
// reports its tightest point; false, after a message naming `what`, when it
// comes closer than `needed` scene units to a solid or a room surface.
bool checkLoop(const ObjBuilder& b, const std::vector<Key>& keys, double needed, const char* what);

// The path file's text: the key count, then per key a blank line and the
// position (in world units), direction and up vector, one a line.
std::string pathText(const std::vector<Key>& keys);

}  // namespace storage_room
