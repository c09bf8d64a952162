// The window binding driven by X events through GLUT's own dispatch: the
// callbacks are registered, flip y and read the modifiers from GLUT.
// Xlib's GC (a graphics context) and the collector's GC placement collide.
#define GC_NAME_CONFLICT

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "tests/lite/window_fixture.h"
#include "tests/support/rooted.h"

// Last: Xlib's macros (None, Bool, ...) clash with names in the headers above.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
// clang-format on

namespace lumara {
namespace {

using testing_support::test_window;

// The X window whose name is `name`, searched under the root.
Window find_window(Display* d, Window w, const char* name) {
    // Depth-first search that ends at the first match. The name is compared before it is freed,
    // because Xlib allocates it and the caller has to release it. A result of 0 means that no
    // window matched or the tree could not be read.
    char* n = nullptr;
    if (XFetchName(d, w, &n) && n) {
        const bool match = std::strcmp(n, name) == 0;
        XFree(n);
        if (match) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = find_window(d, children[i], name);
    if (children) XFree(children);
    return found;
}

// Takes both kinds of event into one log, so the order of modifier keys relative to button events
// can be checked.
struct Recorder : MouseHandler, KeyboardHandler {
    std::vector<std::string> log;
    void mouseButton(int button, bool pressed, float x, float y) override {
        log.push_back("button " + std::to_string(button) + (pressed ? " down " : " up ") +
                      std::to_string(static_cast<int>(x)) + "," +
                      std::to_string(static_cast<int>(y)));
    }
    void mouseMotion(float x, float y) override {
        log.push_back("motion " + std::to_string(static_cast<int>(x)) + "," +
                      std::to_string(static_cast<int>(y)));
    }
    void key(int code, bool down) override {
        log.push_back("key " + std::to_string(code) + (down ? " down" : " up"));
    }
};

// Sends synthetic events over a second X connection to GLUT's window, found by its title. GLUT
// receives them on its own connection when deliver() runs its loop, and calls the registered
// callbacks, which fill the recorder.
class XEvents : public testing_support::RootedTest {
  protected:
    void SetUp() override {
        w = test_window();
        ASSERT_NE(nullptr, w);
        w->setTitle("lite x events");
        LiteWindow::Glut::readModifiers = nullptr;  // GLUT's own answer
        // Lets GLUT carry out the title change before the search below depends on it.
        for (int i = 0; i < 5; ++i) glutMainLoopEvent();
        d = XOpenDisplay(nullptr);
        ASSERT_NE(nullptr, d);
        target = find_window(d, DefaultRootWindow(d), "lite x events");
        ASSERT_NE(0u, target);
        // Added last, so events from the passes above are not in the log.
        w->addMouseHandler(rec);
        w->addKeyboardHandler(rec);
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped at a failed assertion, so the connection may still
        // be null.
        if (d) XCloseDisplay(d);
        LiteWindow::Glut::readModifiers = [] { return 0; };
    }

    void button(int type, unsigned button, int x, int y, unsigned state) {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.display = d;
        e.xbutton.window = target;
        e.xbutton.root = DefaultRootWindow(d);
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.button = button;
        // X reports the state just before the event: a press of the first button carries 0, its
        // release Button1Mask.
        e.xbutton.state = state;
        e.xbutton.same_screen = True;
        XSendEvent(d, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    }
    void motion(int x, int y, unsigned state) {
        XEvent e{};
        e.xmotion.type = MotionNotify;
        e.xmotion.display = d;
        e.xmotion.window = target;
        e.xmotion.root = DefaultRootWindow(d);
        e.xmotion.x = x;
        e.xmotion.y = y;
        e.xmotion.state = state;
        e.xmotion.same_screen = True;
        XSendEvent(d, target, True, PointerMotionMask | ButtonMotionMask, &e);
    }
    void key(int type, KeySym sym, unsigned state) {
        XEvent e{};
        e.xkey.type = type;
        e.xkey.display = d;
        e.xkey.window = target;
        e.xkey.root = DefaultRootWindow(d);
        e.xkey.x = 5;
        e.xkey.y = 5;
        // X key events carry a keycode, not a symbol, so the symbol is looked up in the server's
        // keyboard map.
        e.xkey.keycode = XKeysymToKeycode(d, sym);
        e.xkey.state = state;
        e.xkey.same_screen = True;
        XSendEvent(d, target, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
    }
    // Lets GLUT dispatch until `n` entries are logged or a second passed.
    void deliver(size_t n) {
        // Sent events may still sit in this connection's buffer, and GLUT can't see them until
        // they are flushed. The log is not cleared between calls, so n is the total since the test
        // began, not the number of new entries.
        XFlush(d);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (rec->log.size() < n && std::chrono::steady_clock::now() < end) glutMainLoopEvent();
    }

    LiteWindow* w = nullptr;
    Display* d = nullptr;
    Window target = 0;
    Recorder* rec = new Recorder();
};

TEST_F(XEvents, PointerEventsReachTheHandlersWithYUpwards) {
    // X numbers buttons from 1 and GLUT from 0, so Button1 is logged as 0. With a height of 480, y
    // 0 becomes 480, 30 becomes 450 and 470 becomes 10.
    button(ButtonPress, Button1, 10, 0, 0);
    motion(20, 30, Button1Mask);
    button(ButtonRelease, Button1, 20, 30, Button1Mask);
    motion(25, 470, 0);
    deliver(4);
    EXPECT_EQ((std::vector<std::string>{"button 0 down 10,480", "motion 20,450",
                                        "button 0 up 20,450", "motion 25,10"}),
              rec->log);
    EXPECT_EQ((Lite::Point{25, 10}), LiteWindow::getPointer());
}

TEST_F(XEvents, ModifiersFromGlutBecomeKeyEvents) {
    button(ButtonPress, Button3, 50, 50, ShiftMask);
    // Two entries from one event: the shift key going down, then the button.
    deliver(2);
    key(KeyPress, XK_Prior, ShiftMask | ControlMask);  // Page Up
    // Ctrl is new and shift is unchanged, so this adds 257 and the Page Up code 261, four in
    // total.
    deliver(4);
    button(ButtonRelease, Button3, 50, 50, 0);
    // The state is now 0, so both modifiers are released ahead of the button, which brings the log
    // to seven.
    deliver(7);
    EXPECT_EQ((std::vector<std::string>{"key 256 down", "button 2 down 50,430", "key 257 down",
                                        "key 261 down", "key 256 up", "key 257 up",
                                        "button 2 up 50,430"}),
              rec->log);
}

}  // namespace
}  // namespace lumara
