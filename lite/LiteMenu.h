// Menus: a column of items (item 0 at the bottom) in which the item under the
// pointer is highlighted while the button is held and chosen on release.
//
// A menu is also a bounded range whose value is the highlighted index (-1
// for none), from 0 to the number of items: observers hear `valueChanged`
// for every highlight during a press, `rangeChanged` when the choice is made,
// and `begin` / `end` around the press.
#pragma once

#include <string>
#include <vector>

#include "fonts/Font.h"
#include "lite/Border.h"
#include "lite/Interactor.h"
#include "lite/LiteLayouts.h"
#include "table/color.h"  // Color
#include "table/observable.h"

namespace lumara {

class LiteMenu : public LiteBox,
                 public Interactor3States,
                 public BoundedRange,
                 public AbstractBoundedRangeObservable,
                 public DefaultBeginEndObservable {
  public:
    // No size limits; a border of width 5 in the background colour, fading
    // to transparent.
    explicit LiteMenu(Color background);
    // Width and height cut to the limits where they are positive and
    // smaller than the items; a white border of width 5.
    LiteMenu(Color background, float maxWidth, float maxHeight);

    using AbstractBoundedRangeObservable::addObserver;
    using AbstractBoundedRangeObservable::removeObserver;
    using DefaultBeginEndObservable::addObserver;
    using DefaultBeginEndObservable::removeObserver;

    // The range: 0 to the item count, value the highlighted index.
    float getMin() const override { return 0; }
    float getMax() const override { return static_cast<float>(getChildCount()); }
    float getValue() const override { return static_cast<float>(highlighted); }
    float getExtent() const override { return 0; }
    BoundedRange* getRange() override { return this; }

    // The menu's area with the border around it.
    box getBounds() const override;
    void drawSelf(const RenderContext* context) override;
    // The items are drawn, the highlighted one under translucent red; while
    // picking only the menu itself is, and itemAt finds the item.
    void render(const RenderContext* context) override;
    Interactor* getInteractor(const std::string& name, bool flag) override;
    // An empty menu of the same colour and limits.
    Lite* clone() const override;

    // The items' bounds cut to the limits, keeping the lower-left corner.
    virtual box getMenuBounds() const;
    // Stores the index and notifies nobody.
    virtual void setHighlighted(int index) { highlighted = index; }
    virtual int getHighlighted() const { return highlighted; }
    virtual Color getBackgroundColor() const { return backgroundColor; }
    virtual void setBackgroundColor(Color c) { backgroundColor = c; }
    // The first item whose bounds contain the point (edges included), or -1.
    virtual int itemAt(Point p) const;

    bool acceptPress(Field* event) override;
    void onDrag(Field* event) override;
    void onRelease(Field* event) override;
    void onMove(Field* event) override;
    void onAbort(Field* event) override;

    float getMaxWidth() const { return maxWidth; }
    float getMaxHeight() const { return maxHeight; }
    Border* getBorder() { return &border; }

  protected:
    float maxWidth = 0;
    float maxHeight = 0;
    Color backgroundColor;
    int highlighted = -1;
    bool wasVisible = false;
    // True from an accepted press until its release or abort.
    bool pressed = false;
    Border border;
};

// A menu of text items, one left-aligned label each.
class LiteMenuSimple : public LiteMenu {
  public:
    // A null font is the default font (plain, 10).
    LiteMenuSimple(Font* font, Color textColor, Color background, Color haloColor);

    // Items come only through addItem: these raise "Lite is not a container".
    void setChild(int index, Lite* child) override;
    void addChild(Lite* child) override;
    void insertChild(int index, Lite* child) override;
    // Removes the item and its label.
    void removeChildAt(int index) override;
    void removeChild(Lite* child) override;
    // The same font, colours and items.
    Lite* clone() const override;

    virtual void addItem(const std::string& item);
    // The item's text; empty out of range.
    virtual std::string getItem(int index) const;

    int getItemCount() const { return static_cast<int>(items.size()); }
    Font* getFont() const { return font; }

  protected:
    Font* font;
    Color textColor;
    Color haloColor;
    std::vector<std::string> items;
};

}  // namespace lumara
