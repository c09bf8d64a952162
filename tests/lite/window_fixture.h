// One LiteWindow for the whole test program (the toolkit has exactly one
// window), reset to a known state for every test that uses it.
#pragma once

#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lite/InteractorManager.h"
#include "lite/LiteWindow.h"
#include "tests/support/gl_context.h"

namespace lumara::testing_support {

constexpr int window_width = 640;
constexpr int window_height = 480;

// The shared window, or null (after a test failure) without a display.
inline LiteWindow* test_window() {
    static LiteWindow* window = nullptr;
    if (!window) {
        if (!testing_support::display_reachable()) return nullptr;
        // Beside the GL helper's window, which opens at the origin.
        window = new LiteWindow("lite tests", box{1100, 0, 1100 + window_width, window_height},
                                GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
        glutInitWindowPosition(-1, -1);
        for (int i = 0; i < 5; ++i) glutMainLoopEvent();
    }
    glutSetWindow(window->getWindowId());
    LiteWindow::Glut::reshape(window_width, window_height);
    window->removeAllChildren();
    window->setVisible(true);
    window->clearKeyboardHandlers();
    window->clearMouseHandlers();
    window->addMouseHandler(window->getMouseManager());
    window->addMouseHandler(window->getEnterLeaveManager());
    window->addMouseHandler(window->getIdleManager());
    LiteWindow::Glut::readModifiers = [] { return 0; };
    // A new frame, so that no pick of an earlier test is reused.
    LiteWindow::Glut::display();
    // Let go of whatever the managers still hold from an earlier test.
    LiteWindow::Glut::mouse(0, GLUT_UP, 0, 0);
    LiteWindow::Glut::passiveMotion(0, 0);
    return window;
}

// Stops the idle manager's tick and waits until every pending GLUT timer
// has fired, so that a test starts from an empty slot list. The idle manager
// stays a mouse handler, without a window of its own, until restore_idle.
inline void quiet_timers(LiteWindow* w) {
    DefaultManagerIdle* idle = w->getIdleManager();
    idle->InteractorManager::detach(w);  // its ticks no longer re-arm
    auto pending = [w] {
        for (int i = 0; i < w->getTimerSlotCount(); ++i)
            if (w->getTimerSlot(i)) return true;
        return false;
    };
    // Up to ten seconds: a loaded machine may deliver the last tick late.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pending() && std::chrono::steady_clock::now() < end) {
        glutMainLoopEvent();
        usleep(1000);
    }
    EXPECT_FALSE(pending());
    w->clearTimers();
}

inline void restore_idle(LiteWindow* w) {
    DefaultManagerIdle* idle = w->getIdleManager();
    w->removeMouseHandler(idle);
    idle->attach(w);
}

// The program clock and the window's timers in the test's hands while it
// lives: the clock reads `now`, which starts at 0, and a timer armed waits
// until advance() takes the clock to its time, then fires (the earliest
// first, ties in the order they were armed).
class TestClock {
  public:
    TestClock() {
        current = this;
        LiteWindow::Glut::readClock = [] { return current->now; };
        LiteWindow::Glut::armTimer = [](int delay, int slot) {
            current->armed.push_back({current->now + delay, current->sequence++, slot});
        };
    }
    ~TestClock() {
        LiteWindow::Glut::readClock = nullptr;
        LiteWindow::Glut::armTimer = nullptr;
        current = nullptr;
    }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    void advance(int64_t ms) {
        const int64_t end = now + ms;
        for (;;) {
            auto next = std::min_element(armed.begin(), armed.end());
            if (next == armed.end() || next->due > end) break;
            const Armed fire = *next;
            armed.erase(next);
            now = fire.due;
            LiteWindow::Glut::timer(fire.slot);
        }
        now = end;
    }
    int64_t now = 0;

  private:
    struct Armed {
        int64_t due;
        uint64_t sequence;
        int slot;
        bool operator<(const Armed& o) const {
            return due != o.due ? due < o.due : sequence < o.sequence;
        }
    };
    std::vector<Armed> armed;
    uint64_t sequence = 0;
    static inline TestClock* current = nullptr;
};

// GLUT's y (top-down) for a window y (bottom-up).
inline int glut_y(float y) {
    return window_height - static_cast<int>(y);
}

}  // namespace lumara::testing_support
