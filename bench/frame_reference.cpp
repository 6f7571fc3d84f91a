// frame_reference — the demo's three shadow passes drawn with as few GL calls
// as they allow, to judge the demo's frame time against.
//
// It reads the same scene and path files from the working directory, draws the
// same triangles with the same lights, materials, textures, shadow map and
// accumulation, but from vertex buffers: one draw for the depth pass and one
// draw per material in each lit pass. Times are taken like the demo's
// --benchmark (glFinish around every pass and the frame).
//
//   cd assets && frame_reference [--frames N] [--scene-time T] [--demo PATH [--rounds R]]
//
// With --demo, the demo is run with --benchmark and the same frame count and
// scene time, in R rounds (default 3) taken in turn with the reference's own,
// and both results are printed side by side.
#include <epoxy/gl.h>

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/engine.h"
#include "input/camera.h"
#include "libraries/glm/glm.h"
#include "lights/light.h"
#include "lights/motion.h"
#include "render/shadow_map.h"

namespace {

struct Settings {
    int frames = 200;
    double sceneTime = 0.0;
    const char* demo = nullptr;
    int rounds = 3;
};

// One material's run of triangles in the lit passes' buffer.
struct Batch {
    uint32_t material;
    GLint first;
    GLsizei count;
    bool translucent;
};

struct Vertex {
    float position[3];
    float normal[3];
    float texcoord[2];
    bool operator==(const Vertex& other) const { return std::memcmp(this, &other, sizeof(Vertex)) == 0; }
};

struct VertexHash {
    size_t operator()(const Vertex& v) const {
        uint64_t hash = 1469598103934665603ull;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&v);
        for (size_t i = 0; i < sizeof(Vertex); ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
        return static_cast<size_t>(hash);
    }
};

enum Section { FRAME, DEPTH, LIT, SHADOW, SECTIONS };
const char* const kSectionNames[SECTIONS] = {"frame", "depth pass", "lit pass", "shadow pass"};

double nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

GLuint litBuffer = 0;
GLuint litIndices = 0;
GLuint depthBuffer = 0;
GLsizei depthOpaqueCount = 0;
GLsizei depthTranslucentCount = 0;
std::vector<Batch> batches;
GlmModel* model = nullptr;

bool isTranslucent(const GlmMaterial& material) { return material.diffuse[3] < 1.0f; }

// Flattens the model the way glmDraw with mode 22 feeds it to GL: the material
// each triangle is drawn with, vertex normals and scaled texture coordinates,
// a missing normal or coordinate repeating the one sent before.
void buildBuffers() {
    const bool hasMaterials = model->materials != nullptr;
    const uint32_t materialCount = hasMaterials ? model->nummaterials : 1;
    std::vector<std::vector<Vertex>> perMaterial(materialCount);
    Vertex last{};
    last.normal[2] = 1.0f;
    for (GlmGroup* group = model->groups; group != nullptr; group = group->next) {
        uint32_t current = hasMaterials ? group->material : 0;
        for (uint32_t k = 0; k < group->numtriangles; ++k) {
            const GlmTriangle& triangle = model->triangles[group->triangles[k]];
            if (hasMaterials && triangle.material != 0 && triangle.material != current) current = triangle.material;
            const int texture = hasMaterials ? model->materials[current].map_diffuse : -1;
            for (int corner = 0; corner < 3; ++corner) {
                Vertex v = last;
                const float* p = &model->vertices[3 * triangle.vindices[corner]];
                std::copy(p, p + 3, v.position);
                if (model->normals != nullptr && triangle.nindices[corner] != GLM_NO_INDEX) {
                    const float* n = &model->normals[3 * triangle.nindices[corner]];
                    std::copy(n, n + 3, v.normal);
                }
                const uint32_t t = triangle.tindices[corner];
                if (model->texcoords != nullptr && t != GLM_NO_INDEX && t <= model->numtexcoords && texture >= 0) {
                    v.texcoord[0] = model->texcoords[2 * t] * model->textures[texture].width;
                    v.texcoord[1] = model->texcoords[2 * t + 1] * model->textures[texture].height;
                }
                perMaterial[current].push_back(v);
                last = v;
            }
        }
    }

    // Opaque materials first, translucent ones after, as glmDraw's two passes.
    // Corners that agree in everything share one vertex.
    std::vector<Vertex> lit;
    std::vector<GLuint> indices;
    std::unordered_map<Vertex, GLuint, VertexHash> known;
    std::vector<float> depthOpaque, depthTranslucent;
    for (int translucentRun = 0; translucentRun < 2; ++translucentRun) {
        for (uint32_t m = 0; m < materialCount; ++m) {
            const bool translucent = hasMaterials && isTranslucent(model->materials[m]);
            if (perMaterial[m].empty() || translucent != (translucentRun == 1)) continue;
            batches.push_back({m, static_cast<GLint>(indices.size()), static_cast<GLsizei>(perMaterial[m].size()),
                               translucent});
            for (const Vertex& v : perMaterial[m]) {
                const auto inserted = known.emplace(v, static_cast<GLuint>(lit.size()));
                if (inserted.second) lit.push_back(v);
                indices.push_back(inserted.first->second);
            }
            for (const Vertex& v : perMaterial[m]) {
                (translucent ? depthTranslucent : depthOpaque).insert(
                    (translucent ? depthTranslucent : depthOpaque).end(), v.position, v.position + 3);
            }
        }
    }
    depthOpaqueCount = static_cast<GLsizei>(depthOpaque.size() / 3);
    depthTranslucentCount = static_cast<GLsizei>(depthTranslucent.size() / 3);
    depthOpaque.insert(depthOpaque.end(), depthTranslucent.begin(), depthTranslucent.end());

    glGenBuffers(1, &litBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, litBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lit.size() * sizeof(Vertex)), lit.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &litIndices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, litIndices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)), indices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glGenBuffers(1, &depthBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, depthBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(depthOpaque.size() * sizeof(float)), depthOpaque.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    std::printf("reference: %zu triangles, %zu vertices, %zu material batches\n", indices.size() / 3, lit.size(),
                batches.size());
}

void loadMatrices(const float* projection, const float* modelview) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(modelview);
}

void depthPass() {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, data->shadowFBO);
    glViewport(0, 0, data->shadowMapSize, data->shadowMapSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 1.0f);
    glCullFace(GL_FRONT);
    positionCameraAtShadowCaster();
    const Light* light = data->casterMotion->light;
    loadMatrices(light->projection, light->modelview);

    // Untextured, the alpha test could discard nothing here.
    glDisable(GL_ALPHA_TEST);
    glBindBuffer(GL_ARRAY_BUFFER, depthBuffer);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawArrays(GL_TRIANGLES, 0, depthOpaqueCount);
    if (depthTranslucentCount > 0) {
        glDepthMask(GL_FALSE);
        glDrawArrays(GL_TRIANGLES, depthOpaqueCount, depthTranslucentCount);
        glDepthMask(GL_TRUE);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnable(GL_ALPHA_TEST);

    glCullFace(GL_BACK);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glViewport(0, 0, data->width, data->height);
}

void setLight(LightMotion* motion, bool on, const float* specular) {
    evaluateMotion(motion, data->sceneTime);
    Light* light = motion->light;
    const float ambient[4] = {light->ambient->x, light->ambient->y, light->ambient->z, light->ambient->w};
    const float diffuse[4] = {light->diffuse->x, light->diffuse->y, light->diffuse->z, light->diffuse->w};
    const float lightSpecular[4] = {light->specular->x, light->specular->y, light->specular->z, light->specular->w};
    const float position[4] = {light->position->x, light->position->y, light->position->z, 1.0f};
    const float direction[3] = {light->direction->x, light->direction->y, light->direction->z};
    glLightfv(light->glLight, GL_AMBIENT, ambient);
    glLightfv(light->glLight, GL_DIFFUSE, diffuse);
    glLightfv(light->glLight, GL_SPECULAR, lightSpecular);
    glLightfv(light->glLight, GL_POSITION, position);
    glLightfv(light->glLight, GL_SPOT_DIRECTION, direction);
    glLightf(light->glLight, GL_SPOT_EXPONENT, light->spotExponent);
    glLightf(light->glLight, GL_SPOT_CUTOFF, light->spotCutoff);
    glLightf(light->glLight, GL_CONSTANT_ATTENUATION, light->constantAttenuation);
    glLightf(light->glLight, GL_LINEAR_ATTENUATION, light->linearAttenuation);
    glLightf(light->glLight, GL_QUADRATIC_ATTENUATION, light->quadraticAttenuation);
    if (on) {
        glEnable(light->glLight);
    } else {
        glDisable(light->glLight);
    }
    // The marker, as the demo draws it.
    const float white[4] = {1, 1, 1, 1};
    const float none[4] = {0, 0, 0, 0};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 8.0f);
    glPushMatrix();
    glTranslatef(light->position->x, light->position->y, light->position->z);
    glutSolidSphere(2.0, 8, 8);
    glLineWidth(2.0f);
    glBegin(GL_LINES);
    glVertex3f(0, 0, 0);
    glVertex3fv(direction);
    glEnd();
    glPopMatrix();
}

void litPass(GLint compare, bool casterOn) {
    glClear(GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, data->width, data->height);
    loadMatrices(data->cameraProjection, data->cameraModelview);
    glEnable(GL_LIGHTING);

    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, data->shadowTexture);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
    glEnable(GL_TEXTURE_GEN_Q);
    const Light* caster = data->casterMotion->light;
    glPushMatrix();
    glLoadMatrixf(matrix_bias);
    glMultMatrixf(caster->projection);
    glMultMatrixf(caster->modelview);
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix_product);
    glPopMatrix();
    const float s[4] = {matrix_product[0], matrix_product[4], matrix_product[8], matrix_product[12]};
    const float t[4] = {matrix_product[1], matrix_product[5], matrix_product[9], matrix_product[13]};
    const float r[4] = {matrix_product[2], matrix_product[6], matrix_product[10], matrix_product[14]};
    const float q[4] = {matrix_product[3], matrix_product[7], matrix_product[11], matrix_product[15]};
    glTexGenfv(GL_S, GL_EYE_PLANE, s);
    glTexGenfv(GL_T, GL_EYE_PLANE, t);
    glTexGenfv(GL_R, GL_EYE_PLANE, r);
    glTexGenfv(GL_Q, GL_EYE_PLANE, q);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, compare);

    const float cyan[4] = {0, 1, 1, 1};
    const float yellow[4] = {1, 1, 0, 1};
    setLight(data->casterMotion, casterOn, cyan);
    setLight(data->shadowLightMotion, true, yellow);

    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_COLOR_MATERIAL);
    glBindBuffer(GL_ARRAY_BUFFER, litBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, litIndices);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
    glNormalPointer(GL_FLOAT, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, texcoord)));
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    bool blending = false;
    for (const Batch& batch : batches) {
        if (batch.translucent && !blending) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            glDepthMask(GL_FALSE);
            blending = true;
        }
        if (model->materials != nullptr) {
            const GlmMaterial& m = model->materials[batch.material];
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m.ambient);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m.diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m.specular);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m.shininess);
            glBindTexture(GL_TEXTURE_2D, m.map_diffuse >= 0 ? model->textures[m.map_diffuse].id : 0);
        }
        glDrawElements(GL_TRIANGLES, batch.count, GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<size_t>(batch.first) * sizeof(GLuint)));
    }
    if (blending) {
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
}

std::vector<double> samples[SECTIONS];
double sectionStart[SECTIONS];

void begin(Section section) {
    glFinish();
    sectionStart[section] = nowMs();
}

void end(Section section) {
    glFinish();
    samples[section].push_back(nowMs() - sectionStart[section]);
}

void frame() {
    begin(FRAME);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
    setupCamera();
    glReadBuffer(GL_BACK);
    begin(DEPTH);
    depthPass();
    end(DEPTH);
    begin(LIT);
    litPass(GL_LEQUAL, true);
    glAccum(GL_ACCUM, 1.0f);
    end(LIT);
    begin(SHADOW);
    litPass(GL_GEQUAL, false);
    glAccum(GL_ACCUM, 1.0f);
    glAccum(GL_RETURN, 1.0f);
    end(SHADOW);
    glutSwapBuffers();
    glFlush();
    end(FRAME);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

// Runs the demo with the same frames and scene time; returns its standard output.
std::string runDemo(const Settings& settings) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "";
    const std::string frames = std::to_string(settings.frames);
    char sceneTime[64];
    std::snprintf(sceneTime, sizeof sceneTime, "%.17g", settings.sceneTime);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl(settings.demo, settings.demo, "--benchmark", "--frames", frames.c_str(), "--scene-time", sceneTime,
              static_cast<char*>(nullptr));
        std::perror("execl");
        _exit(127);
    }
    close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

// The median the demo printed for a section ("<name>: median X ms, ..."), or -1.
double demoMedian(const std::string& out, const char* name) {
    const std::string key = std::string(name) + ": median ";
    const size_t at = out.find(key);
    return at == std::string::npos ? -1.0 : std::atof(out.c_str() + at + key.size());
}

[[noreturn]] void usage(const char* problem) {
    std::fprintf(stderr, "frame_reference: %s\nusage: frame_reference [--frames N] [--scene-time T] [--demo PATH [--rounds R]]\n"
                         "Run it in the directory that holds the scene and path files.\n",
                 problem);
    std::exit(2);
}

Settings parseSettings(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 >= argc) usage("every option takes a value");
        if (std::strcmp(argv[i], "--frames") == 0) {
            settings.frames = std::atoi(argv[++i]);
            if (settings.frames < 1) usage("--frames needs a number >= 1");
        } else if (std::strcmp(argv[i], "--scene-time") == 0) {
            settings.sceneTime = std::atof(argv[++i]);
            if (!(settings.sceneTime >= 0.0)) usage("--scene-time needs a number >= 0");
        } else if (std::strcmp(argv[i], "--rounds") == 0) {
            settings.rounds = std::atoi(argv[++i]);
            if (settings.rounds < 1) usage("--rounds needs a number >= 1");
        } else if (std::strcmp(argv[i], "--demo") == 0) {
            settings.demo = argv[++i];
        } else {
            usage("unknown option");
        }
    }
    return settings;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    glutInit(&argc, argv);
    const Settings settings = parseSettings(argc, argv);

    data = new EngineData();
    data->width = DEFAULT_WINDOW_WIDTH;
    data->height = DEFAULT_WINDOW_HEIGHT;
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_ALPHA | GLUT_DEPTH | GLUT_ACCUM);
    glutInitWindowSize(data->width, data->height);
    glutInitWindowPosition(0, 0);
    glutCreateWindow("Shadow mapping reference");

    glEnable(GL_DEPTH_TEST);
    glDrawBuffer(GL_BACK);
    glClearColor(0, 0, 0, 0);
    createFrameMatrices();
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    data->maxTextureSize = maxTextureSize;

    initCamera();
    data->sceneTime = settings.sceneTime;
    model = glmReadOBJ("INDOOR_STORAGE.obj");
    glmScale(model, 5.0f);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    initLights();
    const float noAmbient[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, noAmbient);
    buildBuffers();
    initShadows();
    displayFullViewport();

    // With the demo, reference and demo take turns, so that a machine busy with
    // other work slows both alike; each side's figure is the median of its
    // per-round medians.
    const int rounds = settings.demo != nullptr ? settings.rounds : 1;
    std::vector<double> referenceRounds[SECTIONS], demoRounds[SECTIONS];
    std::string demoOut;
    for (int round = 0; round < rounds; ++round) {
        for (auto& section : samples) section.clear();
        for (int i = 0; i < settings.frames; ++i) frame();
        for (int s = 0; s < SECTIONS; ++s) referenceRounds[s].push_back(median(samples[s]));
        if (settings.demo == nullptr) break;
        demoOut = runDemo(settings);
        for (int s = 0; s < SECTIONS; ++s) demoRounds[s].push_back(demoMedian(demoOut, kSectionNames[s]));
    }

    std::printf("reference: %d frames at %dx%d, shadow map %dx%d\n", settings.frames, data->width, data->height,
                data->shadowMapSize, data->shadowMapSize);
    for (int s = 0; s < SECTIONS; ++s) {
        std::printf("reference %s: median %.3f ms, mean %.3f ms\n", kSectionNames[s], median(samples[s]),
                    mean(samples[s]));
    }
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) std::printf("reference: GL Error %d, %s\n", error, gluErrorString(error));

    if (settings.demo != nullptr) {
        std::printf("demo: %s --benchmark --frames %d --scene-time %g, %d rounds taken in turn\n", settings.demo,
                    settings.frames, settings.sceneTime, rounds);
        std::printf("%-12s %12s %12s %8s\n", "median ms", "reference", "demo", "ratio");
        for (int s = 0; s < SECTIONS; ++s) {
            const double reference = median(referenceRounds[s]);
            const double demo = median(demoRounds[s]);
            std::printf("%-12s %12.3f %12.3f %8.2f\n", kSectionNames[s], reference, demo,
                        reference > 0 && demo >= 0 ? demo / reference : 0.0);
        }
        if (demoMedian(demoOut, "frame") < 0) std::printf("demo output:\n%s", demoOut.c_str());
    }
    return 0;
}
