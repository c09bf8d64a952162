#include "tests/support/gl_context.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace lumara::testing_support {

namespace {
int window = 0;
void display() {}
}  // namespace

bool use_gl_window(int width, int height) {
    if (window == 0) {
        const char* display_name = std::getenv("DISPLAY");
        if (!display_name || !*display_name) {
            ADD_FAILURE() << "no X display: run the tests under xvfb-run (scripts/test does)";
            return false;
        }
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
