/*
 * Drives interactors by hand with made-up events, without a window, and checks which hooks run in
 * which state. Logging subclasses override the hooks and append a line per call, so a test
 * compares one list that shows both the order of the calls and those that were ignored. The return
 * values of press, enter, start and similar calls are checked beside the log, since they tell the
 * caller whether the event was taken.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lite/Interactor.h"
#include "lite/Lite.h"
#include "table/field.h"
#include "tests/lite/lite_helpers.h"

namespace lumara {
namespace {

using testing_support::make_event;

// The simplest concrete component: a rectangle that paints nothing.
struct Plain : LiteBounded {
    explicit Plain(box b = {}) : LiteBounded(b) {}
    Lite* clone() const override { return new Plain(bounds); }
};

// Logs its hooks with the position it saw and lastX at that time.
class Logged3States : public Interactor3States {
  public:
    std::vector<std::string> log;
    bool accept = true;

    // Recording lastX inside the hook shows when it is updated: a drag still sees the previous
    // position, so it can work out a step from the two.
    std::string at(Field* e) const {
        return std::to_string(static_cast<int>(eventX(e))) + " last " +
               std::to_string(static_cast<int>(lastX));
    }
    void onEnter(Field* e) override { log.push_back("enter " + at(e)); }
    void onLeave(Field* e) override { log.push_back("leave " + at(e)); }
    void onMove(Field* e) override { log.push_back("move " + at(e)); }
    // The answer decides whether the press takes effect; the attempt is logged either way.
    bool acceptPress(Field* e) override {
        log.push_back("accept " + at(e));
        return accept;
    }
    void onDrag(Field* e) override { log.push_back("drag " + at(e)); }
    void onRelease(Field* e) override { log.push_back("release " + at(e)); }
    void onFinish(Field*) override { log.push_back("finish"); }
    void onAbort(Field*) override { log.push_back("abort"); }
};

TEST(Interactor3States, HooksRunOnlyInTheirState) {
    // A new interactor starts in Up, not Out, which is why the first enter does nothing.
    Logged3States i;
    i.drag(make_event(1, 1));
    i.release(make_event(2, 2));
    i.enter(make_event(3, 3));  // up, not out: ignored
    EXPECT_TRUE(i.log.empty());
    EXPECT_EQ(Interactor3States::Up, i.getState());

    i.move(make_event(4, 4));
    EXPECT_TRUE(i.press(make_event(10, 20)));
    // The refused press does not reach acceptPress and leaves the press position at 10, 20.
    EXPECT_FALSE(i.press(make_event(11, 21))) << "second press while down";
    EXPECT_EQ(10, i.getPressX());
    EXPECT_EQ(20, i.getPressY());
    i.move(make_event(5, 5));  // down: ignored
    i.drag(make_event(30, 0));
    i.drag(make_event(40, 0));
    i.release(make_event(50, 7));
    EXPECT_EQ(Interactor3States::Up, i.getState());
    EXPECT_EQ(50, i.getLastX());
    EXPECT_EQ(7, i.getLastY());
    i.leave(make_event(60, 0));
    EXPECT_EQ(Interactor3States::Out, i.getState());
    i.press(make_event(61, 0));  // out: no press
    i.enter(make_event(70, 0));
    // Drag and release update lastX after their hooks; move, press, enter and leave do not. So the
    // first drag reports 0 and not the press at 10, and the enter at 70 still reports the 50 of
    // the release. The press at 61 left no line because it came while out.
    EXPECT_EQ((std::vector<std::string>{"move 4 last 0", "accept 10 last 0", "drag 30 last 0",
                                        "drag 40 last 30", "release 50 last 40", "leave 60 last 50",
                                        "enter 70 last 50"}),
              i.log);
}

TEST(Interactor3States, RefusedPressAndAbort) {
    Logged3States i;
    i.accept = false;
    EXPECT_FALSE(i.press(make_event(10, 10)));
    EXPECT_EQ(Interactor3States::Up, i.getState());
    EXPECT_EQ(0, i.getPressX()) << "press position only after acceptance";

    i.accept = true;
    i.press(make_event(10, 10));
    // The press was accepted but start was never called, so abort resets the state without running
    // onAbort.
    i.abort(make_event(0, 0));  // not active: no hook, but back up
    EXPECT_EQ(Interactor3States::Up, i.getState());
    i.release(make_event(1, 1));
    EXPECT_EQ((std::vector<std::string>{"accept 10 last 0", "accept 10 last 0"}), i.log);

    i.log.clear();
    // start answers true once and false while the interactor is already active.
    EXPECT_TRUE(i.start(make_event(0, 0)));
    EXPECT_FALSE(i.start(make_event(0, 0)));
    i.press(make_event(5, 5));
    i.abort(make_event(0, 0));
    i.abort(make_event(0, 0));
    i.finish(make_event(0, 0));
    // The first abort ends the active phase and runs its hook. The second abort and the finish
    // after it find nothing active and log nothing.
    EXPECT_EQ((std::vector<std::string>{"accept 5 last 0", "abort"}), i.log);
    EXPECT_FALSE(i.isActive());
}

TEST(Interactor, NamesAreCaseSensitive) {
    Interactor3States i;
    EXPECT_TRUE(i.isNamed("3States"));
    EXPECT_FALSE(i.isNamed("3states"));
    // The whole name has to match, so a trailing blank is enough to fail.
    EXPECT_FALSE(i.isNamed("3States "));
    EXPECT_TRUE(InteractorEnterLeave().isNamed("EnterLeave"));
    EXPECT_TRUE(InteractorIdle().isNamed("Idle"));
}

TEST(LiteMoveInteractor, DragsItsTargetFromThePressPoint) {
    auto* target = new Plain(box{10, 20, 60, 40});
    LiteMoveInteractor mover(target);
    // The mover answers itself for its own name when the flag is false. With the flag true it
    // answers null here, where it has not been started.
    EXPECT_EQ(&mover, mover.getInteractor("3States", false));
    EXPECT_EQ(nullptr, mover.getInteractor("3States", true));
    EXPECT_EQ(nullptr, mover.getInteractor("EnterLeave", false));
    ASSERT_TRUE(mover.press(make_event(100, 100)));
    mover.drag(make_event(110, 95));
    // The offset is measured from the press: (110 - 100, 95 - 100) moves the box by +10, -5 from
    // where it stood then.
    EXPECT_EQ((box{20, 15, 70, 35}), target->getBounds());
    mover.release(make_event(130, 90));
    // No drag came to (130, 90), so the release moves the target too. The offset +30, -10 applies
    // to the box at press time; added to the dragged box it would give 50, 5 as the corner.
    EXPECT_EQ((box{40, 10, 90, 30}), target->getBounds());
}

class LoggedEnterLeave : public InteractorEnterLeave {
  public:
    std::vector<std::string> log;
    bool answer = true;
    bool insideDuringEnter = false;
    bool onEnter(Field*) override {
        // Copies the flag as the hook sees it, to show that it is set before onEnter runs.
        insideDuringEnter = inside;
        log.push_back("enter");
        return answer;
    }
    void onLeave(Field*) override { log.push_back("leave"); }
    void onMove(Field*) override { log.push_back("move"); }
};

TEST(InteractorEnterLeave, EntersOnceAndLeavesOnlyWhenInside) {
    LoggedEnterLeave i;
    Field* e = make_event(0, 0);
    // Before any enter, leave and move answer false and run no hook, as the log below confirms.
    EXPECT_FALSE(i.leave(e));
    EXPECT_FALSE(i.move(e));
    EXPECT_TRUE(i.enter(e));
    EXPECT_TRUE(i.insideDuringEnter);
    EXPECT_FALSE(i.enter(e));
    EXPECT_TRUE(i.move(e));
    EXPECT_TRUE(i.leave(e));
    EXPECT_FALSE(i.isInside());
    EXPECT_EQ((std::vector<std::string>{"enter", "move", "leave"}), i.log);

    i.answer = false;
    // enter passes on the answer of onEnter, but a refusal does not undo the state: a caller must
    // ask isInside() to know it.
    EXPECT_FALSE(i.enter(e));
    EXPECT_TRUE(i.isInside()) << "inside whatever onEnter answers";
}

TEST(InteractorIdle, GoesIdleOnlyWhenOnIdleAgrees) {
    struct Idle : InteractorIdle {
        bool agree = false;
        int ends = 0;
        bool onIdle(Field*) override { return agree; }
        void onIdleEnd(Field*) override { ++ends; }
    } i;
    Field* e = make_event(0, 0);
    // A refusal keeps the interactor out of the idle state, so the stopIdle that follows has
    // nothing to end.
    EXPECT_FALSE(i.startIdle(e));
    EXPECT_FALSE(i.isIdle());
    EXPECT_FALSE(i.stopIdle(e));
    i.agree = true;
    EXPECT_TRUE(i.startIdle(e));
    EXPECT_FALSE(i.startIdle(e));
    EXPECT_TRUE(i.stopIdle(e));
    EXPECT_FALSE(i.stopIdle(e));
    // Of the three stopIdle calls just the one made while idle ran the hook.
    EXPECT_EQ(1, i.ends);
}

TEST(InteractorEvents, MissingCoordinatesReadAsZero) {
    auto* e = new FieldComposite("event");
    // The event has an integer x and no y: x is converted to float, while the absent field and a
    // null event both give 0.
    e->add(new FieldInt("x", 7));
    EXPECT_EQ(7.0f, eventX(e));
    EXPECT_EQ(0.0f, eventY(e));
    EXPECT_EQ(0.0f, eventX(nullptr));
}

}  // namespace
}  // namespace lumara
