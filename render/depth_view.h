// depth_view.h — the shadow map as a picture, over the window (the depth
// view) or in its lower right corner (the inset): GL draws the map's texels
// as a grey ramp of their distance from the light, and a legend gives the
// distances at its ends. Nothing of the picture passes through the CPU; the
// ramp's ends come from a small sample of the map read back. Each routine
// leaves the GL state as it found it.
#ifndef RENDER_DEPTH_VIEW_H
#define RENDER_DEPTH_VIEW_H

// The ramp's ends are found in a sample of the map at most this many texels
// a side (one texel of every 8 x 8 of a 4096 map, about as many as the depth
// view can show), taken by the GL and read back once per rendered map: on
// llvmpipe every texel sampled costs some 10 ns, and the whole 4096 map read
// back cost more than the frame's passes together.
constexpr int DEPTH_VIEW_SAMPLE_SIDE = 512;

// The grey of the farthest distance the ramp spans: white stays for texels
// where nothing was drawn, so that they never pass for the farthest surface.
constexpr float DEPTH_VIEW_FARTHEST_GREY = 0.8f;

// The shadow map in a square over the window, as big as the window allows
// with the legend beside it or in a band below it.
void drawDepthView();
// The same picture in the lower right corner of the window, the legend in a
// band above it.
void drawMapInset();

// A square of the window in pixels, lower left corner (x, y) from the
// window's lower left.
struct PixelSquare {
    int x;
    int y;
    int side;
};
// Where the depth view and the inset show the map in the current window. The
// texel a window pixel (px, py) shows is floor((p - corner + 0.5) * map size / side).
PixelSquare depthViewSquare();
PixelSquare mapInsetSquare();

// The distances from the light (along its view axis, world units) that the
// ramp spreads over: black at `nearest`, DEPTH_VIEW_FARTHEST_GREY at
// `farthest`, found in the current map. `held` is false when the map holds
// nothing at all; then the picture is white.
struct DepthRamp {
    float nearest;
    float farthest;
    bool held;
};
DepthRamp depthViewRamp();

// The grey the picture gives a stored depth, for the light's projection
// near and far plane and the ramp's ends: 0 at `nearest`,
// DEPTH_VIEW_FARTHEST_GREY at `farthest`, clamped between; 1 for depth 1
// (nothing drawn).
float depthViewGrey(float depth, float nearPlane, float farPlane, float nearest, float farthest);
// Distance from the light of a stored depth (0..1), for a perspective
// projection with the given near and far planes.
float linearDepth(float depth, float nearPlane, float farPlane);

#endif  // RENDER_DEPTH_VIEW_H
