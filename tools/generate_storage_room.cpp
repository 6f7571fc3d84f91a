// generate_storage_room — writes the demo's scene: an indoor storage room as
// "INDOOR_STORAGE.obj" with its material library and procedurally drawn
// textures, and the three path files of the camera and the two lights.
//
// Usage: generate_storage_room [OUTPUT_DIRECTORY]   (default: the current directory)
//
// The output depends on nothing but this source: a fixed-seed generator of
// our own drives every random choice, and nothing reads the clock or depends
// on memory addresses, so two runs write byte-identical files.
//
// Geometry is written in scene units (about one metre each); the demo scales
// the model by 5 when it loads it. The path files are read by the demo in
// world units, after that scale, so they are written already multiplied.
#include <IL/il.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The demo multiplies every vertex by this on loading.
constexpr double kWorldScale = 5.0;

// ---------------------------------------------------------------- maths

struct V3 {
    double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(V3 a) { return std::sqrt(dot(a, a)); }
V3 normalized(V3 a) {
    double l = length(a);
    return l > 0 ? a * (1.0 / l) : a;
}

// Orthonormal frame of an object: local x, y, z axes in room coordinates.
struct Frame {
    V3 ax{1, 0, 0}, ay{0, 1, 0}, az{0, 0, 1};
    V3 apply(V3 local) const { return ax * local.x + ay * local.y + az * local.z; }
};
Frame yawFrame(double degrees) {
    double a = degrees * kPi / 180.0;
    Frame f;
    f.ax = {std::cos(a), 0, -std::sin(a)};
    f.az = {std::sin(a), 0, std::cos(a)};
    return f;
}

// ---------------------------------------------------------------- random numbers

// splitmix64: small, fast and identical on every platform.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1), from the top 53 bits.
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int below(int n) { return int(next() % uint64_t(n)); }

private:
    uint64_t state_;
};

// Lattice hash and value noise for the textures; periodic in `period` cells so
// that the drawn textures tile without seams.
uint32_t hash3(int x, int y, uint32_t seed) {
    uint32_t h = seed * 0x27d4eb2du ^ uint32_t(x) * 0x85ebca6bu ^ uint32_t(y) * 0xc2b2ae35u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}
double lattice(int x, int y, int period, uint32_t seed) {
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    return (hash3(x, y, seed) & 0xFFFFFF) / double(0xFFFFFF);
}
double smooth(double t) { return t * t * (3 - 2 * t); }
// Value noise in [0, 1] at (u, v) in cell units; period in cells.
double valueNoise(double u, double v, int period, uint32_t seed) {
    int x0 = int(std::floor(u)), y0 = int(std::floor(v));
    double fx = smooth(u - x0), fy = smooth(v - y0);
    double a = lattice(x0, y0, period, seed), b = lattice(x0 + 1, y0, period, seed);
    double c = lattice(x0, y0 + 1, period, seed), d = lattice(x0 + 1, y0 + 1, period, seed);
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}
// Fractal sum of octaves over a texture of side `size`; s, t in pixels.
double fbm(double s, double t, int size, int baseCells, int octaves, uint32_t seed) {
    double sum = 0, amplitude = 0.5, norm = 0;
    int cells = baseCells;
    for (int o = 0; o < octaves; ++o) {
        double scale = double(cells) / size;
        sum += amplitude * valueNoise(s * scale, t * scale, cells, seed + uint32_t(o) * 101u);
        norm += amplitude;
        amplitude *= 0.5;
        cells *= 2;
    }
    return sum / norm;
}

// ---------------------------------------------------------------- textures

struct Image {
    int size = 0;
    std::vector<unsigned char> rgb;  // rows top to bottom, as the picture is seen
    explicit Image(int side) : size(side), rgb(size_t(side) * side * 3) {}
    void set(int x, int y, double r, double g, double b) {
        unsigned char* p = &rgb[(size_t(y) * size + x) * 3];
        auto byte = [](double c) { return (unsigned char)std::lround(std::clamp(c, 0.0, 1.0) * 255.0); };
        p[0] = byte(r);
        p[1] = byte(g);
        p[2] = byte(b);
    }
};

// Planks running along the picture's width, each with its own tone and grain.
Image drawWood() {
    const int n = 512, planks = 4;
    Image img(n);
    const int plank = n / planks;
    for (int y = 0; y < n; ++y) {
        int p = y / plank;
        double tone = 0.85 + 0.3 * lattice(p, 7, 64, 11);
        double inPlank = (y % plank) / double(plank);
        for (int x = 0; x < n; ++x) {
            double warp = fbm(x, y, n, 4, 3, 21 + p) * 40.0;
            double grain = 0.5 + 0.5 * std::sin((y + warp) * 0.45 + 3.0 * fbm(x, y, n, 8, 2, 33));
            double streak = fbm(x * 0.25, y * 4.0, n, 8, 3, 45 + p);
            double shade = tone * (0.78 + 0.14 * grain + 0.2 * (streak - 0.5));
            // Dark seams between the planks, and a knot now and then.
            double seam = std::min(inPlank, 1.0 - inPlank) * plank;
            if (seam < 2.5) shade *= 0.45 + 0.2 * seam;
            double kx = (x + 180 * p) % n - n / 2.0, ky = (y % plank) - plank / 2.0;
            double knot = std::sqrt(kx * kx * 0.08 + ky * ky);
            if (knot < 14) shade *= 0.7 + 0.3 * (knot / 14.0) + 0.05 * std::sin(knot * 1.7);
            img.set(x, y, 0.66 * shade, 0.47 * shade, 0.29 * shade);
        }
    }
    return img;
}

// Kraft board with a strip of packing tape and a white shipping label.
Image drawCardboard() {
    const int n = 256;
    Image img(n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            double fibre = fbm(x, y * 0.3, n, 16, 4, 71);
            double speck = lattice(x, y, n, 73) > 0.985 ? -0.12 : 0.0;
            double shade = 0.9 + 0.2 * (fibre - 0.5) + speck;
            double r = 0.72 * shade, g = 0.55 * shade, b = 0.35 * shade;
            // Corrugation shows as faint vertical ribs.
            double rib = 0.02 * std::sin(x * 2 * kPi / 8.0);
            r += rib, g += rib, b += rib;
            if (y >= 112 && y < 144) {  // tape
                double gloss = 0.06 * std::sin(x * 0.07 + y * 0.3);
                r = 0.80 + gloss, g = 0.66 + gloss, b = 0.44 + gloss;
                if (y == 112 || y == 143) r *= 0.8, g *= 0.8, b *= 0.8;
            }
            if (x >= 150 && x < 226 && y >= 170 && y < 222) {  // label
                r = g = b = 0.93;
                bool bar = y >= 200 && y < 216 && x >= 158 && x < 218 &&
                           (hash3(x / 2, 0, 91) & 1) == 0;
                bool text = (y == 178 || y == 184 || y == 190) && x >= 158 && x < 158 + 12 * ((y / 6) % 5 + 1);
                if (bar || text) r = g = b = 0.12;
            }
            img.set(x, y, r, g, b);
        }
    }
    return img;
}

// Painted concrete blocks in running bond: 4 blocks across, 8 courses high.
Image drawBlockWall() {
    const int n = 512, bw = 128, bh = 64;
    Image img(n);
    for (int y = 0; y < n; ++y) {
        int course = y / bh;
        int shift = (course % 2) * (bw / 2);
        for (int x = 0; x < n; ++x) {
            int xs = (x + shift) % n;
            int mx = xs % bw, my = y % bh;
            int edge = std::min(std::min(mx, bw - 1 - mx), std::min(my, bh - 1 - my));
            double paint = 0.84 + 0.08 * (fbm(x, y, n, 32, 3, 121) - 0.5) +
                           0.05 * (lattice(xs / bw, course, 64, 123) - 0.5);
            double pit = lattice(x, y, n, 125) > 0.99 ? -0.1 : 0.0;
            double shade = paint + pit;
            if (edge < 3) shade *= 0.72 + 0.06 * edge;  // mortar joint
            img.set(x, y, 0.93 * shade, 0.91 * shade, 0.86 * shade);
        }
    }
    return img;
}

// Floor slab: grey concrete with aggregate specks, stains and a saw-cut joint
// along two edges (the texture repeats every 4 scene units).
Image drawConcrete() {
    const int n = 256;
    Image img(n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            double base = 0.62 + 0.18 * (fbm(x, y, n, 8, 5, 151) - 0.5);
            double stain = fbm(x, y, n, 4, 3, 153);
            if (stain > 0.62) base -= (stain - 0.62) * 0.6;
            double h = lattice(x, y, n, 155);
            if (h > 0.97) base += 0.08;
            else if (h < 0.02) base -= 0.1;
            if (x < 2 || y < 2) base *= 0.8;  // joint
            img.set(x, y, base, base * 0.99, base * 0.96);
        }
    }
    return img;
}

// Brushed steel: fine horizontal streaks and a few scratches; tinted by the
// materials that use it (rack uprights, drums, door panels).
Image drawMetal() {
    const int n = 256;
    Image img(n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            double streak = fbm(x * 0.05, y * 2.0, n, 16, 4, 181);
            double blotch = fbm(x, y, n, 4, 3, 183);
            double shade = 0.78 + 0.16 * (streak - 0.5) + 0.1 * (blotch - 0.5);
            double scratch = std::fabs(std::fmod(x * 0.37 + y * 1.3 + 1000.0, 97.0) - 48.5);
            if (scratch < 0.6 && lattice(x / 16, y / 16, n / 16, 185) > 0.6) shade += 0.12;
            img.set(x, y, shade, shade, shade * 1.02);
        }
    }
    return img;
}

// Corrugated sheet: rounded ribs across the picture's width (roof panels and
// the slats of the roller door).
Image drawCorrugated() {
    const int n = 256, ribs = 8;
    Image img(n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            double phase = std::sin(y * 2 * kPi * ribs / n);
            double shade = 0.72 + 0.2 * phase + 0.06 * (fbm(x, y, n, 16, 3, 211) - 0.5);
            if (((y * ribs) % n) < ribs) shade *= 0.7;
            img.set(x, y, shade * 0.97, shade, shade * 1.03);
        }
    }
    return img;
}

bool writePng(const Image& img, const std::string& path) {
    ILuint name = 0;
    ilGenImages(1, &name);
    ilBindImage(name);
    ilEnable(IL_FILE_OVERWRITE);
    bool ok = ilTexImage(img.size, img.size, 1, 3, IL_RGB, IL_UNSIGNED_BYTE,
                         const_cast<unsigned char*>(img.rgb.data()));
    // ilTexImage takes the rows as bottom-up; ours run top to bottom, as the
    // PNG stores them, and saying so keeps DevIL from flipping the picture.
    if (ok) ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
    ok = ok && ilSaveImage(path.c_str());
    ilDeleteImages(1, &name);
    if (ilGetError() != IL_NO_ERROR) ok = false;
    if (!ok) std::fprintf(stderr, "generate_storage_room: cannot write \"%s\"\n", path.c_str());
    return ok;
}

// Binary PPM with the plainest header ("P6\n<w> <h>\n255\n"), so that the model
// library's own PPM reader takes it as well as DevIL does.
bool writePpm(const Image& img, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "generate_storage_room: cannot write \"%s\"\n", path.c_str());
        return false;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", img.size, img.size);
    bool ok = std::fwrite(img.rgb.data(), 1, img.rgb.size(), f) == img.rgb.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "generate_storage_room: cannot write \"%s\"\n", path.c_str());
    return ok;
}

// ---------------------------------------------------------------- OBJ building

struct Corner {
    int v, t, n;  // 1-based; t == 0 writes the v//n form
};
struct Face {
    int material;
    std::vector<Corner> corners;
};
struct Group {
    std::string name;
    std::vector<Face> faces;
};

struct Material {
    std::string name;
    double ka[3], kd[3], ks[3];
    double ns;         // MTL specular exponent, at most 100
    double d;          // 1 opaque, below 1 translucent
    std::string map;   // diffuse texture file, or empty
};

struct Box3 {
    V3 lo, hi;
};

// Formats a coordinate with at most four decimals and no trailing zeros, so
// equal values always give equal text (which the index sharing relies on).
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

class ObjBuilder {
public:
    int material(const std::string& name) const {
        for (size_t i = 0; i < materials.size(); ++i)
            if (materials[i].name == name) return int(i);
        std::fprintf(stderr, "generate_storage_room: no material \"%s\"\n", name.c_str());
        std::exit(1);
    }
    void useGroup(const std::string& name) {
        for (size_t i = 0; i < groups.size(); ++i)
            if (groups[i].name == name) {
                current_ = int(i);
                return;
            }
        groups.push_back({name, {}});
        current_ = int(groups.size()) - 1;
    }
    void useMaterial(const std::string& name) { currentMaterial_ = material(name); }
    bool textured() const { return !materials[size_t(currentMaterial_)].map.empty(); }

    int vertex(V3 p) { return index(vertexIndex_, vertexLines_, "v " + number(p.x) + " " + number(p.y) + " " + number(p.z)); }
    int texcoord(double u, double v) { return index(texIndex_, texLines_, "vt " + number(u) + " " + number(v)); }
    int normal(V3 n) {
        n = normalized(n);
        return index(normalIndex_, normalLines_, "vn " + number(n.x) + " " + number(n.y) + " " + number(n.z));
    }
    void face(std::vector<Corner> corners) {
        triangles += int(corners.size()) - 2;
        groups[size_t(current_)].faces.push_back({currentMaterial_, std::move(corners)});
    }
    // Solids that the camera and the lights must keep clear of.
    void addSolid(const Box3& b) { solids.push_back(b); }

    std::string objText(const std::string& mtllib) const;
    std::string mtlText() const;

    std::vector<Material> materials;
    std::vector<Group> groups;
    std::vector<Box3> solids;
    int triangles = 0;
    size_t vertexCount() const { return vertexLines_.size(); }
    size_t normalCount() const { return normalLines_.size(); }
    size_t texcoordCount() const { return texLines_.size(); }

private:
    static int index(std::unordered_map<std::string, int>& table, std::vector<std::string>& lines,
                     const std::string& line) {
        auto it = table.find(line);
        if (it != table.end()) return it->second;
        lines.push_back(line);
        int i = int(lines.size());
        table.emplace(line, i);
        return i;
    }
    std::unordered_map<std::string, int> vertexIndex_, texIndex_, normalIndex_;
    std::vector<std::string> vertexLines_, texLines_, normalLines_;
    int current_ = -1;
    int currentMaterial_ = 0;
};

std::string ObjBuilder::objText(const std::string& mtllib) const {
    std::string out;
    out += "# Indoor storage room for the shadow-mapping demo.\n";
    out += "# Written by tools/generate_storage_room; edit the generator, not this file.\n";
    out += "# Scene units are metres; the demo scales the model by 5.\n";
    out += "mtllib " + mtllib + "\n\n";
    for (const auto& l : vertexLines_) out += l + "\n";
    out += "\n";
    for (const auto& l : texLines_) out += l + "\n";
    out += "\n";
    for (const auto& l : normalLines_) out += l + "\n";
    for (const Group& g : groups) {
        out += "\ng " + g.name + "\n";
        // Faces keep their order within each material; the materials follow
        // in the order in which the group first used them.
        std::vector<int> order;
        for (const Face& f : g.faces)
            if (std::find(order.begin(), order.end(), f.material) == order.end()) order.push_back(f.material);
        for (int m : order) {
            out += "usemtl " + materials[size_t(m)].name + "\n";
            for (const Face& f : g.faces) {
                if (f.material != m) continue;
                out += "f";
                for (const Corner& c : f.corners) {
                    out += " " + std::to_string(c.v) + "/";
                    if (c.t) out += std::to_string(c.t);
                    out += "/" + std::to_string(c.n);
                }
                out += "\n";
            }
        }
    }
    return out;
}

std::string ObjBuilder::mtlText() const {
    std::string out = "# Materials of INDOOR_STORAGE.obj, written by tools/generate_storage_room.\n";
    for (const Material& m : materials) {
        out += "\nnewmtl " + m.name + "\n";
        out += "Ka " + number(m.ka[0]) + " " + number(m.ka[1]) + " " + number(m.ka[2]) + "\n";
        out += "Kd " + number(m.kd[0]) + " " + number(m.kd[1]) + " " + number(m.kd[2]) + "\n";
        out += "Ks " + number(m.ks[0]) + " " + number(m.ks[1]) + " " + number(m.ks[2]) + "\n";
        out += "Ns " + number(m.ns) + "\n";
        out += "d " + number(m.d) + "\n";
        out += "illum 2\n";
        if (!m.map.empty()) out += "map_Kd " + m.map + "\n";
    }
    return out;
}

// ---------------------------------------------------------------- shapes

// How a flat patch gets its texture coordinates.
struct UvMode {
    bool perFace = false;  // the whole face spans 0..1
    double tile = 1.0;     // otherwise: scene units per texture repeat
};

// A grid of nu x nv quads spanning origin + s*edgeU + t*edgeV, facing `facing`.
void patch(ObjBuilder& b, V3 origin, V3 edgeU, V3 edgeV, V3 facing, int nu, int nv, UvMode uv,
           double u0 = 0, double v0 = 0) {
    bool flip = dot(cross(edgeU, edgeV), facing) < 0;
    int n = b.normal(facing);
    bool tex = b.textured();
    double lu = length(edgeU), lv = length(edgeV);
    auto corner = [&](int i, int j) {
        double s = double(i) / nu, t = double(j) / nv;
        Corner c{b.vertex(origin + edgeU * s + edgeV * t), 0, n};
        if (tex) {
            if (uv.perFace)
                c.t = b.texcoord(s, t);
            else
                c.t = b.texcoord(u0 + s * lu / uv.tile, v0 + t * lv / uv.tile);
        }
        return c;
    };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            Corner a = corner(i, j), c1 = corner(i + 1, j), c2 = corner(i + 1, j + 1), d = corner(i, j + 1);
            if (flip)
                b.face({a, d, c2, c1});
            else
                b.face({a, c1, c2, d});
        }
}

int cells(double len, double cell) { return std::max(1, int(std::ceil(len / cell - 1e-9))); }

// A closed box with flat-shaded faces. Centre, half sizes along the frame's
// axes; faces are split into cells no longer than `cell` so that per-vertex
// spot lighting stays smooth on long members.
void box(ObjBuilder& b, V3 centre, V3 half, const Frame& f, UvMode uv, double cell = 0.5) {
    const V3 axes[3] = {f.ax, f.ay, f.az};
    const double h[3] = {half.x, half.y, half.z};
    for (int a = 0; a < 3; ++a) {
        int ua = (a + 1) % 3, va = (a + 2) % 3;
        // Texture u runs along the horizontal axis on side faces.
        if (a != 1 && ua == 1) std::swap(ua, va);
        for (int side = -1; side <= 1; side += 2) {
            V3 n = axes[a] * double(side);
            V3 eu = axes[ua] * (2 * h[ua]), ev = axes[va] * (2 * h[va]);
            V3 origin = centre + n * h[a] - axes[ua] * h[ua] - axes[va] * h[va];
            patch(b, origin, eu, ev, n, cells(2 * h[ua], cell), cells(2 * h[va], cell), uv);
        }
    }
    V3 lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    for (int i = 0; i < 8; ++i) {
        V3 p = centre + f.ax * (i & 1 ? h[0] : -h[0]) + f.ay * (i & 2 ? h[1] : -h[1]) + f.az * (i & 4 ? h[2] : -h[2]);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    b.addSolid({lo, hi});
}

// Axis-aligned box from its low and high corners.
void aabox(ObjBuilder& b, V3 lo, V3 hi, UvMode uv, double cell = 0.5) {
    box(b, (lo + hi) * 0.5, (hi - lo) * 0.5, Frame{}, uv, cell);
}

struct ProfilePoint {
    double r, y;
    bool crease;  // normals do not blend across this point
};

// A solid of revolution about the frame's y axis with smooth normals along
// the profile, closed by flat caps drawn as triangle fans in the v//n form.
void lathe(ObjBuilder& b, V3 base, const Frame& f, const std::vector<ProfilePoint>& prof, int segments,
           const std::string& sideMaterial, const std::string& capMaterial) {
    size_t m = prof.size();
    // Profile normals per band as (radial, axial).
    std::vector<std::pair<double, double>> band(m - 1);
    for (size_t i = 0; i + 1 < m; ++i) {
        double dr = prof[i + 1].r - prof[i].r, dy = prof[i + 1].y - prof[i].y;
        double l = std::sqrt(dr * dr + dy * dy);
        band[i] = {dy / l, -dr / l};
    }
    auto ring = [&](double r, double y, double angle) {
        return base + f.apply({r * std::cos(angle), y, -r * std::sin(angle)});
    };
    auto normalAt = [&](std::pair<double, double> pn, double angle) {
        return f.apply({pn.first * std::cos(angle), pn.second, -pn.first * std::sin(angle)});
    };
    b.useMaterial(sideMaterial);
    bool tex = b.textured();
    double height = prof.back().y - prof.front().y;
    for (size_t i = 0; i + 1 < m; ++i) {
        auto nLow = prof[i].crease || i == 0 ? band[i]
                                             : std::make_pair((band[i - 1].first + band[i].first) / 2,
                                                              (band[i - 1].second + band[i].second) / 2);
        auto nHigh = prof[i + 1].crease || i + 2 == m ? band[i]
                                                      : std::make_pair((band[i].first + band[i + 1].first) / 2,
                                                                       (band[i].second + band[i + 1].second) / 2);
        for (int s = 0; s < segments; ++s) {
            double a0 = 2 * kPi * s / segments, a1 = 2 * kPi * (s + 1) / segments;
            auto corner = [&](double r, double y, double a, std::pair<double, double> pn, int seg) {
                Corner c{b.vertex(ring(r, y, a)), 0, b.normal(normalAt(pn, a))};
                if (tex) c.t = b.texcoord(double(seg) / segments, (y - prof.front().y) / height);
                return c;
            };
            b.face({corner(prof[i].r, prof[i].y, a0, nLow, s), corner(prof[i].r, prof[i].y, a1, nLow, s + 1),
                    corner(prof[i + 1].r, prof[i + 1].y, a1, nHigh, s + 1),
                    corner(prof[i + 1].r, prof[i + 1].y, a0, nHigh, s)});
        }
    }
    // Caps: fans around the axis, facing down at the bottom and up at the top.
    b.useMaterial(capMaterial);
    for (int end = 0; end < 2; ++end) {
        const ProfilePoint& p = end == 0 ? prof.front() : prof.back();
        V3 facing = end == 0 ? f.ay * -1.0 : f.ay;
        int n = b.normal(facing);
        int centre = b.vertex(base + f.ay * p.y);
        for (int s = 0; s < segments; ++s) {
            double a0 = 2 * kPi * s / segments, a1 = 2 * kPi * (s + 1) / segments;
            Corner c0{centre, 0, n}, c1{b.vertex(ring(p.r, p.y, a0)), 0, n}, c2{b.vertex(ring(p.r, p.y, a1)), 0, n};
            if (end == 0)
                b.face({c0, c2, c1});
            else
                b.face({c0, c1, c2});
        }
    }
    double rmax = 0;
    for (const auto& p : prof) rmax = std::max(rmax, p.r);
    V3 lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    for (int i = 0; i < 8; ++i) {
        V3 p = base + f.ax * (i & 1 ? rmax : -rmax) + f.ay * (i & 2 ? prof.back().y : prof.front().y) +
               f.az * (i & 4 ? rmax : -rmax);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    b.addSolid({lo, hi});
}

// ---------------------------------------------------------------- the room

constexpr double kRoomX = 15.0, kRoomZ = 10.0, kRoomH = 6.0;
// Rack rows: along x from kRackX0, four bays, centred on these z values.
constexpr double kRackX0 = -12.5, kBay = 3.0, kRackDepth = 1.1, kRackHeight = 4.6;
constexpr int kBays = 4;
const double kRackRows[] = {-7.0, -2.0, 3.0};
const double kRackLevels[] = {0.15, 1.35, 2.55, 3.75};
// Openings: the roller door in the east wall and four windows in the north wall.
constexpr double kDoorZ0 = -2.5, kDoorZ1 = 2.5, kDoorTop = 4.5;
const double kWindowX[] = {-9.0, -3.0, 3.0, 9.0};
constexpr double kWindowHalf = 1.0, kWindowY0 = 3.5, kWindowY1 = 5.0;
constexpr double kReveal = 0.3;

// Diffuse colours multiply the textures. Ambient is a quarter of the diffuse
// colour: the demo's lights have no ambient part, but other viewers use it.
// Translucent materials keep d at 0.5 or above, since the demo's alpha test
// drops every fragment below 0.5; they are drawn without depth writes, so
// window panes and plastic wrap cast no shadow.
void defineMaterials(ObjBuilder& b) {
    auto add = [&](const char* name, double kd0, double kd1, double kd2, double ks, double ns, double d,
                   const char* map) {
        Material m;
        m.name = name;
        m.kd[0] = kd0, m.kd[1] = kd1, m.kd[2] = kd2;
        for (int i = 0; i < 3; ++i) m.ka[i] = m.kd[i] * 0.25, m.ks[i] = ks;
        m.ns = ns;
        m.d = d;
        m.map = map;
        b.materials.push_back(m);
    };
    add("floor_concrete", 0.72, 0.72, 0.72, 0.08, 12, 1, "concrete.ppm");
    add("floor_marking", 0.85, 0.68, 0.08, 0.15, 20, 1, "");
    add("wall_paint", 0.62, 0.62, 0.6, 0.04, 8, 1, "blockwall.png");
    add("wall_band", 0.32, 0.42, 0.55, 0.06, 10, 1, "blockwall.png");
    add("ceiling_sheet", 0.5, 0.52, 0.55, 0.1, 20, 1, "corrugated.png");
    add("steel_beam", 0.42, 0.44, 0.47, 0.3, 40, 1, "");
    add("lamp_housing", 0.55, 0.57, 0.6, 0.4, 60, 1, "");
    add("lamp_diffuser", 0.95, 0.95, 0.9, 0.5, 80, 1, "");
    add("rack_upright", 0.22, 0.36, 0.62, 0.35, 50, 1, "metal.ppm");
    add("rack_beam", 0.9, 0.42, 0.08, 0.3, 40, 1, "");
    add("shelf_wood", 0.62, 0.58, 0.52, 0.05, 10, 1, "wood.png");
    add("cardboard", 0.68, 0.66, 0.62, 0.05, 8, 1, "cardboard.png");
    add("cardboard_dark", 0.5, 0.46, 0.4, 0.05, 8, 1, "cardboard.png");
    add("crate_wood", 0.66, 0.6, 0.5, 0.05, 10, 1, "wood.png");
    add("crate_batten", 0.45, 0.38, 0.3, 0.05, 10, 1, "wood.png");
    add("pallet_wood", 0.72, 0.66, 0.55, 0.05, 10, 1, "wood.png");
    add("drum_blue", 0.18, 0.32, 0.62, 0.6, 70, 1, "metal.ppm");
    add("drum_red", 0.66, 0.14, 0.1, 0.6, 70, 1, "metal.ppm");
    add("drum_lid", 0.4, 0.41, 0.43, 0.5, 60, 1, "");
    add("door_panel", 0.58, 0.6, 0.62, 0.3, 40, 1, "corrugated.png");
    add("door_frame", 0.88, 0.7, 0.06, 0.2, 30, 1, "");
    add("window_frame", 0.75, 0.76, 0.78, 0.3, 40, 1, "");
    add("outside", 0.18, 0.24, 0.36, 0.0, 1, 1, "");
    add("window_glass", 0.55, 0.7, 0.8, 0.9, 100, 0.6, "");
    add("plastic_wrap", 0.8, 0.82, 0.85, 0.8, 90, 0.55, "");
}

bool inDoor(double z, double y) { return z > kDoorZ0 && z < kDoorZ1 && y < kDoorTop; }
bool inWindow(double x, double y) {
    for (double c : kWindowX)
        if (x > c - kWindowHalf && x < c + kWindowHalf && y > kWindowY0 && y < kWindowY1) return true;
    return false;
}

void buildShell(ObjBuilder& b) {
    const double cell = 0.5;
    // Floor: fine cells so that the spot lights' per-vertex lighting is smooth.
    b.useGroup("floor");
    b.useMaterial("floor_concrete");
    UvMode slab{false, 4.0};
    for (double z = -kRoomZ; z < kRoomZ - 1e-9; z += cell)
        for (double x = -kRoomX; x < kRoomX - 1e-9; x += cell)
            patch(b, {x, 0, z}, {cell, 0, 0}, {0, 0, cell}, {0, 1, 0}, 1, 1, slab, (x + kRoomX) / 4.0,
                  (z + kRoomZ) / 4.0);
    // Threshold under the roller door.
    patch(b, {kRoomX, 0, kDoorZ0}, {kReveal, 0, 0}, {0, 0, kDoorZ1 - kDoorZ0}, {0, 1, 0}, 1, 10, slab);
    // Painted aisle lines along the rack rows and a loading bay at the door.
    // They lie flat on the floor, so they are no obstacle for the paths.
    b.useMaterial("floor_marking");
    const size_t solidsBeforeLines = b.solids.size();
    const double lineW = 0.08, lineH = 0.006;
    for (double zc : kRackRows)
        for (int side = -1; side <= 1; side += 2) {
            double z = zc + side * (kRackDepth / 2 + 0.35);
            aabox(b, {kRackX0 - 0.3, 0, z - lineW / 2}, {kRackX0 + kBays * kBay + 0.3, lineH, z + lineW / 2}, {});
        }
    aabox(b, {10.0, 0, -3.2 - lineW / 2}, {kRoomX - 0.05, lineH, -3.2 + lineW / 2}, {});
    aabox(b, {10.0, 0, 3.2 - lineW / 2}, {kRoomX - 0.05, lineH, 3.2 + lineW / 2}, {});
    aabox(b, {10.0 - lineW, 0, -3.2 - lineW / 2}, {10.0, lineH, 3.2 + lineW / 2}, {});
    b.solids.resize(solidsBeforeLines);

    // Walls: block texture above a painted band, with the door and window
    // openings left out of the grid and lined by reveals.
    b.useGroup("walls");
    UvMode blocks{false, 2.0};
    struct Wall {
        V3 origin, along;  // along: unit vector, wall runs for `len`
        double len;
        V3 inward;
    };
    const Wall walls[] = {
        {{-kRoomX, 0, -kRoomZ}, {1, 0, 0}, 2 * kRoomX, {0, 0, 1}},   // north, windows
        {{kRoomX, 0, kRoomZ}, {-1, 0, 0}, 2 * kRoomX, {0, 0, -1}},   // south
        {{-kRoomX, 0, kRoomZ}, {0, 0, -1}, 2 * kRoomZ, {1, 0, 0}},   // west
        {{kRoomX, 0, -kRoomZ}, {0, 0, 1}, 2 * kRoomZ, {-1, 0, 0}},   // east, door
    };
    for (int w = 0; w < 4; ++w) {
        const Wall& wall = walls[w];
        for (double y = 0; y < kRoomH - 1e-9; y += cell)
            for (double s = 0; s < wall.len - 1e-9; s += cell) {
                V3 p = wall.origin + wall.along * s;
                double mx = p.x + wall.along.x * cell / 2, mz = p.z + wall.along.z * cell / 2, my = y + cell / 2;
                if (w == 0 && inWindow(mx, my)) continue;
                if (w == 3 && inDoor(mz, my)) continue;
                b.useMaterial(y < 1.0 - 1e-9 ? "wall_band" : "wall_paint");
                patch(b, p + V3{0, y, 0}, wall.along * cell, {0, cell, 0}, wall.inward, 1, 1, blocks,
                      s / blocks.tile, y / blocks.tile);
            }
    }
    b.useMaterial("wall_paint");
    // Window reveals and the view out: a dusk-blue backdrop behind each pane.
    for (double c : kWindowX) {
        double x0 = c - kWindowHalf, x1 = c + kWindowHalf, z = -kRoomZ;
        patch(b, {x0, kWindowY0, z}, {x1 - x0, 0, 0}, {0, 0, -kReveal}, {0, 1, 0}, 4, 1, blocks);       // sill
        patch(b, {x0, kWindowY1, z}, {x1 - x0, 0, 0}, {0, 0, -kReveal}, {0, -1, 0}, 4, 1, blocks);      // head
        patch(b, {x0, kWindowY0, z}, {0, kWindowY1 - kWindowY0, 0}, {0, 0, -kReveal}, {1, 0, 0}, 3, 1, blocks);
        patch(b, {x1, kWindowY0, z}, {0, kWindowY1 - kWindowY0, 0}, {0, 0, -kReveal}, {-1, 0, 0}, 3, 1, blocks);
    }
    // Door reveals.
    patch(b, {kRoomX, 0, kDoorZ0}, {kReveal, 0, 0}, {0, kDoorTop, 0}, {0, 0, 1}, 1, 9, blocks);
    patch(b, {kRoomX, 0, kDoorZ1}, {kReveal, 0, 0}, {0, kDoorTop, 0}, {0, 0, -1}, 1, 9, blocks);
    patch(b, {kRoomX, kDoorTop, kDoorZ0}, {kReveal, 0, 0}, {0, 0, kDoorZ1 - kDoorZ0}, {0, -1, 0}, 1, 10, blocks);

    b.useGroup("windows");
    b.useMaterial("outside");
    for (double c : kWindowX)
        patch(b, {c - kWindowHalf, kWindowY0, -kRoomZ - kReveal}, {2 * kWindowHalf, 0, 0},
              {0, kWindowY1 - kWindowY0, 0}, {0, 0, 1}, 4, 3, {});
    b.useMaterial("window_frame");
    const double fz0 = -kRoomZ - 0.2, fz1 = -kRoomZ - 0.1, bar = 0.06;
    for (double c : kWindowX) {
        double x0 = c - kWindowHalf, x1 = c + kWindowHalf;
        aabox(b, {x0, kWindowY0, fz0}, {x1, kWindowY0 + bar, fz1}, {});
        aabox(b, {x0, kWindowY1 - bar, fz0}, {x1, kWindowY1, fz1}, {});
        aabox(b, {x0, kWindowY0 + bar, fz0}, {x0 + bar, kWindowY1 - bar, fz1}, {});
        aabox(b, {x1 - bar, kWindowY0 + bar, fz0}, {x1, kWindowY1 - bar, fz1}, {});
        aabox(b, {c - bar / 2, kWindowY0 + bar, fz0}, {c + bar / 2, kWindowY1 - bar, fz1}, {});
        double ym = (kWindowY0 + kWindowY1) / 2;
        aabox(b, {x0 + bar, ym - bar / 2, fz0}, {c - bar / 2, ym + bar / 2, fz1}, {});
        aabox(b, {c + bar / 2, ym - bar / 2, fz0}, {x1 - bar, ym + bar / 2, fz1}, {});
    }
    b.useMaterial("window_glass");
    for (double c : kWindowX)
        patch(b, {c - kWindowHalf, kWindowY0, -kRoomZ - 0.15}, {2 * kWindowHalf, 0, 0},
              {0, kWindowY1 - kWindowY0, 0}, {0, 0, 1}, 2, 2, {});

    // Roller door: a corrugated panel set back in the opening, a yellow
    // frame and bump posts on the inside.
    b.useGroup("door");
    b.useMaterial("door_panel");
    patch(b, {kRoomX + kReveal, 0, kDoorZ1}, {0, 0, kDoorZ0 - kDoorZ1}, {0, kDoorTop, 0}, {-1, 0, 0}, 10, 9,
          {false, 1.0});
    // The coil box above the opening.
    aabox(b, {kRoomX - 0.45, kDoorTop, kDoorZ0 - 0.2}, {kRoomX, kDoorTop + 0.55, kDoorZ1 + 0.2}, {false, 1.0});
    b.useMaterial("door_frame");
    aabox(b, {kRoomX - 0.12, 0, kDoorZ0 - 0.2}, {kRoomX, kDoorTop, kDoorZ0}, {});
    aabox(b, {kRoomX - 0.12, 0, kDoorZ1}, {kRoomX, kDoorTop, kDoorZ1 + 0.2}, {});
    for (double z : {kDoorZ0 - 0.35, kDoorZ1 + 0.35})
        lathe(b, {kRoomX - 0.5, 0, z}, Frame{}, {{0.1, 0, true}, {0.1, 1.1, true}}, 16, "door_frame", "drum_lid");

    // Ceiling, steel beams across the room and purlins along it.
    b.useGroup("ceiling");
    b.useMaterial("ceiling_sheet");
    for (double z = -kRoomZ; z < kRoomZ - 1e-9; z += 1.0)
        for (double x = -kRoomX; x < kRoomX - 1e-9; x += 1.0)
            patch(b, {x, kRoomH, z}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 1, 1, {false, 2.0}, x / 2.0, z / 2.0);

    b.useGroup("beams");
    b.useMaterial("steel_beam");
    for (double x = -12.0; x <= 12.0 + 1e-9; x += 6.0) {
        aabox(b, {x - 0.14, kRoomH - 0.5, -kRoomZ}, {x + 0.14, kRoomH - 0.44, kRoomZ}, {}, 1.0);   // flange
        aabox(b, {x - 0.04, kRoomH - 0.44, -kRoomZ}, {x + 0.04, kRoomH, kRoomZ}, {}, 1.0);         // web
    }
    for (double z = -5.0; z <= 5.0 + 1e-9; z += 5.0)
        aabox(b, {-kRoomX, kRoomH - 0.22, z - 0.08}, {kRoomX, kRoomH, z + 0.08}, {}, 1.0);
}

void buildLamps(ObjBuilder& b) {
    b.useGroup("lamps");
    for (double z : {-4.5, 0.5, 6.5})
        for (double x : {-9.0, -3.0, 3.0, 9.0}) {
            b.useMaterial("lamp_housing");
            aabox(b, {x - 0.6, 5.3, z - 0.14}, {x + 0.6, 5.42, z + 0.14}, {});
            for (double dx : {-0.45, 0.45}) aabox(b, {x + dx - 0.01, 5.42, z - 0.01}, {x + dx + 0.01, kRoomH, z + 0.01}, {}, 1.0);
            b.useMaterial("lamp_diffuser");
            aabox(b, {x - 0.55, 5.28, z - 0.1}, {x + 0.55, 5.3, z + 0.1}, {});
        }
}

// Cardboard boxes filling a shelf (or pallet) area from x0 to x1, z0 to z1,
// standing on height y, at most maxH tall.
void fillWithBoxes(ObjBuilder& b, Random& rnd, double x0, double x1, double z0, double z1, double y, double maxH,
                   double gapChance) {
    double x = x0 + rnd.range(0.0, 0.08);
    while (x < x1 - 0.3) {
        double w = std::min(rnd.range(0.4, 0.9), x1 - x);
        if (rnd.uniform() < gapChance) {
            x += w + 0.05;
            continue;
        }
        double depth = std::min(rnd.range(0.45, 0.95), z1 - z0);
        double zc = z0 + (z1 - z0) / 2 + rnd.range(-1, 1) * ((z1 - z0) - depth) / 2;
        double h = rnd.range(0.3, maxH);
        b.useMaterial(rnd.uniform() < 0.3 ? "cardboard_dark" : "cardboard");
        double yaw = rnd.range(-4, 4);
        box(b, {x + w / 2, y + h / 2, zc}, {w / 2 - 0.02, h / 2, depth / 2}, yawFrame(yaw), {true, 1});
        // A smaller box on top now and then, where there is room.
        if (h < maxH - 0.35 && rnd.uniform() < 0.45) {
            double h2 = rnd.range(0.2, std::min(0.5, maxH - h - 0.05));
            double w2 = w * rnd.range(0.5, 0.85), d2 = depth * rnd.range(0.5, 0.9);
            b.useMaterial(rnd.uniform() < 0.5 ? "cardboard_dark" : "cardboard");
            box(b, {x + w / 2 + rnd.range(-0.05, 0.05), y + h + h2 / 2, zc}, {w2 / 2, h2 / 2, d2 / 2},
                yawFrame(rnd.range(-8, 8)), {true, 1});
        }
        x += w + rnd.range(0.02, 0.08);
    }
}

void buildRacks(ObjBuilder& b, Random& rnd) {
    const double post = 0.045, beamH = 0.12, beamT = 0.025;
    for (double zc : kRackRows) {
        double zf = zc - kRackDepth / 2 + post, zb = zc + kRackDepth / 2 - post;
        b.useGroup("racks");
        for (int k = 0; k <= kBays; ++k) {
            double x = kRackX0 + k * kBay;
            b.useMaterial("rack_upright");
            for (double z : {zf, zb})
                aabox(b, {x - post, 0, z - post}, {x + post, kRackHeight, z + post}, {false, 1.0});
            // Horizontal ties between the front and back posts of a frame.
            b.useMaterial("rack_beam");
            for (double y : {0.6, 2.0, 3.4, 4.45})
                aabox(b, {x - 0.02, y, zf + post}, {x + 0.02, y + 0.04, zb - post}, {});
        }
        for (int k = 0; k < kBays; ++k) {
            double x0 = kRackX0 + k * kBay + post, x1 = kRackX0 + (k + 1) * kBay - post;
            for (double level : kRackLevels) {
                b.useGroup("racks");
                b.useMaterial("rack_beam");
                for (double z : {zf, zb})
                    aabox(b, {x0, level - beamH, z - beamT}, {x1, level, z + beamT}, {});
                b.useMaterial("shelf_wood");
                // Three deck boards resting on the beams.
                double span = (zb - zf) + 2 * beamT, boardW = (span - 2 * 0.03) / 3;
                for (int i = 0; i < 3; ++i) {
                    double z0 = zf - beamT + i * (boardW + 0.03);
                    aabox(b, {x0, level, z0}, {x1, level + 0.025, z0 + boardW}, {false, 2.0});
                }
                b.useGroup("boxes");
                double top = level == kRackLevels[3] ? kRackHeight - 0.05 : level + 1.2 - beamH - 0.1;
                fillWithBoxes(b, rnd, x0 + 0.05, x1 - 0.05, zf - beamT + 0.02, zb + beamT - 0.02, level + 0.025,
                              top - level - 0.025, level == kRackLevels[0] ? 0.1 : 0.2);
            }
        }
    }
}

// A standard pallet (1.2 x 1.0 x 0.144) with its centre at (x, y, z) floor level.
void pallet(ObjBuilder& b, V3 at, double yaw) {
    Frame f = yawFrame(yaw);
    UvMode grain{false, 1.5};
    auto piece = [&](V3 centre, V3 half) { box(b, at + f.apply(centre), half, f, grain, 0.6); };
    b.useMaterial("pallet_wood");
    for (double z : {-0.45, 0.0, 0.45}) piece({0, 0.011, z}, {0.6, 0.011, 0.05});
    for (double x : {-0.55, 0.0, 0.55})
        for (double z : {-0.45, 0.0, 0.45}) piece({x, 0.022 + 0.039, z}, {0.05, 0.039, 0.05});
    for (double x : {-0.55, 0.0, 0.55}) piece({x, 0.1 + 0.011, 0}, {0.05, 0.011, 0.5});
    for (double z : {-0.43, -0.215, 0.0, 0.215, 0.43}) piece({0, 0.122 + 0.011, z}, {0.6, 0.011, 0.06});
}
constexpr double kPalletTop = 0.144;

void buildPallets(ObjBuilder& b, Random& rnd) {
    // Loaded pallets along the south wall and one in the open floor.
    struct Load {
        double x, z, yaw;
        bool wrapped;
    };
    const Load loads[] = {{-11.5, 8.7, 2, false}, {-8.8, 8.8, -3, true}, {-6.0, 8.7, 1, false},
                          {-3.2, 8.8, 4, false},  {3.0, 8.7, -2, false}, {5.8, 8.8, 3, true},
                          {4.5, 0.5, 12, false},  {6.2, -0.8, -8, false}};
    for (const Load& l : loads) {
        b.useGroup("pallets");
        pallet(b, {l.x, 0, l.z}, l.yaw);
        b.useGroup("boxes");
        Frame f = yawFrame(l.yaw);
        // Two or three layers of equal cartons, as a supplier ships them.
        int layers = 2 + rnd.below(2);
        double ch = rnd.range(0.35, 0.5);
        for (int layer = 0; layer < layers; ++layer)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 2; ++j) {
                    if (layer == layers - 1 && rnd.uniform() < 0.25) continue;
                    b.useMaterial((i + j + layer) % 3 == 0 ? "cardboard_dark" : "cardboard");
                    V3 local{-0.4 + 0.4 * i, kPalletTop + ch * (layer + 0.5), -0.25 + 0.5 * j};
                    box(b, V3{l.x, 0, l.z} + f.apply(local), {0.19, ch / 2, 0.24}, f, {true, 1});
                }
        if (l.wrapped) {
            b.useGroup("plastic");
            b.useMaterial("plastic_wrap");
            double top = kPalletTop + ch * layers + 0.02;
            box(b, {l.x, (kPalletTop + top) / 2 + 0.01, l.z}, {0.62, (top - kPalletTop) / 2, 0.52}, f, {}, 0.5);
            b.solids.pop_back();
        }
    }
    // Stacks of empty pallets in the south-west corner.
    b.useGroup("pallets");
    for (int s = 0; s < 2; ++s) {
        int count = 6 + 3 * s;
        for (int i = 0; i < count; ++i) pallet(b, {-13.8, kPalletTop * i, 6.8 + 1.3 * s}, rnd.range(-3, 3) + 90);
    }
}

// Wooden crate: a board box with battens along its edges.
void crate(ObjBuilder& b, V3 base, double size, double yaw) {
    Frame f = yawFrame(yaw);
    double h = size / 2;
    V3 centre = base + V3{0, h, 0};
    b.useMaterial("crate_wood");
    box(b, centre, {h, h, h}, f, {true, 1}, 0.6);
    b.useMaterial("crate_batten");
    const double t = 0.05;
    // Slightly different offsets per direction keep crossing battens from
    // sharing a plane at the corners.
    const double out[3] = {0.02, 0.026, 0.014};
    for (int axis = 0; axis < 3; ++axis)
        for (int i = 0; i < 4; ++i) {
            double o = out[axis];
            double c1 = (i & 1 ? 1 : -1) * (h + o - t), c2 = (i & 2 ? 1 : -1) * (h + o - t);
            double len = axis == 1 ? h + o : h + 0.01;
            V3 local, half;
            if (axis == 0) local = {0, c1, c2}, half = {len, t, t};
            if (axis == 1) local = {c1, 0, c2}, half = {t, len, t};
            if (axis == 2) local = {c1, c2, 0}, half = {t, t, len};
            box(b, centre + f.apply(local), half, f, {false, 1.0}, 0.6);
            b.solids.pop_back();
        }
}

void buildCrates(ObjBuilder& b, Random& rnd) {
    b.useGroup("crates");
    // Stacks in the north-east corner, two and three high.
    struct Stack {
        double x, z;
        int height;
    };
    const Stack stacks[] = {{2.2, -8.9, 3}, {3.4, -8.9, 2}, {4.6, -8.8, 3}, {2.3, -7.7, 2},
                            {3.5, -7.6, 1}, {6.4, -8.9, 2}, {7.6, -8.8, 1}, {6.5, -7.7, 1}};
    for (const Stack& s : stacks) {
        double y = 0;
        for (int i = 0; i < s.height; ++i) {
            double size = rnd.range(0.95, 1.08);
            crate(b, {s.x + rnd.range(-0.04, 0.04), y, s.z + rnd.range(-0.04, 0.04)}, size, rnd.range(-5, 5));
            y += size + 0.04;
        }
    }
    // A few crates on the open floor near the middle.
    crate(b, {7.4, 0, 1.9}, 1.0, 20);
    crate(b, {7.4, 1.04, 1.9}, 0.8, 32);
    crate(b, {3.2, 0, -2.4}, 1.0, -10);
}

// A steel drum: rolling hoops, rim and recessed lid.
void drum(ObjBuilder& b, V3 base, const Frame& f, const std::string& paint) {
    const std::vector<ProfilePoint> profile = {
        {0.27, 0.0, true},     {0.285, 0.012, false}, {0.29, 0.03, false},  {0.29, 0.27, false},
        {0.298, 0.29, false},  {0.29, 0.31, false},   {0.29, 0.57, false},  {0.298, 0.59, false},
        {0.29, 0.61, false},   {0.29, 0.85, false},   {0.285, 0.868, false}, {0.272, 0.88, true},
        {0.26, 0.88, true},    {0.26, 0.865, true}};
    lathe(b, base, f, profile, 32, paint, "drum_lid");
}

void buildDrums(ObjBuilder& b, Random& rnd) {
    b.useGroup("drums");
    const double step = 0.62;
    // A block of drums in the north-east corner and a group by the south wall.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            if (i == 3 && j == 0) continue;
            drum(b, {11.6 + i * step + rnd.range(-0.02, 0.02), 0, -9.3 + j * step + rnd.range(-0.02, 0.02)},
                 yawFrame(rnd.range(0, 360)), (i + j) % 4 == 0 ? "drum_red" : "drum_blue");
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            drum(b, {12.0 + i * step, 0, 8.8 + j * step}, yawFrame(rnd.range(0, 360)), j == 0 ? "drum_red" : "drum_blue");
    // Two drums on a pallet, and one lying on its side.
    b.useGroup("pallets");
    pallet(b, {9.6, 0, 8.9}, 0);
    b.useGroup("drums");
    drum(b, {9.3, kPalletTop, 8.9}, yawFrame(40), "drum_blue");
    drum(b, {9.9, kPalletTop, 8.9}, yawFrame(75), "drum_blue");
    Frame lying;
    lying.ay = {1, 0, 0};
    lying.ax = {0, 1, 0};
    lying.az = {0, 0, -1};
    drum(b, {10.7, 0.29, 6.9}, lying, "drum_red");
}

// ---------------------------------------------------------------- paths

struct Key {
    V3 position, direction, up;
};

double catmullRom(double p0, double p1, double p2, double p3, double t) {
    return 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                  (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
}
// Position on the closed Catmull-Rom loop through the keys, as the demo evaluates it.
V3 loopPosition(const std::vector<Key>& keys, double time) {
    int n = int(keys.size());
    int i = int(std::floor(time));
    double u = time - i;
    auto p = [&](int k) { return keys[size_t(((k % n) + n) % n)].position; };
    V3 a = p(i - 1), b = p(i), c = p(i + 1), d = p(i + 2);
    return {catmullRom(a.x, b.x, c.x, d.x, u), catmullRom(a.y, b.y, c.y, d.y, u), catmullRom(a.z, b.z, c.z, d.z, u)};
}

double distanceToBox(V3 p, const Box3& b) {
    double dx = std::max({b.lo.x - p.x, 0.0, p.x - b.hi.x});
    double dy = std::max({b.lo.y - p.y, 0.0, p.y - b.hi.y});
    double dz = std::max({b.lo.z - p.z, 0.0, p.z - b.hi.z});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
// Distance from p to the nearest solid or room surface, in scene units.
double clearance(const ObjBuilder& b, V3 p) {
    double d = std::min({p.x + kRoomX, kRoomX - p.x, p.z + kRoomZ, kRoomZ - p.z, p.y, kRoomH - p.y});
    for (const Box3& s : b.solids) d = std::min(d, distanceToBox(p, s));
    return d;
}

// Samples the whole loop and reports the tightest point; false when it comes
// closer than `needed` to anything.
bool checkLoop(const ObjBuilder& b, const std::vector<Key>& keys, double needed, const char* what) {
    double worst = 1e9, at = 0;
    const int samples = 200;
    for (int s = 0; s < int(keys.size()) * samples; ++s) {
        double t = double(s) / samples;
        double d = clearance(b, loopPosition(keys, t));
        if (d < worst) worst = d, at = t;
    }
    if (worst < needed) {
        V3 p = loopPosition(keys, at);
        std::fprintf(stderr, "generate_storage_room: %s path comes within %.3f of geometry at time %.2f (%.2f %.2f %.2f)\n",
                     what, worst, at, p.x, p.y, p.z);
        return false;
    }
    return true;
}

std::string pathText(const std::vector<Key>& keys) {
    std::string out = std::to_string(keys.size()) + "\n";
    auto line = [&](V3 v) { out += number(v.x) + ", " + number(v.y) + ", " + number(v.z) + "\n"; };
    for (const Key& k : keys) {
        out += "\n";
        line(k.position * kWorldScale);
        line(k.direction);
        line(k.up);
    }
    return out;
}

// Camera: a walk at eye height through the open floor, the west passage, the
// two aisles and past the roller door, looking ahead along the way.
std::vector<Key> cameraKeys() {
    const double eye = 1.7;
    const V3 up{0, 1, 0};
    auto key = [&](double x, double z, V3 look) { return Key{{x, eye, z}, normalized(look) * 10.0, up}; };
    return {
        key(9.0, 5.6, {-1, -0.16, -0.42}),  key(1.5, 5.9, {-1, -0.12, -0.25}), key(-7.5, 6.3, {-1, -0.1, -0.3}),
        key(-13.9, 5.2, {0.15, -0.1, -1}),   key(-13.8, 0.5, {1, -0.1, -0.35}), key(-13.75, -2.0, {0.4, -0.1, -1}),
        key(-13.4, -4.5, {1, -0.1, 0.05}),
        key(-5.0, -4.5, {1, -0.08, -0.1}),  key(2.0, -4.3, {1, -0.1, -0.55}),  key(9.0, -4.0, {0.6, -0.1, 1}),
        key(11.5, 1.5, {-0.5, -0.1, 1}),
    };
}

// Shadow-casting light: one key per camera key, so that it keeps lighting
// what the camera looks at. It stays high, in front of and beside the view,
// aimed across the racks and stacks so that their shadows run long over the
// floor and the shelves and sweep as the light moves on.
std::vector<Key> casterKeys() {
    const double y = 4.95;
    auto key = [&](double x, double z, V3 target) {
        V3 p{x, y, z};
        return Key{p, normalized(target - p) * 8.0, {0, 1, 0}};
    };
    return {
        key(12.5, 0.0, {2.0, 0, 4.0}),     key(-3.0, 8.4, {-4.0, 0, 0.0}),   key(-9.5, 8.3, {-11.0, 0, 0.5}),
        key(-13.6, 6.0, {-13.0, 0, -2.0}), key(-13.6, -1.0, {-6.0, 0, 0.5}), key(-13.7, -2.1, {-11.0, 0, -6.0}),
        key(-13.6, -3.2, {-6.0, 0, -4.5}),
        key(-4.0, -3.3, {2.0, 0, -6.0}),   key(1.0, -3.3, {5.0, 0, -8.0}),   key(8.0, -3.2, {12.0, 0, 1.0}),
        key(13.0, -1.5, {8.0, 0, 5.0}),
    };
}

// Second light: follows the camera a little behind and above it and points
// where the camera looks, so that what lies in shadow stays readable.
std::vector<Key> fillKeys(const std::vector<Key>& camera) {
    std::vector<Key> keys;
    for (const Key& c : camera) {
        V3 ahead = normalized({c.direction.x, 0, c.direction.z});
        V3 p = c.position - ahead * 1.2;
        // Near the walls the light stays in front of them rather than behind the camera.
        p.x = std::clamp(p.x, -kRoomX + 1.3, kRoomX - 1.3);
        p.z = std::clamp(p.z, -kRoomZ + 1.3, kRoomZ - 1.3);
        p.y = 4.6;
        keys.push_back({p, normalized(ahead + V3{0, -0.9, 0}) * 6.0, {0, 1, 0}});
    }
    return keys;
}

bool writeText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "generate_storage_room: cannot write \"%s\"\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "generate_storage_room: cannot write \"%s\"\n", path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: generate_storage_room [OUTPUT_DIRECTORY]\n");
        return 2;
    }
    std::string dir = argc == 2 ? std::string(argv[1]) : std::string(".");
    if (!dir.empty() && dir.back() != '/') dir += '/';

    ObjBuilder b;
    defineMaterials(b);
    Random rnd(0x5707A6E5EEDull);
    buildShell(b);
    buildLamps(b);
    buildRacks(b, rnd);
    buildPallets(b, rnd);
    buildCrates(b, rnd);
    buildDrums(b, rnd);

    // Clearances in scene units. The camera keeps 3 world units (its near
    // plane is at 0.5); a light keeps its marker, a sphere of 2 world units,
    // out of the geometry.
    const double cameraClearance = 0.6, lightClearance = 0.42;
    const std::vector<Key> camera = cameraKeys(), caster = casterKeys(), fill = fillKeys(camera);
    bool ok = checkLoop(b, camera, cameraClearance, "camera") && checkLoop(b, caster, lightClearance, "shadow caster") &&
              checkLoop(b, fill, lightClearance, "second light");
    if (!ok) return 1;

    ilInit();
    ok = writeText(dir + "INDOOR_STORAGE.obj", b.objText("INDOOR_STORAGE.mtl")) &&
         writeText(dir + "INDOOR_STORAGE.mtl", b.mtlText()) && writePng(drawWood(), dir + "wood.png") &&
         writePng(drawCardboard(), dir + "cardboard.png") && writePng(drawBlockWall(), dir + "blockwall.png") &&
         writePng(drawCorrugated(), dir + "corrugated.png") && writePpm(drawConcrete(), dir + "concrete.ppm") &&
         writePpm(drawMetal(), dir + "metal.ppm") && writeText(dir + "camera_path.txt", pathText(camera)) &&
         writeText(dir + "shadow_caster.txt", pathText(caster)) && writeText(dir + "shadow_light.txt", pathText(fill));
    if (!ok) return 1;
    std::printf("INDOOR_STORAGE.obj: %zu vertices, %zu texture coordinates, %zu normals, %d triangles, "
                "%zu groups, %zu materials, 6 textures\n",
                b.vertexCount(), b.texcoordCount(), b.normalCount(), b.triangles, b.groups.size(),
                b.materials.size());
    return 0;
}
