/*
 * Starts the demo for end-to-end tests, to its end or in the background, and gives the paths of
 * the built programs, which are macros fixed at compile time. Both ways call holdDisplay before
 * the demo starts, build the argument vector through one helper and put the caller's variables
 * last in the environment list. The process is then run by runProgram or owned by the returned
 * BackgroundProgram.
 */
#include "support/programs.h"

#include <chrono>
#include <thread>

#include "engine/controls.h"
#include "support/display_connection.h"
#include "support/leak_check.h"

namespace testing_support {

std::string demoExecutable() { return DEMO_EXECUTABLE; }

std::string generatorExecutable() { return GENERATOR_EXECUTABLE; }

std::string lessonGeneratorExecutable() { return LESSON_GENERATOR_EXECUTABLE; }

namespace {

std::vector<std::string> demoCommand(const std::vector<std::string>& options) {
    // The path comes first because execve takes its program from argv[0].
    std::vector<std::string> argv = {demoExecutable()};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
}

}  // namespace

ChildResult runDemo(const std::string& workdir, const std::vector<std::string>& options, int timeoutSeconds,
                    const Environment& environment) {
    holdDisplay();
    Environment variables{withoutLeakCheckAtExit()};
    variables.insert(variables.end(), environment.begin(), environment.end());
    return runProgram(demoCommand(options), workdir, timeoutSeconds, variables);
}

std::unique_ptr<BackgroundProgram> startDemo(const std::string& workdir, const std::vector<std::string>& options,
                                             const std::string& display, const Environment& environment) {
    holdDisplay(display);
    Environment variables{withoutLeakCheckAtExit(), "DISPLAY=" + display};
    variables.insert(variables.end(), environment.begin(), environment.end());
    return std::make_unique<BackgroundProgram>(demoCommand(options), workdir, variables);
}

void waitForTheHelpHintToGo(WindowPixels& pixels, const XWindow& window) {
    // The hint's clock starts at the first frame; a second more than it lasts
    // covers the frame that ends it.
    pixels.waitFor(window, [](uint64_t digest) { return digest != 0; });
    // The cast drops fractions of a millisecond before the extra second is added: a hint of 2.5
    // seconds would give 3500 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(HELP_HINT_SECONDS * 1000) + 1000));
}

}  // namespace testing_support
