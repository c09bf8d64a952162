/*
 * Extends the slider with two draggable triangles, one at each end of the body thumb. The base
 * constructor adds the body as child 0, so addHandles must run after it for the handles to become
 * children 1 and 2, the places by which the base positions them and setDirection finds them. Their
 * sizes reach the base's track arithmetic through the overridden getters.
 */
#include "lite/LiteRangeSlider.h"

namespace lumara {

LiteRangeSlider::LiteRangeSlider(BoundedRangeObservable* model, const box& b, unsigned direction,
                                 Color frameColor, Color backgroundColor, Font* font,
                                 float handleSize)
    : LiteSlider(model, b, direction, frameColor, backgroundColor, font),
      lowerHandleSize(handleSize),
      upperHandleSize(handleSize) {
    addHandles();
}

LiteRangeSlider::LiteRangeSlider(const box& b, unsigned direction, Color frameColor,
                                 Color backgroundColor, Font* font, float handleSize)
    : LiteSlider(b, direction, frameColor, backgroundColor, font),
      lowerHandleSize(handleSize),
      upperHandleSize(handleSize) {
    addHandles();
}

// The upper handle gets the opposite kind for the same direction; values past 3 are treated as 3.
int LiteRangeSlider::lowerHandleKind(unsigned direction) {
    switch (direction) {
        case 0:
            return LiteTriangle::Left;
        case 1:
            return LiteTriangle::Right;
        case 2:
            return LiteTriangle::Up;
        default:
            return LiteTriangle::Down;
    }
}

int LiteRangeSlider::upperHandleKind(unsigned direction) {
    switch (direction) {
        case 0:
            return LiteTriangle::Right;
        case 1:
            return LiteTriangle::Left;
        case 2:
            return LiteTriangle::Down;
        default:
            return LiteTriangle::Up;
    }
}

void LiteRangeSlider::addHandles() {
    // The slider's whole box is only a first size: the base's placeThumbs gives both handles their
    // own on drawing.
    auto* lower = new LiteTriangle(bounds, Color::black, lowerHandleKind(direction));
    auto* upper = new LiteTriangle(bounds, Color::black, upperHandleKind(direction));
    addChild(new LiteThumb(lower, this, ThumbPart::LowerHandle));
    addChild(new LiteThumb(upper, this, ThumbPart::UpperHandle));
}

Lite* LiteRangeSlider::clone() const {
    auto* copy = new LiteRangeSlider(model, bounds, direction, frameColor, backgroundColor, font,
                                     lowerHandleSize);
    // The constructor gives both handles one size, so the upper one is set separately.
    copy->setUpperHandleSize(upperHandleSize);
    return copy;
}

void LiteRangeSlider::setDirection(unsigned d) {
    LiteSlider::setDirection(d);
    auto handle = [this](int i) -> LiteTriangle* {
        // A missing child, or one that is not a thumb around a triangle, yields null and is left
        // unturned.
        auto* t = dynamic_cast<LiteThumb*>(getChildCount() > i ? children[i] : nullptr);
        return t ? dynamic_cast<LiteTriangle*>(t->getShape()) : nullptr;
    };
    if (LiteTriangle* lower = handle(1)) lower->setDirection(lowerHandleKind(d));
    if (LiteTriangle* upper = handle(2)) upper->setDirection(upperHandleKind(d));
}

std::string LiteRangeSlider::upperLabel() const {
    if (!model) return std::string();
    const BoundedRange* r = model->getRange();
    // Value 20 with extent 30 labels the upper end 50.
    return formatValue(r->getValue() + r->getExtent());
}

}  // namespace lumara
