// Filled shapes: the simplest visible components. A shape paints its bounds
// (or a figure inside them) in one colour.
#pragma once

#include "lite/Lite.h"
#include "table/color.h"  // Color

namespace lumara {

// The edges of a box as one closed line, in the current colour and width.
void outlineBox(const box& b);

// Sets its colour in drawSelf; subclasses then draw their figure.
class LiteShape : public LiteBounded {
  public:
    LiteShape(const box& b, Color color) : LiteBounded(b), color(color) {}

    void drawSelf(const RenderContext* context) override;

    virtual void setColor(Color c) { color = c; }
    virtual Color getColor() const { return color; }

  protected:
    Color color;
};

// Fills its bounds.
class LiteRect : public LiteShape {
  public:
    LiteRect(const box& b, Color color) : LiteShape(b, color) {}

    void drawSelf(const RenderContext* context) override;
    Lite* clone() const override;
};

// A filled triangle inside the bounds, its apex towards +x (0), -x (1),
// -y (2) or +y (3). Any other direction draws nothing.
class LiteTriangle : public LiteShape {
  public:
    static constexpr int Right = 0;
    static constexpr int Left = 1;
    static constexpr int Down = 2;
    static constexpr int Up = 3;

    LiteTriangle(const box& b, Color color, int direction)
        : LiteShape(b, color), direction(direction) {}

    void drawSelf(const RenderContext* context) override;
    Lite* clone() const override;

    int getDirection() const { return direction; }
    void setDirection(int d) { direction = d; }

  protected:
    int direction;
};

// A red X across the bounds.
class LiteCross : public LiteBounded {
  public:
    explicit LiteCross(const box& b) : LiteBounded(b) {}

    void drawSelf(const RenderContext* context) override;
    Lite* clone() const override;
};

}  // namespace lumara
