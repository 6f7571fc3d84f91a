// test_support.h — helpers shared by the test programs: temporary files,
// standard error capture, child processes whose exit status and output are
// checked (run to the end, or in the background while the test talks to
// them), the demo's fixture files, and a GL context.
//
// Everything here but ensureGlContext is GL-free and lives in the library
// `test_support`; ensureGlContext lives in `test_gl_context` (GLUT and X11),
// linked only into the programs that need GL (see tests/CMakeLists.txt).
#ifndef TESTS_SUPPORT_TEST_SUPPORT_H
#define TESTS_SUPPORT_TEST_SUPPORT_H

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Whether this build runs under a sanitizer (address or thread), whose
// reservations of address space defeat a test's address-space limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kUnderSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kUnderSanitizer = true;
#else
inline constexpr bool kUnderSanitizer = false;
#endif
#else
inline constexpr bool kUnderSanitizer = false;
#endif

// A fresh directory under /tmp, removed with its contents at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Writes `contents` to path()/name (binary) and returns the full path.
    std::string write(const std::string& name, const std::string& contents) const;
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string readFile(const std::string& path);

// Copies the engine's small fixture scene and its three path files
// (tests/fixtures/engine/) into `dir`, where the demo reads them by bare name.
void writeEngineFixtures(const TempDir& dir);

// Standard error of this process, diverted into a file while it lives;
// text() ends the diversion and returns what was written.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    std::string text();

private:
    void release();
    std::FILE* file_;
    int saved_;
};

// Outcome of a child process.
struct ChildResult {
    bool exited = false;    // ended through exit (status valid)
    int status = -1;        // exit status 0..255
    bool signaled = false;  // ended by a signal
    int signal = 0;
    bool timedOut = false;  // killed after the time limit
    std::string out;        // what it wrote to standard output
    std::string err;        // what it wrote to standard error
};

// Runs body in a forked child with standard output and error captured; the
// child exits with status 0 when body returns.
ChildResult runInChild(const std::function<void()>& body, int timeoutSeconds = 60);

// Variables set for a program on top of this process's environment, each
// "NAME=value".
using Environment = std::vector<std::string>;

// Runs a program (argv[0] is its path) in directory `workdir` (empty: this
// process's), with standard input from /dev/null, capturing its output;
// killed after timeoutSeconds.
ChildResult runProgram(const std::vector<std::string>& argv, const std::string& workdir,
                       int timeoutSeconds = 60, const Environment& environment = {});

// Runs one test of this very program in a fresh process, working in
// `workdir`: for cases that must end the process, or need a process that
// has not yet opened a GL window. The test is usually a DISABLED_ one, so
// that it runs only when asked for by name.
ChildResult runThisProgramsTest(const std::string& suiteAndName, const std::string& workdir,
                                int timeoutSeconds = 60, const Environment& environment = {});

// A program running in the background, its output collected while the test
// talks to it; killed at destruction if it is still running.
class BackgroundProgram {
public:
    BackgroundProgram(const std::vector<std::string>& argv, const std::string& workdir,
                      const Environment& environment = {});
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    // Reads output until standard output holds `text` at or after `from`;
    // false when it does not within `seconds` or the program closed its output.
    bool waitForOutput(const std::string& text, size_t from = 0, int seconds = 60);
    // Exit status once the program has ended (1000 + signal number when a
    // signal ended it), or -1 if it is still running after `seconds`.
    int waitForExit(int seconds = 30);

    std::string out;  // standard output so far
    std::string err;  // standard error so far

private:
    bool readSome(int milliseconds);
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    bool ended_ = false;
};

// Makes a GL context current in this process (a GLUT window of the given size
// with double buffer, RGBA, alpha, depth and accumulation buffers). Created
// once per process; later calls return at once. Fails the test without an X
// display. Defined in the library test_gl_context.
void ensureGlContext(int width = 256, int height = 256);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_TEST_SUPPORT_H
