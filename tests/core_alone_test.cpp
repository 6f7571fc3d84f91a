// The library's core linked alone, as a program that only reads and writes
// models links it: no GL, GLU or DevIL in the process, material textures kept
// by name and never loaded, and not a word about it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "libraries/glm/glm_internal.h"
#include "support/test_support.h"

using testing_support::readFile;
using testing_support::runInChild;
using testing_support::TempDir;

namespace {

// A model whose library names two textures, one on disk and one missing, the
// first twice.
struct TexturedModel {
    TempDir dir;
    std::string obj;
    TexturedModel() {
        dir.write("wall.ppm", "P6\n1 1\n255\nabc");
        dir.write("room.mtl",
                  "newmtl wall\nmap_Kd wall.ppm\nnewmtl floor\nmap_Kd floor.png\n"
                  "newmtl trim\nmap_Kd wall.ppm\n");
        obj = dir.write("room.obj",
                        "mtllib room.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                        "usemtl wall\nf 1 2 3\nusemtl floor\nf 1 2 3\nusemtl trim\nf 1 2 3\n");
    }
};

std::vector<std::string> loads;

unsigned int countingLoader(const char* filename, bool, bool, bool, bool, float*, float*) {
    loads.push_back(filename);
    return 40 + static_cast<unsigned int>(loads.size());
}

TEST(CoreAlone, ProgramMapsNoGLGLUOrDevIL) {
    const std::string maps = readFile("/proc/self/maps");
    ASSERT_FALSE(maps.empty());
    for (const char* library : {"/libGL.so", "/libGLU.so", "/libOpenGL.so", "/libGLX.so",
                                "/libGLdispatch.so", "/libIL.so"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped:\n" << maps;
}

TEST(CoreAlone, TexturesKeepTheirNamesAndAreNotLoadedWithoutAWord) {
    TexturedModel scene;
    const auto child = runInChild([&] {
        GlmModel* model = glmReadOBJ(scene.obj.c_str());
        std::printf("textures %u:", model->numtextures);
        for (uint32_t i = 0; i < model->numtextures; ++i) {
            const GlmTexture& t = model->textures[i];
            std::printf(" %s id %u %g x %g;", t.name, t.id, t.width, t.height);
        }
        std::printf("\nmaps");
        for (uint32_t i = 1; i < model->nummaterials; ++i) std::printf(" %d", model->materials[i].map_diffuse);
        std::printf("\n");
        glmDelete(model);
    });
    ASSERT_TRUE(child.exited) << child.err;
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_NE(child.out.find("textures 2: wall.ppm id 0 1 x 1; floor.png id 0 1 x 1;\nmaps 0 1 0\n"),
              std::string::npos)
        << child.out;
    EXPECT_EQ(child.err, "");
}

TEST(CoreAlone, NoLoaderUntilOneIsSetAndNullRestoresNone) {
    TexturedModel scene;
    EXPECT_EQ(__glmTextureLoader(), nullptr);

    loads.clear();
    __glmSetTextureLoader(countingLoader);
    GlmModel* model = glmReadOBJ(scene.obj.c_str());
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0], scene.dir.file("wall.ppm"));
    EXPECT_EQ(model->textures[1].id, 42u);
    // Without the GL part nothing releases what a loader made.
    glmDelete(model);

    __glmSetTextureLoader(nullptr);
    EXPECT_EQ(__glmTextureLoader(), nullptr);
    model = glmReadOBJ(scene.obj.c_str());
    EXPECT_EQ(loads.size(), 2u);
    EXPECT_EQ(model->textures[0].id, 0u);
    glmDelete(model);
}

TEST(CoreAlone, VersionStringIsMadeOfItsParts) {
    const std::string parts = std::to_string(OBJMODEL_VERSION_MAJOR) + "." +
                              std::to_string(OBJMODEL_VERSION_MINOR) + "." +
                              std::to_string(OBJMODEL_VERSION_PATCH);
    EXPECT_EQ(parts, OBJMODEL_VERSION);
}

}  // namespace
