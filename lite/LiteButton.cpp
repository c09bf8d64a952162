/*
 * Turns pointer releases into clicks and toggles. A component hands itself out as the interactor,
 * and its onRelease tests the release point against its current bounds. A hit ends in fireChange,
 * directly for the button and by way of toggle for the check box; a miss only repaints.
 */
#include "lite/LiteButton.h"

#include <GL/gl.h>

#include "lite/LiteShape.h"

namespace lumara {

namespace {
bool releasedInside(const Lite* component, Field* event) {
    const box b = component->getBounds();
    const float x = eventX(event), y = eventY(event);
    return b.xmin <= x && x <= b.xmax && b.ymin <= y && y <= b.ymax;
}
}  // namespace

// ---- LiteButton ------------------------------------------------------------

Interactor* LiteButton::getInteractor(const std::string& n, bool flag) {
    return !flag && isNamed(n) ? static_cast<Interactor3States*>(this) : nullptr;
}

void LiteButton::onRelease(Field* event) {
    if (releasedInside(this, event)) fireChange();
    repaint();
}

Lite* LiteButton::clone() const {
    return new LiteButton(content ? content->clone() : nullptr);
}

// ---- LiteToggle ------------------------------------------------------------

LiteToggle::LiteToggle(Lite* onFace, Lite* offFace) : LiteSwitch(true) {
    addChild(onFace);
    addChild(offFace);
    setSelected(0);
}

void LiteToggle::toggle() {
    // The face changes before the observers are told, so one that asks isOn gets the new state.
    setSelected(selected == 0 ? 1 : 0);
    fireChange();
}

Lite* LiteToggle::clone() const {
    Lite* on = getChild(0);
    Lite* off = getChild(1);
    return new LiteToggle(on ? on->clone() : nullptr, off ? off->clone() : nullptr);
}

// ---- LiteToggleButton ------------------------------------------------------

LiteToggleButton::LiteToggleButton(float side)
    : LiteToggle(new LiteCross(box{0, 0, side, side}),
                 new LiteRect(box{0, 0, side, side}, Color::white)),
      side(side) {}

void LiteToggleButton::render(const RenderContext* context) {
    LiteToggle::render(context);
    const Lite* face = getChild(selected);
    // A picking pass skips the outline, as do a hidden toggle and one without a face.
    if (!visible || !face || (context && context->picking)) return;
    // The face's box: a layout may stretch the toggle's own bounds.
    const box b = face->getBounds();
    glColor4ub(96, 96, 96, 255);
    // The half-unit inset puts the lines on pixel centres where one unit is one pixel: a face from
    // 0 to 16 is outlined at 0.5 and 15.5.
    outlineBox({b.xmin + 0.5f, b.ymin + 0.5f, b.xmax - 0.5f, b.ymax - 0.5f});
}

Interactor* LiteToggleButton::getInteractor(const std::string& n, bool flag) {
    return !flag && isNamed(n) ? static_cast<Interactor3States*>(this) : nullptr;
}

void LiteToggleButton::onRelease(Field* event) {
    if (releasedInside(this, event)) toggle();
    repaint();
}

Lite* LiteToggleButton::clone() const {
    return new LiteToggleButton(side);
}

}  // namespace lumara
