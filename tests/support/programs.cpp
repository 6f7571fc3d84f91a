#include "support/programs.h"

#include "support/display_connection.h"
#include "support/leak_check.h"

namespace testing_support {

std::string demoExecutable() { return DEMO_EXECUTABLE; }

std::string generatorExecutable() { return GENERATOR_EXECUTABLE; }

namespace {

std::vector<std::string> demoCommand(const std::vector<std::string>& options) {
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

}  // namespace testing_support
