// glmDraw and glmList against a real GL implementation: a textured quad with a
// translucent triangle over it, drawn directly and replayed from a display
// list, read back pixel by pixel.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libraries/glm/glm.h"
#include "support/model_builder.h"
#include "support/test_support.h"

namespace {

constexpr int kSize = 64;
using testing_support::kNoCorners;
using testing_support::ModelBuilder;
using testing_support::StderrCapture;

// A 2 x 2 texture, bottom row red, green; top row blue, white.
GLuint makeCheckerTexture() {
    const unsigned char pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

// The whole viewport as a textured quad (material 1) in one group; in a second
// group a translucent, untextured triangle (material 2) over its lower left half.
GlmModel* makeScene(float shininess = 65.0f) {
    ModelBuilder model;
    model.vertices({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
    model.texcoords({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    const int checker = static_cast<int>(model.texture("checker.ppm", makeCheckerTexture()));
    model.material({"default", {0.8f, 0.8f, 0.8f, 1.0f}});
    const uint32_t textured = model.material({"checker", {1.0f, 1.0f, 1.0f, 1.0f}, {0.2f, 0.2f, 0.2f, 1.0f},
                                              {0.0f, 0.0f, 0.0f, 1.0f}, shininess, checker});
    const uint32_t glass = model.material({"glass", {0.0f, 0.0f, 1.0f, 0.5f}, {0.2f, 0.2f, 0.2f, 1.0f},
                                           {0.0f, 0.0f, 0.0f, 1.0f}, shininess});
    const uint32_t lower = model.triangle({1, 2, 3}, kNoCorners, {1, 2, 3}, textured);
    const uint32_t upper = model.triangle({1, 3, 4}, kNoCorners, {1, 3, 4}, textured);
    const uint32_t over = model.triangle({1, 2, 4}, kNoCorners, kNoCorners, glass);
    model.group("quad", {lower, upper}, textured);
    model.group("glass", {over}, glass);
    return model.release();
}

// Same starting state for every drawing: identity transforms, no lighting or
// depth test, texturing off with nothing bound, black background.
void resetState() {
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_COLOR_MATERIAL);
    glBindTexture(GL_TEXTURE_2D, 0);
    glColor3f(1.0f, 1.0f, 1.0f);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

std::vector<unsigned char> readPixels() {
    glFinish();
    std::vector<unsigned char> pixels(kSize * kSize * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::vector<int> pixelAt(const std::vector<unsigned char>& image, int x, int y) {
    const unsigned char* p = &image[3 * (y * kSize + x)];
    return {p[0], p[1], p[2]};
}

// Smooth normals are asked for on a model without any, so drawing and
// recording warn; a replay must not.
constexpr int kMode = MODE_SMOOTH | MODE_TEXTURE | MODE_COLOR;
const std::string kWarning =
    "GLM: Warning: glmDraw() warning: smooth render mode requested with no normals defined.\n";

class DrawRender : public testing::Test {
protected:
    void SetUp() override {
        testing_support::ensureGlContext();
        while (glGetError() != GL_NO_ERROR) {
        }
    }
};

TEST_F(DrawRender, TexturedQuadWithTranslucentTriangleShowsTexelsAndAddedLight) {
    GlmModel* model = makeScene();
    resetState();
    StderrCapture capture;
    glmDraw(model, kMode);
    EXPECT_EQ(capture.text(), kWarning);
    const std::vector<unsigned char> image = readPixels();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Quadrants show the texels. The glass triangle (below the diagonal from
    // lower right to upper left) adds its blue in full: colour mode sends
    // three components, so the current alpha stays 1 under GL_SRC_ALPHA, and
    // texture name 0 has no image, which leaves the colour unmodulated.
    EXPECT_EQ(pixelAt(image, 60, 60), (std::vector<int>{255, 255, 255}));  // upper right, no glass
    EXPECT_EQ(pixelAt(image, 56, 20), (std::vector<int>{0, 255, 0}));      // lower right, no glass
    EXPECT_EQ(pixelAt(image, 24, 60), (std::vector<int>{0, 0, 255}));      // upper left, no glass
    EXPECT_EQ(pixelAt(image, 4, 4), (std::vector<int>{255, 0, 255}));      // red under glass
    EXPECT_EQ(pixelAt(image, 20, 36), (std::vector<int>{0, 0, 255}));      // blue, saturated
    EXPECT_EQ(pixelAt(image, 36, 20), (std::vector<int>{0, 255, 255}));    // green under glass
    glmDelete(model);
}

TEST_F(DrawRender, ReplayedListGivesTheSameImageWithoutWarnings) {
    GlmModel* model = makeScene();
    resetState();
    {
        StderrCapture capture;
        glmDraw(model, kMode);
        EXPECT_EQ(capture.text(), kWarning);
    }
    const std::vector<unsigned char> direct = readPixels();
    ASSERT_EQ(pixelAt(direct, 60, 60), (std::vector<int>{255, 255, 255}));

    resetState();
    GLuint list = 0;
    {
        StderrCapture capture;
        list = glmList(model, kMode);
        EXPECT_EQ(capture.text(), kWarning);
    }
    ASSERT_NE(list, 0u);
    const std::vector<unsigned char> cleared = readPixels();
    EXPECT_EQ(pixelAt(cleared, 60, 60), (std::vector<int>{0, 0, 0})) << "recording must not draw";

    StderrCapture capture;
    glCallList(list);
    const std::vector<unsigned char> replayed = readPixels();
    EXPECT_EQ(capture.text(), "");
    EXPECT_TRUE(replayed == direct) << "replayed image differs from direct drawing";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const GLuint second = glmList(model, MODE_NONE);
    EXPECT_NE(second, list);
    glDeleteLists(list, 1);
    glDeleteLists(second, 1);
    glmDelete(model);
}

TEST_F(DrawRender, ShininessAboveGlRangeRaisesNoGlError) {
    GlmModel* model = makeScene(1000.0f / 100.0f * 128.0f);
    resetState();
    glmDraw(model, MODE_MATERIAL);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLfloat sent = 0.0f;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &sent);
    EXPECT_EQ(sent, 128.0f);
    EXPECT_EQ(model->materials[1].shininess, 1280.0f);
    glmDelete(model);
}

}  // namespace
