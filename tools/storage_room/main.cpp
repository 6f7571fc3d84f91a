// main.cpp — generate_storage_room: builds the demo's scene, an indoor
// storage room, checks the camera and light paths against it, and writes it
// as "INDOOR_STORAGE.obj" with its material library and procedurally drawn
// textures, and the three path files of the camera and the two lights.
//
// Usage: generate_storage_room [OUTPUT_DIRECTORY]   (default: the current directory)
//
// The output depends on nothing but these sources: a fixed-seed generator of
// our own drives every random choice, and nothing reads the clock or depends
// on memory addresses, so two runs write byte-identical files.
//
// Geometry is written in scene units (about one metre each); the demo scales
// the model by 5 when it loads it. The path files are read by the demo in
// world units, after that scale, so they are written already multiplied.
#include <IL/il.h>

#include <cstdio>
#include <string>
#include <vector>

#include "random.h"
#include "room_layout.h"
#include "room_paths.h"
#include "scene_kit/file_output.h"
#include "textures.h"

using namespace storage_room;

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: generate_storage_room [OUTPUT_DIRECTORY]\n");
        return 2;
    }
    setProgramName("generate_storage_room");
    std::string dir = argc == 2 ? std::string(argv[1]) : std::string(".");
    if (!dir.empty() && dir.back() != '/') dir += '/';

    ObjBuilder b;
    defineMaterials(b);
    Random rnd(0x5707A6E5EEDull);
    buildShell(b);
    buildLamps(b);
    buildRacks(b, rnd);
    buildPallets(b, rnd);
    buildCrates(b, rnd);
    buildDrums(b, rnd);

    // Clearances in scene units. The camera keeps 3 world units (its near
    // plane is at 0.5); a light keeps its marker, a sphere of 2 world units,
    // out of the geometry.
    const double cameraClearance = 0.6, lightClearance = 0.42;
    const std::vector<Key> camera = cameraKeys(), caster = casterKeys(), fill = fillKeys(camera);
    const Box3 room{{-kRoomX, 0, -kRoomZ}, {kRoomX, kRoomH, kRoomZ}};
    bool ok = checkLoop(b, camera, cameraClearance, "camera", room) &&
              checkLoop(b, caster, lightClearance, "shadow caster", room) &&
              checkLoop(b, fill, lightClearance, "second light", room);
    if (!ok) return 1;

    ilInit();
    ok = writeFile(dir + "INDOOR_STORAGE.obj",
                   b.objText("INDOOR_STORAGE.mtl", "Indoor storage room for the shadow-mapping demo.")) &&
         writeFile(dir + "INDOOR_STORAGE.mtl", b.mtlText("INDOOR_STORAGE.obj")) && writePng(drawWood(), dir + "wood.png") &&
         writePng(drawCardboard(), dir + "cardboard.png") && writePng(drawBlockWall(), dir + "blockwall.png") &&
         writePng(drawCorrugated(), dir + "corrugated.png") && writePpm(drawConcrete(), dir + "concrete.ppm") &&
         writePpm(drawMetal(), dir + "metal.ppm") && writeFile(dir + "camera_path.txt", pathText(camera)) &&
         writeFile(dir + "shadow_caster.txt", pathText(caster)) && writeFile(dir + "shadow_light.txt", pathText(fill));
    if (!ok) return 1;
    std::printf("INDOOR_STORAGE.obj: %zu vertices, %zu texture coordinates, %zu normals, %d triangles, "
                "%zu groups, %zu materials, 6 textures\n",
                b.vertexCount(), b.texcoordCount(), b.normalCount(), b.triangles, b.groups.size(),
                b.materials.size());
    return 0;
}
