// frame_reference — the demo's frame with the scene drawn from vertex buffers
// by as few GL calls as it allows, to judge the demo's frame time against.
//
// It is the demo itself (the same window, start-up, camera, lights, shadow
// map, passes and timing) but for what the passes call to draw the scene:
// instead of the scene list's immediate-mode triangles, one draw for the depth
// pass and one draw per material in each lit pass.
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
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/engine.h"
#include "libraries/glm/glm.h"
#include "render/pass_timers.h"
#include "render/passes.h"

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

GLuint litBuffer = 0;
GLuint litIndices = 0;
GLuint depthBuffer = 0;
GLsizei depthOpaqueCount = 0;
GLsizei depthTranslucentCount = 0;
std::vector<Batch> batches;

bool isTranslucent(const GlmMaterial& material) { return material.diffuse[3] < 1.0f; }

// Flattens the model the way glmDraw with mode 22 feeds it to GL: the material
// each triangle is drawn with, vertex normals and scaled texture coordinates,
// a missing normal or coordinate repeating the one sent before.
void buildBuffers(const GlmModel* model) {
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

// The passes' draw call, from the buffers: positions alone for the depth
// pass, each material's triangles with its GL material and texture on unit 0
// for the lit passes. Translucent triangles come last, blended and without
// depth writes, as the scene list draws them.
void drawFromBuffers(ScenePass pass) {
    const GlmModel* model = data->model;
    if (pass == ScenePass::Depth) {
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
        return;
    }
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
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.shininess, 0.0f, 128.0f));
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
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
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

    // The demo's own start-up, in the demo's own window.
    data = new EngineData();
    data->width = DEFAULT_WINDOW_WIDTH;
    data->height = DEFAULT_WINDOW_HEIGHT;
    createWindow();
    EngineInit();
    data->sceneTime = settings.sceneTime;
    buildBuffers(data->model);
    setSceneDrawer(drawFromBuffers);
    setPassTiming(PassTiming::Summary);

    // With the demo, reference and demo take turns, so that a machine busy with
    // other work slows both alike; each side's figure is the median of its
    // per-round medians.
    const int rounds = settings.demo != nullptr ? settings.rounds : 1;
    std::vector<double> referenceRounds[SECTION_COUNT], demoRounds[SECTION_COUNT];
    std::string demoOut;
    for (int round = 0; round < rounds; ++round) {
        clearPassTimes();
        for (int i = 0; i < settings.frames; ++i) display();
        for (int s = 0; s < SECTION_COUNT; ++s) {
            referenceRounds[s].push_back(sectionMedianMs(static_cast<FrameSection>(s)));
        }
        if (settings.demo == nullptr) break;
        demoOut = runDemo(settings);
        for (int s = 0; s < SECTION_COUNT; ++s) {
            demoRounds[s].push_back(demoMedian(demoOut, sectionName(static_cast<FrameSection>(s))));
        }
    }

    std::printf("reference: %d frames at %dx%d, shadow map %dx%d\n", settings.frames, data->width, data->height,
                data->shadowMapSize, data->shadowMapSize);
    printBenchmarkSummary();
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) std::printf("reference: GL Error %d, %s\n", error, gluErrorString(error));

    if (settings.demo != nullptr) {
        std::printf("demo: %s --benchmark --frames %d --scene-time %g, %d rounds taken in turn\n", settings.demo,
                    settings.frames, settings.sceneTime, rounds);
        std::printf("%-12s %12s %12s %8s\n", "median ms", "reference", "demo", "ratio");
        for (int s = 0; s < SECTION_COUNT; ++s) {
            const double reference = median(referenceRounds[s]);
            const double demo = median(demoRounds[s]);
            std::printf("%-12s %12.3f %12.3f %8.2f\n", sectionName(static_cast<FrameSection>(s)), reference, demo,
                        reference > 0 && demo >= 0 ? demo / reference : 0.0);
        }
        if (demoMedian(demoOut, "frame") < 0) std::printf("demo output:\n%s", demoOut.c_str());
    }
    return 0;
}
