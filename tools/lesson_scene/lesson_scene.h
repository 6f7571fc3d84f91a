// lesson_scene.h — the lesson scene: a few objects on a floor, each chosen to
// show one fault of shadow mapping under the demo's options, and the paths
// of its camera and lights.
//   lesson_geometry.cpp  the materials, the floor texture and the objects
//   lesson_paths.cpp     the keys of the three paths and the check that the
//                        objects stay in the camera's and the light's view
// Sizes are in scene units; the demo scales them by 5.
#pragma once

#include <vector>

#include "scene_kit/image.h"
#include "scene_kit/obj_builder.h"
#include "scene_kit/paths.h"

namespace lesson_scene {
using namespace scene_kit;

// The floor: x from -kFloorX to kFloorX, z from -kFloorZ to kFloorZ, at y = 0.
// The shadow-casting light stands low in the west (-x), so that every shadow
// runs east, long, over the floor.
inline constexpr double kFloorX = 7.0, kFloorZ = 5.5;

// The objects, with what each is there to show:
//   cube   a plain shadow that starts at the cube's foot;
//   plate  thin, tilted towards the light, its lower edge hovering just above
//          the floor: its shadow starts right at that edge, unless the depth
//          offset is too large (peter-panning);
//   post   tall and thin: its long shadow runs across the map's texels at a
//          slant, so a coarse map draws its edges as staircases;
//   wall   stands almost along the light's rays, so the light grazes its
//          lit face (the worst case for acne).
void defineMaterials(ObjBuilder& b);
void buildFloor(ObjBuilder& b);
void buildObjects(ObjBuilder& b);

// The floor's tiles, 128 pixels, neutral grey so that a tint shows.
Image drawFloorTiles();

std::vector<Key> cameraKeys();
std::vector<Key> casterKeys();
std::vector<Key> fillKeys();

// Samples the loop and checks that every corner of every solid stays inside
// the view of a camera on it with the given vertical field of view and aspect
// (width / height), `margin` of the half-angle's tangent to spare; false,
// after a message naming `what`, when one leaves it.
bool checkInView(const ObjBuilder& b, const std::vector<Key>& keys, double fovYDegrees, double aspect,
                 double margin, const char* what);

}  // namespace lesson_scene
