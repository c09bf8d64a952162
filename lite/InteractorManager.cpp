/*
 * Carries a window's mouse and timer callbacks to the interactors under the pointer. A handler
 * writes the position and modifiers into one event record, then drives its own state machine,
 * whose hooks pick the components there, ask them for an interactor and pass the event on. The
 * managers thus run the same kind of state machine as the interactors they serve and remember
 * which ones they are serving. Attaching stores the window before registering with it; detaching
 * unregisters before forgetting it.
 */
#include "lite/InteractorManager.h"

#include <algorithm>

namespace lumara {

// ---- InteractorManager -----------------------------------------------------

InteractorManager::InteractorManager() : event(new FieldComposite("event")) {
    event->add(new FieldFloat("x"));
    event->add(new FieldFloat("y"));
    event->add(new FieldInt("mod"));
}

void InteractorManager::attach(LiteWindow* w) {
    window = w;
}
void InteractorManager::detach(LiteWindow*) {
    window = nullptr;
}

// The same record is refilled for each input, so a receiver that keeps the pointer sees later
// values.
void InteractorManager::fillEvent(float x, float y) {
    event->get("x")->setFloat(x);
    event->get("y")->setFloat(y);
    event->get("mod")->setInt(window ? window->getModifiers() : 0);
}

PickList InteractorManager::pickAround(Field* e) {
    if (!window || !e || !e->has("x") || !e->has("y")) return {};
    const float x = e->find("x")->getFloat();
    const float y = e->find("y")->getFloat();
    // Picks a square two units wide around the pointer: (10, 20) gives 9 to 11 across and 19 to 21
    // up.
    return window->pick({x - 1, y - 1, x + 1, y + 1});
}

Interactor* InteractorManager::findInteractor(Field* e) {
    const PickList picked = pickAround(e);
    const std::string kind = getKindName();
    // Goes from the end of the pick list to its start; components that answer null are passed over
    // and the first interactor found wins.
    for (auto it = picked.rbegin(); it != picked.rend(); ++it)
        if (Interactor* found = (*it)->getInteractor(kind, false)) return found;
    return nullptr;
}

// ---- Manager3State ---------------------------------------------------------

bool Manager3State::acceptPress(Field* e) {
    // An interactor already held, for instance from onEnter, is used without a new search. One of
    // another class fails the cast and counts as none found.
    if (!grabbed) grabbed = dynamic_cast<Interactor3States*>(findInteractor(e));
    if (grabbed && grabbed->press(e)) return true;
    // A refused press releases the interactor at once, so that the next
    // press looks again under the pointer.
    grabbed = nullptr;
    return false;
}

void Manager3State::onDrag(Field* e) {
    if (grabbed) grabbed->drag(e);
}

void Manager3State::onRelease(Field* e) {
    if (grabbed) grabbed->release(e);
    // Held from press to release, so drags reach the same interactor even when the pointer has
    // left its component.
    grabbed = nullptr;
}

void Manager3State::onEnter(Field* e) {
    if (!grabbed) grabbed = dynamic_cast<Interactor3States*>(findInteractor(e));
    if (grabbed) grabbed->enter(e);
}

void Manager3State::onLeave(Field* e) {
    if (grabbed) grabbed->leave(e);
}

void Manager3State::onMove(Field* e) {
    if (grabbed) grabbed->move(e);
}

void Manager3State::onFinish(Field* e) {
    if (grabbed) grabbed->finish(e);
    grabbed = nullptr;
}

void Manager3State::onAbort(Field* e) {
    if (grabbed) grabbed->abort(e);
    grabbed = nullptr;
}

// ---- SystemMouseHandler ----------------------------------------------------

void SystemMouseHandler::attach(LiteWindow* w) {
    InteractorManager::attach(w);
    if (w) w->addMouseHandler(this);
}

void SystemMouseHandler::detach(LiteWindow* w) {
    if (w) w->removeMouseHandler(this);
    InteractorManager::detach(w);
}

void SystemMouseHandler::mouseButton(int button, bool pressed, float x, float y) {
    // Other buttons are ignored and not counted.
    if (button != 0) return;
    ++eventCount;
    fillEvent(x, y);
    if (pressed)
        press(event);
    else
        release(event);
}

void SystemMouseHandler::mouseMotion(float x, float y) {
    ++eventCount;
    fillEvent(x, y);
    // After a refused press the state is not Down, so motion with the button held still counts as
    // a move.
    if (state == Down)
        drag(event);
    else
        move(event);
}

// ---- ManagerEnterLeave -----------------------------------------------------

bool ManagerEnterLeave::onEnter(Field*) {
    return true;
}
void ManagerEnterLeave::onLeave(Field*) {}

void ManagerEnterLeave::onMove(Field* e) {
    gc_vector<InteractorEnterLeave*> found;
    for (Lite* c : pickAround(e)) {
        auto* i = dynamic_cast<InteractorEnterLeave*>(c->getInteractor("EnterLeave", false));
        // A proxy answers its content's interactor: keep each one once.
        if (i && std::find(found.begin(), found.end(), i) == found.end()) found.push_back(i);
    }
    // The comparison includes the order. The same interactors in another order take the longer way
    // below, where those already inside just get a move.
    if (found == current) {
        for (InteractorEnterLeave* i : found) i->move(e);
        return;
    }
    // Leaves come before enters, in reverse of the stored order. Going from A, B, C to A, D, first
    // C leaves, then B; then A gets a move and D is entered.
    for (auto it = current.rbegin(); it != current.rend(); ++it)
        if (std::find(found.begin(), found.end(), *it) == found.end()) (*it)->leave(e);
    current.clear();
    for (InteractorEnterLeave* i : found) {
        if (i->isInside()) {
            current.push_back(i);
            i->move(e);
        } else if (i->enter(e)) {
            // Kept only when it accepts the enter.
            current.push_back(i);
        }
    }
}

void ManagerEnterLeave::onFinish(Field* e) {
    for (InteractorEnterLeave* i : current) i->finish(e);
    current.clear();
}

void ManagerEnterLeave::onAbort(Field* e) {
    for (InteractorEnterLeave* i : current) i->abort(e);
    current.clear();
}

// ---- SystemEnterLeaveHandler -----------------------------------------------

void SystemEnterLeaveHandler::attach(LiteWindow* w) {
    InteractorManager::attach(w);
    if (w) w->addMouseHandler(this);
}

void SystemEnterLeaveHandler::detach(LiteWindow* w) {
    if (w) w->removeMouseHandler(this);
    InteractorManager::detach(w);
}

void SystemEnterLeaveHandler::mouseButton(int, bool, float, float) {}

void SystemEnterLeaveHandler::mouseMotion(float x, float y) {
    ++eventCount;
    fillEvent(x, y);
    move(event);
}

// ---- ManagerIdle -----------------------------------------------------------

bool ManagerIdle::onIdle(Field* e) {
    target = dynamic_cast<InteractorIdle*>(findInteractor(e));
    // The answer becomes this manager's own idle state through startIdle, so the target is kept
    // only while it agreed to go idle.
    if (target && target->startIdle(e)) return true;
    target = nullptr;
    return false;
}

void ManagerIdle::onIdleEnd(Field* e) {
    if (!target) return;
    target->stopIdle(e);
    finish(e);
}

void ManagerIdle::onFinish(Field* e) {
    if (target) target->finish(e);
    target = nullptr;
}

void ManagerIdle::onAbort(Field* e) {
    if (target) target->abort(e);
    target = nullptr;
}

// ---- DefaultManagerIdle ----------------------------------------------------

void DefaultManagerIdle::attach(LiteWindow* w) {
    InteractorManager::attach(w);
    if (!w) return;
    // A quarter of the delay per tick; timerFired counts four of them.
    w->addTimer(delay / 4, this);
    w->addMouseHandler(this);
}

void DefaultManagerIdle::detach(LiteWindow* w) {
    if (w) {
        // Both registrations must go while the window is still known, or it would keep calling
        // this handler.
        w->removeMouseHandler(this);
        w->cancelTimer(this);
    }
    InteractorManager::detach(w);
}

void DefaultManagerIdle::mouseButton(int, bool, float, float) {}

void DefaultManagerIdle::mouseMotion(float x, float y) {
    fillEvent(x, y);
    if (isIdle() && !dragging()) stopIdle(event);
    // Motion restarts the count but not the running timer. With a delay of 1000 and ticks 250
    // apart, idling starts 750 to 1000 after the last motion.
    ticks = 0;
}

void DefaultManagerIdle::timerFired() {
    ++ticks;
    // Equality gives one attempt per rest: ticks 5 and later do nothing until motion resets the
    // count. The event still holds the position of the last motion, as a timer brings none.
    if (ticks == 4 && !dragging()) startIdle(event);
    // Added anew after each firing; once detached there is no window, and the chain ends.
    if (window) window->addTimer(delay / 4, this);
}

}  // namespace lumara
