// controls.h — the keys, the mouse click and the options that let a learner
// look inside the technique while the demo runs: views of each pass and of the
// shadow map, the depth pass's bias, culling and map size, the map's filter,
// paused time, a probe of one pixel, an information overlay and screenshots.
// One table lists every key of the demo, these and the flying keys alike.
#ifndef ENGINE_CONTROLS_H
#define ENGINE_CONTROLS_H

#include <string>
#include <vector>

struct DemoOptions;

// How long an interactive run shows the hint "h: help" from its first frame
// on, seconds.
constexpr double HELP_HINT_SECONDS = 6.0;

// Prints the table of keys on standard output.
void printKeyTable();

// Keyboard callbacks: the key is recorded as every key is (normalKeyPressed,
// specialKeyPressed), then a key of the table acts at once: once a press, and
// again on the keyboard's auto-repeat only for b, B, u, U, ',' and '.'.
void controlKeyPressed(unsigned char key, int x, int y);
void controlSpecialKeyPressed(int key, int x, int y);
// Mouse callback: a left click probes the pixel under the pointer.
void mouseClicked(int button, int state, int x, int y);

// Takes over the settings the options ask for (--view, --bias, --filter,
// --cull, --outside, --light-fov, --map-size); the map size must already be
// known to fit the GL.
void applyViewOptions(const DemoOptions& options);
// Notes the settings of a started demo (its options applied, its map made)
// and the scene time --scene-time holds as the state `r` restores; an
// interactive run also shows the hint "h: help" for its first seconds.
void rememberStartingState(bool interactive);
// Puts every setting of the table back as the demo started (the `r` key),
// and takes the probe's mark away.
void resetControls();

// Whether scene time is paused (the `p` key).
bool sceneTimePaused();

// Work of the display callback once the frame is drawn, before the buffers are
// swapped: pending probes (each printed; the last one's cross and line stay
// in the window until the next), the information overlay or the hint, and
// the F12 picture.
void finishFrame();
// The lines of the information overlay (`i`): frame rate and scene time
// (as --scene-time takes it), each pass's time, and every setting.
std::vector<std::string> informationOverlayLines();
// Probes window pixel (x, y), origin at the top left, when the frame being
// drawn is finished, as a click does.
void queueProbe(int x, int y);

#endif  // ENGINE_CONTROLS_H
