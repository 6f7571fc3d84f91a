// room_paths.h — the keys of the storage room's three paths: the camera's
// walk, the shadow-casting light that keeps lighting what the camera looks
// at, and the second light that follows the camera.
#pragma once

#include <vector>

#include "scene_kit/paths.h"

namespace storage_room {
using namespace scene_kit;

std::vector<Key> cameraKeys();
std::vector<Key> casterKeys();
std::vector<Key> fillKeys(const std::vector<Key>& camera);  // one key per camera key

}  // namespace storage_room
