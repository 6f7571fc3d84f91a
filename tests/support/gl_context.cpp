// The GL context of the test programs that draw: a GLUT window on the X display.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>

#include "support/display_connection.h"
#include "support/test_support.h"

namespace testing_support {

namespace {

// The GL driver is loaded when the context is created and unloaded at exit,
// which leaves LeakSanitizer with driver allocations from an "unknown module"
// that no suppression can name. Keeping every loaded library loaded lets the
// sanitizer name them, so tests/lsan.supp can set them aside.
int pinLibrary(dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
        dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
    return 0;
}

// The window, and the process that made it (forked children share its X
// connection, and must not close the window of their parent).
int window = 0;
pid_t windowOwner = 0;

// The GL driver's rendering threads live as long as its connection to the
// display. Closing it before the process ends (glutExit: the window, the
// context, the display) joins them, so that the leak check at exit sees one
// thread, and no driver thread changes memory while it scans.
void closeDisplayAtExit() {
    if (window == 0 || getpid() != windowOwner) return;
    window = 0;
    glutExit();
}

}  // namespace

void ensureGlContext(int width, int height) {
    static bool created = false;
    if (created) return;
    ASSERT_NE(std::getenv("DISPLAY"), nullptr)
        << "GL tests need an X display; run them through the test command, which starts Xvfb";
    // freeglut ends the process when the display cannot be opened, so the
    // display is asked first, patiently, and held from then on.
    ASSERT_TRUE(holdDisplay()) << "the X display never accepted a connection";
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_ALPHA | GLUT_DEPTH | GLUT_ACCUM);
    glutInitWindowSize(width, height);
    glutInitWindowPosition(0, 0);
    window = glutCreateWindow("test");
    windowOwner = getpid();
    std::atexit(closeDisplayAtExit);
    dl_iterate_phdr(pinLibrary, nullptr);
    created = true;
}

}  // namespace testing_support
