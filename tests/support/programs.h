// programs.h — the programs of this build that end-to-end tests run: the demo
// and the two scene generators. The demo runs without the leak check at exit (see
// leak_check.h); everything else about it is checked as it is.
#ifndef TESTS_SUPPORT_PROGRAMS_H
#define TESTS_SUPPORT_PROGRAMS_H

#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/x_display.h"

namespace testing_support {

// Paths of the built programs.
std::string demoExecutable();
std::string generatorExecutable();        // the storage room's
std::string lessonGeneratorExecutable();  // the lesson scene's

// Runs the demo with `options` in `workdir` to its end, with `environment`
// on top of this process's.
ChildResult runDemo(const std::string& workdir, const std::vector<std::string>& options,
                    int timeoutSeconds = 120, const Environment& environment = {});

// Starts the demo with `options` in `workdir` on the X display `display`
// (":N"), in the background.
std::unique_ptr<BackgroundProgram> startDemo(const std::string& workdir, const std::vector<std::string>& options,
                                             const std::string& display, const Environment& environment = {});

// An interactive demo shows the hint "h: help" over the frames of its first
// seconds: waits for the window's first frame, then until the hint has gone,
// so that pictures taken from then on stay the same.
void waitForTheHelpHintToGo(WindowPixels& pixels, const XWindow& window);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_PROGRAMS_H
