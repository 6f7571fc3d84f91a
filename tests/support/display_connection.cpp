#include "support/display_connection.h"

#include <unistd.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace testing_support {

namespace {

// A reset takes the server a moment, longer while other tests load the
// machine; a minute is far beyond any seen.
constexpr int kAttempts = 600;
constexpr useconds_t kPause = 100000;

}  // namespace

bool holdDisplay(const std::string& display) {
    std::string name = display;
    if (name.empty()) {
        const char* fromEnvironment = std::getenv("DISPLAY");
        if (fromEnvironment == nullptr || fromEnvironment[0] == '\0') return false;
        name = fromEnvironment;
    }
    // The connections stay open until the process ends; the server closes
    // them then, and a forked child never uses them.
    static std::mutex lock;
    static std::map<std::string, Display*> held;
    const std::lock_guard<std::mutex> guard(lock);
    if (held.count(name) > 0) return true;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (Display* connection = XOpenDisplay(name.c_str())) {
            held[name] = connection;
            return true;
        }
        usleep(kPause);
    }
    return false;
}

}  // namespace testing_support
