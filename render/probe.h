// probe.h — what decides one pixel: the surface seen there, its depth as the
// light sees it, the depth the shadow map holds at its texel, and so whether
// the comparison lights it.
#ifndef RENDER_PROBE_H
#define RENDER_PROBE_H

#include <string>

struct ProbeResult {
    bool background = true;  // no surface at the pixel: nothing to compare
    float world[3] = {0, 0, 0};  // the surface point, world coordinates
    float lightDepth = 0;    // its depth in the light's view, 0 (near plane) .. 1 (far plane)
    float mapDepth = 0;      // the depth the map stores at the point's texel (1: nothing there)
    int texel[2] = {0, 0};   // that texel (x, y)
    bool border = false;     // the point falls outside the map: GL_CLAMP compares with the border, depth 0
    bool lit = false;        // lightDepth <= mapDepth: the lit pass's comparison lights it
    float margin = 0;        // |mapDepth - lightDepth|: how far the comparison is from turning
};

// Probes window pixel (x, y), origin at the top left as the mouse reports it,
// from the depth buffer of the frame just drawn (before the buffers are
// swapped) and the current shadow map.
ProbeResult probePixel(int x, int y);

// One line: "probe (X,Y): world (x, y, z)  light depth D  map M  -> lit by G",
// "-> in shadow by G", or "-> background"; "map M (border)" outside the map.
std::string describeProbe(int x, int y, const ProbeResult& result);

// The depth view shows the map itself: there a probe reports the texel under
// the pixel, "probe (X,Y): map M at texel (x, y)", and "probe (X,Y): -> beside
// the map" off the map's square.
std::string probeDepthView(int x, int y);

#endif  // RENDER_PROBE_H
