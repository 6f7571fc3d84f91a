// leak_check.h — leak checking switched off for the processes that end while
// holding the GL driver's allocations.
//
// In sanitizer builds, a process that ends with the GL driver still loaded is
// reported for allocations made from the driver's JIT-compiled rasteriser
// code, which no suppression in tests/lsan.supp can name. Two kinds of
// process do: the demo, which keeps what it made until it exits, and a forked
// child that opened a window of its own. They run without the leak check at
// exit; their other sanitizer checks stay on, and so does the leak check of
// the test program's own process. Outside sanitizer builds both do nothing.
#ifndef TESTS_SUPPORT_LEAK_CHECK_H
#define TESTS_SUPPORT_LEAK_CHECK_H

#include <string>

namespace testing_support {

// The environment entry that runs a program without the leak check at exit:
// "ASAN_OPTIONS=" with detect_leaks=0 added to this process's options.
std::string withoutLeakCheckAtExit();

// Turns the leak check at exit off for this process; for a forked child.
void skipLeakCheckAtExit();

}  // namespace testing_support

#endif  // TESTS_SUPPORT_LEAK_CHECK_H
