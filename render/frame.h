// frame.h — the shadow scene of one frame, in the view the settings choose.
#ifndef RENDER_FRAME_H
#define RENDER_FRAME_H

// The depth pass, then what the current view shows (by default the lit and
// shadow passes summed in the accumulation buffer), then the light frustum
// and the map inset when they are on. With soft shadows the views of the
// scene show the soft shadows' sum (soft_shadows.h), which takes every sample
// it still misses when `completeSoftShadows` is true.
void displayShadowScene(bool completeSoftShadows = false);

#endif  // RENDER_FRAME_H
