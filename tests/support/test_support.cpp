/*
 * Gives tests temporary files, a diverted standard error, and child processes whose output is
 * captured through pipes. Children run to their end go through spawn, which forks, redirects the
 * child's output and lets collect read both pipes under one deadline before reaping the child. A
 * BackgroundProgram keeps its pipes open instead and reads them whenever the test waits for text
 * or for the exit. Programs to be executed have their arguments and environment laid out in an
 * ExecImage before the fork.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace testing_support {

TempDir::TempDir() {
    // A writable array, since mkdtemp replaces the X's in place and returns a pointer to this same
    // local buffer.
    char pattern[] = "/tmp/shadow-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = made;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code does not report a failed removal by throwing, which would
    // end the process from a destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& contents) const {
    const std::string full = file(name);
    // Lets `name` hold subdirectories: for "a/b.txt" the directory a is made first, as ofstream
    // creates none.
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream out(full, std::ios::binary);
    out << contents;
    return full;
}

std::string readFile(const std::string& path) {
    // A file that cannot be opened gives an empty string, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void writeEngineFixtures(const TempDir& dir) {
    for (const char* name : {"INDOOR_STORAGE.obj", "camera_path.txt", "shadow_caster.txt", "shadow_light.txt"}) {
        dir.write(name, readFile(std::string(PROJECT_ROOT) + "/tests/fixtures/engine/" + name));
    }
}

StderrCapture::StderrCapture() {
    // Text buffered before the diversion still belongs to the old standard error.
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = dup(STDERR_FILENO);
    dup2(fileno(file_), STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    release();
    std::fclose(file_);
}

std::string StderrCapture::text() {
    // Restoring first also flushes, so the file is complete before it is read. A second call finds
    // nothing to restore and reads the same text again.
    release();
    std::string text;
    std::rewind(file_);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
    return text;
}

void StderrCapture::release() {
    // A negative saved_ marks the diversion as ended, so the destructor may follow text() without
    // restoring twice.
    if (saved_ < 0) return;
    // Must come before dup2, or text still buffered would go to the restored standard error
    // instead of the file.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
}

namespace {

// A program's argument vector and environment, built before the fork: the
// child of a process that may hold other threads (a GL driver's) must not
// allocate before exec.
class ExecImage {
public:
    ExecImage(const std::vector<std::string>& argv, const Environment& overrides) : args_(argv) {
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string variable = *entry;
            if (!overridden(variable, overrides)) environment_.push_back(variable);
        }
        environment_.insert(environment_.end(), overrides.begin(), overrides.end());
        // Pointers are taken only once both string vectors are complete: a vector that grows moves
        // its strings, and short ones keep their characters inside the string object.
        for (std::string& arg : args_) argPointers_.push_back(arg.data());
        argPointers_.push_back(nullptr);
        for (std::string& variable : environment_) environmentPointers_.push_back(variable.data());
        environmentPointers_.push_back(nullptr);
    }

    // In the child: runs the program in `workdir`, standard input from /dev/null.
    [[noreturn]] void exec(const std::string& workdir) {
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        if (!workdir.empty() && chdir(workdir.c_str()) != 0) _exit(127);
        // As chdir comes first, a relative argv[0] is looked up from `workdir`, not from the
        // parent's directory.
        execve(argPointers_[0], argPointers_.data(), environmentPointers_.data());
        std::perror("execve");
        _exit(127);
    }

private:
    static bool overridden(const std::string& variable, const Environment& overrides) {
        for (const std::string& entry : overrides) {
            const size_t name = entry.find('=');
            // The '=' is part of the comparison: for "DISPLAY=:5" it stands at index 7, so 8
            // characters must match and a variable such as "DISPLAY_X=1" is kept.
            if (variable.compare(0, name + 1, entry, 0, name + 1) == 0) return true;
        }
        return false;
    }

    std::vector<std::string> args_;
    std::vector<std::string> environment_;
    std::vector<char*> argPointers_;
    std::vector<char*> environmentPointers_;
};

void makePipes(int outPipe[2], int errPipe[2]) {
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        std::perror("pipe");
        std::abort();
    }
    // Otherwise the child would inherit unwritten text in its copy of the buffers and write it a
    // second time, into the pipes.
    std::fflush(stdout);
    std::fflush(stderr);
}

// In the child: standard output and error into the pipes' write ends.
void redirectIntoPipes(int outPipe[2], int errPipe[2]) {
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    close(outPipe[0]);
    close(errPipe[0]);
    // The standard descriptors now refer to the pipes. An extra write end left open would hide the
    // end of file from the reader after the child closes its output.
    close(outPipe[1]);
    close(errPipe[1]);
}

// Reads both pipes until the child closes them or the deadline passes.
void collect(int outFd, int errFd, pid_t pid, int timeoutSeconds, ChildResult& result) {
    // One deadline covers the whole run, however often output arrives; each poll gets only what is
    // left of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            result.timedOut = true;
            // Output read so far is kept, and the waitpid below then normally reports SIGKILL, so
            // both timedOut and signaled are set.
            kill(pid, SIGKILL);
            break;
        }
        // A failed poll, such as one interrupted by a signal, goes back to the top, where the time
        // left is worked out anew.
        if (poll(fds, 2, static_cast<int>(left)) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
            } else {
                // poll ignores entries with a negative descriptor, so the finished pipe no longer
                // wakes the loop while the other is still read.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        result.exited = true;
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signaled = true;
        result.signal = WTERMSIG(status);
    }
}

ChildResult spawn(const std::function<void()>& child, int timeoutSeconds) {
    int outPipe[2];
    int errPipe[2];
    makePipes(outPipe, errPipe);
    const pid_t pid = fork();
    if (pid == 0) {
        redirectIntoPipes(outPipe, errPipe);
        child();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(0);
    }
    // The parent must give up its own copies of the write ends, or its reads would never reach the
    // end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    ChildResult result;
    collect(outPipe[0], errPipe[0], pid, timeoutSeconds, result);
    close(outPipe[0]);
    close(errPipe[0]);
    return result;
}

}  // namespace

ChildResult runInChild(const std::function<void()>& body, int timeoutSeconds) {
    return spawn(
        [&body] {
            body();
            std::fflush(stdout);
            std::fflush(stderr);
            // Unlike the _exit in spawn, this runs the atexit handlers and static destructors, so
            // what they write is captured and a status they force is seen.
            std::exit(0);
        },
        timeoutSeconds);
}

ChildResult runProgram(const std::vector<std::string>& argv, const std::string& workdir, int timeoutSeconds,
                       const Environment& environment) {
    ExecImage image(argv, environment);
    return spawn([&] { image.exec(workdir); }, timeoutSeconds);
}

ChildResult runThisProgramsTest(const std::string& suiteAndName, const std::string& workdir,
                                int timeoutSeconds, const Environment& environment) {
    char self[4096];
    // readlink adds no terminator, hence the byte held back for it. If it fails, the path is empty
    // and the child ends with status 127.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    self[length > 0 ? length : 0] = '\0';
    return runProgram({self, "--gtest_filter=" + suiteAndName, "--gtest_also_run_disabled_tests"}, workdir,
                      timeoutSeconds, environment);
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv, const std::string& workdir,
                                     const Environment& environment) {
    ExecImage image(argv, environment);
    int outPipe[2];
    int errPipe[2];
    makePipes(outPipe, errPipe);
    pid_ = fork();
    if (pid_ == 0) {
        redirectIntoPipes(outPipe, errPipe);
        image.exec(workdir);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
}

BackgroundProgram::~BackgroundProgram() {
    // Once waitForExit has reaped the child, its process number may belong to another process, so
    // it must not be signalled.
    if (!ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(outFd_);
    close(errFd_);
}

bool BackgroundProgram::waitForOutput(const std::string& text, size_t from, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (out.find(text, from) == std::string::npos) {
        // readSome returns false only when that call added no text, so nothing goes unsearched.
        // Text split over several reads is still found, because the search runs over all output
        // gathered.
        if (std::chrono::steady_clock::now() > deadline || !readSome(100)) return false;
    }
    return true;
}

int BackgroundProgram::waitForExit(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // Reading while waiting keeps the program from blocking on a full pipe and so never
        // ending.
        readSome(50);
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            // Output written just before the exit may still be in the pipes; this reads on until
            // both report their end.
            while (readSome(0)) {
            }
            // The offset keeps signals apart from exit statuses, which stop at 255: signal 9 gives
            // 1009.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        }
    }
    return -1;
}

// One poll of both pipes; false once both are closed.
bool BackgroundProgram::readSome(int milliseconds) {
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    // A timeout counts as still open, because silence does not mean that the program closed its
    // output.
    if (poll(fds, 2, milliseconds) <= 0) return true;
    bool open = false;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
        if (fds[i].revents == 0) {
            open = true;
            continue;
        }
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
            open = true;
        }
    }
    return open;
}

}  // namespace testing_support
