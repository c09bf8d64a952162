/*
 * Places and draws one line of text inside a rectangle that may be larger than the text. The
 * text's natural extent sizes the label at construction and after setText; a later setBounds may
 * stretch it, and getTextOrigin then finds the baseline start from the alignment. The anchor for
 * moving the label is a separate point from that baseline.
 */
#include "lite/LiteLabel.h"

#include <GL/gl.h>

namespace lumara {

LiteLabel::LiteLabel(const std::string& text, int alignment, Font* font, Color textColor,
                     Color backgroundColor, Color haloColor)
    : text(text),
      alignment(alignment),
      font(font ? font : Font::getFont("default", FONT_PLAIN, 10)),
      textColor(textColor),
      backgroundColor(backgroundColor),
      haloColor(haloColor) {
    bounds = getPreferredBounds();
}

box LiteLabel::getPreferredBounds() const {
    // Without any font the text has no extent.
    box s = font ? font->stringBounds(text) : box{};
    const float dx = bounds.xmin;
    // Font bounds are relative to the baseline. Adding the descent lifts them: a lowest edge of -3
    // with a descent of 3 lands on bounds.ymin.
    const float dy = bounds.ymin + descent();
    return {s.xmin + dx, s.ymin + dy, s.xmax + dx, s.ymax + dy};
}

Lite::Point LiteLabel::getPosition() const {
    switch (alignment) {
        case AlignCenter:
            return {(bounds.xmin + bounds.xmax) / 2, (bounds.ymin + bounds.ymax) / 2 - descent()};
        case AlignRight:
            return {bounds.xmax, bounds.ymin};
        default:
            return {bounds.xmin, bounds.ymin};
    }
}

void LiteLabel::setPosition(Point p) {
    const Point at = getPosition();
    // Shifts the corner by the distance the anchor has to travel. A right-aligned label from 0 to
    // 40 sent to 100 gets its corner at 60 and its right edge at 100.
    LiteBounded::setPosition({bounds.xmin + p.x - at.x, bounds.ymin + p.y - at.y});
}

Lite::Point LiteLabel::getTextOrigin() const {
    switch (alignment) {
        case AlignCenter: {
            const box t = getPreferredBounds();
            // The spare room is split evenly: a text 40 wide in a label 100 wide starts 30 from
            // the left.
            const float width = (bounds.xmax - bounds.xmin) - (t.xmax - t.xmin);
            const float height = (bounds.ymax - bounds.ymin) - (t.ymax - t.ymin);
            return {bounds.xmin + width / 2, bounds.ymin + descent() + height / 2};
        }
        case AlignRight: {
            const box t = getPreferredBounds();
            return {bounds.xmax - (t.xmax - t.xmin), bounds.ymax - ascent()};
        }
        default:
            return {bounds.xmin, bounds.ymin + descent()};
    }
}

void LiteLabel::setText(const std::string& t) {
    text = t;
    bounds = getPreferredBounds();
}

void LiteLabel::drawSelf(const RenderContext* context) {
    const bool picking = context && context->picking;
    // Picking fills the rectangle even with a transparent background, so that the whole label can
    // be hit, not just its letters.
    if (backgroundColor.a != 0 || picking) {
        glColor4ub(backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a);
        glRectf(bounds.xmin, bounds.ymin, bounds.xmax, bounds.ymax);
    }
    if (picking || !font) return;
    const Point o = getTextOrigin();
    // The halo goes first so that the text lies on top of it.
    if (haloColor.a != 0) {
        glColor4ub(haloColor.r, haloColor.g, haloColor.b, haloColor.a);
        font->drawHalo(text, o.x, o.y);
    }
    glColor4ub(textColor.r, textColor.g, textColor.b, textColor.a);
    font->draw(text, o.x, o.y);
}

Lite* LiteLabel::clone() const {
    auto* copy = new LiteLabel(text, alignment, font, textColor, backgroundColor, haloColor);
    // The constructor sizes the copy to its text at the origin; this restores the place and any
    // stretching.
    copy->setBounds(bounds);
    return copy;
}

}  // namespace lumara
