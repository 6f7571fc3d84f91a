// display_connection.h — the test program's connection to its X display,
// opened patiently and held for the life of the process.
//
// An X server started without -noreset (as xvfb-run starts one) resets
// whenever its last client leaves and refuses connections while it does. A
// test that connects then fails for no fault of the code, and so does every
// program it starts on that display in the moment between two clients. So
// every test that needs the display connects through here first: the
// connection is retried for as long as a reset takes under load, and kept
// open until the process ends, so that the server cannot reset under the
// test, its GL window or the programs it runs.
#ifndef TESTS_SUPPORT_DISPLAY_CONNECTION_H
#define TESTS_SUPPORT_DISPLAY_CONNECTION_H

#include <string>

namespace testing_support {

// Connects to `display` (":N"; empty: $DISPLAY) unless this process already
// holds a connection to it, retrying for up to a minute. False when the
// server never accepted one.
bool holdDisplay(const std::string& display = std::string());

}  // namespace testing_support

#endif  // TESTS_SUPPORT_DISPLAY_CONNECTION_H
