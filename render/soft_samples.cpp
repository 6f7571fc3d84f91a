// soft_samples.cpp — the soft shadows' sample positions and their order.
#include "render/soft_samples.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "render/shadow_settings.h"

namespace {

// Turns a sample number into a cell of an n x n grid, and the cell into an offset in the shadow
// map or on a light's disc. The order of the cells is worked out once per grid size and kept. Both
// offset functions start from the same cell centre in the square, then scale it to texels or bend
// it onto the disc.
constexpr double QUARTER_PI = 0.78539816339744831;

// Square distance between the centres of cells a and b of an n x n grid.
int squareDistance(int n, int a, int b) {
    const int dx = a % n - b % n;
    const int dy = a / n - b / n;
    return dx * dx + dy * dy;
}

// The cells of an n x n grid (row * n + column) in the order of the sum.
std::vector<int> sampleOrder(int n) {
    const int cells = n * n;
    std::vector<int> order;
    // Square distance from each cell to the closest one already taken; -1 marks a taken cell.
    std::vector<int> nearest(static_cast<size_t>(cells), std::numeric_limits<int>::max());
    // Doubled coordinates keep the middle of an even grid on whole numbers.
    int first = 0;
    int best = std::numeric_limits<int>::max();
    for (int cell = 0; cell < cells; ++cell) {
        const int dx = 2 * (cell % n) - (n - 1);
        const int dy = 2 * (cell / n) - (n - 1);
        // The strict comparison keeps the first of equals: for n = 4 the four middle cells tie at
        // 2, and cell 5 wins.
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            first = cell;
        }
    }
    for (int next = first; static_cast<int>(order.size()) < cells;) {
        order.push_back(next);
        nearest[static_cast<size_t>(next)] = -1;
        int farthest = -1;
        for (int cell = 0; cell < cells; ++cell) {
            int& gap = nearest[static_cast<size_t>(cell)];
            if (gap < 0) continue;
            gap = std::min(gap, squareDistance(n, cell, next));
            // Ties go to the lowest cell number, so n = 3 gives 4, 0, 2, 6, 8, 1, 3, 5, 7.
            if (farthest < 0 || gap > nearest[static_cast<size_t>(farthest)]) farthest = cell;
        }
        if (farthest < 0) break;
        next = farthest;
    }
    return order;
}

const std::vector<int>& orderFor(int n) {
    static std::vector<int> orders[SOFT_SAMPLES_MOST + 1];
    std::vector<int>& order = orders[n];
    // An empty entry means not worked out yet; n must already lie in 1 .. SOFT_SAMPLES_MOST, as it
    // indexes the array.
    if (order.empty()) order = sampleOrder(n);
    return order;
}

void normalise(double* v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as a negation so that NaN is caught too; such a vector stays as it is.
    if (!(length > 0.0) || !std::isfinite(length)) return;
    for (int i = 0; i < 3; ++i) v[i] /= length;
}

void cross(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double length(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

void softSampleCell(int n, int k, int* column, int* row) {
    n = std::clamp(n, 1, SOFT_SAMPLES_MOST);
    const std::vector<int>& order = orderFor(n);
    const int cell = order[static_cast<size_t>(std::clamp(k, 0, n * n - 1))];
    *column = cell % n;
    *row = cell / n;
}

void softSamplePoint(int n, int k, double* a, double* b) {
    int column = 0, row = 0;
    softSampleCell(n, k, &column, &row);
    // Clamped again because softSampleCell clamped only its own copy. For n = 3 the centres are
    // -2/3, 0 and 2/3.
    n = std::clamp(n, 1, SOFT_SAMPLES_MOST);
    *a = (2.0 * column + 1.0) / n - 1.0;
    *b = (2.0 * row + 1.0) / n - 1.0;
}

void pcfLookupOffset(int n, int k, int mapSize, float* ds, float* dt) {
    double a = 0.0, b = 0.0;
    softSamplePoint(n, k, &a, &b);
    const double texel = 1.0 / std::max(mapSize, 1);
    *ds = static_cast<float>(a * 0.5 * PCF_KERNEL_TEXELS * texel);
    *dt = static_cast<float>(b * 0.5 * PCF_KERNEL_TEXELS * texel);
}

void areaLightOffset(const float direction[3], const float up[3], double radius, int n, int k, float offset[3]) {
    double a = 0.0, b = 0.0;
    softSamplePoint(n, k, &a, &b);
    // Shirley and Chiu's concentric map: the square's rings onto the disc's.
    double r = 0.0, angle = 0.0;
    // r keeps its sign, so a = -2/3, b = 0 gives angle 0 and x = -2/3. The middle cell enters
    // neither branch, which avoids 0 / 0.
    if (std::fabs(a) > std::fabs(b)) {
        r = a;
        angle = QUARTER_PI * (b / a);
    } else if (b != 0.0) {
        r = b;
        angle = 2.0 * QUARTER_PI - QUARTER_PI * (a / b);
    }
    const double x = r * std::cos(angle);
    const double y = r * std::sin(angle);

    double axis[3] = {direction[0], direction[1], direction[2]};
    double vertical[3] = {up[0], up[1], up[2]};
    normalise(axis);
    normalise(vertical);
    double right[3];
    cross(axis, vertical, right);
    // Both vectors have unit length here, so this is the sine of their angle; a zero up vector
    // also ends up here.
    if (length(right) < 1e-6) {
        // Looking along its up vector: any axis across the direction will do.
        const double other[3] = {std::fabs(axis[0]) < 0.9 ? 1.0 : 0.0, std::fabs(axis[0]) < 0.9 ? 0.0 : 1.0, 0.0};
        cross(axis, other, right);
    }
    normalise(right);
    // Replaces up by its part across the direction, so the disc faces the light's way even when up
    // is tilted.
    cross(right, axis, vertical);
    normalise(vertical);
    for (int i = 0; i < 3; ++i) offset[i] = static_cast<float>(radius * (x * right[i] + y * vertical[i]));
}
