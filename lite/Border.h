// The glowing band drawn around frames, menus and the path component: opaque
// in the edge colour at the inner rectangle, fading to the outer colour
// `width` pixels further out.
#pragma once

#include "lite/Lite.h"
#include "table/box.h"
#include "table/collected.h"
#include "table/color.h"  // Color

namespace lumara {

class Border : public virtual collected {
  public:
    // White edge fading to transparent white.
    explicit Border(float width);
    // The colour fading to the same colour with alpha 0.
    Border(Color color, float width);
    Border(Color edge, Color outer, float width);
    ~Border() override = default;

    // r grown by the width on every side.
    virtual box outerBounds(const box& r) const;
    // r shrunk by the width on every side.
    virtual box innerBounds(const box& r) const;
    virtual float getWidth() const { return width; }
    virtual void setWidth(float w) { width = w; }
    // A number kept for the owner; the drawing never reads it.
    virtual int getTag() const { return tag; }
    virtual void setTag(int t) { tag = t; }
    virtual Color getEdgeColor() const { return edgeColor; }
    virtual void setEdgeColor(Color c) { edgeColor = c; }
    virtual Color getOuterColor() const { return outerColor; }
    virtual void setOuterColor(Color c) { outerColor = c; }
    // Draws the band around the inner rectangle r. While picking, the whole
    // outer rectangle is filled in the current colour so that it can be hit.
    virtual void draw(const RenderContext* context, const box& r);

  protected:
    int tag = 0;
    float width;
    Color edgeColor;
    Color outerColor;
};

}  // namespace lumara
