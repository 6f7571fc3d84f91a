// main.cpp — generate_lesson_scene: builds the lesson scene (a floor and four
// objects, each showing one fault of shadow mapping), checks that the camera
// and the shadow-casting light keep every object in view, and writes it as
// "INDOOR_STORAGE.obj" (the name the demo loads) with its material library,
// its one texture and the three path files.
//
// Usage: generate_lesson_scene [OUTPUT_DIRECTORY]   (default: the current directory)
//
// Nothing random, no clock: two runs write byte-identical files.
#include <IL/il.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lesson_scene.h"
#include "scene_kit/file_output.h"

using namespace lesson_scene;

int main(int argc, char** argv) {
    setProgramName("generate_lesson_scene");
    if (argc > 2) {
        std::fprintf(stderr, "usage: generate_lesson_scene [OUTPUT_DIRECTORY]\n");
        return 2;
    }
    std::string dir = argc == 2 ? std::string(argv[1]) : std::string(".");
    if (!dir.empty() && dir.back() != '/') dir += '/';

    ObjBuilder b;
    defineMaterials(b);
    buildFloor(b);
    buildObjects(b);

    // The camera keeps 3 world units from everything (its near plane is at
    // 0.5), a light its marker, a sphere of 2 world units. Nothing bounds the
    // scene but the floor.
    const Box3 open{{-1e3, 0, -1e3}, {1e3, 1e3, 1e3}};
    const std::vector<Key> camera = cameraKeys(), caster = casterKeys(), fill = fillKeys();
    // The shadow map's view: 45 degrees, square. Outside it everything lies
    // in shadow, so the objects keep a tenth of its half-width to spare. The
    // camera shows them in its 45-degree view of the 1366 x 768 window.
    bool ok = checkLoop(b, camera, 0.6, "camera", open) && checkLoop(b, caster, 0.42, "shadow caster", open) &&
              checkLoop(b, fill, 0.42, "second light", open) &&
              checkInView(b, caster, 45, 1.0, 0.1, "shadow caster") &&
              checkInView(b, camera, 45, 1366.0 / 768.0, 0.03, "camera");
    if (!ok) return 1;

    ilInit();
    ok = writeFile(dir + "INDOOR_STORAGE.obj",
                   b.objText("INDOOR_STORAGE.mtl", "Lesson scene for the shadow-mapping demo.")) &&
         writeFile(dir + "INDOOR_STORAGE.mtl", b.mtlText("INDOOR_STORAGE.obj")) &&
         writePng(drawFloorTiles(), dir + "tiles.png") && writeFile(dir + "camera_path.txt", pathText(camera)) &&
         writeFile(dir + "shadow_caster.txt", pathText(caster)) && writeFile(dir + "shadow_light.txt", pathText(fill));
    if (!ok) return 1;
    std::printf("INDOOR_STORAGE.obj: %zu vertices, %zu normals, %d triangles, %zu groups, %zu materials, 1 texture\n",
                b.vertexCount(), b.normalCount(), b.triangles, b.groups.size(), b.materials.size());
    return 0;
}
