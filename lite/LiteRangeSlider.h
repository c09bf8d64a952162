// A range slider: a slider with a triangular handle at each end of its
// thumb, so that either end of the model's range can be dragged alone.
#pragma once

#include "lite/LiteSlider.h"

namespace lumara {

class LiteRangeSlider : public LiteSlider {
  public:
    LiteRangeSlider(BoundedRangeObservable* model, const box& bounds, unsigned direction,
                    Color frameColor, Color backgroundColor, Font* font, float handleSize);
    // With a model of its own: 0..100, value 0, extent 0.
    LiteRangeSlider(const box& bounds, unsigned direction, Color frameColor, Color backgroundColor,
                    Font* font, float handleSize);

    Lite* clone() const override;

    float getLowerHandleSize() const override { return lowerHandleSize; }
    void setLowerHandleSize(float s) override { lowerHandleSize = s; }
    float getUpperHandleSize() const override { return upperHandleSize; }
    void setUpperHandleSize(float s) override { upperHandleSize = s; }
    std::string upperLabel() const override;
    // Also turns the handles to point the new direction's way.
    void setDirection(unsigned d) override;

    // The triangle kinds of the lower and upper handles for a direction.
    static int lowerHandleKind(unsigned direction);
    static int upperHandleKind(unsigned direction);

  protected:
    // Adds the lower (child 1) and upper (child 2) handles.
    void addHandles();

    float lowerHandleSize;
    float upperHandleSize;
};

}  // namespace lumara
