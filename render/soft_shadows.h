// soft_shadows.h — soft shadows summed in the accumulation buffer: N x N
// shadowed renderings, each weighted 1 / N², from lookups spread over a few
// texels of the map (pcf) or from maps rendered at points spread over the
// light's disc (area). The sum is kept from frame to frame while nothing it
// depends on changes, so that a still picture refines until all N² samples
// are in; a moving one shows as many samples as keep its frame within twice
// the hard frame's cost.
#ifndef RENDER_SOFT_SHADOWS_H
#define RENDER_SOFT_SHADOWS_H

// Whether the accumulation buffer holds the soft shadows' sum from one frame
// to the next: the frame must then not clear it (the sum clears it itself
// whenever it starts again). False for hard shadows.
bool softShadowsKeepAccumulation();

// The view of a frame with soft shadows, for the views that show the scene
// (final, lit, shadow, mask): this frame's samples added to the sum, then
// the sum's average returned into the back buffer, the depth buffer holding
// the scene as the passes leave it. The sum starts again when the scene
// time, the camera, the window, the map or any setting but the inset and the
// frustum changed since the last frame. A frame adds as many samples as keep
// its passes within twice those of the hard frame at the same moment, at
// least one; all that are missing when `complete` is true; none once all N²
// are in. The light's matrices and the lookups are the light's own again
// afterwards. Under the benchmark's timing (PassTiming::Summary) the frame
// that completes a sum prints how many frames and milliseconds it took.
void displaySoftShadows(bool complete);

// Makes the next frame start the sum again even if nothing it compares
// changed (after something else changed the scene: the scene drawer, say).
void restartSoftShadows();

// How far the sum is: the samples in it and the N² it is made of, for the
// current settings (none in it before a frame with them has drawn the view).
struct SoftShadowProgress {
    int summed;
    int wanted;
};
SoftShadowProgress softShadowProgress();

// The samples the latest frame with soft shadows added to the sum.
int softSamplesOfTheLatestFrame();

#endif  // RENDER_SOFT_SHADOWS_H
