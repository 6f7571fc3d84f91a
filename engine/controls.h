// controls.h — the keys, the mouse click and the options that let a learner
// look inside the technique while the demo runs: views of each pass and of the
// shadow map, the depth pass's bias, culling and map size, the map's filter,
// paused time, a probe of one pixel, an information overlay and screenshots.
// One table lists every key of the demo, these and the flying keys alike.
#ifndef ENGINE_CONTROLS_H
#define ENGINE_CONTROLS_H

struct DemoOptions;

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
// --cull, --map-size); the map size must already be known to fit the GL.
void applyViewOptions(const DemoOptions& options);
// Notes the settings of a started demo as the ones `r` returns to.
void rememberDefaultMapSize(int size);
// Puts every setting of the table back to its default (the `r` key).
void resetControls();

// Whether scene time is paused (the `p` key).
bool sceneTimePaused();

// Work of the display callback once the frame is drawn, before the buffers are
// swapped: the information overlay, pending probes and the F12 picture.
void finishFrame();
// Prints the probe line of window pixel (x, y) for the frame just drawn.
void printProbe(int x, int y);

#endif  // ENGINE_CONTROLS_H
