/*
 * Runs the state machines that turn calls from an input manager into overridable hooks. A driving
 * call first checks the state, and does nothing or answers false when it does not fit; otherwise
 * it changes the state and runs the hook. The active flag of start, finish and abort is separate:
 * press, enter and idle calls do not touch it. The dragging interactor at the end combines the
 * press point kept by its base with the target's position at that moment.
 */
#include "lite/Interactor.h"

namespace lumara {

namespace {
float coordinate(Field* event, const char* name) {
    if (!event || !event->has(name)) return 0.0f;
    return event->find(name)->getFloat();
}
}  // namespace

float eventX(Field* event) {
    return coordinate(event, "x");
}
float eventY(Field* event) {
    return coordinate(event, "y");
}

// ---- Interactor ------------------------------------------------------------

bool Interactor::start(Field* event) {
    if (active) return false;
    // Set before the hook runs, so a start called from inside onStart answers false.
    active = true;
    return onStart(event);
}

void Interactor::finish(Field* event) {
    if (!active) return;
    active = false;
    onFinish(event);
}

void Interactor::abort(Field* event) {
    if (!active) return;
    // Cleared first, so a finish or abort called from the hook does nothing.
    active = false;
    onAbort(event);
}

bool Interactor::onStart(Field*) {
    return true;
}
void Interactor::onFinish(Field*) {}
void Interactor::onAbort(Field*) {}

// ---- Interactor3States -----------------------------------------------------

void Interactor3States::abort(Field* event) {
    // The state returns to Up even when the interactor is not active; onAbort runs only when it
    // is.
    state = Up;
    Interactor::abort(event);
}

void Interactor3States::onEnter(Field*) {}
void Interactor3States::onLeave(Field*) {}
void Interactor3States::onMove(Field*) {}
bool Interactor3States::acceptPress(Field*) {
    return true;
}
void Interactor3States::onDrag(Field*) {}
void Interactor3States::onRelease(Field*) {}

void Interactor3States::enter(Field* event) {
    if (state != Out) return;
    onEnter(event);
    // Changed after the hook, which therefore still sees Out.
    state = Up;
}

void Interactor3States::leave(Field* event) {
    if (state != Up) return;
    onLeave(event);
    state = Out;
}

void Interactor3States::move(Field* event) {
    if (state == Up) onMove(event);
}

bool Interactor3States::press(Field* event) {
    // acceptPress runs before the press point is stored, and a refusal leaves both state and point
    // as they were.
    if (state != Up || !acceptPress(event)) return false;
    state = Down;
    pressX = eventX(event);
    pressY = eventY(event);
    return true;
}

void Interactor3States::drag(Field* event) {
    if (state != Down) return;
    // During the hook lastX and lastY still hold the point of an earlier drag or release, or 0
    // before the first.
    onDrag(event);
    lastX = eventX(event);
    lastY = eventY(event);
}

void Interactor3States::release(Field* event) {
    if (state != Down) return;
    onRelease(event);
    state = Up;
    lastX = eventX(event);
    lastY = eventY(event);
}

// ---- InteractorEnterLeave --------------------------------------------------

bool InteractorEnterLeave::enter(Field* event) {
    if (inside) return false;
    inside = true;
    return onEnter(event);
}

bool InteractorEnterLeave::leave(Field* event) {
    if (!inside) return false;
    inside = false;
    onLeave(event);
    return true;
}

bool InteractorEnterLeave::move(Field* event) {
    if (!inside) return false;
    onMove(event);
    return true;
}

bool InteractorEnterLeave::onEnter(Field*) {
    return true;
}
void InteractorEnterLeave::onLeave(Field*) {}
void InteractorEnterLeave::onMove(Field*) {}

// ---- InteractorIdle --------------------------------------------------------

bool InteractorIdle::startIdle(Field* event) {
    if (idle) return false;
    // The hook's answer becomes the state, so after a refusal a later call may try again.
    idle = onIdle(event);
    return idle;
}

bool InteractorIdle::stopIdle(Field* event) {
    if (!idle) return false;
    idle = false;
    onIdleEnd(event);
    return true;
}

bool InteractorIdle::onIdle(Field*) {
    return true;
}
void InteractorIdle::onIdleEnd(Field*) {}

// ---- LiteMoveInteractor ----------------------------------------------------

bool LiteMoveInteractor::acceptPress(Field*) {
    if (!target) return false;
    Lite::Point p = target->getPosition();
    startX = p.x;
    startY = p.y;
    return true;
}

void LiteMoveInteractor::onDrag(Field* event) {
    if (!target) return;
    // Reckoned from the press, not from the previous drag, so steps do not add up errors. A target
    // at x 100, pressed at 130 and dragged to 150, goes to 150 - 130 + 100 = 120.
    target->setPosition({eventX(event) - pressX + startX, eventY(event) - pressY + startY});
    target->repaint();
}

void LiteMoveInteractor::onRelease(Field* event) {
    // Places the target once more, at the release point, which may differ from the last drag.
    onDrag(event);
}

Interactor* LiteMoveInteractor::getInteractor(const std::string& n, bool flag) {
    return isNamed(n) && !flag ? this : nullptr;
}

}  // namespace lumara
