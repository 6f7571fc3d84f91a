// soft_samples.h — where each of the soft shadows' N x N samples looks: the
// offset of its map lookups (percentage-closer filtering) or of the light's
// viewpoint on its disc (an area light), and the order in which the samples
// go into the sum. Arithmetic only, no GL.
#ifndef RENDER_SOFT_SAMPLES_H
#define RENDER_SOFT_SAMPLES_H

// The width, in texels, of the square over which percentage-closer filtering
// spreads its N x N lookups; each lookup blends the 2 x 2 texels around it
// as the map's linear filter does, so the shadow's edge ramps over about
// three texels instead of one.
constexpr float PCF_KERNEL_TEXELS = 2.5f;

// The cell (column, row), each 0 .. n - 1, of the k-th sample (0 .. n² - 1)
// into the sum. The first is the cell nearest the middle, each next one the
// cell farthest from all those before it, so that the first few samples
// already spread over the whole square or disc: a sum stopped early is a
// coarse soft shadow, not a corner of one. Every cell comes once.
void softSampleCell(int n, int k, int* column, int* row);

// The centre of that cell in the square [-1, 1]².
void softSamplePoint(int n, int k, double* a, double* b);

// The k-th lookup's offset in map coordinates (s, t), for a map of `mapSize`
// texels a side: the cell centres spread evenly over PCF_KERNEL_TEXELS
// texels, a fraction of a texel apart from N = 3 on.
void pcfLookupOffset(int n, int k, int mapSize, float* ds, float* dt);

// The k-th viewpoint's offset from the light's position (world units) on a
// disc of radius `radius` facing the light's direction, its axes from the
// light's up vector: the cell centres taken onto the disc so that each
// stands for an equal part of its area (the concentric mapping of the square
// onto the disc). A direction along the up vector takes another axis.
void areaLightOffset(const float direction[3], const float up[3], double radius, int n, int k, float offset[3]);

#endif  // RENDER_SOFT_SAMPLES_H
