// paths.h — what the scene generators share about the demo's path files:
// one key of a path, the closed loop through the keys as the demo evaluates
// it, the check that a loop keeps clear of the scene, and the files' text.
#pragma once

#include <string>
#include <vector>

#include "obj_builder.h"
#include "vector_math.h"

namespace scene_kit {

// The demo multiplies every vertex by this on loading and reads the path
// files in world units, after that scale.
inline constexpr double kWorldScale = 5.0;

// One key of a path.
struct Key {
    V3 position;       // scene units; pathText writes it in world units
    V3 direction, up;  // written as they are
};

// Position, direction and up on the closed Catmull-Rom loop through the keys
// at `time`, as the demo evaluates them (key i at time i).
Key loopKey(const std::vector<Key>& keys, double time);

// Samples the closed loop and reports its tightest point; false, after a
// message naming `what`, when it comes closer than `needed` scene units to a
// solid or to a face of `inside`, the box that the loop must stay within.
bool checkLoop(const ObjBuilder& b, const std::vector<Key>& keys, double needed, const char* what,
               const Box3& inside);

// The path file's text: the key count, then per key a blank line and the
// position (in world units), direction and up vector, one a line.
std::string pathText(const std::vector<Key>& keys);

}  // namespace scene_kit
