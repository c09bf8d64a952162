/*
 * Wraps content in a border and counts that border as part of the component. Bounds are derived
 * from the content on each call, growing outwards when read and shrinking inwards when set, so no
 * rectangle is stored here. Entering and leaving change the border's edge colour alone.
 */
#include "lite/LiteFrame.h"

namespace lumara {

LiteFrame::LiteFrame(Lite* content, Color color, float width)
    : LiteProxy(content), normalColor(color), border(color, width), width(width) {}

box LiteFrame::getBounds() const {
    return content ? border.outerBounds(content->getBounds()) : box{};
}

void LiteFrame::setBounds(const box& b) {
    // The inverse of getBounds: with a border of 5, setting 5 to 55 gives the content 10 to 50.
    if (content) content->setBounds(border.innerBounds(b));
}

box LiteFrame::getPreferredBounds() const {
    return content ? border.outerBounds(content->getPreferredBounds()) : box{};
}

// The geometry queries go through the frame's own bounds, not the
// content's, so that the border counts.
Lite::Size LiteFrame::getSize() const {
    return Lite::getSize();
}
void LiteFrame::setSize(Size s) {
    Lite::setSize(s);
}
bool LiteFrame::intersects(const box& other) const {
    // A frame without content has an empty box, and this check keeps it from matching anything.
    return content && Lite::intersects(other);
}
bool LiteFrame::contains(const box& other) const {
    return content && Lite::contains(other);
}
bool LiteFrame::containsPoint(Point p) const {
    return content && Lite::containsPoint(p);
}

void LiteFrame::drawSelf(const RenderContext* context) {
    if (content) border.draw(context, content->getBounds());
}

Interactor* LiteFrame::getInteractor(const std::string& n, bool flag) {
    return !flag && isNamed(n) ? static_cast<InteractorEnterLeave*>(this) : nullptr;
}

Lite* LiteFrame::clone() const {
    // Uses normalColor, so a copy made while the border is red still starts in its normal colour.
    return new LiteFrame(content ? content->clone() : nullptr, normalColor, border.getWidth());
}

bool LiteFrame::onEnter(Field*) {
    border.setEdgeColor(Color::red);
    repaint();
    return true;
}

void LiteFrame::onLeave(Field*) {
    border.setEdgeColor(normalColor);
    repaint();
}

}  // namespace lumara
