// glm_bench: how fast the model library reads, welds and computes normals.
//
//   glm_bench [--mb N] [--large-mb N] [--reps N] [--dir DIR | --file OBJ] [--busy-core CPU]
//             [--no-read] [--no-weld] [--no-normals]
//
// Reading: generates deterministic OBJ files and times glmReadOBJ,
// glmLoadOBJ (default options) and tinyobjloader's LoadObj on each, in this
// process, taking turns; each file is read once beforehand so that all find
// it in the page cache. The files: a height field written row by row with interleaved
// v, vt, vn and f v/t/n lines (quads and triangles mixed) at N MB (default
// 120) and at the large size (default 230); the same lines with all vertices
// first; and v, vn lines with faces written v//n (quads) and v v v
// (triangles). For each file it prints the CPU time (user + sys of the whole
// process) per MB and its ratio to LoadObj's, the wall-time ratio, and the
// peak resident memory of one load, taken in a child process that does
// nothing else, beside the size of the arrays the model owns; then whether
// the targets are met: CPU at most 0.5x LoadObj's, wall time at least 4x
// faster (5x on the vertices-first file), and a peak of at most the model's
// arrays + 64 MiB. glmLoadOBJ is set beside glmReadOBJ: its CPU and wall
// time over glmReadOBJ's (target: at most 1.1x) and its peak memory. With
// --busy-core CPU a CPU-bound process pinned to that core runs beside the
// timed loads, and the wall-time target is 2.5x.
//
// Weld: clustered vertices at 10 thousand, 100 thousand and 1 million
// vertices, in two layouts: a triangle soup in row order, as meshes come, and
// copies scattered over the whole array, which defeats the caches. The result
// is checked against the one the clusters dictate (first occurrence wins).
//
// Normals: facet and vertex normals of a wavy grid at 10 thousand and
// 1 million vertices, per triangle corner.
//
// The generated files go to a temporary directory that is removed at the
// end, or stay in DIR with --dir (and are reused when present); --file times
// an existing OBJ instead. MB means 10^6 bytes.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tiny_obj_loader.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "libraries/glm/glm.h"

namespace {

constexpr double kMB = 1e6;
constexpr double kMiB = 1024.0 * 1024.0;

struct Options {
    double megabytes = 120;
    double largeMegabytes = 230;
    int busyCore = -1;
    int reps = 3;
    std::string dir;
    std::string file;
    bool read = true;
    bool weld = true;
    bool normals = true;
};

double now() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

double cpuNow() {
    struct timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// CPU seconds of the body, for the single-threaded weld and normals.
double timeIt(const std::function<void()>& body) {
    const double cpuStart = cpuNow();
    body();
    return cpuNow() - cpuStart;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double best(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

// A fixed-seed generator, so that every run measures the same data.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 33;
    }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() & 0xFFFFFF) / 16777216.0; }
};

uint64_t fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// ---------------------------------------------------------------------------
// The large OBJ file.

// The kinds of generated file.
enum class Layout {
    Interleaved,     // row by row: v, vt, vn lines, then the faces joining the row to the one before
    VerticesFirst,   // the same lines, every v, vt and vn line before the first face
    NormalsAndPlain, // v and vn lines; quads written v//n, triangles v v v
};

const char* layoutName(Layout layout) {
    switch (layout) {
    case Layout::Interleaved: return "interleaved v/vt/vn, f v/t/n";
    case Layout::VerticesFirst: return "vertices first, f v/t/n";
    default: return "v/vn, f v//n quads + f v v v triangles";
    }
}

// Rows of a 1000-column height field; each row adds its vertices (with
// texture coordinates and normals), then the faces that join it to the row
// before. Three cells in four are quads, the fourth is two triangles.
// Vertex lines go to `vertices`, face and group lines to `faces`; the file is
// written until both hold at least the target.
uint64_t generateObj(const std::string& path, double megabytes, Layout layout) {
    const std::string facesPath = path + ".faces";
    FILE* out = std::fopen(path.c_str(), "wb");
    FILE* facesOut = layout == Layout::VerticesFirst ? std::fopen(facesPath.c_str(), "wb+") : out;
    if (out == nullptr || facesOut == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    const uint64_t target = static_cast<uint64_t>(megabytes * kMB);
    const int width = 1000;
    const bool texcoords = layout != Layout::NormalsAndPlain;
    Random random(20240229);
    std::string vertices, faces;
    vertices.reserve(1 << 20);
    faces.reserve(1 << 20);
    char line[512];
    uint64_t written = 0;
    auto flush = [&](std::string& buffer, FILE* file) {
        if (std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size()) {
            std::perror(path.c_str());
            std::exit(1);
        }
        written += buffer.size();
        buffer.clear();
    };
    vertices += std::string("# glm_bench height field: ") + layoutName(layout) + "\n";
    for (int row = 0; written + vertices.size() + faces.size() < target; ++row) {
        if (row % 50 == 0) {
            std::snprintf(line, sizeof line, "g strip_%d\n", row / 50);
            faces += line;
        }
        for (int c = 0; c < width; ++c) {
            const double x = c * 0.05 + (random.unit() - 0.5) * 0.01;
            const double y = std::sin(c * 0.02) * std::cos(row * 0.03) + (random.unit() - 0.5) * 0.02;
            const double z = row * 0.05;
            std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", x, y, z);
            vertices += line;
        }
        if (texcoords) {
            for (int c = 0; c < width; ++c) {
                std::snprintf(line, sizeof line, "vt %.6f %.6f\n", c / (width - 1.0), (row % 1000) / 999.0);
                vertices += line;
            }
        }
        for (int c = 0; c < width; ++c) {
            const double nx = (random.unit() - 0.5) * 0.2;
            const double nz = (random.unit() - 0.5) * 0.2;
            const double length = std::sqrt(nx * nx + 1.0 + nz * nz);
            std::snprintf(line, sizeof line, "vn %.6f %.6f %.6f\n", nx / length, 1.0 / length, nz / length);
            vertices += line;
        }
        if (row > 0) {
            for (int c = 0; c + 1 < width; ++c) {
                const long a = static_cast<long>(row - 1) * width + c + 1;
                const long b = a + 1;
                const long d = static_cast<long>(row) * width + c + 1;
                const long e = d + 1;
                const bool triangles = random.next() % 4 == 0;
                if (!texcoords) {
                    if (triangles) {
                        std::snprintf(line, sizeof line, "f %ld %ld %ld\nf %ld %ld %ld\n", a, b, e, a, e, d);
                    } else {
                        std::snprintf(line, sizeof line, "f %ld//%ld %ld//%ld %ld//%ld %ld//%ld\n", a, a, b, b, e, e, d, d);
                    }
                } else if (triangles) {
                    std::snprintf(line, sizeof line, "f %ld/%ld/%ld %ld/%ld/%ld %ld/%ld/%ld\nf %ld/%ld/%ld %ld/%ld/%ld %ld/%ld/%ld\n",
                                  a, a, a, b, b, b, e, e, e, a, a, a, e, e, e, d, d, d);
                } else {
                    std::snprintf(line, sizeof line, "f %ld/%ld/%ld %ld/%ld/%ld %ld/%ld/%ld %ld/%ld/%ld\n", a, a, a, b, b, b,
                                  e, e, e, d, d, d);
                }
                faces += line;
            }
        }
        if (vertices.size() + faces.size() > (1u << 20) - 256 * 1024) {
            flush(vertices, out);
            flush(faces, facesOut);
        }
    }
    flush(vertices, out);
    flush(faces, facesOut);
    if (facesOut != out) {
        // Append the faces after every vertex.
        std::rewind(facesOut);
        std::vector<char> chunk(1 << 20);
        size_t n;
        while ((n = std::fread(chunk.data(), 1, chunk.size(), facesOut)) > 0) {
            if (std::fwrite(chunk.data(), 1, n, out) != n) {
                std::perror(path.c_str());
                std::exit(1);
            }
        }
        std::fclose(facesOut);
        std::remove(facesPath.c_str());
    }
    if (std::fclose(out) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    return written;
}

// Reads the whole file once so that neither reader pays for the disk.
void warmPageCache(const std::string& path) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return;
    std::vector<char> chunk(1 << 20);
    while (std::fread(chunk.data(), 1, chunk.size(), in) == chunk.size()) {
    }
    std::fclose(in);
}

// Bytes held by the model's own arrays and strings.
uint64_t ownedBytes(const GlmModel* m) {
    auto str = [](const char* s) -> uint64_t { return s != nullptr ? std::strlen(s) + 1 : 0; };
    uint64_t bytes = sizeof(GlmModel) + str(m->pathname) + str(m->mtllibname);
    if (m->vertices != nullptr) bytes += 3ull * (m->numvertices + 1ull) * sizeof(float);
    if (m->normals != nullptr) bytes += 3ull * (m->numnormals + 1ull) * sizeof(float);
    if (m->texcoords != nullptr) bytes += 2ull * (m->numtexcoords + 1ull) * sizeof(float);
    if (m->facetnorms != nullptr) bytes += 3ull * (m->numfacetnorms + 1ull) * sizeof(float);
    bytes += static_cast<uint64_t>(m->numtriangles) * sizeof(GlmTriangle);
    if (m->materials != nullptr) {
        bytes += static_cast<uint64_t>(m->nummaterials) * sizeof(GlmMaterial);
        for (uint32_t i = 0; i < m->nummaterials; ++i) bytes += str(m->materials[i].name);
    }
    for (const GlmGroup* g = m->groups; g != nullptr; g = g->next) {
        bytes += sizeof(GlmGroup) + str(g->name) + static_cast<uint64_t>(g->numtriangles) * sizeof(uint32_t);
    }
    if (m->textures != nullptr) {
        bytes += static_cast<uint64_t>(m->numtextures) * sizeof(GlmTexture);
        for (uint32_t i = 0; i < m->numtextures; ++i) bytes += str(m->textures[i].name);
    }
    return bytes;
}

struct Counts {
    uint64_t vertices = 0, normals = 0, texcoords = 0, triangles = 0;
    bool operator==(const Counts& o) const {
        return vertices == o.vertices && normals == o.normals && texcoords == o.texcoords && triangles == o.triangles;
    }
};

bool loadGlm(const std::string& path, Counts* counts, uint64_t* owned) {
    std::fflush(stdout);
    GlmModel* model = glmReadOBJ(path.c_str());
    std::fflush(stdout);
    if (model == nullptr) return false;
    if (counts != nullptr) *counts = {model->numvertices, model->numnormals, model->numtexcoords, model->numtriangles};
    if (owned != nullptr) *owned = ownedBytes(model);
    glmDelete(model);
    return true;
}

bool loadGlmLoad(const std::string& path, Counts* counts, uint64_t* owned) {
    GlmLoadError error;
    GlmModel* model = glmLoadOBJ(path.c_str(), nullptr, &error);
    if (model == nullptr) {
        std::fprintf(stderr, "glmLoadOBJ failed: %s\n", error.message);
        return false;
    }
    if (counts != nullptr) *counts = {model->numvertices, model->numnormals, model->numtexcoords, model->numtriangles};
    if (owned != nullptr) *owned = ownedBytes(model);
    glmDelete(model);
    return true;
}

bool loadTiny(const std::string& path, Counts* counts, uint64_t* owned) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    const bool ok = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str());
    if (!ok) {
        std::fprintf(stderr, "tinyobj::LoadObj failed: %s\n", err.c_str());
        return false;
    }
    uint64_t indices = 0;
    uint64_t bytes = (attrib.vertices.capacity() + attrib.normals.capacity() + attrib.texcoords.capacity()) * sizeof(float);
    for (const tinyobj::shape_t& shape : shapes) {
        indices += shape.mesh.indices.size();
        bytes += shape.mesh.indices.capacity() * sizeof(tinyobj::index_t) +
                 shape.mesh.num_face_vertices.capacity() * sizeof(unsigned char) +
                 shape.mesh.material_ids.capacity() * sizeof(int) + shape.mesh.smoothing_group_ids.capacity() * sizeof(unsigned);
    }
    if (counts != nullptr) {
        *counts = {attrib.vertices.size() / 3, attrib.normals.size() / 3, attrib.texcoords.size() / 2, indices / 3};
    }
    if (owned != nullptr) *owned = bytes;
    return true;
}

struct MemoryReport {
    bool ok = false;
    double beforeMiB = 0;  // peak resident size of the measuring process before loading
    double peakMiB = 0;    // after loading
    double ownedMiB = 0;   // arrays held by the loaded model
};

// A "VmRSS" or "VmHWM" figure of this process (the high-water mark belongs
// to the process image: it starts afresh at exec, unlike getrusage's).
double statusMiB(const char* key) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    double kilobytes = 0;
    const size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, key, length) == 0 && line[length] == ':') kilobytes = std::atof(line + length + 1);
    }
    std::fclose(status);
    return kilobytes * 1024.0 / kMiB;
}

// Loads in a process of its own, started afresh from this program, so that
// the peak belongs to the load alone (a forked child would start its peak at
// this process's size and could reuse its freed memory).
MemoryReport measureLoadMemory(const std::string& path, const char* reader) {
    MemoryReport report;
    int channel[2];
    if (pipe(channel) != 0) return report;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) return report;
    if (child == 0) {
        close(channel[0]);
        dup2(channel[1], STDOUT_FILENO);
        close(channel[1]);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDERR_FILENO);
        execl("/proc/self/exe", "glm_bench", "--measure-load", reader, path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(channel[1]);
    MemoryReport received;
    size_t got = 0;
    while (got < sizeof received) {
        const ssize_t n = read(channel[0], reinterpret_cast<char*>(&received) + got, sizeof received - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got == sizeof received && WIFEXITED(status) && WEXITSTATUS(status) == 0) report = received;
    return report;
}

// The child's side: one load, its figures written to standard output.
int measureLoad(const char* reader, const char* path) {
    MemoryReport mine;
    mine.beforeMiB = statusMiB("VmHWM");
    uint64_t owned = 0;
    // glmReadOBJ's progress line would mix with the figures.
    const int out = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (out < 0 || null < 0) return 1;
    dup2(null, STDOUT_FILENO);
    mine.ok = std::strcmp(reader, "glm") == 0    ? loadGlm(path, nullptr, &owned)
              : std::strcmp(reader, "load") == 0 ? loadGlmLoad(path, nullptr, &owned)
                                                 : loadTiny(path, nullptr, &owned);
    mine.peakMiB = statusMiB("VmHWM");
    mine.ownedMiB = owned / kMiB;
    std::fflush(stdout);
    return write(out, &mine, sizeof mine) == static_cast<ssize_t>(sizeof mine) ? 0 : 1;
}

// A CPU-bound process pinned to one core while it lives, to measure the
// readers when the second core is busy.
class BusyCore {
public:
    explicit BusyCore(int cpu) {
        if (cpu < 0) return;
        std::fflush(stdout);
        pid_ = fork();
        if (pid_ == 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            sched_setaffinity(0, sizeof set, &set);
            volatile uint64_t spin = 0;
            for (;;) spin = spin + 1;
        }
    }
    ~BusyCore() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

private:
    pid_t pid_ = -1;
};

double cpuSecondsOfProcess() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
}

// The figures of one file.
struct FileResult {
    std::string name;
    double mb = 0;
    double cpuRatio = 0;   // glmReadOBJ CPU / LoadObj CPU (medians)
    double wallRatio = 0;  // LoadObj wall / glmReadOBJ wall (medians)
    double wallTarget = 0;
    double overMiB = 0;    // peak growth of a load minus the model's arrays
    bool memoryOk = false;
    bool countsOk = false;
    double loadCpuRatio = 0;   // glmLoadOBJ CPU / glmReadOBJ CPU (medians)
    double loadWallRatio = 0;  // glmLoadOBJ wall / glmReadOBJ wall (medians)
    double loadOverMiB = 0;    // glmLoadOBJ's peak growth minus the model's arrays
};

FileResult benchFile(const std::string& path, const std::string& name, double wallTarget, const Options& options) {
    FileResult result;
    result.name = name;
    result.wallTarget = wallTarget;
    const uint64_t bytes = fileSize(path);
    if (bytes == 0) {
        std::fprintf(stderr, "glm_bench: %s is missing or empty\n", path.c_str());
        std::exit(1);
    }
    const double mb = bytes / kMB;
    result.mb = mb;
    std::printf("\n== %s: %s, %.1f MB\n", name.c_str(), path.c_str(), mb);

    const MemoryReport glmMemory = measureLoadMemory(path, "glm");
    const MemoryReport loadMemory = measureLoadMemory(path, "load");
    const MemoryReport tinyMemory = measureLoadMemory(path, "tiny");
    std::printf("  peak resident memory of one load (a process of its own):\n");
    std::printf("  %-16s %12s %12s %12s %14s %14s\n", "reader", "before MiB", "peak MiB", "growth MiB", "model owns MiB",
                "growth - owned");
    for (const auto& [reader, m] : {std::pair<const char*, MemoryReport>{"glmReadOBJ", glmMemory},
                                    {"glmLoadOBJ", loadMemory},
                                    {"tinyobj LoadObj", tinyMemory}}) {
        if (!m.ok) {
            std::printf("  %-16s load failed\n", reader);
            continue;
        }
        const double growth = m.peakMiB - m.beforeMiB;
        std::printf("  %-16s %12.1f %12.1f %12.1f %14.1f %14.1f\n", reader, m.beforeMiB, m.peakMiB, growth, m.ownedMiB,
                    growth - m.ownedMiB);
    }
    std::printf("  (tinyobj's figure counts its attribute and index vectors.)\n");
    result.overMiB = glmMemory.peakMiB - glmMemory.beforeMiB - glmMemory.ownedMiB;
    result.memoryOk = glmMemory.ok && result.overMiB <= 64.0;
    result.loadOverMiB = loadMemory.peakMiB - loadMemory.beforeMiB - loadMemory.ownedMiB;

    warmPageCache(path);
    std::vector<double> glmTimes, loadTimes, tinyTimes;  // CPU seconds, user + sys
    std::vector<double> glmWalls, loadWalls, tinyWalls;  // wall seconds
    Counts glmCounts, loadCounts, tinyCounts;
    bool glmOk = true;
    bool loadOk = true;
    bool tinyOk = true;
    {
        BusyCore busy(options.busyCore);
        for (int rep = 0; rep < options.reps; ++rep) {
            auto run = [&](bool (*load)(const std::string&, Counts*, uint64_t*), Counts* counts, bool* ok,
                           std::vector<double>* cpu, std::vector<double>* wall) {
                if (!*ok) return;
                const double wallStart = now();
                const double cpuStart = cpuSecondsOfProcess();
                *ok = load(path, counts, nullptr);
                const double used = cpuSecondsOfProcess() - cpuStart;
                if (!*ok) return;
                cpu->push_back(used);
                wall->push_back(now() - wallStart);
            };
            // The two library readers take turns first, so that neither
            // always follows tinyobj's large frees.
            if (rep % 2 == 0) {
                run(loadGlm, &glmCounts, &glmOk, &glmTimes, &glmWalls);
                run(loadGlmLoad, &loadCounts, &loadOk, &loadTimes, &loadWalls);
            } else {
                run(loadGlmLoad, &loadCounts, &loadOk, &loadTimes, &loadWalls);
                run(loadGlm, &glmCounts, &glmOk, &glmTimes, &glmWalls);
            }
            run(loadTiny, &tinyCounts, &tinyOk, &tinyTimes, &tinyWalls);
            if (glmOk && loadOk && tinyOk) {
                std::printf("  rep %d: glmReadOBJ CPU %.3f s wall %.3f s   glmLoadOBJ CPU %.3f s wall %.3f s   "
                            "tinyobj LoadObj CPU %.3f s wall %.3f s\n",
                            rep + 1, glmTimes.back(), glmWalls.back(), loadTimes.back(), loadWalls.back(),
                            tinyTimes.back(), tinyWalls.back());
            }
        }
    }
    if (!glmOk || !loadOk || !tinyOk) {
        std::printf("  %s failed\n", !glmOk ? "glmReadOBJ" : !loadOk ? "glmLoadOBJ" : "tinyobj LoadObj");
        return result;
    }
    std::printf("\n  %-16s %12s %12s %14s %14s\n", "reader", "median wall s", "median MB/s", "median CPU s",
                "CPU ms per MB");
    std::printf("  %-16s %12.3f %12.1f %14.3f %14.2f\n", "glmReadOBJ", median(glmWalls), mb / median(glmWalls),
                median(glmTimes), median(glmTimes) / mb * 1e3);
    std::printf("  %-16s %12.3f %12.1f %14.3f %14.2f\n", "glmLoadOBJ", median(loadWalls), mb / median(loadWalls),
                median(loadTimes), median(loadTimes) / mb * 1e3);
    std::printf("  %-16s %12.3f %12.1f %14.3f %14.2f\n", "tinyobj LoadObj", median(tinyWalls), mb / median(tinyWalls),
                median(tinyTimes), median(tinyTimes) / mb * 1e3);
    result.cpuRatio = median(glmTimes) / median(tinyTimes);
    result.wallRatio = median(tinyWalls) / median(glmWalls);
    result.countsOk = glmCounts == tinyCounts && loadCounts == glmCounts;
    result.loadCpuRatio = median(loadTimes) / median(glmTimes);
    result.loadWallRatio = median(loadWalls) / median(glmWalls);
    std::printf("  CPU per MB, glmReadOBJ / LoadObj: %.2fx (target <= 0.5x: %s)\n", result.cpuRatio,
                result.cpuRatio <= 0.5 ? "met" : "NOT met");
    std::printf("  wall time, LoadObj / glmReadOBJ: %.2fx (best %.2fx; target >= %.1fx: %s)\n", result.wallRatio,
                best(tinyWalls) / best(glmWalls), wallTarget, result.wallRatio >= wallTarget ? "met" : "NOT met");
    std::printf("  peak memory of a load beyond the model's arrays: %.1f MiB (target <= 64 MiB: %s)\n", result.overMiB,
                result.memoryOk ? "met" : "NOT met");
    std::printf("  glmLoadOBJ / glmReadOBJ: CPU %.3fx, wall %.3fx (best %.3fx), memory beyond the arrays %.1f MiB vs %.1f MiB\n",
                result.loadCpuRatio, result.loadWallRatio, best(loadWalls) / best(glmWalls), result.loadOverMiB,
                result.overMiB);
    std::printf("  counts  glm: %llu v, %llu vt, %llu vn, %llu triangles;  tinyobj: %llu v, %llu vt, %llu vn, %llu triangles: %s\n",
                (unsigned long long)glmCounts.vertices, (unsigned long long)glmCounts.texcoords,
                (unsigned long long)glmCounts.normals, (unsigned long long)glmCounts.triangles,
                (unsigned long long)tinyCounts.vertices, (unsigned long long)tinyCounts.texcoords,
                (unsigned long long)tinyCounts.normals, (unsigned long long)tinyCounts.triangles,
                result.countsOk ? "same" : "DIFFERENT");
    return result;
}

void benchRead(const Options& options) {
    const bool busy = options.busyCore >= 0;
    std::printf("== Reading%s\n", busy ? (" with a CPU-bound process pinned to core " + std::to_string(options.busyCore)).c_str()
                                       : "");
    std::vector<FileResult> results;
    if (!options.file.empty()) {
        results.push_back(benchFile(options.file, "given file", busy ? 2.5 : 4.0, options));
    } else {
        std::string directory = options.dir;
        const bool removeAfter = directory.empty();
        if (removeAfter) {
            const char* tmp = std::getenv("TMPDIR");
            std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/glm_bench.XXXXXX";
            std::vector<char> name(pattern.begin(), pattern.end());
            name.push_back('\0');
            if (mkdtemp(name.data()) == nullptr) {
                std::perror("mkdtemp");
                std::exit(1);
            }
            directory = name.data();
        }
        struct Generated {
            Layout layout;
            double megabytes;
            double wallTarget;  // on a quiet machine
        };
        const Generated files[] = {{Layout::Interleaved, options.megabytes, 4.0},
                                   {Layout::Interleaved, options.largeMegabytes, 4.0},
                                   {Layout::VerticesFirst, options.megabytes, 5.0},
                                   {Layout::NormalsAndPlain, options.megabytes, 4.0}};
        for (const Generated& file : files) {
            if (!(file.megabytes > 0)) continue;
            const char* stem = file.layout == Layout::Interleaved     ? "interleaved"
                               : file.layout == Layout::VerticesFirst ? "vertices_first"
                                                                      : "normals_and_plain";
            const std::string path = directory + "/glm_bench_" + stem + "_" + std::to_string(static_cast<int>(file.megabytes)) + ".obj";
            if (removeAfter || fileSize(path) == 0) {
                const double start = now();
                const uint64_t bytes = generateObj(path, file.megabytes, file.layout);
                std::printf("\n  generated %s: %.1f MB in %.1f s\n", path.c_str(), bytes / kMB, now() - start);
            }
            char name[96];
            std::snprintf(name, sizeof name, "%s, %.0f MB", layoutName(file.layout), file.megabytes);
            results.push_back(benchFile(path, name, busy ? 2.5 : file.wallTarget, options));
            if (removeAfter) std::remove(path.c_str());
        }
        if (removeAfter) rmdir(directory.c_str());
    }

    std::printf("\n== Reading summary (medians of %d loads%s)\n", options.reps, busy ? ", second core busy" : "");
    std::printf("  %-44s %10s %12s %16s %14s %8s\n", "file", "CPU ratio", "wall ratio", "memory - model",
                "Load/Read", "targets");
    for (const FileResult& r : results) {
        const bool met = r.cpuRatio > 0 && r.cpuRatio <= 0.5 && r.wallRatio >= r.wallTarget && r.memoryOk && r.countsOk &&
                         r.loadCpuRatio <= 1.1 && r.loadWallRatio <= 1.1;
        char wall[32];
        std::snprintf(wall, sizeof wall, "%.2fx/%.1fx", r.wallRatio, r.wallTarget);
        char load[32];
        std::snprintf(load, sizeof load, "%.2fx/%.2fx", r.loadCpuRatio, r.loadWallRatio);
        std::printf("  %-44s %9.2fx %12s %12.1f MiB %14s %8s\n", r.name.c_str(), r.cpuRatio, wall, r.overMiB, load,
                    met ? "met" : "NOT met");
    }
    std::printf("  (CPU ratio: glmReadOBJ's user + sys time per MB over LoadObj's, target <= 0.5x; wall ratio: LoadObj's\n"
                "   wall time over glmReadOBJ's, against its target; memory: a load's peak beyond the model's arrays, <= 64 MiB;\n"
                "   Load/Read: glmLoadOBJ's CPU and wall time over glmReadOBJ's, target <= 1.1x each.)\n");
}

// ---------------------------------------------------------------------------
// Synthetic models for weld and normals, allocated as the reader allocates so
// that glmDelete releases them.

GlmModel* newModel(uint32_t numvertices, uint32_t numtriangles) {
    GlmModel* model = static_cast<GlmModel*>(std::calloc(1, sizeof(GlmModel)));
    model->pathname = strdup("synthetic.obj");
    model->numvertices = numvertices;
    model->vertices = static_cast<float*>(std::calloc(3ull * (numvertices + 1ull), sizeof(float)));
    model->numtriangles = numtriangles;
    model->triangles = static_cast<GlmTriangle*>(std::calloc(numtriangles > 0 ? numtriangles : 1, sizeof(GlmTriangle)));
    GlmGroup* group = static_cast<GlmGroup*>(std::calloc(1, sizeof(GlmGroup)));
    group->name = strdup("default");
    group->numtriangles = numtriangles;
    group->triangles = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * (numtriangles > 0 ? numtriangles : 1)));
    for (uint32_t t = 0; t < numtriangles; ++t) {
        group->triangles[t] = t;
        GlmTriangle& triangle = model->triangles[t];
        for (int k = 0; k < 3; ++k) triangle.nindices[k] = triangle.tindices[k] = GLM_NO_INDEX;
        triangle.findex = GLM_NO_INDEX;
    }
    model->groups = group;
    model->numgroups = 1;
    return model;
}

GlmModel* copyModel(const GlmModel* source) {
    GlmModel* model = newModel(source->numvertices, source->numtriangles);
    std::memcpy(model->vertices, source->vertices, 3ull * (source->numvertices + 1ull) * sizeof(float));
    std::memcpy(model->triangles, source->triangles, source->numtriangles * sizeof(GlmTriangle));
    return model;
}

// A weld case: the model and, for every vertex, the index glmWeld must give it.
struct WeldCase {
    GlmModel* model = nullptr;
    std::vector<uint32_t> expected;  // 1-based, entry 0 unused
    uint32_t unique = 0;
    float epsilon = 0.01f;
};

// Vertex i is a near copy of point pointOf[i - 1]: within 0.4 epsilon of it
// on each axis, while points lie 1.0 apart, so a vertex merges exactly with
// the first copy of its own point met before it. Consecutive vertex triples
// form the triangles.
WeldCase makeWeldCase(const std::vector<uint32_t>& pointOf, uint32_t points,
                      const std::function<void(uint32_t, float*)>& position, uint64_t seed) {
    WeldCase weld;
    const uint32_t n = static_cast<uint32_t>(pointOf.size());
    weld.model = newModel(n, n / 3);
    Random random(seed);
    std::vector<uint32_t> firstIndex(points, 0);
    weld.expected.assign(n + 1, 0);
    const double jitter = 0.4 * weld.epsilon;
    for (uint32_t i = 1; i <= n; ++i) {
        const uint32_t p = pointOf[i - 1];
        float point[3];
        position(p, point);
        float* v = weld.model->vertices + 3ull * i;
        for (int a = 0; a < 3; ++a) v[a] = point[a] + static_cast<float>((random.unit() - 0.5) * jitter);
        if (firstIndex[p] == 0) firstIndex[p] = ++weld.unique;
        weld.expected[i] = firstIndex[p];
    }
    for (uint32_t t = 0; t < weld.model->numtriangles; ++t) {
        for (uint32_t k = 0; k < 3; ++k) weld.model->triangles[t].vindices[k] = 3 * t + k + 1;
    }
    return weld;
}

// The usual thing to weld: a triangle soup, every triangle of a square grid
// with corners of its own, in row order (about six copies of each point).
WeldCase makeSoupCase(uint32_t n) {
    const uint32_t side = static_cast<uint32_t>(std::ceil(std::sqrt(n / 6.0))) + 2;
    std::vector<uint32_t> pointOf;
    pointOf.reserve(n);
    for (uint32_t r = 0; r + 1 < side && pointOf.size() + 3 <= n; ++r) {
        for (uint32_t c = 0; c + 1 < side && pointOf.size() + 3 <= n; ++c) {
            const uint32_t a = r * side + c;
            const uint32_t triangles[2][3] = {{a, a + side, a + side + 1}, {a, a + side + 1, a + 1}};
            for (const auto& triangle : triangles) {
                if (pointOf.size() + 3 > n) break;
                pointOf.insert(pointOf.end(), triangle, triangle + 3);
            }
        }
    }
    auto position = [side](uint32_t p, float* out) {
        out[0] = static_cast<float>(p % side);
        out[1] = static_cast<float>(std::sin((p % side) * 0.3));
        out[2] = static_cast<float>(p / side);
    };
    return makeWeldCase(pointOf, side * side, position, n);
}

// The hard case for caches: four copies of each point of a 3D lattice, the
// copies scattered over the whole vertex array.
WeldCase makeScatteredCase(uint32_t n) {
    const uint32_t points = n / 4;
    const uint32_t side = static_cast<uint32_t>(std::ceil(std::cbrt(static_cast<double>(points))));
    Random random(n);
    std::vector<uint32_t> pointOf(n);
    for (uint32_t& p : pointOf) p = static_cast<uint32_t>(random.next() % points);
    auto position = [side](uint32_t p, float* out) {
        out[0] = static_cast<float>(p % side);
        out[1] = static_cast<float>((p / side) % side);
        out[2] = static_cast<float>(p / side / side);
    };
    return makeWeldCase(pointOf, points, position, n + 1);
}

bool weldResultIsRight(const WeldCase& weld, const GlmModel* welded) {
    if (welded->numvertices != weld.unique) return false;
    const GlmModel* original = weld.model;
    for (uint32_t t = 0; t < original->numtriangles; ++t) {
        for (int k = 0; k < 3; ++k) {
            if (welded->triangles[t].vindices[k] != weld.expected[original->triangles[t].vindices[k]]) return false;
        }
    }
    // Each unique vertex keeps the exact position of its first occurrence.
    uint32_t seen = 0;
    for (uint32_t i = 1; i <= original->numvertices; ++i) {
        if (weld.expected[i] > seen) {
            seen = weld.expected[i];
            const float* kept = welded->vertices + 3ull * seen;
            const float* own = original->vertices + 3ull * i;
            if (kept[0] != own[0] || kept[1] != own[1] || kept[2] != own[2]) return false;
        }
    }
    return true;
}

void benchWeldLayout(const char* title, WeldCase (*make)(uint32_t), int reps) {
    std::printf("  %s\n", title);
    std::printf("  %10s %10s %12s %14s %8s\n", "vertices", "unique", "best CPU ms", "ns per vertex", "result");
    double perVertexSmall = 0;
    double perVertexLarge = 0;
    double lastSeconds = 0;
    for (uint32_t n : {10000u, 100000u, 1000000u}) {
        // A cost that grew from 10 to 100 thousand vertices keeps growing:
        // a quadratic weld would need minutes for a million.
        const double projected = lastSeconds * 10 * (perVertexSmall > 0 ? perVertexLarge / perVertexSmall : 1.0);
        if (n == 1000000u && projected > 60.0) {
            std::printf("  %10u skipped: would take about %.0f s at the growth seen so far\n", n, projected);
            perVertexLarge = 0;
            break;
        }
        WeldCase weld = make(n);
        // Small sizes repeat more often: a single run is too short to time.
        const int runs = n <= 10000u ? std::max(reps, 20) : std::max(reps, 1);
        std::vector<double> times;
        bool right = true;
        for (int r = 0; r < runs; ++r) {
            GlmModel* model = copyModel(weld.model);
            times.push_back(timeIt([&] { glmWeld(model, weld.epsilon); }));
            if (r == 0) right = weldResultIsRight(weld, model);
            glmDelete(model);
            if (times.back() > 5.0) break;
        }
        lastSeconds = best(times);
        const double perVertex = lastSeconds / weld.model->numvertices * 1e9;
        if (n == 10000u) perVertexSmall = perVertex;
        perVertexLarge = perVertex;
        std::printf("  %10u %10u %12.3f %14.1f %8s\n", weld.model->numvertices, weld.unique, lastSeconds * 1e3, perVertex,
                    right ? "exact" : "WRONG");
        glmDelete(weld.model);
    }
    if (perVertexSmall > 0 && perVertexLarge > 0) {
        const double ratio = perVertexLarge / perVertexSmall;
        std::printf("  per-vertex cost 1 million / 10 thousand: %.2fx; target <= 2x: %s\n", ratio, ratio <= 2.0 ? "met" : "NOT met");
    }
}

void benchWeld(int reps) {
    std::printf("\n== glmWeld, epsilon 0.01, copies within 0.4 epsilon of points 1.0 apart\n");
    benchWeldLayout("triangle soup of a grid in row order (about 6 copies of each point)", makeSoupCase, reps);
    benchWeldLayout("4 copies of each point of a lattice, scattered over the array", makeScatteredCase, reps);
}

// A height field of side x side vertices, two triangles per cell.
GlmModel* makeGrid(uint32_t side) {
    const uint32_t cells = (side - 1) * (side - 1);
    GlmModel* model = newModel(side * side, 2 * cells);
    for (uint32_t r = 0; r < side; ++r) {
        for (uint32_t c = 0; c < side; ++c) {
            float* v = model->vertices + 3ull * (r * side + c + 1);
            v[0] = static_cast<float>(c);
            v[1] = static_cast<float>(std::sin(c * 0.3) * std::cos(r * 0.2));
            v[2] = static_cast<float>(r);
        }
    }
    uint32_t t = 0;
    for (uint32_t r = 0; r + 1 < side; ++r) {
        for (uint32_t c = 0; c + 1 < side; ++c) {
            const uint32_t a = r * side + c + 1;
            const uint32_t b = a + 1;
            const uint32_t d = a + side;
            const uint32_t e = d + 1;
            const uint32_t first[3] = {a, d, e};
            const uint32_t second[3] = {a, e, b};
            std::memcpy(model->triangles[t++].vindices, first, sizeof first);
            std::memcpy(model->triangles[t++].vindices, second, sizeof second);
        }
    }
    return model;
}

void benchNormals(int reps) {
    std::printf("\n== Normals of a wavy grid (crease angle 90, all corners replaced)\n");
    std::printf("  %10s %10s %10s %16s %16s %18s %18s\n", "vertices", "triangles", "corners", "facet CPU ms", "vertex CPU ms",
                "facet ns/corner", "vertex ns/corner");
    double facetSmall = 0, vertexSmall = 0, facetLarge = 0, vertexLarge = 0;
    for (uint32_t side : {100u, 1000u}) {
        GlmModel* model = makeGrid(side);
        const uint64_t corners = 3ull * model->numtriangles;
        const int runs = side <= 100u ? std::max(reps, 20) : std::max(reps, 1);
        std::vector<double> facet, vertex;
        for (int r = 0; r < runs; ++r) {
            facet.push_back(timeIt([&] { glmFacetNormals(model); }));
            vertex.push_back(timeIt([&] { glmVertexNormals(model, 90.0f, false); }));
        }
        const double facetPerCorner = best(facet) / corners * 1e9;
        const double vertexPerCorner = best(vertex) / corners * 1e9;
        std::printf("  %10u %10u %10llu %16.3f %16.3f %18.2f %18.2f\n", model->numvertices, model->numtriangles,
                    (unsigned long long)corners, best(facet) * 1e3, best(vertex) * 1e3, facetPerCorner, vertexPerCorner);
        if (side == 100u) {
            facetSmall = facetPerCorner;
            vertexSmall = vertexPerCorner;
        } else {
            facetLarge = facetPerCorner;
            vertexLarge = vertexPerCorner;
        }
        glmDelete(model);
    }
    if (facetSmall > 0 && vertexSmall > 0) {
        std::printf("  per-corner cost 1 million / 10 thousand vertices: glmFacetNormals %.2fx, glmVertexNormals %.2fx\n",
                    facetLarge / facetSmall, vertexLarge / vertexSmall);
    }
}

[[noreturn]] void usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--mb N] [--large-mb N] [--reps N] [--dir DIR | --file OBJ] [--busy-core CPU]\n"
                 "          [--no-read] [--no-weld] [--no-normals]\n"
                 "  --mb N       size of the generated OBJ files in MB (default 120)\n"
                 "  --large-mb N size of the large interleaved file in MB (default 230; 0 leaves it out)\n"
                 "  --busy-core CPU  keep core CPU busy with a spinning process while loads are timed\n"
                 "  --reps N     repetitions of each timed load (default 3)\n"
                 "  --dir DIR    generate the OBJ files into DIR and keep them (reused when present)\n"
                 "  --file OBJ   time an existing OBJ instead of generating one\n",
                 program);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--measure-load") == 0) return measureLoad(argv[2], argv[3]);
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usage(argv[0]);
            return argv[++i];
        };
        if (arg == "--mb") {
            options.megabytes = std::atof(value());
            if (!(options.megabytes > 0)) usage(argv[0]);
        } else if (arg == "--large-mb") {
            options.largeMegabytes = std::atof(value());
        } else if (arg == "--busy-core") {
            options.busyCore = std::atoi(value());
            if (options.busyCore < 0) usage(argv[0]);
        } else if (arg == "--reps") {
            options.reps = std::atoi(value());
            if (options.reps < 1) usage(argv[0]);
        } else if (arg == "--dir") {
            options.dir = value();
        } else if (arg == "--file") {
            options.file = value();
        } else if (arg == "--no-read") {
            options.read = false;
        } else if (arg == "--no-weld") {
            options.weld = false;
        } else if (arg == "--no-normals") {
            options.normals = false;
        } else {
            usage(argv[0]);
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (options.read) benchRead(options);
    if (options.weld) benchWeld(options.reps);
    if (options.normals) benchNormals(options.reps);
    return 0;
}
