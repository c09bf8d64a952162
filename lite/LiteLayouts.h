// Layout managers and the container that uses them.
//
// A LiteBox is a group whose children's positions and own bounds come from a
// Layout. Layouts never look at the window: a container is as large as its
// layout makes it from its children, and positions start at the container's
// current lower-left corner. y grows upwards, so the first child of a column
// and the first row of a table are at the bottom.
#pragma once

#include "lite/Lite.h"
#include "table/collected.h"

namespace lumara {

class Layout : public virtual collected {
  public:
    ~Layout() override = default;

    // A new, empty layout of the same kind.
    virtual Layout* clone() const = 0;
    virtual void setItem(int index, Lite* item) = 0;
    virtual void addItem(Lite* item) = 0;
    virtual void removeItem(Lite* item) = 0;
    virtual void insertItem(int index, Lite* item) = 0;
    virtual void removeItemAt(int index) = 0;
    // Positions the items and answers the container's new bounds.
    virtual box layout(Lite* container) = 0;
};

// Every item at the container's lower-left corner; the container is as wide
// and as high as its widest and highest item.
class LayoutStack : public Layout {
  public:
    Layout* clone() const override;
    // Out-of-range indices and absent items are ignored.
    void setItem(int index, Lite* item) override;
    void addItem(Lite* item) override;
    void removeItem(Lite* item) override;
    void insertItem(int index, Lite* item) override;
    void removeItemAt(int index) override;
    box layout(Lite* container) override;

    int getItemCount() const { return static_cast<int>(items.size()); }
    Lite* getItem(int index) const;

  protected:
    gc_vector<Lite*> items;
};

// A row (axis 0, left to right) or a column (any other axis, bottom to top).
// The gap follows every item, the last one included.
class LayoutBox : public LayoutStack {
  public:
    static constexpr int Row = 0;
    static constexpr int Column = 1;

    LayoutBox(int axis, float gap) : axis(axis), gap(gap) {}

    // Same axis and gap, no items.
    Layout* clone() const override;
    box layout(Lite* container) override;

    int getAxis() const { return axis; }
    float getGap() const { return gap; }

  protected:
    int axis;
    float gap;
};

// A grid of `columns` columns filled row by row from the bottom. Each column
// is as wide as its widest item, each row as high as its highest (preferred
// sizes), and every item is stretched to fill its cell.
class LayoutTable : public LayoutStack {
  public:
    // Fewer than one column counts as one.
    LayoutTable(int columns, float hgap, float vgap)
        : columns(columns < 1 ? 1 : columns), hgap(hgap), vgap(vgap) {}

    // Same columns and gaps, no items.
    Layout* clone() const override;
    box layout(Lite* container) override;

    int getColumns() const { return columns; }
    float getHGap() const { return hgap; }
    float getVGap() const { return vgap; }

  protected:
    int columns;
    float hgap;
    float vgap;
};

// A group laid out by a layout. Every change of its children is applied to
// the layout's items too and ends in a new layout.
class LiteBox : public LiteGroup {
  public:
    // A null layout is a stack.
    explicit LiteBox(Layout* layout);

    void addChild(Lite* child) override;
    void insertChild(int index, Lite* child) override;
    void setChild(int index, Lite* child) override;
    void removeChildAt(int index) override;
    void removeChild(Lite* child) override;
    // The bounds are whatever the layout answers.
    void updateBounds() override;
    // Lays out this box only: child containers were laid out when their own
    // children changed.
    void doLayout() override;
    Lite* clone() const override;

    virtual Layout* getLayout() const { return layout; }
    // Hands every current child to the new layout; does not lay out.
    virtual void setLayout(Layout* l);

  protected:
    Layout* layout;
};

}  // namespace lumara
