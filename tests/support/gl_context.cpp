#include "tests/support/gl_context.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <unistd.h>
// After gtest: Xlib defines macros (None, Bool) that clash with its names.
#include <X11/Xlib.h>

#include <cstdlib>

namespace lumara::testing_support {

namespace {
int window = 0;
void display() {}

// Drawing still queued when the process ends would run during the windowing
// library's teardown at exit, when parts of the driver are already gone (it
// hung or crashed there): every test program finishes its drawing first.
class FinishDrawing : public ::testing::Environment {
  public:
    void TearDown() override {
        if (glutGet(GLUT_INIT_STATE) && glutGetWindow() != 0) glFinish();
    }
};
const auto* finishDrawing = ::testing::AddGlobalTestEnvironment(new FinishDrawing);
}  // namespace

bool display_reachable() {
    const char* display_name = std::getenv("DISPLAY");
    if (!display_name || !*display_name) {
        ADD_FAILURE() << "no X display: run the tests under xvfb-run (scripts/test does)";
        return false;
    }
    // A loaded X server may refuse a connection for a moment; GLUT would end
    // the process on the first refusal.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (Display* d = XOpenDisplay(display_name)) {
            XCloseDisplay(d);
            return true;
        }
        usleep(250000);
    }
    ADD_FAILURE() << "cannot open the X display " << display_name;
    return false;
}

bool use_gl_window(int width, int height) {
    if (window == 0) {
        if (!display_reachable()) return false;
        if (!glutGet(GLUT_INIT_STATE)) {
            int argc = 1;
            char name[] = "lumara-tests";
            char* argv[] = {name, nullptr};
            glutInit(&argc, argv);
        }
        glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
        glutInitWindowSize(1024, 1024);
        window = glutCreateWindow("lumara tests");
        glutDisplayFunc(display);
        for (int i = 0; i < 5; ++i) glutMainLoopEvent();
    }
    glutSetWindow(window);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return true;
}

std::array<uint8_t, 4> read_pixel(int x, int y) {
    std::array<uint8_t, 4> p{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

std::vector<uint8_t> read_pixels(int width, int height) {
    std::vector<uint8_t> p(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

}  // namespace lumara::testing_support
