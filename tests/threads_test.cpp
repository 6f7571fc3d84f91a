// Different models on different threads at once, as glm.h allows: each thread
// reads its own model, computes its normals, unitizes, welds and writes it,
// all at the same moment, into one folder. The results must be those of the
// same work done one model at a time; the ThreadSanitizer build runs this to
// find what the threads share without saying so.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "libraries/glm/glm_internal.h"
#include "support/test_support.h"

using testing_support::readFile;
using testing_support::TempDir;

namespace {

constexpr int kThreads = 4;

// side x side quads, each with four corners of its own so that the weld has
// work, in two groups of two materials that name textures; no normals.
std::string gridObj(int index, int side) {
    std::string text = "mtllib grid" + std::to_string(index) + ".mtl\n";
    char line[96];
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (const auto& corner : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}, std::pair{0, 1}}) {
                const int cx = x + corner.first;
                const int cy = y + corner.second;
                std::snprintf(line, sizeof line, "v %d %d %g\nvt %g %g\n", cx, cy,
                              0.1 * ((cx * 7 + cy * 3 + index) % 5), cx / double(side), cy / double(side));
                text += line;
            }
    for (int q = 0; q < side * side; ++q) {
        if (q == 0) text += "g lower\nusemtl stone\n";
        if (q == side * side / 2) text += "g upper\nusemtl wood\n";
        const int v = 4 * q + 1;
        std::snprintf(line, sizeof line, "f %d/%d %d/%d %d/%d %d/%d\n", v, v, v + 1, v + 1, v + 2, v + 2, v + 3,
                      v + 3);
        text += line;
    }
    return text;
}

const char* const kGridMtl =
    "newmtl stone\nKd 0.5 0.5 0.5\nmap_Kd stone.png\nnewmtl wood\nKd 0.6 0.4 0.2\nmap_Kd wood.png\n";

struct Outcome {
    uint32_t vertices = 0;
    uint32_t triangles = 0;
    std::string obj;
    std::string mtl;
};

Outcome work(const std::string& in, const std::string& outDir, int index) {
    GlmModel* model = glmReadOBJ(in.c_str());
    glmVertexNormals(model, 90.0f, false);
    glmUnitize(model);
    glmWeld(model, 1e-4f);
    const std::string out = outDir + "/grid" + std::to_string(index) + ".obj";
    glmWriteOBJ(model, out.c_str(), MODE_SMOOTH | MODE_TEXTURE | MODE_MATERIAL);
    Outcome outcome{model->numvertices, model->numtriangles, readFile(out),
                    readFile(outDir + "/grid" + std::to_string(index) + ".mtl")};
    glmDelete(model);
    return outcome;
}

class Threads : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < kThreads; ++i) {
            in.write("grid" + std::to_string(i) + ".mtl", kGridMtl);
            files.push_back(in.write("grid" + std::to_string(i) + ".obj", gridObj(i, 12 + 4 * i)));
        }
    }
    // Runs body(i) on kThreads threads released at the same moment.
    template <typename Body>
    void together(Body body) {
        std::atomic<int> waiting{kThreads};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                waiting.fetch_sub(1);
                while (waiting.load() > 0) std::this_thread::yield();
                body(i);
            });
        for (std::thread& thread : threads) thread.join();
    }
    TempDir in;
    std::vector<std::string> files;
};

TEST_F(Threads, DifferentModelsAtOnceComeOutAsOneAtATime) {
    TempDir alone;
    std::vector<Outcome> expected;
    for (int i = 0; i < kThreads; ++i) expected.push_back(work(files[i], alone.path(), i));
    for (int i = 0; i < kThreads; ++i) {
        // The weld merged the quads' shared corners.
        const int side = 12 + 4 * i;
        EXPECT_EQ(expected[i].vertices, static_cast<uint32_t>((side + 1) * (side + 1)));
        EXPECT_EQ(expected[i].triangles, static_cast<uint32_t>(2 * side * side));
        EXPECT_NE(expected[i].mtl.find("newmtl wood"), std::string::npos);
    }

    // Each file read in two halves on two threads of its own as well.
    __glmSetReaderSplitThreshold(0);
    for (int round = 0; round < 3; ++round) {
        TempDir shared;
        std::vector<Outcome> got(kThreads);
        together([&](int i) { got[i] = work(files[i], shared.path(), i); });
        for (int i = 0; i < kThreads; ++i) {
            SCOPED_TRACE("model " + std::to_string(i) + ", round " + std::to_string(round));
            EXPECT_EQ(got[i].vertices, expected[i].vertices);
            EXPECT_EQ(got[i].triangles, expected[i].triangles);
            EXPECT_EQ(got[i].obj, expected[i].obj);
            EXPECT_EQ(got[i].mtl, expected[i].mtl);
        }
    }
    __glmSetReaderSplitThreshold(size_t(4) << 20);
}

// Each thread's fatal handler is its own: every thread reads a malformed file
// between good ones and catches the exception its own handler throws.
struct Fatal {
    int thread;
};
template <int N>
void throwFatal() {
    throw Fatal{N};
}
const GlmFatalHandler kHandlers[kThreads] = {throwFatal<0>, throwFatal<1>, throwFatal<2>, throwFatal<3>};

TEST_F(Threads, EachThreadCatchesItsOwnFatalErrors) {
    const std::string bad = in.write("bad.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n");
    std::vector<int> caught(kThreads, -1);
    std::vector<uint32_t> triangles(kThreads, 0);
    testing_support::StderrCapture capture;
    together([&](int i) {
        glmSetFatalHandler(kHandlers[i]);
        try {
            glmDelete(glmReadOBJ(bad.c_str()));
        } catch (const Fatal& fatal) {
            caught[i] = fatal.thread;
        }
        GlmModel* model = glmReadOBJ(files[i].c_str());
        triangles[i] = model->numtriangles;
        glmDelete(model);
        glmSetFatalHandler(nullptr);
    });
    const std::string err = capture.text();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(caught[i], i);
        const int side = 12 + 4 * i;
        EXPECT_EQ(triangles[i], static_cast<uint32_t>(2 * side * side));
    }
    EXPECT_NE(err.find("GLM: Fatal Error: vertex index for triangle 0 out of bounds (9 > 3)"), std::string::npos)
        << err;
}

}  // namespace
