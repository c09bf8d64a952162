// The view's choices over a tree, without widgets.
//
// What the treemap shows is chosen by name or number: the size, colour, X and
// Y columns, the sort order, the colour ramp and range, and the layout. A
// selection checks each choice against the tree's columns, sorts the tree,
// keeps the current sort, ramp and layout, and hands what it accepted to its
// target: the controls panel, which sets the treemap and its drawer and shows
// the choice in its menu. The menus' items are made here as well, so that a
// choice and its item agree.
#pragma once

#include <string>
#include <vector>

#include "app/ReplayTransitions.h"
#include "drawing/Layouts.h"
#include "table/collected.h"
#include "table/column.h"

namespace lumara {

class tree;

// Where accepted choices go. `item` is the choice's place among its menu's
// items (see ViewSelection), -1 when the menu has no item for it.
class ViewTarget {
  public:
    virtual ~ViewTarget() = default;
    virtual void showSize(const std::string& column, int item) = 0;
    virtual void showXAttribute(const std::string& column, int item) = 0;
    virtual void showYAttribute(const std::string& column, int item) = 0;
    // The colour column with the range of its values, [lo, hi], which the
    // colour range then spans.
    virtual void showColor(column_of<float>& c, float lo, float hi, int item) = 0;
    virtual void showColorRamp(int ramp) = 0;
    virtual void showColorRange(float value, float extent) = 0;
    // The tree has been sorted.
    virtual void showSortOrder(int item) = 0;
    virtual void showLayout(LayoutKind kind, int item) = 0;
};

class ViewSelection : public ViewChoices, public virtual collected {
  public:
    // The menus' items come from the tree's queryable numeric columns as
    // they are now, in table order. Nothing is chosen yet: the sort order
    // is "", the ramp 0, the layout squarified.
    ViewSelection(tree& rows, ViewTarget* target);

    // The size menu: each column, those whose folders do not hold the sums
    // of their contents marked with a leading '*'.
    const std::vector<std::string>& sizeItems() const { return sizes; }
    // The X, Y and colour menus: each column.
    const std::vector<std::string>& columnItems() const { return columns; }
    // The sort menu: "original", then "<name" (increasing) and ">name"
    // (decreasing) for each column.
    const std::vector<std::string>& sortItems() const { return sorts; }
    static std::vector<std::string> rampItems();
    static std::vector<std::string> layoutItems();
    // The place of `text` among the items, or -1.
    static int itemOf(const std::vector<std::string>& items, const std::string& text);

    // A size name that is no numeric column, a leading '*' aside, is
    // ignored. The item is the one given ("*time" finds "*time"); a bare
    // name, as recorded states and the start-up hold them, finds its item
    // in either form.
    void selectSizeAttribute(const std::string& name) override;
    // An empty name (a state read from a record file has no axes) keeps the
    // current axis.
    void selectXAttribute(const std::string& name) override;
    void selectYAttribute(const std::string& name) override;
    // Only a numeric column is taken; the colour range then spans its
    // values.
    void selectColorAttribute(const std::string& name) override;
    // One of the rampCount ramps; the current one again, or another index,
    // is ignored.
    void selectColorRamp(int index) override;
    void selectColorRange(float value, float extent) override;
    // "original" (the reading order), '<' or '>' followed by a column name
    // (increasing or decreasing), or a bare name (decreasing). A missing
    // column is created as a numeric column of zeros; a name held by a
    // column of another kind, an empty name, or the current order again,
    // is ignored.
    void selectSortOrder(const std::string& name) override;
    // A kind in the layout table; the current one again is ignored.
    void selectLayout(LayoutKind kind) override;

    const std::string& getCurrentSort() const override { return currentSort; }
    int getCurrentRamp() const override { return currentRamp; }
    LayoutKind getCurrentLayout() const override { return currentLayout; }

  private:
    tree& rows;
    ViewTarget* target;
    std::vector<std::string> sizes, columns, sorts;
    std::string currentSort;
    int currentRamp = 0;
    LayoutKind currentLayout = LayoutKind::Squarified;
};

}  // namespace lumara
