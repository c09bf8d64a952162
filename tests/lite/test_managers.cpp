/*
 * Feeds mouse events in at the window's GLUT callbacks and checks what the 3-state, enter/leave
 * and idle managers pass on to the components. One test widget answers by name with an interactor
 * for each kind, and all of them write into one log, so the expected order can be compared across
 * components. Each test builds its tree and displays it before the first event, because targets
 * are found by picking in the displayed frame. The idle tests also take over the timers, by hand
 * or through a test clock, and have to give the idle manager back at the end.
 */
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lite/InteractorManager.h"
#include "tests/lite/window_fixture.h"

namespace lumara {
namespace {

using testing_support::glut_y;
using testing_support::test_window;

using Log = std::vector<std::string>;

// A component that paints its rectangle and carries one interactor of each
// kind, all logging into one list under the component's tag.
class Widget : public LiteGroup {
  public:
    struct Press : Interactor3States {
        Widget* owner;
        bool accept = true;
        explicit Press(Widget* w) : owner(w) {}
        // Cuts the coordinates to whole numbers, so that an entry reads "120,120" instead of
        // carrying the six decimals std::to_string gives a float.
        std::string at(Field* e) const {
            return std::to_string(static_cast<int>(eventX(e))) + "," +
                   std::to_string(static_cast<int>(eventY(e)));
        }
        bool acceptPress(Field* e) override {
            // Logged before the answer is given, so a refused press leaves an entry as well.
            owner->say("press " + at(e));
            return accept;
        }
        void onDrag(Field* e) override { owner->say("drag " + at(e)); }
        void onRelease(Field* e) override { owner->say("release " + at(e)); }
        // Named apart from the "move" of Hover. None of the expected logs holds it, so a motion
        // delivered here would show up as an extra entry.
        void onMove(Field* e) override { owner->say("move3 " + at(e)); }
    };
    struct Hover : InteractorEnterLeave {
        Widget* owner;
        explicit Hover(Widget* w) : owner(w) {}
        bool onEnter(Field*) override {
            owner->say("enter");
            return true;
        }
        void onLeave(Field*) override { owner->say("leave"); }
        void onMove(Field*) override { owner->say("move"); }
    };
    struct Rest : InteractorIdle {
        Widget* owner;
        explicit Rest(Widget* w) : owner(w) {}
        bool onIdle(Field*) override {
            owner->say("idle");
            return true;
        }
        void onIdleEnd(Field*) override { owner->say("idle end"); }
    };

    // A kind that is switched off leaves its pointer null, and getInteractor then finds nothing
    // for it. Passing the box on to the group fixes the bounds, so children added later do not
    // change the widget's rectangle.
    Widget(std::string tag, box b, Log* log, bool press = true, bool hover = true, bool rest = true)
        : LiteGroup(b), tag(std::move(tag)), log(log) {
        if (press) pressing = new Press(this);
        if (hover) hovering = new Hover(this);
        if (rest) resting = new Rest(this);
    }
    // Widgets cannot be copied: a caller of clone() gets null, so they must stay out of trees that
    // are cloned.
    Lite* clone() const override { return nullptr; }
    void drawSelf(const RenderContext*) override {
        glColor4ub(255, 255, 255, 255);
        // Filling the whole rectangle makes the widget itself hittable, also where no child covers
        // it.
        glRectf(bounds.xmin, bounds.ymin, bounds.xmax, bounds.ymax);
    }
    // Finds the interactor by asking each one present whether it goes by the name, and only when
    // flag is false. With flag set the widget has nothing to offer.
    Interactor* getInteractor(const std::string& name, bool flag) override {
        if (flag) return nullptr;
        if (pressing && pressing->isNamed(name)) return pressing;
        if (hovering && hovering->isNamed(name)) return hovering;
        if (resting && resting->isNamed(name)) return resting;
        return nullptr;
    }
    void say(const std::string& s) { log->push_back(tag + " " + s); }

    std::string tag;
    Log* log;
    Press* pressing = nullptr;
    Hover* hovering = nullptr;
    Rest* resting = nullptr;
};

// GLUT-side helpers in window coordinates.
void press(float x, float y, int button = 0) {
    // GLUT counts y from the top, the tests from the bottom, so y is converted on the way in. That
    // is why a press at (120, 120) is logged as "120,120".
    LiteWindow::Glut::mouse(button, GLUT_DOWN, static_cast<int>(x), glut_y(y));
}
void release(float x, float y, int button = 0) {
    LiteWindow::Glut::mouse(button, GLUT_UP, static_cast<int>(x), glut_y(y));
}
void drag(float x, float y) {
    // Motion with a button down, as GLUT reports it. It presses nothing itself, so without an
    // earlier accepted press it is a plain motion.
    LiteWindow::Glut::motion(static_cast<int>(x), glut_y(y));
}
void hover(float x, float y) {
    // Passive motion is what GLUT reports while no button is down.
    LiteWindow::Glut::passiveMotion(static_cast<int>(x), glut_y(y));
}

TEST(Manager3State, PressGrabsTheInteractorUntilRelease) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    Log log;
    auto* button = new Widget("button", box{100, 100, 200, 150}, &log, true, false, false);
    auto* other = new Widget("other", box{300, 100, 400, 150}, &log, true, false, false);
    w->addChild(button);
    w->addChild(other);
    LiteWindow::Glut::display();

    // The counter is not reset here, so only the difference counts: 1 for the press, 2 for each of
    // the two drags and 1 for the release, 6 in all.
    const int before = eventCount;
    press(120, 120);
    drag(250, 120);  // off the button
    drag(350, 120);  // over the other one
    release(350, 125);
    EXPECT_EQ((Log{"button press 120,120", "button drag 250,120", "button drag 350,120",
                   "button release 350,125"}),
              log);
    // Buttons are counted by the 3-state manager, motions by it and by the
    // enter/leave manager.
    EXPECT_EQ(before + 1 + 2 + 2 + 1, eventCount);
    // The release ends the grab, even though the pointer is over the other widget by then.
    EXPECT_EQ(nullptr, w->getMouseManager()->getGrabbed());

    log.clear();
    // Only button 0 starts a press. The pointer is over the widget, so the empty log is due to the
    // button and not to the place.
    press(120, 120, 2);  // right button
    press(120, 120, 1);  // middle button
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Interactor3States::Up, w->getMouseManager()->getState());
}

TEST(Manager3State, NothingUnderThePressMeansMoveNotDrag) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    Log log;
    auto* button = new Widget("button", box{100, 100, 200, 150}, &log, true, false, false);
    w->addChild(button);
    // An enter/leave-only component does not take presses.
    w->addChild(new Widget("hover", box{300, 100, 400, 150}, &log, false, true, false));
    LiteWindow::Glut::display();

    hover(320, 120);
    // The component under the pointer has no 3-state interactor, so nothing is grabbed and the
    // manager stays up.
    press(320, 120);
    EXPECT_EQ(Interactor3States::Up, w->getMouseManager()->getState());
    drag(150, 120);  // a motion with the button down, but nothing grabbed
    release(150, 120);
    // The motion to (150, 120) ends the hover, and the button below logs no drag, since it never
    // had the press.
    EXPECT_EQ((Log{"hover enter", "hover leave"}), log);

    // A refused press lets go at once: the next press picks again.
    log.clear();
    // The widget still logs the press but answers no, which must leave nothing grabbed.
    button->pressing->accept = false;
    press(150, 120);
    EXPECT_EQ(nullptr, w->getMouseManager()->getGrabbed());
    button->pressing->accept = true;
    // The y of 121 tells this press from the refused one in the log.
    press(150, 121);
    release(150, 121);
    EXPECT_EQ((Log{"button press 150,120", "button press 150,121", "button release 150,121"}), log);
}

TEST(Manager3State, AbortLetsGoOfTheGrab) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    Log log;
    auto* button = new Widget("button", box{100, 100, 200, 150}, &log, true, false, false);
    w->addChild(button);
    LiteWindow::Glut::display();
    SystemMouseHandler* m = w->getMouseManager();
    // Starting the manager has to succeed before the abort means anything; both calls are given
    // the manager's own event.
    ASSERT_TRUE(m->start(m->getEvent()));
    press(120, 120);
    ASSERT_EQ(button->pressing, m->getGrabbed());
    // Aborting resets both sides, the manager that holds the grab and the interactor that was
    // pressed. If either stayed down, the drag and release below would still be logged.
    m->abort(m->getEvent());
    EXPECT_EQ(nullptr, m->getGrabbed());
    EXPECT_EQ(Interactor3States::Up, m->getState());
    EXPECT_EQ(Interactor3States::Up, button->pressing->getState());
    drag(130, 120);
    release(130, 120);
    EXPECT_EQ((Log{"button press 120,120"}), log) << "no drag or release after the abort";
}

TEST(Manager3State, TopmostInteractorWins) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    Log log;
    auto* panel = new Widget("panel", box{0, 0, 300, 300}, &log, true, false, false);
    panel->addChild(new Widget("first", box{50, 50, 150, 150}, &log, true, false, false));
    panel->addChild(new Widget("second", box{100, 100, 200, 200}, &log, true, false, false));
    // A proxy answers its content's interactor.
    w->addChild(new LiteProxy(panel));
    LiteWindow::Glut::display();
    // (120, 120) lies in the panel and in both children; the second was added later and lies on
    // top. (60, 60) is in the panel and the first child, (250, 250) in the panel alone. The panel
    // gets a press only where no child takes it.
    for (auto [x, y] : {std::pair{120.f, 120.f}, {60.f, 60.f}, {250.f, 250.f}}) {
        press(x, y);
        release(x, y);
    }
    EXPECT_EQ((Log{"second press 120,120", "second release 120,120", "first press 60,60",
                   "first release 60,60", "panel press 250,250", "panel release 250,250"}),
              log);
}

TEST(ManagerEnterLeave, EntersOutsideInAndLeavesInsideOut) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    Log log;
    auto* panel = new Widget("panel", box{100, 100, 400, 400}, &log, false, true, false);
    panel->addChild(new Widget("button", box{200, 200, 250, 250}, &log, false, true, false));
    // The background is fully transparent and has the panel as its content, yet the panel is
    // expected to be entered once, not twice.
    w->addChild(new LiteBackground(panel, Color{0, 0, 0, 0}));
    LiteWindow::Glut::display();

    hover(50, 50);
    EXPECT_TRUE(log.empty());
    // One event enters two components at once, and the outer one has to hear of it first.
    hover(220, 220);  // from the background straight onto the button
    EXPECT_EQ((Log{"panel enter", "button enter"}), log);
    log.clear();
    hover(221, 221);
    // Moves within both components go to both, again outer before inner.
    drag(222, 222);  // motion with a button down reaches enter/leave too
    EXPECT_EQ((Log{"panel move", "button move", "panel move", "button move"}), log);
    log.clear();
    hover(150, 150);  // off the button, still in the panel
    // The leave is sent before the move: the button is told it was left before the panel learns of
    // the new position.
    EXPECT_EQ((Log{"button leave", "panel move"}), log);
    log.clear();
    hover(220, 220);
    // Jumping out of both at once reverses the order of entering, so the inner component is left
    // first.
    hover(50, 50);
    EXPECT_EQ((Log{"panel move", "button enter", "button leave", "panel leave"}), log);
    EXPECT_TRUE(w->getEnterLeaveManager()->getCurrent().empty());
}

TEST(ManagerIdle, GoesIdleOnceAfterARestAndNotWhileDragging) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    Log log;
    auto* item = new Widget("item", box{100, 100, 300, 300}, &log, true, false, true);
    w->addChild(item);
    LiteWindow::Glut::display();
    DefaultManagerIdle* idle = w->getIdleManager();
    // Ticks are driven by hand here; the real timer keeps out of it.
    testing_support::quiet_timers(w);
    // The qualified call runs the base class's attach and passes over any override, so the only
    // ticks are the timerFired() calls below.
    idle->InteractorManager::attach(w);

    hover(150, 150);
    for (int i = 0; i < 3; ++i) idle->timerFired();
    EXPECT_TRUE(log.empty());
    idle->timerFired();  // the fourth tick after the motion
    EXPECT_EQ((Log{"item idle"}), log);
    EXPECT_EQ(item->resting, idle->getTarget());
    // Eight ticks are twice the four that start idleness, so a count that began again by itself
    // would be noticed.
    for (int i = 0; i < 8; ++i) idle->timerFired();
    EXPECT_EQ((Log{"item idle"}), log) << "once per rest";

    // Press and release at the resting point, without a motion between them. The log is cleared
    // afterwards because the widget also logs the press itself.
    press(150, 150);
    release(150, 150);
    log.clear();
    for (int i = 0; i < 4; ++i) idle->timerFired();
    EXPECT_TRUE(log.empty()) << "a press neither ends nor restarts idleness";
    EXPECT_TRUE(idle->isIdle());

    // Only a motion ends the rest, and the component that went idle is told even though the
    // pointer is still over it.
    hover(151, 151);
    EXPECT_EQ((Log{"item idle end"}), log);
    EXPECT_FALSE(idle->isIdle());

    // A rest while dragging never starts it, not even after the release.
    log.clear();
    press(160, 160);
    drag(161, 161);
    // Four ticks would be enough for a rest, but the widget is still grabbed.
    for (int i = 0; i < 4; ++i) idle->timerFired();
    release(161, 161);
    // No motion has come since the drag, so the release alone must not let the rest begin, not
    // even after twice the usual ticks.
    for (int i = 0; i < 8; ++i) idle->timerFired();
    EXPECT_EQ((Log{"item press 160,160", "item drag 161,161", "item release 161,161"}), log);
    EXPECT_FALSE(idle->isIdle());

    // Over nothing idle, the manager does not go idle.
    log.clear();
    // Outside the item's 100..300, so four ticks pass with no target for the idleness.
    hover(500, 400);
    for (int i = 0; i < 4; ++i) idle->timerFired();
    EXPECT_FALSE(idle->isIdle());
    EXPECT_TRUE(log.empty());

    // The idle manager was attached by hand above, so it is silenced and then set up again for
    // whoever uses the window next.
    testing_support::quiet_timers(w);
    testing_support::restore_idle(w);
}

// The manager's own ticks through the window's timers: idleness starts on
// the fourth 250 ms tick after the last motion, between 750 ms and a second
// after it, and a motion starts the count again.
TEST(ManagerIdle, WindowTimerStartsIdlenessAboutASecondAfterTheLastMotion) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    Log log;
    w->addChild(new Widget("item", box{100, 100, 300, 300}, &log, false, false, true));
    LiteWindow::Glut::display();
    testing_support::quiet_timers(w);
    {
        testing_support::TestClock clock;
        // Must come after the clock is made, so that the ticks are armed on the test's clock and
        // its time starts at 0.
        testing_support::restore_idle(w);  // ticks at 250, 500, 750, ...
        clock.advance(100);
        // The motion comes at 100 ms. The ticks after it are at 250, 500, 750 and 1000, so
        // idleness starts 900 ms later.
        hover(150, 150);
        // 100 + 899 = 999, one millisecond before the fourth tick.
        clock.advance(899);
        EXPECT_TRUE(log.empty()) << "three ticks, at 999 ms";
        clock.advance(1);
        EXPECT_EQ((Log{"item idle"}), log) << "the fourth tick, at 1000 ms";

        log.clear();
        clock.advance(10);
        // The ticks keep their own rhythm and only the count restarts: after 1010 ms they come at
        // 1250, 1500, 1750 and 2000, a wait of 990 ms.
        hover(151, 151);  // at 1010 ms: the fourth tick after it comes at 2000
        EXPECT_EQ((Log{"item idle end"}), log);
        log.clear();
        // 1010 + 989 = 1999, again one millisecond short.
        clock.advance(989);
        EXPECT_TRUE(log.empty());
        clock.advance(1);
        EXPECT_EQ((Log{"item idle"}), log);
        // Ends the idleness while the manager is still attached, so that no component stays idle
        // when it is taken off.
        hover(152, 152);
        // Ticks armed on the test's clock never reach GLUT: they go with it.
        w->getIdleManager()->InteractorManager::detach(w);
        w->clearTimers();
    }
    // Outside the block the test clock is gone, so the manager's new ticks are not armed on it.
    testing_support::restore_idle(w);
}

TEST(LiteMoveInteractor, MovesAComponentThroughTheManagers) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    struct Movable : LiteBounded {
        // Each instance makes a mover bound to itself. A clone goes through the constructor, so
        // its mover moves the clone and not the original.
        LiteMoveInteractor* mover = new LiteMoveInteractor(this);
        explicit Movable(box b) : LiteBounded(b) {}
        Lite* clone() const override { return new Movable(bounds); }
        void drawSelf(const RenderContext*) override {
            glRectf(bounds.xmin, bounds.ymin, bounds.xmax, bounds.ymax);
        }
        Interactor* getInteractor(const std::string& n, bool f) override {
            // The component leaves the question of name and flag to the mover, which is how the
            // manager finds it under the press.
            return mover->getInteractor(n, f);
        }
    };
    auto* m = new Movable(box{10, 20, 110, 120});
    w->addChild(m);
    LiteWindow::Glut::display();
    press(100, 100);
    drag(120, 95);
    drag(130, 90);
    release(130, 90);
    // From (100, 100) to (130, 90) is (+30, -10), so 10 becomes 40 and 20 becomes 10. With two
    // drags, adding the whole distance from the press each time would end at x 60 instead.
    EXPECT_EQ((box{40, 10, 140, 110}), m->getBounds());
}

}  // namespace
}  // namespace lumara
