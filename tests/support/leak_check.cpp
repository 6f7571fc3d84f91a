#include "support/leak_check.h"

#include <cstdlib>

namespace {
bool skipAtExit = false;
}  // namespace

// The sanitizer runtime asks this at exit; linking this file replaces its default.
extern "C" int __lsan_is_turned_off() { return skipAtExit ? 1 : 0; }

namespace testing_support {

std::string withoutLeakCheckAtExit() {
    const char* current = std::getenv("ASAN_OPTIONS");
    const std::string options = current != nullptr && *current != '\0' ? std::string(current) + ":" : "";
    return "ASAN_OPTIONS=" + options + "detect_leaks=0";
}

void skipLeakCheckAtExit() { skipAtExit = true; }

}  // namespace testing_support
