// probe.h — what decides one pixel: the surface seen there, its depth as the
// light sees it, the depth the shadow map holds at its texel, what the map's
// filter makes of the comparison, and whether the caster reaches the surface
// at all (its spot cone, the surface's side).
#ifndef RENDER_PROBE_H
#define RENDER_PROBE_H

#include <string>

struct ProbeResult {
    bool outsideWindow = false;  // the pixel is not in the window: nothing else was looked at
    bool background = true;  // no surface at the pixel: nothing to compare
    float world[3] = {0, 0, 0};  // the surface point, world coordinates
    float lightDepth = 0;    // its depth in the light's view, 0 (near plane) .. 1 (far plane)
    float mapDepth = 0;      // the depth the map stores at the point's texel (1: nothing there);
                             // outside the map, the edge texel GL_CLAMP takes, or the border's depth
    int texel[2] = {0, 0};   // that texel (x, y)
    bool lit = false;        // lightDepth <= mapDepth: the lit pass's comparison at that texel lights it
    float margin = 0;        // |mapDepth - lightDepth|: how far the comparison is from turning

    float mapCoordinates[2] = {0, 0};  // (s, t): where the point falls in the map, [0, 1) inside
    bool outsideMap = false;           // s or t outside [0, 1)
    bool edge = false;                 // outside the map, mapDepth is an edge texel's (else the border's)
    float litFraction = 0;             // what the map's filter returns: the weighted share of the
                                       // texels it reads (border included) that pass, 0 .. 1
    double lightToPoint = 0;           // distance from the light to the point, world units
    double lightToSurface = -1;        // along the same ray to the depth mapDepth stands for; < 0: none
                                       // (nothing stored there, or the point lies behind the light)
    bool haveNormal = false;           // the point lies on a triangle of the scene model
    float normalDotLight = 0;          // N.L: the surface's normal towards the caster (cosine)
    float spotAngle = 0;               // degrees between the spot's axis and the point
    float spotCutoff = 180;            // the spot's cut-off, degrees (180: no cone)
    bool insideSpotCone = true;        // spotAngle <= spotCutoff
};

// What decides the caster's light at the pixel, most decisive first.
enum class ProbeVerdict {
    OutsideWindow,
    Background,
    OutsideSpotCone,  // the spot gives nothing there, whatever the map says
    FacingAway,       // N.L <= 0: no diffuse or specular light from the caster
    OutsideMap,       // the map's wrap mode and border answer
    Lit,              // every texel the filter reads passes
    InShadow,         // none does
    PartlyLit,        // some do: the filter blends the answers
};

ProbeVerdict probeVerdict(const ProbeResult& result);

// Probes window pixel (x, y), origin at the top left as the mouse reports it,
// from the depth buffer of the frame just drawn (before the buffers are
// swapped) and the current shadow map.
ProbeResult probePixel(int x, int y);

// One line. First the figures it always gave, in their order: "probe (X,Y):
// world (x, y, z)  light depth D  map M", then the verdict ("-> lit by G",
// "-> in shadow by G", "-> partly lit (F)", "-> outside the map ...",
// "-> facing away from the light (N.L n)", "-> outside the spot cone by A
// degrees"), then the rest: the distances from the light, the lit fraction,
// N.L and the spot angle. "probe (X,Y): -> background" and "probe (X,Y):
// outside the window (W x H)" stand alone.
std::string describeProbe(int x, int y, const ProbeResult& result);

// The depth view shows the map itself: there a probe reports the texel under
// the pixel, "probe (X,Y): map M at texel (x, y)", "probe (X,Y): -> beside
// the map" off the map's square, or that the pixel lies outside the window.
std::string probeDepthView(int x, int y);

// Whether window pixel (x, y), origin at the top left, lies in the window.
bool insideWindow(int x, int y);

#endif  // RENDER_PROBE_H
