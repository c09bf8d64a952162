// A frame: its content with a glowing border around it, which turns red
// while the pointer is over it.
#pragma once

#include <string>

#include "lite/Border.h"
#include "lite/Interactor.h"
#include "lite/Lite.h"
#include "table/color.h"  // Color

namespace lumara {

// The frame's geometry is its content's grown by the border width on every
// side.
class LiteFrame : public LiteProxy, public InteractorEnterLeave {
  public:
    LiteFrame(Lite* content, Color color, float width);

    box getBounds() const override;
    // The content gets the rectangle shrunk by the border width.
    void setBounds(const box& b) override;
    // The content's natural extent with the border around it.
    box getPreferredBounds() const override;
    Size getSize() const override;
    void setSize(Size s) override;
    bool intersects(const box& other) const override;
    bool contains(const box& other) const override;
    bool containsPoint(Point p) const override;
    void drawSelf(const RenderContext* context) override;
    Interactor* getInteractor(const std::string& name, bool flag) override;
    Lite* clone() const override;

    bool onEnter(Field* event) override;
    void onLeave(Field* event) override;

    Border* getBorder() { return &border; }
    Color getNormalColor() const { return normalColor; }
    float getWidth() const { return width; }

  protected:
    Color normalColor;
    Border border;
    float width;
};

}  // namespace lumara
