// glmDraw and glmList: the GL calls they make, recorded by a layer that takes
// the place of libGL's entry points in this program, and the warnings they
// print. No GL context is involved.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "libraries/glm/glm.h"
#include "libraries/glm/glm_internal.h"
#include "support/model_builder.h"
#include "support/test_support.h"

// ---------------------------------------------------------------------------
// Recording layer. These definitions carry the GL names with C linkage, so the
// library's references to them bind here instead of to libGL.

namespace {

std::vector<std::string> g_calls;
// glGenLists hands this value out and then moves it on. Setting it to 0 simulates a GL with no
// names left, and 0 stays 0 until a test puts another value back.
GLuint g_nextList = 4242;  // a name real GL could not hand out without a context

// %g keeps six significant digits, so 0.1f reads "0.1" and 65.0f reads "65"; values that differ
// beyond the sixth digit look equal. Comparing text also lets a NaN alpha match itself, which
// comparing floats would not.
std::string num(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// Names the enums that the expected sequences spell out. GL_ONE is left to blendName() because its
// value, 1, is shared with other GL constants such as GL_LINES and GL_TRUE, so a name for it here
// would mislead outside blending.
std::string enumName(GLenum value) {
    switch (value) {
        case GL_TRIANGLES: return "GL_TRIANGLES";
        case GL_TEXTURE_2D: return "GL_TEXTURE_2D";
        case GL_COLOR_MATERIAL: return "GL_COLOR_MATERIAL";
        case GL_BLEND: return "GL_BLEND";
        case GL_TEXTURE_ENV: return "GL_TEXTURE_ENV";
        case GL_TEXTURE_ENV_MODE: return "GL_TEXTURE_ENV_MODE";
        case GL_MODULATE: return "GL_MODULATE";
        case GL_FRONT_AND_BACK: return "GL_FRONT_AND_BACK";
        case GL_AMBIENT: return "GL_AMBIENT";
        case GL_DIFFUSE: return "GL_DIFFUSE";
        case GL_SPECULAR: return "GL_SPECULAR";
        case GL_SHININESS: return "GL_SHININESS";
        case GL_SRC_ALPHA: return "GL_SRC_ALPHA";
        case GL_COMPILE: return "GL_COMPILE";
        // An enum without a name is logged in hex, so an unexpected argument still shows up in a
        // failed comparison. Sixteen characters hold the eight hex digits of a 32-bit value and
        // the terminator.
        default: return "0x" + [&] { char t[16]; std::snprintf(t, sizeof t, "%x", value); return std::string(t); }();
    }
}

// Used for blend factors, where the value 1 can be read as GL_ONE without doubt; other factors
// fall through to enumName().
std::string blendName(GLenum value) { return value == GL_ONE ? "GL_ONE" : enumName(value); }

void record(std::string call) { g_calls.push_back(std::move(call)); }

// Reads exactly n floats from v, so the caller must know the length of the array. The comma goes
// before each element but the first: {0.1, 0.5, 0.25} with n = 3 becomes "0.1,0.5,0.25".
std::string vec(const GLfloat* v, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i ? "," : "") + num(v[i]);
    return text;
}

}  // namespace

extern "C" {
void glBegin(GLenum mode) { record("glBegin(" + enumName(mode) + ")"); }
void glEnd(void) { record("glEnd()"); }
void glVertex3fv(const GLfloat* v) { record("glVertex3fv(" + vec(v, 3) + ")"); }
void glNormal3fv(const GLfloat* v) { record("glNormal3fv(" + vec(v, 3) + ")"); }
void glTexCoord2f(GLfloat s, GLfloat t) { record("glTexCoord2f(" + num(s) + "," + num(t) + ")"); }
void glColor3fv(const GLfloat* v) { record("glColor3fv(" + vec(v, 3) + ")"); }
void glBindTexture(GLenum target, GLuint name) {
    record("glBindTexture(" + enumName(target) + "," + std::to_string(name) + ")");
}
void glEnable(GLenum cap) { record("glEnable(" + enumName(cap) + ")"); }
void glDisable(GLenum cap) { record("glDisable(" + enumName(cap) + ")"); }
// GL passes the environment mode as a float. Small enum values such as GL_MODULATE are exact in a
// float, so casting back restores the constant and its name can be logged.
void glTexEnvf(GLenum target, GLenum name, GLfloat param) {
    record("glTexEnvf(" + enumName(target) + "," + enumName(name) + "," +
           enumName(static_cast<GLenum>(param)) + ")");
}
// Four floats are read whatever the name, which fits ambient, diffuse and specular. Shininess is a
// single value and has to come through glMaterialf below.
void glMaterialfv(GLenum face, GLenum name, const GLfloat* v) {
    record("glMaterialfv(" + enumName(face) + "," + enumName(name) + "," + vec(v, 4) + ")");
}
void glMaterialf(GLenum face, GLenum name, GLfloat param) {
    record("glMaterialf(" + enumName(face) + "," + enumName(name) + "," + num(param) + ")");
}
void glBlendFunc(GLenum source, GLenum destination) {
    record("glBlendFunc(" + blendName(source) + "," + blendName(destination) + ")");
}
void glDepthMask(GLboolean flag) { record(flag ? "glDepthMask(GL_TRUE)" : "glDepthMask(GL_FALSE)"); }
// Returns the first name of a block and steps past it: with range 1 and the counter at 4242 it
// returns 4242 and leaves 4243. The counter runs on across tests, so tests compare against the
// names returned and not against fixed numbers. A counter of 0 is not advanced, so the failure
// lasts.
GLuint glGenLists(GLsizei range) {
    record("glGenLists(" + std::to_string(range) + ")");
    const GLuint name = g_nextList;
    if (name != 0) g_nextList += static_cast<GLuint>(range);
    return name;
}
void glNewList(GLuint list, GLenum mode) {
    record("glNewList(" + std::to_string(list) + "," + enumName(mode) + ")");
}
void glEndList(void) { record("glEndList()"); }
// Logs nothing, so freeing a model cannot add entries to a recording.
void glDeleteTextures(GLsizei, const GLuint*) {}  // glmDelete of the test models
}

namespace {

using Calls = std::vector<std::string>;
using testing_support::runInChild;

// Marks a corner that has no normal or no texture coordinate; short, so that corner lists such as
// {1, NO, 3} stay readable.
constexpr uint32_t NO = GLM_NO_INDEX;

using testing_support::Corners;
using testing_support::kNoCorners;
using testing_support::Texcoord;
using testing_support::Vertex;

using testing_support::StderrCapture;

// The shared model builder with numbered contents, so that recordings read as
// numbers: vertex k is (k, k, k), normal k (0, 0, k), facet normal k (k, 0, 0),
// texture coordinate k (k / 4, k / 8), exact in binary, and material k has
// diffuse (k / 10, 0.5, 0.25, alpha). Triangle k (0-based) has facet normal
// k + 1. Groups are drawn in the order they are added.
class TestModel : public testing_support::ModelBuilder {
public:
    // The qualified name is needed because the counting vertices() below hides the builder's own
    // function.
    TestModel() { ModelBuilder::vertices({}); }

    // Counting starts at 1 because triangles refer to vertices by 1-based index: the first element
    // stored is vertex 1, with position (1, 1, 1), so index k in a triangle shows up as V(k) in
    // the recording.
    void vertices(uint32_t count) {
        std::vector<Vertex> v;
        for (uint32_t k = 1; k <= count; ++k) v.push_back({float(k), float(k), float(k)});
        ModelBuilder::vertices(v);
    }
    // Normals lie along z and facet normals along x, so a recording tells them apart: vertex
    // normal 2 is "0,0,2" and facet normal 2 is "2,0,0".
    void normals(uint32_t count) {
        std::vector<Vertex> n;
        for (uint32_t k = 1; k <= count; ++k) n.push_back({0, 0, float(k)});
        ModelBuilder::normals(n);
    }
    // A count of 0 is not the same as leaving the call out. Without the call the tests expect flat
    // mode to be dropped with a warning; after facetnorms(0) they expect it to stay on and the
    // facet index check to abort.
    void facetnorms(uint32_t count) {
        std::vector<Vertex> f;
        for (uint32_t k = 1; k <= count; ++k) f.push_back({float(k), 0, 0});
        facetNormals(f);
    }
    void texcoords(uint32_t count) {
        std::vector<Texcoord> t;
        for (uint32_t k = 1; k <= count; ++k) t.push_back({float(k) / 4.0f, float(k) / 8.0f});
        ModelBuilder::texcoords(t);
    }
    // The first material added is preceded by "default", as in a model read from a file.
    uint32_t material(float alpha = 1.0f, int map = -1, float shininess = 65.0f) {
        // The default takes index 0, so the first index returned to a test is 1. Later calls find
        // the array present and add just their own material. A model on which material() is not
        // called has no materials at all, which the tests of the colour and material warnings rely
        // on.
        if (get()->materials == nullptr) addMaterial("default", 1.0f, -1, 65.0f);
        return addMaterial("m", alpha, map, shininess);
    }
    // The id is the GL texture name that shows up in glBindTexture; the return value is the index
    // into the model's texture table, starting at 0, which goes into a material as its map. The
    // two must not be mixed up: texture(7) on a new model yields index 0 and is bound as 7.
    uint32_t texture(uint32_t id, float width = 1.0f, float height = 1.0f) {
        return ModelBuilder::texture("t.ppm", id, width, height);
    }
    // The material comes before the normals and texture coordinates here, unlike in the builder,
    // so that plain triangles can leave the last two out. The facet index is worked out before the
    // triangle is added: with no triangles yet it is 0 + 1 = 1.
    uint32_t triangle(const Corners& v, uint32_t material = 0, const Corners& n = kNoCorners,
                      const Corners& t = kNoCorners) {
        return ModelBuilder::triangle(v, n, t, material, get()->numtriangles + 1);
    }
    // The numbers in the list are 0-based triangle indices, unlike the 1-based vertex, normal and
    // texture coordinate indices inside a triangle.
    void group(uint32_t material, const std::vector<uint32_t>& triangles) {
        ModelBuilder::group("g", triangles, material);
    }

private:
    uint32_t addMaterial(const char* name, float alpha, int map, float shininess) {
        // Read before the new material is added, so it equals the index that material will get.
        // The default has red 0, and the first material after it has red 1 / 10 = 0.1.
        const float k = static_cast<float>(get()->nummaterials);
        return ModelBuilder::material(
            {name, {k / 10.0f, 0.5f, 0.25f, alpha}, {0.125f, 0.125f, 0.125f, 1.0f}, {0, 0, 0, 1}, shininess, map});
    }
};

// Expected-call builders, in the recorder's own notation.
std::string V(int k) { return "glVertex3fv(" + std::to_string(k) + "," + std::to_string(k) + "," + std::to_string(k) + ")"; }
std::string N(int k) { return "glNormal3fv(0,0," + std::to_string(k) + ")"; }
std::string F(int k) { return "glNormal3fv(" + std::to_string(k) + ",0,0)"; }
// Formats through num(), as the recorder does, so fractions come out the same on both sides.
std::string T(float s, float t) { return "glTexCoord2f(" + num(s) + "," + num(t) + ")"; }
std::string Bind(int name) { return "glBindTexture(GL_TEXTURE_2D," + std::to_string(name) + ")"; }
const std::string Begin = "glBegin(GL_TRIANGLES)";
const std::string End = "glEnd()";

// The block expected for one material, in fixed order: ambient, diffuse, specular, shininess.
// Colours are read back from the model, while shininess is passed in, because the value sent to GL
// can differ from the stored one when it is clamped.
Calls materialCalls(GlmModel* model, uint32_t k, float shininess) {
    const GlmMaterial& m = model->materials[k];
    return {"glMaterialfv(GL_FRONT_AND_BACK,GL_AMBIENT," + vec(m.ambient, 4) + ")",
            "glMaterialfv(GL_FRONT_AND_BACK,GL_DIFFUSE," + vec(m.diffuse, 4) + ")",
            "glMaterialfv(GL_FRONT_AND_BACK,GL_SPECULAR," + vec(m.specular, 4) + ")",
            "glMaterialf(GL_FRONT_AND_BACK,GL_SHININESS," + num(shininess) + ")"};
}
// 65 is also the default of TestModel::material(), so this form fits a material made without an
// explicit shininess.
Calls materialCalls(GlmModel* model, uint32_t k) { return materialCalls(model, k, 65.0f); }

// Joins pieces (single calls or blocks of calls) into one expected sequence.
Calls seq(std::initializer_list<Calls> parts) {
    // Parts are appended in the order given and an empty part adds nothing, so a block such as
    // materialCalls() can be spliced between single calls.
    Calls all;
    for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Opens the second pass. With GL_ONE as destination factor the source is added to what is already
// there, so translucent surfaces need no sorting, and with depth writes off they do not hide one
// another.
const Calls kBlendOn = {"glEnable(GL_BLEND)", "glBlendFunc(GL_SRC_ALPHA,GL_ONE)", "glDepthMask(GL_FALSE)"};
// Closes the second pass. Depth writes must come back on, or later opaque drawing would leave no
// depth. The blend function is left as set, which has no effect once blending is disabled.
const Calls kBlendOff = {"glDepthMask(GL_TRUE)", "glDisable(GL_BLEND)"};
// Sent once, ahead of the first glBegin, since GL does not allow these calls inside a bracket. The
// expected sequences contain no matching glDisable: texturing is still enabled when glmDraw
// returns.
const Calls kTextureSetup = {"glEnable(GL_TEXTURE_2D)",
                             "glTexEnvf(GL_TEXTURE_ENV,GL_TEXTURE_ENV_MODE,GL_MODULATE)"};

// The result of one glmDraw call: a copy of the log, so a later draw() cannot change it, and the
// text written to stderr.
struct Drawn {
    Calls calls;
    std::string warnings;
};

// Clears the log first, so the result holds this call alone. The capture starts after that and
// must still be alive when its text is read in the return statement.
Drawn draw(GlmModel* model, int mode) {
    g_calls.clear();
    StderrCapture capture;
    glmDraw(model, mode);
    return {g_calls, capture.text()};
}

// Builds the complete line expected on stderr, with prefix and newline, so that expected texts can
// be joined and compared for exact equality. The prefix names glmDraw even when the drawing is
// started by glmList.
std::string warning(const std::string& text) { return "GLM: Warning: glmDraw() warning: " + text + "\n"; }
const std::string kWarnFlat = warning("flat render mode requested with no facet normals defined.");
const std::string kWarnSmooth = warning("smooth render mode requested with no normals defined.");
const std::string kWarnTexture = warning("texture render mode requested with no texture coordinates defined.");
// Expected just when the model has both kinds of normals. If facet normals are missing, the flat
// flag is already gone by then and kWarnFlat stands alone.
const std::string kWarnBoth = warning("flat render mode requested and smooth render mode requested (using smooth).");
const std::string kWarnColor = warning("color render mode requested with no materials defined.");
const std::string kWarnMaterial = warning("material render mode requested with no materials defined.");
// Expected when the model has materials; without them kWarnColor and kWarnMaterial appear instead,
// and no conflict is left to report.
const std::string kWarnColorAndMaterial = warning("color and material render mode requested using only material mode.");

// ---------------------------------------------------------------------------

// A model with every kind of data: two triangles in two groups, textured materials.
void fillRichModel(TestModel& model) {
    // Six of each per-corner item and two facet normals, one per triangle, so that no index of
    // either triangle is out of range in any mode.
    model.vertices(6);
    model.normals(6);
    model.facetnorms(2);
    model.texcoords(6);
    const uint32_t tex = model.texture(7);
    const uint32_t m1 = model.material(1.0f, static_cast<int>(tex));
    model.triangle({1, 2, 3}, m1, {1, 2, 3}, {1, 2, 3});
    model.triangle({4, 5, 6}, m1, {4, 5, 6}, {4, 5, 6});
    // Both groups use the same material, which lets a test check that the texture is not bound
    // again at the start of the second group.
    model.group(m1, {0});
    model.group(m1, {1});
}

// One untextured triangle (vertices 1, 2, 3) in one group, without materials.
void fillBareTriangle(TestModel& model) {
    // With no material() call the model has no material array, so index 0 on the triangle and the
    // group stands for no material.
    model.vertices(3);
    model.triangle({1, 2, 3});
    model.group(0, {0});
}

// The same triangle in a material of alpha 0.5.
void fillGlassTriangle(TestModel& model) {
    model.vertices(3);
    // Alpha below 1 sends the triangle to the second pass when material or colour mode is on,
    // which makes this model a check that other modes ignore it.
    const uint32_t glass = model.material(0.5f);
    model.triangle({1, 2, 3}, glass);
    model.group(glass, {0});
}

struct VerticesOnlyCase {
    const char* name;
    // A function and not a finished model, so that the model is built inside the running test.
    void (*fill)(TestModel&);
    int mode;
    Calls calls;
    std::string warnings;
};

class VerticesOnly : public testing::TestWithParam<VerticesOnlyCase> {};

// The exact comparison also proves what is absent: no state changes, no normals or materials, and
// no second round of brackets.
TEST_P(VerticesOnly, SendsNothingButTheVerticesInOnePass) {
    TestModel model;
    GetParam().fill(model);
    const Drawn drawn = draw(model.get(), GetParam().mode);
    EXPECT_EQ(drawn.calls, GetParam().calls);
    EXPECT_EQ(drawn.warnings, GetParam().warnings);
}

// The five flags fill the bits below 32, so 32, 64 and 1024 must act like MODE_NONE, without a
// warning. Colour and material without materials are both dropped, each with its own warning. The
// glass triangle is drawn once, unblended, because its alpha is not considered without a material
// flag.
INSTANTIATE_TEST_SUITE_P(
    Draw, VerticesOnly,
    testing::Values(
        VerticesOnlyCase{"ModeNone", fillRichModel, MODE_NONE,
                         {Begin, V(1), V(2), V(3), End, Begin, V(4), V(5), V(6), End}, ""},
        VerticesOnlyCase{"BitsOutsideTheFiveFlags", fillRichModel, 32 | 64 | 1024,
                         {Begin, V(1), V(2), V(3), End, Begin, V(4), V(5), V(6), End}, ""},
        VerticesOnlyCase{"ColorAndMaterialWithoutMaterials", fillBareTriangle, MODE_COLOR | MODE_MATERIAL,
                         {Begin, V(1), V(2), V(3), End}, kWarnColor + kWarnMaterial},
        VerticesOnlyCase{"TranslucentMaterialWithoutMaterialFlags", fillGlassTriangle, MODE_NONE,
                         {Begin, V(1), V(2), V(3), End}, ""}),
    [](const testing::TestParamInfo<VerticesOnlyCase>& info) { return std::string(info.param.name); });

struct CorrectionCase {
    const char* name;
    // Which arrays the model gets. A flag in mode whose array is absent is one the model cannot
    // serve.
    bool facetnorms, normals, texcoords, materials;
    int mode;
    std::vector<std::string> warnings;
};

class ModeCorrection : public testing::TestWithParam<CorrectionCase> {};

// Looks at the warnings and not at the calls. The order in the case matters, since the texts are
// joined and compared as a whole.
TEST_P(ModeCorrection, WarnsInOrderForEachFlagTheModelCannotServe) {
    const CorrectionCase& c = GetParam();
    TestModel model;
    model.vertices(3);
    if (c.facetnorms) model.facetnorms(1);
    if (c.normals) model.normals(3);
    if (c.texcoords) model.texcoords(3);
    if (c.materials) model.material();
    // The corners carry normal and texture coordinate indices even when those arrays are missing,
    // so the unserved flags must be dropped before drawing or the indices would be looked up in
    // nothing.
    model.triangle({1, 2, 3}, 0, {1, 2, 3}, {1, 2, 3});
    model.group(0, {0});
    std::string expected;
    for (const std::string& w : c.warnings) expected += w;
    EXPECT_EQ(draw(model.get(), c.mode).warnings, expected);
}

// Missing data is reported in the order flat, smooth, texture, colour, material, and a conflict is
// reported just for flags that survive. Mode 31 sets all five flags: on the bare model it gives
// five warnings, on the full one the two conflicts. Mode 22 is smooth, texture and material
// together, which a full model serves silently.
INSTANTIATE_TEST_SUITE_P(
    Draw, ModeCorrection,
    testing::Values(
        CorrectionCase{"FlatWithoutFacetNormals", false, true, true, true, MODE_FLAT, {kWarnFlat}},
        CorrectionCase{"SmoothWithoutNormals", true, false, true, true, MODE_SMOOTH, {kWarnSmooth}},
        CorrectionCase{"TextureWithoutTexcoords", true, true, false, true, MODE_TEXTURE, {kWarnTexture}},
        CorrectionCase{"FlatAndSmoothWithBoth", true, true, true, true, MODE_FLAT | MODE_SMOOTH, {kWarnBoth}},
        CorrectionCase{"FlatAndSmoothWithoutFacetNormals", false, true, true, true,
                       MODE_FLAT | MODE_SMOOTH, {kWarnFlat}},
        CorrectionCase{"ColorAndMaterialWithMaterials", true, true, true, true,
                       MODE_COLOR | MODE_MATERIAL, {kWarnColorAndMaterial}},
        CorrectionCase{"ColorAndMaterialWithoutMaterials", true, true, true, false,
                       MODE_COLOR | MODE_MATERIAL, {kWarnColor, kWarnMaterial}},
        CorrectionCase{"SceneModeWithoutTexcoords", true, true, false, true,
                       MODE_SMOOTH | MODE_TEXTURE | MODE_MATERIAL, {kWarnTexture}},
        CorrectionCase{"EverythingOnABareModel", false, false, false, false, 31,
                       {kWarnFlat, kWarnSmooth, kWarnTexture, kWarnColor, kWarnMaterial}},
        CorrectionCase{"EverythingOnAFullModel", true, true, true, true, 31,
                       {kWarnBoth, kWarnColorAndMaterial}},
        CorrectionCase{"SceneModeOnAFullModel", true, true, true, true, 22, {}}),
    [](const testing::TestParamInfo<CorrectionCase>& info) { return std::string(info.param.name); });

// Smooth wins, so no F() appears. The normal precedes its vertex because GL gives a vertex the
// normal that is current when the vertex is sent.
TEST(Draw, FlatAndSmoothSendsVertexNormalsOnly) {
    TestModel model;
    fillRichModel(model);
    const Drawn drawn = draw(model.get(), MODE_FLAT | MODE_SMOOTH);
    EXPECT_EQ(drawn.calls, (Calls{Begin, N(1), V(1), N(2), V(2), N(3), V(3), End,
                                  Begin, N(4), V(4), N(5), V(5), N(6), V(6), End}));
}

// One normal per triangle is enough, since the current normal stays in force for the three
// vertices that follow. Facet normals 1 and 2 belong to triangles 0 and 1.
TEST(Draw, FlatSendsTheFacetNormalBeforeTheCorners) {
    TestModel model;
    fillRichModel(model);
    const Drawn drawn = draw(model.get(), MODE_FLAT);
    EXPECT_EQ(drawn.calls, (Calls{Begin, F(1), V(1), V(2), V(3), End, Begin, F(2), V(4), V(5), V(6), End}));
}

// Material mode wins, so no glColor3fv appears. Colour material has to be off, or the current
// colour would replace part of the material just sent. The material goes out inside the bracket,
// where GL allows it.
TEST(Draw, ColorAndMaterialSendsGlMaterialOnlyWithColorMaterialDisabled) {
    TestModel model;
    model.vertices(3);
    const uint32_t m1 = model.material();
    model.triangle({1, 2, 3}, m1);
    model.group(m1, {0});
    const Drawn drawn = draw(model.get(), MODE_COLOR | MODE_MATERIAL);
    EXPECT_EQ(drawn.calls, seq({{"glDisable(GL_COLOR_MATERIAL)", Begin}, materialCalls(model.get(), m1),
                                {V(1), V(2), V(3), End}}));
}

// The model's first own material has index 1, hence red 1 / 10 = 0.1. Three components are sent,
// so the material's alpha does not reach GL in this mode.
TEST(Draw, ColorModeSendsDiffuseAsCurrentColourUnderColorMaterial) {
    TestModel model;
    model.vertices(3);
    const uint32_t m1 = model.material();
    model.triangle({1, 2, 3}, m1);
    model.group(m1, {0});
    EXPECT_EQ(draw(model.get(), MODE_COLOR).calls,
              (Calls{"glEnable(GL_COLOR_MATERIAL)", Begin, "glColor3fv(0.1,0.5,0.25)", V(1), V(2), V(3), End}));
}

// Losing the texture flag must not take the others with it. The material does have a texture, yet
// neither the texture setup nor a bind is expected, because the flag was cleared before drawing
// began.
TEST(Draw, SceneModeWithoutTexcoordsStillSendsNormalsAndMaterials) {
    TestModel model;
    model.vertices(3);
    model.normals(3);
    const uint32_t tex = model.texture(7);
    const uint32_t m1 = model.material(1.0f, static_cast<int>(tex));
    model.triangle({1, 2, 3}, m1, {1, 2, 3});
    model.group(m1, {0});
    const Drawn drawn = draw(model.get(), MODE_SMOOTH | MODE_TEXTURE | MODE_MATERIAL);
    EXPECT_EQ(drawn.warnings, kWarnTexture);
    EXPECT_EQ(drawn.calls, seq({{"glDisable(GL_COLOR_MATERIAL)", Begin}, materialCalls(model.get(), m1),
                                {N(1), V(1), N(2), V(2), N(3), V(3), End}}));
}

TEST(Draw, SceneModeBindsTheTextureAndScalesCoordinatesByItsExtents) {
    TestModel model;
    model.vertices(3);
    model.normals(3);
    model.texcoords(3);
    const uint32_t tex = model.texture(7, 2.0f, 4.0f);
    const uint32_t m1 = model.material(1.0f, static_cast<int>(tex));
    model.triangle({1, 2, 3}, m1, {1, 2, 3}, {1, 2, 3});
    model.group(m1, {0});
    const Drawn drawn = draw(model.get(), 22);
    EXPECT_EQ(drawn.warnings, "");
    EXPECT_EQ(drawn.calls,
              seq({{"glDisable(GL_COLOR_MATERIAL)"}, kTextureSetup, {Begin, End, Bind(7), Begin},
                   materialCalls(model.get(), m1),
                   {N(1), T(0.5f, 0.5f), V(1), N(2), T(1.0f, 1.0f), V(2), N(3), T(1.5f, 1.5f), V(3), End}}));
}

// The glass group is added first on purpose: the pass, not the group order, must decide. Both
// passes walk both groups, so the glass group is an empty bracket in the first pass and the opaque
// group one in the second.
TEST(Draw, OpaqueMaterialInFirstPassTranslucentInSecondUnderAdditiveBlending) {
    TestModel model;
    model.vertices(6);
    const uint32_t opaque = model.material(1.0f);
    const uint32_t glass = model.material(0.5f);
    model.triangle({1, 2, 3}, opaque);
    model.triangle({4, 5, 6}, glass);
    model.group(glass, {1});
    model.group(opaque, {0});
    const Drawn drawn = draw(model.get(), MODE_MATERIAL);
    EXPECT_EQ(drawn.calls,
              seq({{"glDisable(GL_COLOR_MATERIAL)", Begin, End, Begin}, materialCalls(model.get(), opaque),
                   {V(1), V(2), V(3), End}, kBlendOn, {Begin}, materialCalls(model.get(), glass),
                   {V(4), V(5), V(6), End, Begin, End}, kBlendOff}));
}

struct AlphaCase {
    const char* name;
    float alpha;
    bool translucent;
};

class Translucency : public testing::TestWithParam<AlphaCase> {};

TEST_P(Translucency, OnlyAlphaStrictlyBelowOneDrawsInTheSecondPass) {
    TestModel model;
    model.vertices(3);
    const uint32_t m1 = model.material(GetParam().alpha);
    model.triangle({1, 2, 3}, m1);
    model.group(m1, {0});
    // The group's own calls are the same in either pass; what changes is whether they follow an
    // empty first-pass bracket and sit between kBlendOn and kBlendOff.
    const Calls drawnGroup = seq({{Begin}, materialCalls(model.get(), m1), {V(1), V(2), V(3), End}});
    const Calls expected = GetParam().translucent
                               ? seq({{"glDisable(GL_COLOR_MATERIAL)", Begin, End}, kBlendOn, drawnGroup, kBlendOff})
                               : seq({{"glDisable(GL_COLOR_MATERIAL)"}, drawnGroup});
    EXPECT_EQ(draw(model.get(), MODE_MATERIAL).calls, expected);
}

// 0.999 guards against a tolerance around 1. NaN counts as opaque, because NaN < 1 is false.
INSTANTIATE_TEST_SUITE_P(Draw, Translucency,
                         testing::Values(AlphaCase{"One", 1.0f, false}, AlphaCase{"Half", 0.5f, true},
                                         AlphaCase{"JustBelowOne", 0.999f, true},
                                         AlphaCase{"Zero", 0.0f, true},
                                         AlphaCase{"NotANumber", std::nanf(""), false}),
                         [](const testing::TestParamInfo<AlphaCase>& info) {
                             return std::string(info.param.name);
                         });

// Nothing is drawn in the first pass, yet both groups still open and close a bracket there. The
// second pass then draws them in group order inside a single blending block.
TEST(Draw, AllTranslucentModelBracketsEveryGroupEmptyInTheFirstPass) {
    TestModel model;
    model.vertices(6);
    const uint32_t a = model.material(0.5f);
    const uint32_t b = model.material(0.25f);
    model.triangle({1, 2, 3}, a);
    model.triangle({4, 5, 6}, b);
    model.group(a, {0});
    model.group(b, {1});
    EXPECT_EQ(draw(model.get(), MODE_MATERIAL).calls,
              seq({{"glDisable(GL_COLOR_MATERIAL)", Begin, End, Begin, End}, kBlendOn,
                   {Begin}, materialCalls(model.get(), a), {V(1), V(2), V(3), End},
                   {Begin}, materialCalls(model.get(), b), {V(4), V(5), V(6), End}, kBlendOff}));
}

// The material is sent again at the start of the second group, but with name 7 still bound there
// is no bind and no extra bracket. The texture extents are 1, so coordinates arrive unscaled:
// T(0.25, 0.125) for k = 1.
TEST(Draw, ConsecutiveGroupsWithOneMaterialResendMaterialButBindOnce) {
    TestModel model;
    fillRichModel(model);
    const Drawn drawn = draw(model.get(), MODE_TEXTURE | MODE_MATERIAL);
    EXPECT_EQ(drawn.calls,
              seq({{"glDisable(GL_COLOR_MATERIAL)"}, kTextureSetup, {Begin, End, Bind(7), Begin},
                   materialCalls(model.get(), 1),
                   {T(0.25f, 0.125f), V(1), T(0.5f, 0.25f), V(2), T(0.75f, 0.375f), V(3), End, Begin},
                   materialCalls(model.get(), 1),
                   {T(1.0f, 0.5f), V(4), T(1.25f, 0.625f), V(5), T(1.5f, 0.75f), V(6), End}}));
}

// The change happens inside one group, so the bracket is split around the bind of name 0, which
// removes texture 7 from the second triangle. That triangle has valid texture coordinate indices,
// but they are not sent for a material without a texture.
TEST(Draw, SwitchToUntexturedMaterialBindsNameZeroAndSendsNoCoordinates) {
    TestModel model;
    model.vertices(6);
    model.texcoords(6);
    const uint32_t tex = model.texture(7);
    const uint32_t textured = model.material(1.0f, static_cast<int>(tex));
    const uint32_t plain = model.material(1.0f, -1);
    model.triangle({1, 2, 3}, textured, {NO, NO, NO}, {1, 2, 3});
    model.triangle({4, 5, 6}, plain, {NO, NO, NO}, {4, 5, 6});
    model.group(textured, {0, 1});
    EXPECT_EQ(draw(model.get(), MODE_TEXTURE | MODE_MATERIAL).calls,
              seq({{"glDisable(GL_COLOR_MATERIAL)"}, kTextureSetup, {Begin, End, Bind(7), Begin},
                   materialCalls(model.get(), textured),
                   {T(0.25f, 0.125f), V(1), T(0.5f, 0.25f), V(2), T(0.75f, 0.375f), V(3), End, Bind(0), Begin},
                   materialCalls(model.get(), plain), {V(4), V(5), V(6), End}}));
}

// With no texture in use yet there is nothing to unbind, so the first bracket is not split.
// Material 0 on the second triangle means no change: its vertices follow directly, without another
// material block.
TEST(Draw, FirstMaterialWithoutTextureBindsNothingAndTriangleMaterialZeroKeepsCurrent) {
    TestModel model;
    model.vertices(6);
    model.texcoords(6);
    const uint32_t plain = model.material(1.0f, -1);
    model.triangle({1, 2, 3}, plain, {NO, NO, NO}, {1, 2, 3});
    model.triangle({4, 5, 6}, 0, {NO, NO, NO}, {4, 5, 6});
    model.group(plain, {0, 1});
    EXPECT_EQ(draw(model.get(), MODE_TEXTURE | MODE_MATERIAL).calls,
              seq({{"glDisable(GL_COLOR_MATERIAL)"}, kTextureSetup, {Begin}, materialCalls(model.get(), plain),
                   {V(1), V(2), V(3), V(4), V(5), V(6), End}}));
}

// The opaque material is expected again for the third triangle, after the skipped glass one. In
// the second pass the glass triangle is the sole content of the bracket, and the opaque material
// is not sent there.
TEST(Draw, TranslucentTriangleInOpaqueGroupWaitsForTheSecondPass) {
    TestModel model;
    model.vertices(9);
    const uint32_t opaque = model.material(1.0f);
    const uint32_t glass = model.material(0.5f);
    model.triangle({1, 2, 3}, opaque);
    model.triangle({4, 5, 6}, glass);
    model.triangle({7, 8, 9}, opaque);
    model.group(opaque, {0, 1, 2});
    EXPECT_EQ(draw(model.get(), MODE_MATERIAL).calls,
              seq({{"glDisable(GL_COLOR_MATERIAL)", Begin}, materialCalls(model.get(), opaque),
                   {V(1), V(2), V(3)}, materialCalls(model.get(), opaque), {V(7), V(8), V(9), End},
                   kBlendOn, {Begin}, materialCalls(model.get(), glass), {V(4), V(5), V(6)},
                   {End}, kBlendOff}));
}

// The empty group comes first, so this also checks that its material is not sent: the material
// block appears once, in the bracket that has a triangle.
TEST(Draw, EmptyGroupIsAnEmptyBracket) {
    TestModel model;
    model.vertices(3);
    const uint32_t m1 = model.material();
    model.triangle({1, 2, 3}, m1);
    model.group(m1, {});
    model.group(m1, {0});
    EXPECT_EQ(draw(model.get(), MODE_MATERIAL).calls,
              seq({{"glDisable(GL_COLOR_MATERIAL)", Begin, End, Begin}, materialCalls(model.get(), m1),
                   {V(1), V(2), V(3), End}}));
}

// The second vertex goes out without a normal of its own, so GL applies the current one, which is
// normal 1 from the corner before.
TEST(Draw, CornerWithoutNormalSendsNone) {
    TestModel model;
    model.vertices(3);
    model.normals(3);
    model.triangle({1, 2, 3}, 0, {1, NO, 3});
    model.group(0, {0});
    EXPECT_EQ(draw(model.get(), MODE_SMOOTH).calls, (Calls{Begin, N(1), V(1), V(2), N(3), V(3), End}));
}

class OutOfRangeTexcoord : public testing::TestWithParam<uint32_t> {};

// An invalid texture coordinate index is skipped quietly, unlike a vertex or normal index past its
// end, which aborts. The vertex itself is still sent, and the third corner goes on with coordinate
// 2, which is (0.5, 0.25).
TEST_P(OutOfRangeTexcoord, SendsNoCoordinateForThatCorner) {
    TestModel model;
    model.vertices(3);
    model.texcoords(2);
    const uint32_t tex = model.texture(7);
    const uint32_t m1 = model.material(1.0f, static_cast<int>(tex));
    model.triangle({1, 2, 3}, m1, {NO, NO, NO}, {1, GetParam(), 2});
    model.group(m1, {0});
    EXPECT_EQ(draw(model.get(), MODE_TEXTURE).calls,
              seq({kTextureSetup, {Begin, End, Bind(7), Begin, T(0.25f, 0.125f), V(1), V(2),
                                   T(0.5f, 0.25f), V(3), End}}));
}

// Two coordinates exist and counting starts at 1, so 0 lies just below the range and 3 just above
// it. The large values would expose a signed comparison or an overflow in the index arithmetic.
INSTANTIATE_TEST_SUITE_P(Draw, OutOfRangeTexcoord, testing::Values(0u, 3u, 0x7FFFFFFFu, 0xFFFFFFFEu));

struct ShininessCase {
    const char* name;
    float stored;
    float sent;
};

class Shininess : public testing::TestWithParam<ShininessCase> {};

// GL accepts shininess from 0 to 128 and raises an error outside that range. The clamp applies to
// the value sent, so the model must keep what it held before: 1280 is sent as 128 but still stored
// as 1280.
TEST_P(Shininess, SentClampedToGlRangeAndKeptInTheModel) {
    TestModel model;
    model.vertices(3);
    const uint32_t m1 = model.material(1.0f, -1, GetParam().stored);
    model.triangle({1, 2, 3}, m1);
    model.group(m1, {0});
    EXPECT_EQ(draw(model.get(), MODE_MATERIAL).calls,
              seq({{"glDisable(GL_COLOR_MATERIAL)", Begin}, materialCalls(model.get(), m1, GetParam().sent),
                   {V(1), V(2), V(3), End}}));
    // NaN is unequal to itself, so EXPECT_EQ would fail even on an untouched value. The NaN case
    // expects 0 to be sent.
    if (std::isnan(GetParam().stored)) {
        EXPECT_TRUE(std::isnan(model->materials[m1].shininess));
    } else {
        EXPECT_EQ(model->materials[m1].shininess, GetParam().stored);
    }
}

INSTANTIATE_TEST_SUITE_P(Draw, Shininess,
                         testing::Values(ShininessCase{"InRange", 65.0f, 65.0f},
                                         ShininessCase{"Maximum", 128.0f, 128.0f},
                                         ShininessCase{"AboveMaximum", 1280.0f, 128.0f},
                                         ShininessCase{"Negative", -5.0f, 0.0f},
                                         ShininessCase{"NotANumber", std::nanf(""), 0.0f}),
                         [](const testing::TestParamInfo<ShininessCase>& info) {
                             return std::string(info.param.name);
                         });

// The material refers to a texture whose GL name is 0. It is treated like any other texture: the
// bracket is split, name 0 is bound and coordinates are sent, whereas a first material with no
// texture at all causes no bind.
TEST(Draw, TextureThatFailedToLoadBindsNameZero) {
    TestModel model;
    model.vertices(3);
    model.texcoords(3);
    const uint32_t tex = model.texture(0);
    const uint32_t m1 = model.material(1.0f, static_cast<int>(tex));
    model.triangle({1, 2, 3}, m1, {NO, NO, NO}, {1, 2, 3});
    model.group(m1, {0});
    EXPECT_EQ(draw(model.get(), MODE_TEXTURE).calls,
              seq({kTextureSetup, {Begin, End, Bind(0), Begin, T(0.25f, 0.125f), V(1), T(0.5f, 0.25f), V(2),
                                   T(0.75f, 0.375f), V(3), End}}));
}

// The texture flag survives, without a warning, because texture coordinates exist. With no
// material there is no texture to scale the coordinates by, so just the vertices follow the setup.
TEST(Draw, TextureModeWithoutMaterialLibraryEnablesTexturingButSendsNoCoordinates) {
    TestModel model;
    model.vertices(3);
    model.texcoords(3);
    model.triangle({1, 2, 3}, 0, {NO, NO, NO}, {1, 2, 3});
    model.group(0, {0});
    const Drawn drawn = draw(model.get(), MODE_TEXTURE);
    EXPECT_EQ(drawn.warnings, "");
    EXPECT_EQ(drawn.calls, seq({kTextureSetup, {Begin, V(1), V(2), V(3), End}}));
}

TEST(DrawList, RecordsOneDrawingInANewListEachCall) {
    TestModel model;
    model.vertices(3);
    model.triangle({1, 2, 3});
    model.group(0, {0});
    // glmList is called directly and not through draw(), so the log has to be cleared here.
    g_calls.clear();
    const unsigned int first = glmList(model.get(), MODE_NONE);
    const unsigned int second = glmList(model.get(), MODE_NONE);
    // Names from the recorder: without a context real GL would hand out none.
    EXPECT_GE(first, 4242u);
    EXPECT_NE(first, second);
    // GL_COMPILE records without executing. The drawing must lie completely between glNewList and
    // glEndList, and the second call has to repeat the whole sequence under a new name.
    const Calls one = {Begin, V(1), V(2), V(3), End, "glEndList()"};
    EXPECT_EQ(g_calls, seq({{"glGenLists(1)", "glNewList(" + std::to_string(first) + ",GL_COMPILE)"}, one,
                            {"glGenLists(1)", "glNewList(" + std::to_string(second) + ",GL_COMPILE)"}, one}));
}

TEST(DrawList, WarnsOnceAtRecording) {
    TestModel model;
    model.vertices(3);
    model.triangle({1, 2, 3});
    model.group(0, {0});
    StderrCapture capture;
    // The warning comes from the drawing that runs while the list is being recorded, hence the
    // glmDraw prefix in the expected text.
    glmList(model.get(), MODE_SMOOTH);
    EXPECT_EQ(capture.text(), kWarnSmooth);
}

TEST(DrawList, WithoutAListNameDrawsNothingAndReturnsZero) {
    TestModel model;
    model.vertices(3);
    model.triangle({1, 2, 3});
    model.group(0, {0});
    // The counter is shared with the other tests, so it is saved here and put back before the
    // checks; left at 0, it would make later glmList calls fail.
    const GLuint saved = g_nextList;
    g_nextList = 0;
    g_calls.clear();
    StderrCapture capture;
    const unsigned int list = glmList(model.get(), MODE_NONE);
    const std::string warnings = capture.text();
    g_nextList = saved;
    EXPECT_EQ(list, 0u);
    // The log ends after glGenLists: neither glNewList nor any drawing may follow, since without
    // an open list the vertices would be drawn at once.
    EXPECT_EQ(g_calls, (Calls{"glGenLists(1)"}));
    EXPECT_EQ(warnings, "GLM: Warning: glmList() warning: no display list name available; nothing recorded.\n");
}

// ---------------------------------------------------------------------------
// Programming errors stop the program with a diagnostic naming the condition.

struct AssertionCase {
    const char* name;
    // Damages one thing in a model that is otherwise valid, so that the condition named in the
    // case is the one that fails.
    void (*breakModel)(TestModel&);
    int mode;
    // The text of the asserted expression as it stands in the source, spaces included.
    // Reformatting an assertion in draw.cpp means changing the matching case here.
    const char* condition;
};

class DrawAssertion : public testing::TestWithParam<AssertionCase> {};

// The drawing runs in a child process because a failed assertion aborts it; the parent then
// examines the signal and the captured stderr.
TEST_P(DrawAssertion, AbortsNamingTheCondition) {
    const AssertionCase& c = GetParam();
    const testing_support::ChildResult result = runInChild([&c] {
        TestModel* model = new TestModel;  // never released: the child aborts
        model->vertices(3);
        model->normals(3);
        model->texcoords(3);
        const uint32_t tex = model->texture(7);
        const uint32_t m1 = model->material(1.0f, static_cast<int>(tex));
        model->triangle({1, 2, 3}, m1, {1, 2, 3}, {1, 2, 3});
        model->group(m1, {0});
        c.breakModel(*model);
        glmDraw(model->get(), c.mode);
    });
    EXPECT_TRUE(result.signaled) << result.err;
    EXPECT_EQ(result.signal, SIGABRT);
    // The C library prints the failed expression between a backquote and an apostrophe. Searching
    // with both marks demands the entire expression, not one that just contains it.
    EXPECT_NE(result.err.find(std::string("`") + c.condition + "'"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("draw.cpp"), std::string::npos) << result.err;
}

// The mode in a case has to be one that reads the damaged field, such as MODE_SMOOTH for a normal
// index. The bad values sit close to the limits: with 3 vertices, indices 0 and 4; with one
// texture, index 1; with one triangle, index 1; with two materials including the default, index 2.
INSTANTIATE_TEST_SUITE_P(
    Draw, DrawAssertion,
    testing::Values(
        AssertionCase{"VertexIndexZero", [](TestModel& m) { m->triangles[0].vindices[1] = 0; }, MODE_NONE,
                      "triangle->vindices[j]>=1 && triangle->vindices[j]<=model->numvertices"},
        AssertionCase{"VertexIndexPastEnd", [](TestModel& m) { m->triangles[0].vindices[2] = 4; }, MODE_NONE,
                      "triangle->vindices[j]>=1 && triangle->vindices[j]<=model->numvertices"},
        AssertionCase{"NormalIndexPastEnd", [](TestModel& m) { m->triangles[0].nindices[0] = 4; }, MODE_SMOOTH,
                      "triangle->nindices[j]>=1 && triangle->nindices[j]<=model->numnormals"},
        AssertionCase{"TextureIndexPastEnd", [](TestModel& m) { m->materials[1].map_diffuse = 1; }, MODE_TEXTURE,
                      "map_diffuse >= 0 && map_diffuse < model->numtextures"},
        AssertionCase{"FacetIndexPastEnd", [](TestModel& m) { m.facetnorms(0); }, MODE_FLAT,
                      "triangle->findex >= 1 && triangle->findex <= model->numfacetnorms"},
        AssertionCase{"GroupTrianglePastEnd", [](TestModel& m) { m->groups->triangles[0] = 1; }, MODE_NONE,
                      "group->triangles[i] < model_->numtriangles"},
        AssertionCase{"TriangleMaterialPastEnd", [](TestModel& m) { m->triangles[0].material = 2; },
                      MODE_MATERIAL, "index < model_->nummaterials"},
        AssertionCase{"GroupMaterialPastEnd", [](TestModel& m) { m->groups->material = 5; }, MODE_COLOR,
                      "index < model_->nummaterials"},
        AssertionCase{"NoVertices",
                      [](TestModel& m) {
                          // The array is freed before the pointer is cleared, since nothing could
                          // reach it afterwards.
                          std::free(m->vertices);
                          m->vertices = nullptr;
                      },
                      MODE_NONE, "model->vertices"}),
    [](const testing::TestParamInfo<AssertionCase>& info) { return std::string(info.param.name); });

TEST(DrawAssertion, NullModelAbortsNamingModel) {
    const testing_support::ChildResult result = runInChild([] { glmDraw(nullptr, MODE_NONE); });
    EXPECT_TRUE(result.signaled);
    // The closing mark right after the word matters: it tells this condition from
    // "model->vertices", which the NoVertices case expects.
    EXPECT_NE(result.err.find("`model'"), std::string::npos) << result.err;
}

}  // namespace
