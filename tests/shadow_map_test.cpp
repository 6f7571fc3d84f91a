// The shadow map's resources on real GL: the size rule and its messages, the
// depth texture's settings on texture unit 1, a complete depth-only framebuffer
// object, the default framebuffer bound afterwards, and the alpha test.
#include <epoxy/gl.h>

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/engine.h"
#include "render/shadow_map.h"
#include "support/engine_record.h"
#include "support/test_support.h"

namespace {

// Fixture for the tests that run initShadows on a live GL context. Each test gets a fresh engine
// record, initShadows writes the GL names it makes into that record, and TearDown reads them back
// from there to delete them.
class ShadowMap : public ::testing::Test {
protected:
    void SetUp() override {
        // The context has to exist before the first GL call, and the glGetError loop below is
        // already one.
        testing_support::ensureGlContext(64, 64);
        record_ = EngineData{};
        // glGetError hands back one recorded error per call, so it is drained until none is left.
        // Otherwise an error from earlier would fail the glGetError check that ends several tests.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        // Texture bindings belong to the active unit, so unit 1 is selected before the map is
        // unbound. Unit 0 is made active again at the end, because the active unit and the alpha
        // test are context state that outlives the fixture.
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Zero is never the name of a generated texture or framebuffer, so it stands for nothing
        // to delete.
        if (record_.shadowTexture != 0) glDeleteTextures(1, &record_.shadowTexture);
        if (record_.shadowFBO != 0) glDeleteFramebuffersEXT(1, &record_.shadowFBO);
        glDisable(GL_ALPHA_TEST);
        glActiveTextureARB(GL_TEXTURE0_ARB);
    }

    // initShadows with the given GL_MAX_TEXTURE_SIZE; returns what it printed.
    std::string initWith(int maxTextureSize) {
        // The size limit is taken from the record, so a test can choose any limit without regard
        // to what the driver supports.
        record_.maxTextureSize = maxTextureSize;
        testing::internal::CaptureStdout();
        initShadows();
        return testing::internal::GetCapturedStdout();
    }

    // A failed query leaves the 0 in place and raises a GL error, which the glGetError check at
    // the end of the calling tests reports.
    static int integer(GLenum name) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }
    // Reads the texture bound on the active unit, so it describes the shadow map only while
    // initShadows' binding on unit 1 stands.
    static int textureParameter(GLenum name) {
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        return value;
    }

    // Members are initialised in order of declaration, so scoped_ must stay ahead of record_,
    // which refers to what it holds.
    testing_support::ScopedEngineData scoped_;
    EngineData& record_ = *scoped_;
};

// One line names everything the GL lacks; the pairs the demo always named
// together read as they always did.
TEST(GlRequirements, OneLineNamesWhatIsMissing) {
    // The version is ten times the major number plus the minor: 13 passes and 12 does not.
    // Extensions are looked up with their GL_ prefix but printed without it, and an empty line
    // means that nothing is missing.
    const struct {
        int version;
        const char* versionText;
        std::set<std::string> absent;
        const char* line;
    } cases[] = {
        {45, "4.5 (Compatibility Profile) Mesa", {}, ""},
        {13, "1.3 Mesa", {}, ""},
        {12, "1.2 Mesa", {}, "I require OpenGL 1.3 or later (this GL is 1.2 Mesa)"},
        {10, "1.0 Mesa 22.3.6", {}, "I require OpenGL 1.3 or later (this GL is 1.0 Mesa 22.3.6)"},
        {11, "1.1", {}, "I require OpenGL 1.3 or later (this GL is 1.1)"},
        {0, nullptr, {}, "I require OpenGL 1.3 or later (this GL is of no known version)"},
        {45, "4.5", {"GL_ARB_shadow"}, "I require ARB_shadow extension"},
        {45, "4.5", {"GL_ARB_depth_texture", "GL_ARB_shadow"}, "I require ARB_depth_texture and ARB_shadow extensions"},
        {45, "4.5", {"GL_ARB_multitexture", "GL_EXT_framebuffer_object"},
         "I require ARB_multitexture and EXT_framebuffer_object extensions"},
        {45, "4.5", {"GL_ARB_depth_texture", "GL_ARB_shadow", "GL_ARB_multitexture", "GL_EXT_framebuffer_object"},
         "I require ARB_depth_texture, ARB_shadow, ARB_multitexture and EXT_framebuffer_object extensions"},
        {10, "1.0", {"GL_EXT_framebuffer_object"},
         "I require OpenGL 1.3 or later (this GL is 1.0) and EXT_framebuffer_object extension"},
    };
    for (const auto& c : cases) {
        const auto has = [&](const char* extension) { return c.absent.count(extension) == 0; };
        // The order of the names is the function's own: ARB_shadow comes before ARB_multitexture,
        // although the sorted set holds them the other way round.
        EXPECT_EQ(missingGlRequirements(c.version, c.versionText, has), c.line) << c.line;
    }
    // A version string of any length gives one line of bounded length.
    const std::string longVersion(100000, '1');
    EXPECT_LT(missingGlRequirements(10, longVersion.c_str(), [](const char*) { return true; }).size(), 120u);
}

TEST_F(ShadowMap, SizeIsTheMaximumTextureSizeUpTo4096) {
    // 16384 is cut to 4096, while 4095 stays as it is, so the side is not rounded down to a power
    // of two.
    const struct {
        int maxTextureSize;
        int side;
    } cases[] = {{16384, 4096}, {4096, 4096}, {4095, 4095}, {2048, 2048}, {512, 512}};
    for (const auto& c : cases) {
        const std::string out = initWith(c.maxTextureSize);
        const std::string side = std::to_string(c.side);
        EXPECT_EQ(out, "using shadow map of " + side + "x" + side + "\ncreated frame buffer object (FBO)\n");
        EXPECT_EQ(record_.shadowMapSize, c.side);
        glBindTexture(GL_TEXTURE_2D, record_.shadowTexture);
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(width, c.side);
        EXPECT_EQ(height, c.side);
        // Run by hand so that each size starts with a fresh record and the previous texture and
        // framebuffer are deleted before their names are overwritten. The last SetUp leaves a
        // valid state for the TearDown that gtest calls itself.
        TearDown();
        SetUp();
    }
}

TEST_F(ShadowMap, DepthTextureIsSetUpForComparisonOnUnitOne) {
    initWith(256);
    // Unit 1 stays active with the map bound: the depth pass relies on it.
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE1_ARB);
    EXPECT_EQ(static_cast<GLuint>(integer(GL_TEXTURE_BINDING_2D)), record_.shadowTexture);
    // Binding and enabling are separate states: the map is bound here, yet unit 1 does not
    // texture.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_DEPTH_SIZE, &format);
    EXPECT_GT(format, 0);
    EXPECT_EQ(textureParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(textureParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(textureParameter(GL_TEXTURE_WRAP_S), GL_CLAMP);
    EXPECT_EQ(textureParameter(GL_TEXTURE_WRAP_T), GL_CLAMP);
    EXPECT_EQ(textureParameter(GL_TEXTURE_COMPARE_MODE_ARB), GL_COMPARE_R_TO_TEXTURE_ARB);
    EXPECT_EQ(textureParameter(GL_DEPTH_TEXTURE_MODE_ARB), GL_LUMINANCE);
    for (const GLenum coordinate : {GL_S, GL_T, GL_R, GL_Q}) {
        GLint mode = 0;
        glGetTexGeniv(coordinate, GL_TEXTURE_GEN_MODE, &mode);
        EXPECT_EQ(mode, GL_EYE_LINEAR) << coordinate;
    }
    // The generation modes are already set to eye linear, but generating the coordinates is still
    // switched off.
    for (const GLenum generation : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) {
        EXPECT_FALSE(glIsEnabled(generation)) << generation;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShadowMap, FramebufferObjectIsCompleteDepthOnlyAndUnboundAfterwards) {
    initWith(256);
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING_EXT), 0);
    // Completeness, draw buffer, read buffer and attachments are all queried from the bound
    // framebuffer, so the object is bound again for these checks.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, record_.shadowFBO);
    EXPECT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT));
    // With no colour attachment, a draw or read buffer other than GL_NONE would make the object
    // incomplete under EXT_framebuffer_object.
    EXPECT_EQ(integer(GL_DRAW_BUFFER), GL_NONE);
    EXPECT_EQ(integer(GL_READ_BUFFER), GL_NONE);
    GLint attached = 0;
    glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &attached);
    EXPECT_EQ(static_cast<GLuint>(attached), record_.shadowTexture);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    // The window's own buffers are untouched by the object's draw and read buffers.
    EXPECT_EQ(integer(GL_DRAW_BUFFER), GL_BACK);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShadowMap, AlphaTestDiscardsBelowOneHalf) {
    initWith(256);
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(integer(GL_ALPHA_TEST_FUNC), GL_GEQUAL);
    GLfloat reference = 0.0f;
    glGetFloatv(GL_ALPHA_TEST_REF, &reference);
    EXPECT_FLOAT_EQ(reference, 0.5f);

    // Two quads in the window, alpha 0.49 on the left half, 0.5 on the right.
    glViewport(0, 0, 64, 64);
    // With both matrices at identity, vertex coordinates are clip coordinates: x from -1 to 0
    // covers window columns 0 to 31, and 0 to 1 covers 32 to 63.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Without depth test and lighting, the alpha test alone decides which fragments survive, and
    // glColor4f's alpha reaches it unchanged.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_QUADS);
    glColor4f(1.0f, 1.0f, 1.0f, 0.49f);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(0.0f, -1.0f);
    glVertex2f(0.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    // 0.5 equals the reference exactly, so this quad passes only because the comparison is
    // GL_GEQUAL; GL_GREATER would drop it.
    glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
    glVertex2f(0.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(0.0f, 1.0f);
    glEnd();
    GLubyte left[4] = {}, right[4] = {};
    // Columns 16 and 48 lie in the middle of each half, well away from the shared edge at 32. A
    // discarded fragment leaves the black of the clear, a kept one writes white.
    glReadPixels(16, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
    glReadPixels(48, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(right[0], 255);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
