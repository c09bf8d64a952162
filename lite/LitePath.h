// The path of a tree node: the names of its ancestors as a small list, one
// line per level, the node on the top line and the root on the bottom line.
// Pressing and dragging over the list chooses a level.
//
// As a bounded range it is 0 (the root) .. depth (the node), its value the
// chosen level (-1 for none); its observers hear valueChanged while a level
// is being chosen and rangeChanged when the choice is released. A second
// range, `getHorizontal`, tells where the pointer is across the box (0..1).
#pragma once

#include <string>

#include "lite/Border.h"
#include "lite/Interactor.h"
#include "lite/Lite.h"
#include "table/column.h"
#include "table/observable.h"
#include "table/tree.h"

namespace lumara {

class Font;

class LitePath : public Lite,
                 public Interactor3States,
                 public BoundedRange,
                 public AbstractBoundedRangeObservable {
  public:
    LitePath(int node, tree* t, column_of<std::string>* names, Font* font);

    // The border's outer rectangle around the text box.
    box getBounds() const override;
    // Puts the text box's lower-left corner at r's, shrunk by the border;
    // the size stays.
    void setBounds(const box& r) override;
    // The text box's lower-left corner.
    Point getPosition() const override { return {x, y}; }
    void setPosition(Point p) override;
    // Turning visible measures the names again.
    void setVisible(bool v) override;
    Interactor* getInteractor(const std::string& name, bool flag) override;
    Lite* clone() const override;
    void drawSelf(const RenderContext* context) override;

    float getMin() const override { return 0; }
    float getMax() const override { return static_cast<float>(depth); }
    float getValue() const override { return static_cast<float>(selected); }
    float getExtent() const override { return 0; }
    BoundedRange* getRange() override { return this; }

    bool acceptPress(Field* event) override;
    void onDrag(Field* event) override;
    void onRelease(Field* event) override;
    void onMove(Field* event) override;
    void onAbort(Field* event) override;

    virtual void setNode(int n);
    int getNode() const { return node; }
    int getDepth() const { return depth; }
    int getSelected() const { return selected; }
    int getMarked() const { return marked; }
    // Keeps the marked line where it is on screen.
    virtual void setMarked(int level);
    // The node at the selected level, or -1.
    virtual int getSelectedNode() const;
    // The level under the point, or -1. Once the pointer has been inside the
    // box, a point outside drags the box along so that it stays under the
    // pointer.
    virtual int levelAt(Point p);
    // The size of the text box from the names and the font.
    virtual void computeSize();

    Lite::Size getTextSize() const { return {width, height}; }
    DefaultBoundedRangeObservable* getHorizontal() const { return horizontal; }
    Border* getBorder() const { return border; }
    Font* getFont() const { return font; }

  protected:
    // The text shown for node n: its value in the names column.
    virtual std::string nameOf(unsigned n) const;
    bool insideText(Point p) const;
    float lineHeight() const;
    // The level of a point inside the text box.
    int levelInside(Point p) const;

    tree* t;
    int node;
    column_of<std::string>* names;
    float x = 0;
    float y = 0;
    Font* font;
    int depth = 0;
    int selected = -1;
    float width = 0;
    float height = 0;
    bool entered = false;
    int marked = 0;
    Border* border;
    DefaultBoundedRangeObservable* horizontal;
};

}  // namespace lumara
