// shapes.cpp — flat patches, boxes and lathed solids for the scene
// generators: their faces, texture coordinates, normals and solid bounds.
#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace scene_kit {
namespace {

int cells(double len, double cell) { return std::max(1, int(std::ceil(len / cell - 1e-9))); }

// Registers, as a solid, the scene-axis bounds of the box spanning lo..hi in
// frame f placed at origin.
void addSolidBounds(ObjBuilder& b, V3 origin, const Frame& f, V3 lo, V3 hi) {
    V3 min{1e9, 1e9, 1e9}, max{-1e9, -1e9, -1e9};
    // Bits 0, 1 and 2 of i pick the high or low end in x, y and z, which visits all eight corners.
    // For a turned box the bounds are larger than the box: a cube of half size 1 yawed by 45
    // degrees reaches about 1.414 along x and z.
    for (int i = 0; i < 8; ++i) {
        V3 p = origin + f.ax * (i & 1 ? hi.x : lo.x) + f.ay * (i & 2 ? hi.y : lo.y) + f.az * (i & 4 ? hi.z : lo.z);
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    b.addSolid({min, max});
}

}  // namespace

// Neighbouring cells compute their common corners anew and get the same indices back from the
// builder. The material must be current before the call, because it decides whether texture
// coordinates are made.
void patch(ObjBuilder& b, V3 origin, V3 edgeU, V3 edgeV, V3 facing, int nu, int nv, UvMode uv, double u0,
           double v0) {
    // The edges may come in either order; the winding follows `facing`. Edges along +x and +z have
    // a cross product along -y, so a floor facing +y is flipped to stay counter-clockwise from
    // above.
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

void box(ObjBuilder& b, V3 centre, V3 half, const Frame& f, UvMode uv, double cell) {
    const V3 axes[3] = {f.ax, f.ay, f.az};
    const double h[3] = {half.x, half.y, half.z};
    for (int a = 0; a < 3; ++a) {
        // The two other axes span the face. For a = 0 they are y and z, swapped below to z and y;
        // for a = 2 they are x and y already. The swap reverses the handedness of the edges, which
        // patch corrects from the normal.
        int ua = (a + 1) % 3, va = (a + 2) % 3;
        // Texture u runs along the horizontal axis on side faces.
        if (a != 1 && ua == 1) std::swap(ua, va);
        for (int side = -1; side <= 1; side += 2) {
            V3 n = axes[a] * double(side);
            V3 eu = axes[ua] * (2 * h[ua]), ev = axes[va] * (2 * h[va]);
            // Moves from the centre out to the face, then back by half of both edges to the corner
            // where they start. Both sides use the same edges, so only the normal tells patch
            // which way to wind.
            V3 origin = centre + n * h[a] - axes[ua] * h[ua] - axes[va] * h[va];
            patch(b, origin, eu, ev, n, cells(2 * h[ua], cell), cells(2 * h[va], cell), uv);
        }
    }
    addSolidBounds(b, centre, f, {-h[0], -h[1], -h[2]}, half);
}

// `lo` must not exceed `hi` on any axis: a negative half size would put the two faces across that
// axis on swapped sides, looking inward.
void aabox(ObjBuilder& b, V3 lo, V3 hi, UvMode uv, double cell) {
    box(b, (lo + hi) * 0.5, (hi - lo) * 0.5, Frame{}, uv, cell);
}

// Needs two or more profile points, neighbours that differ, and, for a textured side, a top that
// is not level with the bottom, since the code divides by these lengths. It changes the builder's
// current material and leaves the cap material set on return.
void lathe(ObjBuilder& b, V3 base, const Frame& f, const std::vector<ProfilePoint>& prof, int segments,
           const std::string& sideMaterial, const std::string& capMaterial) {
    size_t m = prof.size();
    // Profile normals per band as (radial, axial).
    std::vector<std::pair<double, double>> band(m - 1);
    for (size_t i = 0; i + 1 < m; ++i) {
        double dr = prof[i + 1].r - prof[i].r, dy = prof[i + 1].y - prof[i].y;
        double l = std::sqrt(dr * dr + dy * dy);
        // The band's direction (dr, dy) turned by a right angle away from the axis. An upright
        // band gives (1, 0), straight out; one narrowing by 1 over a height of 1 gives about
        // (0.707, 0.707), out and up. A profile listed top to bottom would turn the normals
        // inward.
        band[i] = {dy / l, -dr / l};
    }
    // Smooth normal at an inner profile point: the mean of the bands it joins.
    auto blended = [&](size_t k) {
        // The mean is shorter than 1 when the bands differ, which does no harm as
        // ObjBuilder::normal normalizes it.
        return std::make_pair((band[k - 1].first + band[k].first) / 2, (band[k - 1].second + band[k].second) / 2);
    };
    auto ring = [&](double r, double y, double angle) {
        // With minus sine on z the angle runs counter-clockwise seen from above; the corner orders
        // of the side quads and the caps rely on it.
        return base + f.apply({r * std::cos(angle), y, -r * std::sin(angle)});
    };
    auto normalAt = [&](std::pair<double, double> pn, double angle) {
        return f.apply({pn.first * std::cos(angle), pn.second, -pn.first * std::sin(angle)});
    };
    b.useMaterial(sideMaterial);
    bool tex = b.textured();
    double height = prof.back().y - prof.front().y;
    for (size_t i = 0; i + 1 < m; ++i) {
        // The end points touch a single band, and testing for them first keeps blended from
        // reading before the first band or past the last one.
        auto nLow = prof[i].crease || i == 0 ? band[i] : blended(i);
        auto nHigh = prof[i + 1].crease || i + 2 == m ? band[i] : blended(i + 1);
        for (int s = 0; s < segments; ++s) {
            double a0 = 2 * kPi * s / segments, a1 = 2 * kPi * (s + 1) / segments;
            // The segment number comes separately from the angle for the seam. At the last a1, a
            // full turn, position and normal round to those of angle 0 and share their indices,
            // yet u must reach 1: with 8 segments the last quad spans 0.875 to 1 instead of
            // running back to 0.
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
            // The rim points come out as the same text as the side's, so they share its vertices,
            // but they carry the cap's own normal, which keeps the rim a sharp edge.
            Corner c0{centre, 0, n}, c1{b.vertex(ring(p.r, p.y, a0)), 0, n}, c2{b.vertex(ring(p.r, p.y, a1)), 0, n};
            if (end == 0)
                b.face({c0, c2, c1});
            else
                b.face({c0, c1, c2});
        }
    }
    // The widest radius, taken on both sides of the axis, makes a box around the whole solid, so
    // path clearance is measured to that box and not to the curved surface.
    double rmax = 0;
    for (const auto& p : prof) rmax = std::max(rmax, p.r);
    addSolidBounds(b, base, f, {-rmax, prof.front().y, -rmax}, {rmax, prof.back().y, rmax});
}

}  // namespace scene_kit
