// textures.cpp — draws the storage room's textures from seeded value noise;
// the noise is periodic, so every texture tiles.
#include "textures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "scene_kit/vector_math.h"

namespace storage_room {
namespace {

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

}  // namespace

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

}  // namespace storage_room
