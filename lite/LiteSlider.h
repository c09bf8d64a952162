// Sliders: a thumb sliding along a track shows and edits a bounded range
// model. The thumb grows with the model's extent, so one component serves as
// a plain slider (extent 0) and, with two handles (LiteRangeSlider), as a
// range slider.
//
// The map between model values and track pixels lives in two places only:
// thumbSpan (value -> pixels) and valueAt (pixels -> value). Placing and
// drawing the thumbs and dragging them all go through those two, on the
// track that trackBox answers.
//
// Texts: by default the whole bounds are the track, and the value labels
// hang outside it, beside its ends. With room for labels (setLabelRoom) a
// horizontal slider with a font takes its texts into its own bounds: the
// current value (and upper end) beside the track, the model's minimum and
// maximum on a line under it, so that a layout gives every text room of its
// own and nothing around the slider is drawn over.
#pragma once

#include <string>

#include "lite/Interactor.h"
#include "lite/Lite.h"
#include "lite/LiteEnterLeave.h"
#include "lite/LiteShape.h"
#include "table/color.h"
#include "table/observable.h"

namespace lumara {

class Font;
class LiteSlider;

// The parts of a slider's thumb: the lower handle (range sliders only), the
// body, and the upper handle. A pointer dragging a part moves its end of the
// range (the body moves both), and valueAt reads the pointer for that part.
enum class ThumbPart { LowerHandle, Body, UpperHandle };

// A draggable part of a slider: the thumb body or one of the handles. It
// wraps its shape in a LiteEnterLeaveShape, which colours it red while the
// pointer is over it and black otherwise, and moves its end of the slider's
// model when dragged.
class LiteThumb : public LiteProxy, public Interactor3States {
  public:
    LiteThumb(LiteShape* shape, LiteSlider* slider, ThumbPart role);

    Interactor* getInteractor(const std::string& name, bool flag) override;
    Lite* clone() const override;

    bool acceptPress(Field* event) override;
    void onDrag(Field* event) override;
    void onRelease(Field* event) override;
    // Only a drag in progress (between an accepted press and its release)
    // is active: aborting it puts the model back where the press found it.
    void onAbort(Field* event) override;

    LiteShape* getShape() const { return shape; }
    LiteSlider* getSlider() const { return slider; }
    ThumbPart getRole() const { return role; }

  protected:
    // Moves this thumb's end(s) of the model to the event's position.
    void dragStep(Field* event);

    LiteShape* shape;
    LiteSlider* slider;
    ThumbPart role;
    float savedValue = 0;
    float savedExtent = 0;
};

class LiteSlider : public LiteGroup, public BoundedRangeObserver, public DefaultBeginEndObservable {
  public:
    // Turns a value into label text.
    class LabelFormater : public virtual collected {
      public:
        virtual ~LabelFormater() = default;
        virtual std::string format(float value) = 0;
    };

    // Offsets of the thumb body's two ends from the track's start.
    struct Span {
        float start = 0;
        float end = 0;
    };

    // Directions 0 and 1 run along x, 2 and 3 along y; the minimum is at
    // the smaller coordinate.
    LiteSlider(BoundedRangeObservable* model, const box& bounds, unsigned direction,
               Color frameColor, Color backgroundColor, Font* font);
    // With a model of its own: 0..100, value 0, extent 0.
    LiteSlider(const box& bounds, unsigned direction, Color frameColor, Color backgroundColor,
               Font* font);

    void render(const RenderContext* context) override;
    void drawSelf(const RenderContext* context) override;
    Lite* clone() const override;
    // With room for labels: the track's size at construction with the
    // texts' room beside and under it. Otherwise the bounds.
    box getPreferredBounds() const override;

    void valueChanged(BoundedRangeObservable*) override { repaint(); }
    void extentChanged(BoundedRangeObservable*) override { repaint(); }
    void rangeChanged(BoundedRangeObservable*) override { repaint(); }

    virtual void placeThumbs();
    virtual void setLowerHandleBounds(const box& b);
    virtual void setThumbBounds(const box& b);
    virtual void setUpperHandleBounds(const box& b);
    virtual BoundedRangeObservable* getModel() const { return model; }
    virtual void setModel(BoundedRangeObservable* m);
    virtual unsigned getDirection() const { return direction; }
    virtual void setDirection(unsigned d) { direction = d; }
    virtual Color getFrameColor() const { return frameColor; }
    virtual void setFrameColor(Color c) { frameColor = c; }
    virtual Color getBackgroundColor() const { return backgroundColor; }
    virtual void setBackgroundColor(Color c) { backgroundColor = c; }
    virtual Font* getFont() const { return font; }
    virtual void setFont(Font* f) { font = f; }
    virtual float getLowerHandleSize() const { return 0; }
    virtual void setLowerHandleSize(float) {}
    virtual float getThumbSize() const { return thumbSize; }
    virtual void setThumbSize(float s) { thumbSize = s; }
    virtual float getUpperHandleSize() const { return 0; }
    virtual void setUpperHandleSize(float) {}
    // Where the thumb body lies on a track of that length. A track too short
    // for the thumb and handles keeps the thumb at its start.
    virtual Span thumbSpan(float trackLength) const;
    // -1 outside the bounds, 0 before the thumb, 1 on it, 2 after it.
    virtual int hitTest(Point p) const;
    // The value a pointer position means for a part dragged there, in [min,
    // max]: the lower handle puts its far edge at the pointer, the body its
    // start, the upper handle the body's end. On a track with no room for
    // the thumb to travel the answer is the value that part's end of the
    // thumb already shows.
    virtual float valueAt(Point p, ThumbPart part) const;
    virtual void drawBackground(const box& b);
    virtual void drawLabels(const box& b);
    virtual std::string lowerLabel() const;
    virtual std::string upperLabel() const;
    virtual std::string formatValue(float value) const;
    virtual void setLabelFormater(LabelFormater* f) { formatter = f; }
    virtual LabelFormater* getLabelFormater() const { return formatter; }
    // The model's bounds as the labels show them.
    virtual std::string minLabel() const;
    virtual std::string maxLabel() const;

    // Room for labels (see above); off by default. It only takes effect on a
    // horizontal slider with a font.
    virtual void setLabelRoom(bool on) { labelRoom = on; }
    bool getLabelRoom() const { return labelRoom; }
    bool hasLabelRoom() const { return labelRoom && font && isHorizontal(); }
    // Width of the texts' room on either side of the track: the widest
    // value the formatter gives over the model's range, with a margin, or
    // at least the width set with setMinSideRoom (so that the tracks of
    // several sliders can line up). 0 without room for labels.
    virtual float sideRoom() const;
    virtual void setMinSideRoom(float w) { minSideRoom = w; }
    // Height of the line the track and the values share, and of the line
    // of the bounds under it (0 without room for labels).
    float valueLineHeight() const;
    float boundsLineHeight() const;
    // The track: the bounds less the texts' room, at the top of the bounds.
    box trackBox() const;

    bool isHorizontal() const { return direction < 2; }
    float trackLength() const;

  protected:
    // Creates the thumb body (child 0) and registers with the model.
    void init();
    // The position along the track (x or y) and the track's start.
    float along(Point p) const { return isHorizontal() ? p.x : p.y; }
    float trackStart() const;
    // Space left for the thumb to travel on a track of that length.
    float usable(float trackLength) const;
    // v limited to the model's [min, max] (a NaN gives the maximum).
    float clamped(float v) const;
    // The model's value of the fraction r of [min, max], clamped to it.
    float valueOfFraction(float r) const;
    // A thumb's bounds along the track from a to b, inset across it.
    box alongTrack(float a, float b) const;

    BoundedRangeObservable* model = nullptr;
    unsigned direction;
    Color frameColor;
    Color backgroundColor;
    Font* font;
    float thumbSize = 10.0f;
    LabelFormater* formatter = nullptr;
    // The track's size as built, which a layout keeps with room for labels.
    Size trackSize;
    bool labelRoom = false;
    float minSideRoom = 0;

  private:
    // The widest formatted value over the model's range, remembered for
    // the range, font and formatter it was measured with.
    float widestValue() const;
    mutable float measuredWidth = 0;
    mutable float measuredMin = 0, measuredMax = 0;
    mutable const Font* measuredFont = nullptr;
    mutable const LabelFormater* measuredFormatter = nullptr;
    mutable bool measured = false;
};

// A slider with a drag area larger than itself: away from the track the
// pointer still drives the value, the whole range spread over the wider
// span of the drag area for finer control.
class LiteSliderExt : public LiteSlider {
  public:
    LiteSliderExt(BoundedRangeObservable* model, const box& bounds, const box& dragArea,
                  unsigned direction, Color frameColor, Color backgroundColor, Font* font);
    LiteSliderExt(const box& bounds, const box& dragArea, unsigned direction, Color frameColor,
                  Color backgroundColor, Font* font);

    float valueAt(Point p, ThumbPart part) const override;
    Lite* clone() const override;

    virtual box getDragArea() const { return dragArea; }
    virtual void setDragArea(const box& b) { dragArea = b; }

  protected:
    box dragArea;
};

// Reads a value as seconds since 1970-01-01 UTC and shows the local date and
// time in the locale's format.
class DateFormatter : public LiteSlider::LabelFormater {
  public:
    std::string format(float value) override;
};

}  // namespace lumara
