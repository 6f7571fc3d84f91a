// Real third-party OBJ files, many of them hostile: each ends with its
// documented outcome (a clean load, warnings, or a fatal message with status
// 1), never with a crash, a hang or a sanitizer report.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "libraries/glm/glm_internal.h"
#include "support/test_support.h"

namespace {

// Every corpus read uses this loader in place of one that opens image files, so the reader's own
// messages are all that should reach standard error, whether or not the textures exist. It reports
// id 0 and a size of 1 by 1, and writes through both size pointers unconditionally, so neither may
// be null.
unsigned int noTexture(const char*, bool, bool, bool, bool, float* width, float* height) {
    *width = *height = 1.0f;
    return 0;
}

// Holds bare pointers, because the cases are registered before the tests run and read later: the
// strings must live as long as the program, as literals do.
struct CorpusCase {
    // Must contain a slash, since the test's name is cut from the part before it, and that folder
    // may appear only once in the list.
    const char* file;  // under the corpus directory
    int status;        // exit status of the reading child
    // Compared whole, so the order of the warnings and the number of closing newlines count. Every
    // "$" is replaced, so a message with a real dollar sign can't be written here.
    const char* err;   // its whole standard error; "$" stands for the corpus directory
};

// Carries only the parameter; no state passes from one case to the next.
class Corpus : public ::testing::TestWithParam<CorpusCase> {};

// The read happens in a child process because a fatal error ends the process with status 1. The
// parent survives to compare how the child ended and what it wrote.
TEST_P(Corpus, EndsWithItsDocumentedOutcome) {
    const std::string path = std::string(CORPUS_DIR) + "/" + GetParam().file;
    const auto result = testing_support::runInChild(
        [&] {
            // Has to precede the read, which calls the loader while it works through the
            // materials.
            __glmSetTextureLoader(noTexture);
            GlmModel* model = glmReadOBJ(path.c_str());
            // Reached only when the read returns; a file with a fatal outcome ends the child
            // before this.
            glmDelete(model);
        },
        60);
    // A hang is ruled out first, then death by a signal, because the exit status means something
    // only for a child that exited by itself.
    ASSERT_FALSE(result.timedOut);
    ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
    // Does not stop the test on a mismatch, so the standard error is still compared and shown.
    EXPECT_EQ(result.status, GetParam().status);
    std::string expected = GetParam().err;
    for (size_t at = expected.find('$'); at != std::string::npos; at = expected.find('$', at)) {
        expected.replace(at, 1, CORPUS_DIR);
        // Steps over the inserted text. Without this, a directory whose own name holds a "$" would
        // be expanded again and again. With "/c" as the directory, a "$" at 5 becomes "/c" and the
        // search resumes at 7.
        at += std::string(CORPUS_DIR).size();
    }
    // An exact match rather than a search, so one extra warning or a sanitizer report fails the
    // case even if the status is right.
    EXPECT_EQ(result.err, expected);
}

// The numbers are the index and then the count of vertices, and the wording is the same for an
// index below the range: -4 is refused though it is not greater than 76. The missing-material case
// spells the line out because adjacent literals can be joined, but not a literal and a pointer.
const char* const VERTEX_76 = "GLM: Fatal Error: vertex index for triangle 6 out of bounds (-4 > 76)\n\n";

// Clean loads come first, then files that only warn and still end with status 0, then those that
// end with status 1. A new file needs its complete expected output, with "$" wherever the corpus
// path is printed.
INSTANTIATE_TEST_SUITE_P(
    Files, Corpus,
    ::testing::Values(
        CorpusCase{"ajc_spot/spot.obj", 0, ""}, CorpusCase{"ajc_teapot/teapot.obj", 0, ""},
        CorpusCase{"o2s_cube/cube.obj", 0, ""}, CorpusCase{"tol_cube/cube.obj", 0, ""},
        CorpusCase{"tol_cube-vertex-w-component/cube-vertex-w-component.obj", 0, ""},
        CorpusCase{"tol_cube-vertexcol/cube-vertexcol.obj", 0, ""},
        CorpusCase{"tol_issue-235-usemtl-then-o/issue-235-usemtl-then-o.obj", 0, ""},
        CorpusCase{"tol_issue-246-usemtl-whitespace/issue-246-usemtl-whitespace.obj", 0, ""},
        CorpusCase{"tol_line-prim/line-prim.obj", 0, ""}, CorpusCase{"tol_points-prim/points-prim.obj", 0, ""},
        CorpusCase{"tol_usemtl-issue-68/usemtl-issue-68.obj", 0, ""},
        CorpusCase{"tol_texture-filename-with-whitespace/texture-filename-with-whitespace.obj", 0, ""},
        CorpusCase{"o2s_box/box.obj", 0, "GLM: Warning: glmFindMaterial():  can't find material \"Default\".\n"},
        CorpusCase{"tol_issue-161-inconsistent-f/issue-161-inconsistent-f.obj", 0,
                   "GLM: Warning: glmFindMaterial():  can't find material \"cube\".\n"},
        CorpusCase{"tol_leading-decimal-dot-issue-201/leading-decimal-dot-issue-201.obj", 0,
                   "GLM: Warning: glmReadMTL: Command \"Kt\" ignored\n"},
        CorpusCase{"tol_leading-zero-in-exponent-notation-issue-210/leading-zero-in-exponent-notation-issue-210.obj",
                   0, "GLM: Warning: glmReadMTL: Command \"Kt\" ignored\n"},
        CorpusCase{"tol_texture-options-issue-85/texture-options-issue-85.obj", 0,
                   "GLM: Warning: glmReadMTL: Command \"Kt\" ignored\n"
                   "GLM: Warning: map map_Ka -clamp on ambient.jpg ignored\n"
                   "GLM: Warning: map map_Ks -s 0.1 0.2 specular.jpg ignored\n"
                   "GLM: Warning: map map_Ns -t 0.1 0.2 0.3 specular_highlight.jpg ignored\n"
                   "GLM: Warning: map map_bump -bm 3 bumpmap.jpg ignored\n"
                   "GLM: Warning: glmReadMTL: Command \"Kt\" ignored\n"
                   "GLM: Warning: map map_Ks -blendv off specular.jpg ignored\n"
                   "GLM: Warning: map map_Ns -mm 0.1 0.3 specular_highlight.jpg ignored\n"
                   "GLM: Warning: map map_bump -imfchan r bumpmap2.jpg -bm 1.5 ignored\n"
                   "GLM: Warning: glmReadMTL: Command \"Kt\" ignored\n"
                   "GLM: Warning: map map_Ks -type cube_top specular.jpg ignored\n"
                   "GLM: Warning: map map_Ns -type cube_bottom specular_highlight.jpg ignored\n"
                   "GLM: Warning: map map_Ka -type cube_left ambient.jpg ignored\n"
                   "GLM: Warning: map map_d -type cube_right alpha.jpg ignored\n"
                   "GLM: Warning: map map_bump -type cube_front bump.jpg ignored\n"},
        // Warnings of the filling pass, then the validation that follows it.
        CorpusCase{"tol_missing_material_file/missing_material_file.obj", 1,
                   "GLM: Warning: glmFindMaterial():  can't find material \"white\".\n"
                   "GLM: Warning: glmFindMaterial():  can't find material \"light\".\n"
                   "GLM: Warning: glmFindMaterial():  can't find material \"white\".\n"
                   "GLM: Warning: glmFindMaterial():  can't find material \"white\".\n"
                   "GLM: Warning: glmFindMaterial():  can't find material \"blue\".\n"
                   "GLM: Warning: glmFindMaterial():  can't find material \"green\".\n"
                   "GLM: Warning: glmFindMaterial():  can't find material \"red\".\n"
                   "GLM: Warning: glmFindMaterial():  can't find material \"white\".\n"
                   "GLM: Warning: glmFindMaterial():  can't find material \"white\".\n"
                   "GLM: Warning: glmFindMaterial():  can't find material \"white\".\n"
                   "GLM: Fatal Error: vertex index for triangle 6 out of bounds (-4 > 76)\n\n"},
        CorpusCase{"ajc_beetle/beetle.obj", 1,
                   "GLM: Fatal Error: glmReadMTL() failed: can't open material file \"$/ajc_beetle/VWBugMesh002.mtl\".\n"},
        CorpusCase{"o2s_airboat/airboat.obj", 1,
                   "GLM: Fatal Error: glmReadMTL() failed: can't open material file \"$/o2s_airboat/./vp.mtl\".\n"},
        CorpusCase{"tol_mtllib-multiple-files-issue-112/mtllib-multiple-files-issue-112.obj", 1,
                   "GLM: Fatal Error: glmReadMTL() failed: can't open material file "
                   "\"$/tol_mtllib-multiple-files-issue-112/invalid-file-bbb.mtl\".\n"},
        CorpusCase{"tol_skin-weight/skin-weight.obj", 1, "GLM: Fatal Error: glmFirstPass(): Unknown token \"vw\".\n"},
        CorpusCase{"o2s_cuber/cuber.obj", 1,
                   "GLM: Fatal Error: vertex index for triangle 0 out of bounds (-4 > 24)\n\n"},
        CorpusCase{"tol_cornell_box/cornell_box.obj", 1, VERTEX_76},
        CorpusCase{"tol_test-nan/test-nan.obj", 1, VERTEX_76},
        CorpusCase{"tol_catmark_torus_creases0/catmark_torus_creases0.obj", 1,
                   "GLM: Fatal Error: normal index for triangle 0 out of bounds (1 > 0)\n\n"},
        CorpusCase{"tol_smoothing-group-two-squares/smoothing-group-two-squares.obj", 1,
                   "GLM: Fatal Error: normal index for triangle 0 out of bounds (1 > 0)\n\n"},
        CorpusCase{"tol_invalid-relative-texture-index/invalid-relative-texture-index.obj", 1,
                   "GLM: Fatal Error: vertex index for triangle 0 out of bounds (1 > 0)\n\n"},
        CorpusCase{"tol_invalid-relative-vertex-index/invalid-relative-vertex-index.obj", 1,
                   "GLM: Fatal Error: vertex index for triangle 0 out of bounds (-4 > 0)\n\n"},
        CorpusCase{"tol_issue-140-zero-face-idx/issue-140-zero-face-idx.obj", 1,
                   "GLM: Fatal Error: normal index for triangle 0 out of bounds (0 > 1)\n\n"}),
    // The test is named after the file's folder: "tol_issue-140-zero-face-idx"
    // becomes tol_issue_140_zero_face_idx.
    [](const ::testing::TestParamInfo<CorpusCase>& info) {
        // Takes the characters from the start up to the first slash: "ajc_spot/spot.obj" gives
        // "ajc_spot".
        std::string name(info.param.file, std::strchr(info.param.file, '/'));
        for (char& c : name) {
            // GoogleTest accepts only letters, digits and underscores in these names. The cast is
            // needed because isalnum is undefined for negative char values.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        // Names must be unique within the suite, so two folders that differ only in punctuation,
        // such as "a-b" and "a_b", would clash.
        return name;
    });

}  // namespace
