/*
 * Recolours a shape as the pointer enters and leaves: the proxy offers itself as interactor, and
 * the subclass's hooks set the colour and repaint.
 */
#include "lite/LiteEnterLeave.h"

namespace lumara {

Interactor* LiteEnterLeave::getInteractor(const std::string& n, bool) {
    return isNamed(n) ? static_cast<InteractorEnterLeave*>(this) : nullptr;
}

Lite* LiteEnterLeave::clone() const {
    return new LiteEnterLeave(content ? content->clone() : nullptr);
}

bool LiteEnterLeaveShape::onEnter(Field*) {
    if (shape) shape->setColor(enterColor);
    repaint();
    return true;
}

void LiteEnterLeaveShape::onLeave(Field*) {
    if (shape) shape->setColor(leaveColor);
    repaint();
}

Lite* LiteEnterLeaveShape::clone() const {
    // clone returns a plain Lite, so the cast recovers the shape type.
    auto* copy = shape ? dynamic_cast<LiteShape*>(shape->clone()) : nullptr;
    return new LiteEnterLeaveShape(copy, enterColor, leaveColor);
}

}  // namespace lumara
