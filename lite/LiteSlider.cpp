/*
 * Maps a bounded range to thumb positions along a track, and pointer positions back to values. The
 * model holds the value: a dragged LiteThumb asks the slider's valueAt for a number, writes it to
 * the model and requests a repaint, and the next visible draw reads the model again through
 * thumbSpan and placeThumbs. The body thumb is child 0; handles, where a subclass adds them, are
 * children 1 and 2. LiteSliderExt replaces just the pointer mapping, so that a drag area around
 * the track also counts. Formatters turn values into label text, whose measured width in turn
 * decides how much room the track leaves at its sides.
 */
#include "lite/LiteSlider.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "fonts/Font.h"
#include "lite/LiteShape.h"

namespace lumara {

namespace {

// Room between the track and the texts beside it.
constexpr float textGap = 4;
// Values measured over the model's range to find its widest text.
constexpr int widthSamples = 32;
// The bounds under the track, softer than the values.
constexpr Color boundsText{96, 96, 96, 255};

// Text over a white halo, so that it reads over anything.
void drawText(Font* font, const std::string& text, float x, float y, Color c) {
    // Empty text leaves before the font is touched; labels without a model come through here as
    // empty.
    if (text.empty()) return;
    glColor4ub(255, 255, 255, 255);
    font->drawHalo(text, x, y);
    glColor4ub(c.r, c.g, c.b, c.a);
    font->draw(text, x, y);
}

}  // namespace

// ---- LiteThumb -------------------------------------------------------------

LiteThumb::LiteThumb(LiteShape* shape, LiteSlider* slider, ThumbPart role)
    : LiteProxy(new LiteEnterLeaveShape(shape, Color::red, Color::black)),
      shape(shape),
      slider(slider),
      role(role) {}

// The thumb answers to its own name first and passes other names to the wrapped content; a true
// flag finds nothing.
Interactor* LiteThumb::getInteractor(const std::string& n, bool flag) {
    if (flag) return nullptr;
    if (isNamed(n)) return this;
    // "EnterLeave": the wrapper that colours the shape.
    return LiteProxy::getInteractor(n, flag);
}

Lite* LiteThumb::clone() const {
    // The shape is copied, but the new thumb drives the same slider and so the same model.
    return new LiteThumb(static_cast<LiteShape*>(shape->clone()), slider, role);
}

// Shared by press, drag and release, so a plain click moves the thumb as well. There is no grab
// offset: the body's start jumps to the pointer.
void LiteThumb::dragStep(Field* event) {
    BoundedRangeObservable* model = slider->getModel();
    const BoundedRange* r = model->getRange();
    const Lite::Point p{eventX(event), eventY(event)};
    switch (role) {
        case ThumbPart::LowerHandle:
            model->setValue(slider->valueAt(p, role));
            break;
        case ThumbPart::Body:
            // The body moves the value and hands the present extent back unchanged, so the range
            // keeps its length.
            model->setValueAndExtent(slider->valueAt(p, role), r->getExtent());
            break;
        case ThumbPart::UpperHandle:
            // The pointer marks the range's upper end, while the model stores a length: value 20
            // and pointer value 50 give extent 30.
            model->setExtent(slider->valueAt(p, role) - r->getValue());
            break;
    }
    repaint();
}

bool LiteThumb::acceptPress(Field* event) {
    if (!slider || !slider->getModel()) return false;
    // Begin is sent before the first change, and the old value and extent are saved before
    // dragStep overwrites them, since onAbort puts them back.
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
    // The release position is applied first, so that the end and range notifications find the
    // final value.
    dragStep(event);
    slider->fireEnd();
    slider->getModel()->fireRangeChanged();
}

// Undoes the whole drag from the numbers saved at the press. Here the range notification comes
// before the end, the reverse of onRelease.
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
    // The track's thickness and preferred length come from the box given at construction, not from
    // room later added for labels.
    trackSize = {bounds.xmax - bounds.xmin, bounds.ymax - bounds.ymin};
    if (model) model->addObserver(this);
    // The 10 by 10 size is provisional; placeThumbs resizes the body at each visible draw. It must
    // be the first child added, because setThumbBounds looks for it at index 0.
    auto* body =
        new LiteRect({bounds.xmin, bounds.ymin, bounds.xmin + 10, bounds.ymin + 10}, Color::black);
    addChild(new LiteThumb(body, this, ThumbPart::Body));
}

Lite* LiteSlider::clone() const {
    return new LiteSlider(model, bounds, direction, frameColor, backgroundColor, font);
}

void LiteSlider::setModel(BoundedRangeObservable* m) {
    // Setting the same model again must not disturb the observer registration. Null is accepted
    // and leaves the slider without a model.
    if (m == model) return;
    if (model) model->removeObserver(this);
    model = m;
    if (model) model->addObserver(this);
}

// These three setters skip absent children, so placeThumbs can call all of them on a plain slider
// that has only a body.
void LiteSlider::setLowerHandleBounds(const box& b) {
    if (getChildCount() > 1 && children[1]) children[1]->setBounds(b);
}
void LiteSlider::setThumbBounds(const box& b) {
    if (getChildCount() > 0 && children[0]) children[0]->setBounds(b);
}
void LiteSlider::setUpperHandleBounds(const box& b) {
    if (getChildCount() > 2 && children[2]) children[2]->setBounds(b);
}

float LiteSlider::widestValue() const {
    if (!model || !font) return 0;
    const BoundedRange* r = model->getRange();
    const float min = r->getMin(), max = r->getMax();
    // Formatting and measuring 33 texts for every layout query would be costly, so the width is
    // kept until the range ends, the font or the formatter pointer changes.
    if (measured && measuredMin == min && measuredMax == max && measuredFont == font &&
        measuredFormatter == formatter)
        return measuredWidth;
    float widest = 0;
    for (int i = 0; i <= widthSamples; ++i) {
        // The last sample is max itself, not a computed value that rounding could move off it.
        // Over 0 to 100 the samples lie 3.125 apart.
        const float v = i == widthSamples ? max : min + (max - min) * i / widthSamples;
        widest = std::max(widest, font->stringWidth(formatValue(v)));
    }
    measured = true;
    measuredMin = min;
    measuredMax = max;
    measuredFont = font;
    measuredFormatter = formatter;
    measuredWidth = widest;
    return widest;
}

float LiteSlider::sideRoom() const {
    if (!hasLabelRoom()) return 0;
    // A character to spare: a value between the measured ones may be a
    // little wider.
    const float natural = textGap + widestValue() + font->charWidth('0');
    // minSideRoom can widen the room but not narrow it: a gap of 4, a widest text of 30 and a
    // digit of 6 need 40, which a minimum of 50 raises to 50.
    return std::max(natural, minSideRoom);
}

float LiteSlider::valueLineHeight() const {
    if (!hasLabelRoom()) return 0;
    // The top line must hold both the track and the value texts, so the taller one counts.
    return std::max(trackSize.height, font->ascent() + font->descent());
}

float LiteSlider::boundsLineHeight() const {
    return hasLabelRoom() ? font->ascent() + font->descent() : 0;
}

box LiteSlider::getPreferredBounds() const {
    if (!hasLabelRoom()) return bounds;
    // A 200 by 16 track with 40 of side room and a text line of 12 prefers 280 by 28, growing from
    // the lower-left corner.
    return {bounds.xmin, bounds.ymin, bounds.xmin + 2 * sideRoom() + trackSize.width,
            bounds.ymin + valueLineHeight() + boundsLineHeight()};
}

box LiteSlider::trackBox() const {
    if (!hasLabelRoom()) return bounds;
    const float side = sideRoom();
    const float xmin = bounds.xmin + side;
    // Bounds narrower than both side rooms give a track of length 0 rather than a negative one;
    // thumbSpan and valueAt then take their no-room paths.
    const float xmax = std::max(xmin, bounds.xmax - side);
    // The track in the middle of the top line, the bounds' line under it.
    const float line = valueLineHeight();
    // In a box of 280 by 28 with side room 40, a 16 high track and a 16 high line, the track runs
    // from 40 to 240 and from 12 to 28, leaving 12 below for the bounds' line.
    const float top = bounds.ymax - (line - trackSize.height) / 2;
    return {xmin, top - trackSize.height, xmax, top};
}

float LiteSlider::trackLength() const {
    const box t = trackBox();
    return isHorizontal() ? t.xmax - t.xmin : t.ymax - t.ymin;
}

float LiteSlider::trackStart() const {
    const box t = trackBox();
    return isHorizontal() ? t.xmin : t.ymin;
}

float LiteSlider::usable(float length) const {
    // The distance the thumb can travel: length 200, a thumb of 20 and two handles of 5 leave 170.
    // It can be zero or negative, so callers test it before dividing.
    return length - getThumbSize() - getLowerHandleSize() - getUpperHandleSize();
}

// Gives the body's start and end as offsets from the track's start. With length 200, thumb 20,
// handles of 5 and a range of 0 to 100, value 20 and extent 30 give pos 34 and ext 51, so the body
// runs from 39 to 110. When value plus extent reaches 100 the end is 195, and the upper handle
// just fits.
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
            // Huge or infinite model numbers can overflow the products; the thumb then falls back
            // to the start.
            if (!std::isfinite(pos) || !std::isfinite(ext)) pos = ext = 0;
        }
    }
    Span s;
    s.start = getLowerHandleSize() + pos;
    s.end = getThumbSize() + s.start + ext;
    return s;
}

box LiteSlider::alongTrack(float a, float b) const {
    const box t = trackBox();
    // Here a and b are absolute coordinates. One unit stays free on either side across the track,
    // so the thumb does not cover the edge that drawBackground paints there.
    if (isHorizontal()) return {a, t.ymin + 1, b, t.ymax - 1};
    return {t.xmin + 1, a, t.xmax - 1, b};
}

// The three parts touch without gaps: with a body from 39 to 110 and handles of 5, the lower
// handle takes 34 to 39 and the upper 110 to 115.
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
    // Returns 0 before the body, 1 on it and 2 beyond, so the handles count as before and beyond.
    // The start coordinate itself still belongs to 0 and the end coordinate to 1.
    if (t0 + s.start >= a) return 0;
    if (t0 + s.end < a) return 2;
    return 1;
}

// Needs a model; valueAt checks for one before coming here. A NaN fails both comparisons and comes
// out as the maximum.
float LiteSlider::clamped(float v) const {
    const BoundedRange* range = model->getRange();
    const float min = range->getMin(), max = range->getMax();
    if (min >= v) return min;
    if (v < max) return v;
    return max;
}

float LiteSlider::valueOfFraction(float r) const {
    const BoundedRange* range = model->getRange();
    // Weighting the two ends returns them exactly at fractions 0 and 1. Fractions outside that
    // span are cut: over 0 to 100, 1.3 becomes 130 and then 100.
    return clamped((1 - r) * range->getMin() + r * range->getMax());
}

// The inverse of thumbSpan, so both must subtract the same sizes. In its example with room 170, a
// body pointer at 39 gives (39 - 5) / 170 = 0.2, or value 20; an upper handle pointer at 110 gives
// (110 - 5 - 20) / 170 = 0.5, or 50. The lower handle subtracts nothing, as its outer edge follows
// the pointer.
float LiteSlider::valueAt(Point p, ThumbPart part) const {
    if (!model) return 0;
    const BoundedRange* r = model->getRange();
    const float room = usable(trackLength());
    const float h0 = along(p) - trackStart();
    if (!(room > 0) || !std::isfinite(h0)) {
        // The thumb cannot travel: the pointer means what the thumb shows.
        return clamped(part == ThumbPart::UpperHandle ? r->getValue() + r->getExtent()
                                                      : r->getValue());
    }
    float h = h0;
    if (part != ThumbPart::LowerHandle) {
        if (h - getLowerHandleSize() < 0) return r->getMin();
        h -= getLowerHandleSize();
        if (part == ThumbPart::UpperHandle) {
            if (h - getThumbSize() < 0) return r->getMin();
            h -= getThumbSize();
        }
    }
    return valueOfFraction(h / room);
}

void LiteSlider::render(const RenderContext* context) {
    // The group is rendered first, so the labels lie over the track and the thumbs.
    LiteGroup::render(context);
    // Labels are never hit: no need to paint them while picking.
    if (visible && !(context && context->picking)) drawLabels(trackBox());
}

void LiteSlider::drawSelf(const RenderContext* context) {
    if (context && context->picking) {
        // Picking fills the whole bounds, label room included, and leaves the thumbs where the
        // last visible draw placed them.
        glColor4ub(backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a);
        glRectf(bounds.xmin, bounds.ymin, bounds.xmax, bounds.ymax);
        return;
    }
    // Has to happen before the children are drawn, since it gives them the positions that match
    // the model now.
    placeThumbs();
    // Restores the blending state afterwards; the current colour is not part of this group and
    // stays changed.
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawBackground(trackBox());
    glPopAttrib();
}

void LiteSlider::drawBackground(const box& b) {
    // A fully transparent background means no fill: only the frame is drawn, at its full strength.
    if (backgroundColor.a != 0) {
        glColor4ub(backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a);
        glRectf(b.xmin, b.ymin, b.xmax, b.ymax);
        // The track's edge, at half the frame colour's strength, on its
        // outermost pixels: the track shows where the thumb leaves it.
        glColor4ub(frameColor.r, frameColor.g, frameColor.b, frameColor.a / 2);
        // Half a unit inwards puts the line on pixel centres, inside the filled area.
        outlineBox({b.xmin + 0.5f, b.ymin + 0.5f, b.xmax - 0.5f, b.ymax - 0.5f});
        return;
    }
    glColor4ub(frameColor.r, frameColor.g, frameColor.b, frameColor.a);
    outlineBox(b);
}

void LiteSlider::drawLabels(const box& b) {
    if (!font) return;
    const std::string lower = lowerLabel(), upper = upperLabel();
    if (!hasLabelRoom()) {
        // Outside the track, beside its ends, on its bottom edge.
        const float y = b.ymin + font->descent();
        drawText(font, lower, b.xmin - font->stringWidth(lower), y, Color::black);
        drawText(font, upper, b.xmax, y, Color::black);
        return;
    }
    // In the slider's own room: the values on either side of the track,
    // centred across it; the bounds under them, on the line below.
    const float a = font->ascent(), d = font->descent();
    // Centres the text's height, not its baseline: ascent 10 and descent 2 put the baseline 4
    // below the middle, so the text reaches 6 either way.
    const float value = (b.ymin + b.ymax) / 2 - (a - d) / 2;
    // The second line's top touches the first line's bottom. For a track from 12 to 28 with a 16
    // high line and the same font this is 20 - 8 - 10 = 2, and the descent ends at 0, the slider's
    // lower edge.
    const float bound = (b.ymin + b.ymax) / 2 - valueLineHeight() / 2 - a;
    const float left = b.xmin - textGap, right = b.xmax + textGap;
    drawText(font, lower, left - font->stringWidth(lower), value, Color::black);
    drawText(font, upper, right, value, Color::black);
    const std::string min = minLabel(), max = maxLabel();
    drawText(font, min, left - font->stringWidth(min), bound, boundsText);
    drawText(font, max, right, bound, boundsText);
}

std::string LiteSlider::minLabel() const {
    return model ? formatValue(model->getRange()->getMin()) : std::string();
}

std::string LiteSlider::maxLabel() const {
    return model ? formatValue(model->getRange()->getMax()) : std::string();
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
    // Two significant digits: 3.14159 shows as 3.1 and 42 as 42, but 100 becomes 1e+02.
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

// Outside the track the pointer is read against a virtual track whose ends slide from the real
// track's (u = 0) to the drag area's (u = 1), so moving away stretches the scale when the area is
// wider. The part is ignored; within the track the body's mapping applies.
float LiteSliderExt::valueAt(Point p, ThumbPart) const {
    if (!model) return 0;
    const box s = trackBox();
    if (s.xmin <= p.x && p.x <= s.xmax && s.ymin <= p.y && p.y <= s.ymax)
        return LiteSlider::valueAt(p, ThumbPart::Body);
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
    // With a track from 100 to 200, a drag area from 0 to 300 and the pointer halfway out, u is
    // 0.5 and the virtual track runs from 50 to 250; a pointer at 100 then gives 0.25.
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
    // The value is taken as a time_t, cut to a whole number; the limit above keeps the conversion
    // within a 64-bit range. Floats near 1.7 billion lie 128 apart, so such times are that coarse.
    const std::time_t t = static_cast<std::time_t>(value);
    std::tm local{};
    char buffer[100];
    if (!localtime_r(&t, &local)) return std::string();
    // Follows the C locale's date and time forms. A text too long for the buffer makes n 0, and
    // the result is empty.
    const size_t n = std::strftime(buffer, sizeof buffer, "%x %X", &local);
    return std::string(buffer, n);
}

}  // namespace lumara
