#include "lite/LiteSlider.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <ctime>

#include "fonts/Font.h"
#include "lite/LiteShape.h"

namespace lumara {

// ---- LiteThumb -------------------------------------------------------------

LiteThumb::LiteThumb(LiteShape* shape, LiteSlider* slider, int role)
    : LiteProxy(new LiteEnterLeaveShape(shape, Color::red, Color::black)),
      shape(shape),
      slider(slider),
      role(role) {}

Interactor* LiteThumb::getInteractor(const std::string& n, bool flag) {
    if (flag) return nullptr;
    if (isNamed(n)) return this;
    // "EnterLeave": the wrapper that colours the shape.
    return LiteProxy::getInteractor(n, flag);
}

Lite* LiteThumb::clone() const {
    return new LiteThumb(static_cast<LiteShape*>(shape->clone()), slider, role);
}

void LiteThumb::dragStep(Field* event) {
    BoundedRangeObservable* model = slider->getModel();
    const BoundedRange* r = model->getRange();
    const Lite::Point p{eventX(event), eventY(event)};
    switch (role) {
        case LowerHandle:
            model->setValue(slider->valueAt(p, 0));
            break;
        case Body:
            model->setValueAndExtent(slider->valueAt(p, 1), r->getExtent());
            break;
        case UpperHandle:
            model->setExtent(slider->valueAt(p, 2) - r->getValue());
            break;
        default:
            break;
    }
    repaint();
}

bool LiteThumb::acceptPress(Field* event) {
    if (!slider || !slider->getModel()) return false;
    slider->fireBegin();
    const BoundedRange* r = slider->getModel()->getRange();
    savedValue = r->getValue();
    savedExtent = r->getExtent();
    // A drag is under way until the release or an abort.
    active = true;
    dragStep(event);
    return true;
}

void LiteThumb::onDrag(Field* event) {
    dragStep(event);
}

void LiteThumb::onRelease(Field* event) {
    active = false;
    dragStep(event);
    slider->fireEnd();
    slider->getModel()->fireRangeChanged();
}

void LiteThumb::onAbort(Field*) {
    BoundedRangeObservable* model = slider->getModel();
    model->setValue(savedValue);
    model->setExtent(savedExtent);
    model->fireRangeChanged();
    slider->fireEnd();
    repaint();
}

// ---- LiteSlider ------------------------------------------------------------

LiteSlider::LiteSlider(BoundedRangeObservable* model, const box& b, unsigned direction,
                       Color frameColor, Color backgroundColor, Font* font)
    : LiteGroup(b),
      model(model),
      direction(direction),
      frameColor(frameColor),
      backgroundColor(backgroundColor),
      font(font) {
    init();
}

LiteSlider::LiteSlider(const box& b, unsigned direction, Color frameColor, Color backgroundColor,
                       Font* font)
    : LiteSlider(new DefaultBoundedRangeObservable(0, 100, 0, 0), b, direction, frameColor,
                 backgroundColor, font) {}

void LiteSlider::init() {
    if (model) model->addObserver(this);
    auto* body =
        new LiteRect({bounds.xmin, bounds.ymin, bounds.xmin + 10, bounds.ymin + 10}, Color::black);
    addChild(new LiteThumb(body, this, LiteThumb::Body));
}

Lite* LiteSlider::clone() const {
    return new LiteSlider(model, bounds, direction, frameColor, backgroundColor, font);
}

void LiteSlider::setModel(BoundedRangeObservable* m) {
    if (m == model) return;
    if (model) model->removeObserver(this);
    model = m;
    if (model) model->addObserver(this);
}

void LiteSlider::setLowerHandleBounds(const box& b) {
    if (getChildCount() > 1 && children[1]) children[1]->setBounds(b);
}
void LiteSlider::setThumbBounds(const box& b) {
    if (getChildCount() > 0 && children[0]) children[0]->setBounds(b);
}
void LiteSlider::setUpperHandleBounds(const box& b) {
    if (getChildCount() > 2 && children[2]) children[2]->setBounds(b);
}

float LiteSlider::trackLength() const {
    return isHorizontal() ? bounds.xmax - bounds.xmin : bounds.ymax - bounds.ymin;
}

float LiteSlider::usable(float length) const {
    return length - getThumbSize() - getLowerHandleSize() - getUpperHandleSize();
}

LiteSlider::Span LiteSlider::thumbSpan(float length) const {
    const float room = usable(length);
    float pos = 0, ext = 0;
    if (model) {
        const BoundedRange* r = model->getRange();
        const float span = r->getMax() - r->getMin();
        // No room to travel, or no range to map: the thumb stays at the
        // track's start, of its own length.
        if (span != 0 && room > 0) {
            pos = (r->getValue() - r->getMin()) * room / span;
            ext = r->getExtent() * room / span;
            if (!std::isfinite(pos) || !std::isfinite(ext)) pos = ext = 0;
        }
    }
    Span s;
    s.start = getLowerHandleSize() + pos;
    s.end = getThumbSize() + s.start + ext;
    return s;
}

box LiteSlider::alongTrack(float a, float b) const {
    if (isHorizontal()) return {a, bounds.ymin + 1, b, bounds.ymax - 1};
    return {bounds.xmin + 1, a, bounds.xmax - 1, b};
}

void LiteSlider::placeThumbs() {
    const Span s = thumbSpan(trackLength());
    const float t0 = trackStart();
    setLowerHandleBounds(alongTrack(t0 + s.start - getLowerHandleSize(), t0 + s.start));
    setThumbBounds(alongTrack(t0 + s.start, t0 + s.end));
    setUpperHandleBounds(alongTrack(t0 + s.end, t0 + s.end + getUpperHandleSize()));
}

int LiteSlider::hitTest(Point p) const {
    if (!containsPoint(p)) return -1;
    const Span s = thumbSpan(trackLength());
    const float t0 = trackStart();
    const float a = along(p);
    if (t0 + s.start >= a) return 0;
    if (t0 + s.end < a) return 2;
    return 1;
}

float LiteSlider::clamped(float v) const {
    const BoundedRange* range = model->getRange();
    const float min = range->getMin(), max = range->getMax();
    if (min >= v) return min;
    if (v < max) return v;
    return max;
}

float LiteSlider::valueOfFraction(float r) const {
    const BoundedRange* range = model->getRange();
    return clamped((1 - r) * range->getMin() + r * range->getMax());
}

float LiteSlider::valueAt(Point p, int mode) const {
    if (!model) return 0;
    const BoundedRange* r = model->getRange();
    const float room = usable(trackLength());
    const float h0 = along(p) - trackStart();
    if (!(room > 0) || !std::isfinite(h0)) {
        // The thumb cannot travel: the pointer means what the thumb shows.
        return clamped(mode == 2 ? r->getValue() + r->getExtent() : r->getValue());
    }
    float h = h0;
    if (mode == 1 || mode == 2) {
        if (h - getLowerHandleSize() < 0) return r->getMin();
        h -= getLowerHandleSize();
        if (mode == 2) {
            if (h - getThumbSize() < 0) return r->getMin();
            h -= getThumbSize();
        }
    }
    return valueOfFraction(h / room);
}

void LiteSlider::render(const RenderContext* context) {
    LiteGroup::render(context);
    // Labels are never hit: no need to paint them while picking.
    if (visible && !(context && context->picking)) drawLabels(bounds);
}

void LiteSlider::drawSelf(const RenderContext* context) {
    if (context && context->picking) {
        glColor4ub(backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a);
        glRectf(bounds.xmin, bounds.ymin, bounds.xmax, bounds.ymax);
        return;
    }
    placeThumbs();
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawBackground(bounds);
    glPopAttrib();
}

void LiteSlider::drawBackground(const box& b) {
    if (backgroundColor.a != 0) {
        glColor4ub(backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a);
        glRectf(b.xmin, b.ymin, b.xmax, b.ymax);
        return;
    }
    glColor4ub(frameColor.r, frameColor.g, frameColor.b, frameColor.a);
    outlineBox(b);
}

void LiteSlider::drawLabels(const box& b) {
    if (!font) return;
    const float y = b.ymin + font->descent();
    const std::string lower = lowerLabel();
    if (!lower.empty()) {
        const float x = b.xmin - font->stringWidth(lower);
        glColor4ub(255, 255, 255, 255);
        font->drawHalo(lower, x, y);
        glColor4ub(0, 0, 0, 255);
        font->draw(lower, x, y);
    }
    const std::string upper = upperLabel();
    if (!upper.empty()) {
        glColor4ub(255, 255, 255, 255);
        font->drawHalo(upper, b.xmax, y);
        glColor4ub(0, 0, 0, 255);
        font->draw(upper, b.xmax, y);
    }
}

std::string LiteSlider::lowerLabel() const {
    return model ? formatValue(model->getRange()->getValue()) : std::string();
}

std::string LiteSlider::upperLabel() const {
    return std::string();
}

std::string LiteSlider::formatValue(float value) const {
    if (formatter) return formatter->format(value);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.02g", static_cast<double>(value));
    return buffer;
}

// ---- LiteSliderExt ---------------------------------------------------------

LiteSliderExt::LiteSliderExt(BoundedRangeObservable* model, const box& b, const box& dragArea,
                             unsigned direction, Color frameColor, Color backgroundColor,
                             Font* font)
    : LiteSlider(model, b, direction, frameColor, backgroundColor, font), dragArea(dragArea) {}

LiteSliderExt::LiteSliderExt(const box& b, const box& dragArea, unsigned direction,
                             Color frameColor, Color backgroundColor, Font* font)
    : LiteSlider(b, direction, frameColor, backgroundColor, font), dragArea(dragArea) {}

Lite* LiteSliderExt::clone() const {
    return new LiteSliderExt(model, bounds, dragArea, direction, frameColor, backgroundColor, font);
}

float LiteSliderExt::valueAt(Point p, int) const {
    if (!model) return 0;
    if (containsPoint(p)) return LiteSlider::valueAt(p, 1);
    const box& s = bounds;
    const box& d = dragArea;
    float a, b, lo0, hi0, lo1, hi1, f, across;
    if (isHorizontal()) {
        across = p.y;
        const bool above = p.y >= s.ymin;
        a = above ? s.ymax : s.ymin;
        b = above ? d.ymax : d.ymin;
        lo0 = s.xmin, hi0 = s.xmax, lo1 = d.xmin, hi1 = d.xmax, f = p.x;
    } else {
        across = p.x;
        const bool right = p.x >= s.xmin;
        a = right ? s.xmax : s.xmin;
        b = right ? d.xmax : d.xmin;
        lo0 = s.ymin, hi0 = s.ymax, lo1 = d.ymin, hi1 = d.ymax, f = p.y;
    }
    // A drag area flush with the slider on that side spreads nothing.
    float u = b != a ? (across - a) / (b - a) : 0.0f;
    if (!std::isfinite(u)) u = 0;
    const float lo = (1 - u) * lo0 + u * lo1;
    const float hi = (1 - u) * hi0 + u * hi1;
    const float r = (f - lo) / (hi - lo);
    if (!(hi > lo) || !std::isfinite(r)) {
        // A virtual track without length: the pointer means what the thumb
        // shows.
        return clamped(model->getRange()->getValue());
    }
    return valueOfFraction(r);
}

// ---- DateFormatter ---------------------------------------------------------

std::string DateFormatter::format(float value) {
    // Far beyond any calendar (or not a number): no date to show.
    if (!(std::fabs(value) < 1e15f)) return std::string();
    const std::time_t t = static_cast<std::time_t>(value);
    std::tm local{};
    char buffer[100];
    if (!localtime_r(&t, &local)) return std::string();
    const size_t n = std::strftime(buffer, sizeof buffer, "%x %X", &local);
    return std::string(buffer, n);
}

}  // namespace lumara
