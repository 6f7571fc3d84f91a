// test_support.h — helpers shared by the test programs: temporary files, child
// processes whose exit status and output are checked, and a GL context.
#ifndef TESTS_SUPPORT_TEST_SUPPORT_H
#define TESTS_SUPPORT_TEST_SUPPORT_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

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

// Runs a program (argv[0] is its path) in directory `workdir`, with standard
// input from /dev/null, capturing its output; killed after timeoutSeconds.
ChildResult runProgram(const std::vector<std::string>& argv, const std::string& workdir,
                       int timeoutSeconds = 60);

// Makes a GL context current in this process (a GLUT window of the given size
// with double buffer, RGBA, alpha, depth and accumulation buffers). Created
// once per process; later calls return at once. Fails the test without an X
// display. Defined in the library test_gl_context (GLUT and X11), which only
// the programs that need GL link.
void ensureGlContext(int width = 256, int height = 256);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_TEST_SUPPORT_H
