// room_paths.cpp — the key positions of the camera and the two lights in the
// storage room.
#include "room_paths.h"

#include <algorithm>

#include "room_layout.h"

namespace storage_room {

// Camera: a walk at eye height through the open floor, the west passage, the
// two aisles and past the roller door, looking ahead along the way.
std::vector<Key> cameraKeys() {
    const double eye = 1.7;
    const V3 up{0, 1, 0};
    auto key = [&](double x, double z, V3 look) { return Key{{x, eye, z}, normalized(look) * 10.0, up}; };
    return {
        key(9.0, 5.6, {-1, -0.16, -0.42}),  key(1.5, 5.9, {-1, -0.12, -0.25}), key(-7.5, 6.3, {-1, -0.1, -0.3}),
        key(-13.9, 5.2, {0.15, -0.1, -1}),   key(-13.8, 0.5, {1, -0.1, -0.35}), key(-13.75, -2.0, {0.4, -0.1, -1}),
        key(-13.4, -4.5, {1, -0.1, 0.05}),
        key(-5.0, -4.5, {1, -0.08, -0.1}),  key(2.0, -4.3, {1, -0.1, -0.55}),  key(9.0, -4.0, {0.6, -0.1, 1}),
        key(11.5, 1.5, {-0.5, -0.1, 1}),
    };
}

// Shadow-casting light: one key per camera key, so that it keeps lighting
// what the camera looks at. It stays high, in front of and beside the view,
// aimed across the racks and stacks so that their shadows run long over the
// floor and the shelves and sweep as the light moves on.
std::vector<Key> casterKeys() {
    const double y = 4.95;
    auto key = [&](double x, double z, V3 target) {
        V3 p{x, y, z};
        return Key{p, normalized(target - p) * 8.0, {0, 1, 0}};
    };
    return {
        key(12.5, 0.0, {2.0, 0, 4.0}),     key(-3.0, 8.4, {-4.0, 0, 0.0}),   key(-9.5, 8.3, {-11.0, 0, 0.5}),
        key(-13.6, 6.0, {-13.0, 0, -2.0}), key(-13.6, -1.0, {-6.0, 0, 0.5}), key(-13.7, -2.1, {-11.0, 0, -6.0}),
        key(-13.6, -3.2, {-6.0, 0, -4.5}),
        key(-4.0, -3.3, {2.0, 0, -6.0}),   key(1.0, -3.3, {5.0, 0, -8.0}),   key(8.0, -3.2, {12.0, 0, 1.0}),
        key(13.0, -1.5, {8.0, 0, 5.0}),
    };
}

// Second light: follows the camera a little behind and above it and points
// where the camera looks, so that what lies in shadow stays readable.
std::vector<Key> fillKeys(const std::vector<Key>& camera) {
    std::vector<Key> keys;
    for (const Key& c : camera) {
        V3 ahead = normalized({c.direction.x, 0, c.direction.z});
        V3 p = c.position - ahead * 1.2;
        // Near the walls the light stays in front of them rather than behind the camera.
        p.x = std::clamp(p.x, -kRoomX + 1.3, kRoomX - 1.3);
        p.z = std::clamp(p.z, -kRoomZ + 1.3, kRoomZ - 1.3);
        p.y = 4.6;
        keys.push_back({p, normalized(ahead + V3{0, -0.9, 0}) * 6.0, {0, 1, 0}});
    }
    return keys;
}

}  // namespace storage_room
