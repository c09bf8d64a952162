/*
 * Draws, picks and sizes a stack of children through one selected index, which render hands on to
 * and which setSelected and setFitSelected follow up with new bounds.
 */
#include "lite/LiteSwitch.h"

#include <GL/gl.h>

namespace lumara {

LiteSwitch::LiteSwitch(bool fitSelected) : LiteBox(new LayoutStack()), fitSelected(fitSelected) {}

void LiteSwitch::render(const RenderContext* context) {
    if (!visible) return;
    drawSelf(context);
    Lite* child = getChild(selected);
    if (!child) return;
    const bool picking = context && context->picking;
    // The child's index goes on the name stack, so that LiteWindow::pick can walk down to it again
    // with getChild.
    if (picking) glPushName(static_cast<GLuint>(selected));
    child->render(context);
    if (picking) glPopName();
}

void LiteSwitch::updateBounds() {
    LiteBox::updateBounds();
    if (!fitSelected) return;
    Lite* child = getChild(selected);
    bounds = child ? child->getBounds() : box{};
}

Lite* LiteSwitch::clone() const {
    auto* copy = new LiteSwitch(fitSelected);
    for (Lite* child : children) copy->addChild(child ? child->clone() : nullptr);
    return copy;
}

void LiteSwitch::setSelected(int index) {
    selected = index;
    updateBounds();
}

void LiteSwitch::setFitSelected(bool fit) {
    fitSelected = fit;
    updateBounds();
}

}  // namespace lumara
