// The GL part registers its texture loader and releaser with the core as the
// program starts. This program links the GL part but calls none of its
// functions, as a program that only reads models with it linked might: the
// registration must still be there. glDeleteTextures is recorded by a
// definition here, which the GL part's references bind to; no GL context is
// involved.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "libraries/glm/glm_internal.h"
#include "support/test_support.h"

using testing_support::runInChild;
using testing_support::TempDir;

namespace {

std::vector<GLuint> deleted;
std::vector<std::string> loads;

// Names the textures by their files: "gone.png" fails to load.
unsigned int stubLoader(const char* filename, bool, bool, bool, bool, float* width, float* height) {
    loads.push_back(filename);
    *width = 1.0f;
    *height = 1.0f;
    const std::string name(filename);
    if (name.size() >= 8 && name.compare(name.size() - 8, 8, "gone.png") == 0) return 0;
    return 20 + static_cast<unsigned int>(loads.size());
}

// Three textures, the second missing.
std::string writeScene(const TempDir& dir, const std::string& name) {
    dir.write("wall.ppm", "P6\n1 1\n255\nabc");
    dir.write(name + ".mtl",
              "newmtl wall\nmap_Kd wall.ppm\nnewmtl floor\nmap_Kd gone.png\nnewmtl roof\nmap_Kd roof.ppm\n");
    dir.write("roof.ppm", "P6\n1 1\n255\nabc");
    return dir.write(name + ".obj", "mtllib " + name +
                                        ".mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl wall\nf 1 2 3\n"
                                        "usemtl floor\nf 1 2 3\nusemtl roof\nf 1 2 3\n");
}

// Restores the registered loader however the test ends.
struct LoaderReplaced {
    explicit LoaderReplaced(GlmTextureLoader loader) { __glmSetTextureLoader(loader); }
    ~LoaderReplaced() { __glmSetTextureLoader(nullptr); }
};

}  // namespace

extern "C" void glDeleteTextures(GLsizei n, const GLuint* textures) {
    for (GLsizei i = 0; i < n; ++i) deleted.push_back(textures[i]);
}

namespace {

TEST(GlPart, RegistersItsLoaderWithoutBeingCalled) { EXPECT_NE(__glmTextureLoader(), nullptr); }

TEST(GlPart, NullRestoresTheRegisteredLoader) {
    TempDir dir;
    const std::string obj = writeScene(dir, "room");
    const GlmTextureLoader registered = __glmTextureLoader();
    ASSERT_NE(registered, nullptr);
    {
        LoaderReplaced replaced(stubLoader);
        EXPECT_EQ(__glmTextureLoader(), stubLoader);
        loads.clear();
        GlmModel* model = glmReadOBJ(obj.c_str());
        EXPECT_EQ(loads.size(), 3u);
        glmDelete(model);
    }
    EXPECT_EQ(__glmTextureLoader(), registered);
}

TEST(GlPart, DeleteReleasesEveryTextureThatLoadedOnce) {
    TempDir dir;
    const std::string obj = writeScene(dir, "room");
    LoaderReplaced replaced(stubLoader);
    loads.clear();
    GlmModel* model = glmReadOBJ(obj.c_str());
    ASSERT_EQ(model->numtextures, 3u);
    EXPECT_EQ(model->textures[1].id, 0u);
    deleted.clear();
    glmDelete(model);
    EXPECT_EQ(deleted, (std::vector<GLuint>{21, 23}));
}

// Each thread reads its own model; with no GL context current the registered
// glmLoadTexture loads nothing and says so once for the whole process.
TEST(GlPart, ThreadsReadingWithoutAContextWarnOnce) {
    constexpr int kThreads = 4;
    TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < kThreads; ++i) files.push_back(writeScene(dir, "room" + std::to_string(i)));

    const auto child = runInChild([&] {
        std::atomic<int> waiting{kThreads};
        std::atomic<int> loaded{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                waiting.fetch_sub(1);
                while (waiting.load() > 0) std::this_thread::yield();
                GlmModel* model = glmReadOBJ(files[i].c_str());
                for (uint32_t t = 0; t < model->numtextures; ++t)
                    if (model->textures[t].id != 0) loaded.fetch_add(1);
                glmDelete(model);
            });
        for (std::thread& thread : threads) thread.join();
        std::printf("loaded %d\n", loaded.load());
    });
    ASSERT_TRUE(child.exited) << "signal " << child.signal << "\n" << child.err;
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_NE(child.out.find("loaded 0\n"), std::string::npos) << child.out;
    EXPECT_EQ(child.err, "GLM: Warning: glmLoadTexture(): no current GL context, textures are not loaded\n");
}

}  // namespace
