// The component that shows the hierarchy as a treemap.
//
// It owns every visual setting of the treemap (size, previous size and colour
// attributes, layout, strip flag, display root, selection) and the layouts
// read their inputs from it at every call: the tree, the display root, the
// current and previous size names, the strip flag, the bounds and the drawer.
#pragma once

#include <string>

#include "drawing/FastDrawer.h"
#include "lite/Lite.h"
#include "table/box.h"
#include "table/column.h"
#include "table/observable_tree.h"

namespace lumara {

class LayoutVisu;

class LiteTreemap : public LiteGroup {
  public:
    // The size, colour, X and Y columns are found by name or created empty;
    // the name column likewise ("name" strings). The layout starts as layout 0.
    LiteTreemap(const box& bounds, FastDrawer* drawer, ObservableTree& tree,
                const std::string& nameName, const std::string& sizeName,
                const std::string& previousSizeName, const std::string& colorName);
    LiteTreemap(const LiteTreemap& other);

    Lite* clone() const override;

    // Inputs of the layouts.
    ObservableTree& getTree() const { return *tree; }
    unsigned getRoot() const { return root; }
    const std::string& getSizeName() const { return sizeName; }
    const std::string& getPreviousSizeName() const { return previousSizeName; }
    bool getStrip() const { return strip; }
    FastDrawer* getDrawer() const { return drawer; }

    LayoutVisu* getLayout() const { return layout; }
    int getLayoutIndex() const { return layoutIndex; }
    const std::string& getColorName() const { return colorName; }
    int getCount() const { return count; }
    float getFramesPerSecond() const { return framesPerSecond; }
    int getRedrawState() const { return state; }

    // A new size attribute: the current one becomes the previous one. The
    // same name again changes nothing.
    void setSize(const std::string& name);
    void setStrip(bool flag);
    // The node shown at the top level; -1 or the current root changes nothing.
    void setRoot(int node);
    void invalidate(bool keep) { state = keep ? 2 : 1; }
    void clear() { state = 0; }

    // The float column of that name, added to the tree's table when missing.
    column_of<float>* findOrCreateFloatColumn(const std::string& name);

  protected:
    // Redraw state: 0 draw without keeping a copy, 1 draw and keep a copy,
    // 2 restore the copy.
    int state = 1;
    ObservableTree* tree;
    std::string nameName;
    std::string sizeName;
    std::string previousSizeName;
    std::string colorName;
    std::string xName;
    std::string yName;
    column_of<float>* size = nullptr;
    float sizeMin = 0, sizeMax = 0;
    column_of<float>* color = nullptr;
    float colorMin = 0, colorMax = 0;
    column_of<float>* x = nullptr;
    float xMin = 0, xMax = 0;
    column_of<float>* y = nullptr;
    float yMin = 0, yMax = 0;
    FastDrawer* drawer;
    bool strip = false;
    unsigned root = 0;
    box selection;
    float framesPerSecond = 0;
    // Nodes accepted by the last draw.
    int count = 0;
    int layoutIndex = 0;
    LayoutVisu* layout = nullptr;
    int animationStart = 0;
    int animationEnd = 0;
    int animationNow = 0;
    bool freeze = false;
    bool labelSuppress = false;

    // Looks a float column up and takes its minimum and maximum.
    void bindColumn(const std::string& name, column_of<float>*& c, float& lo, float& hi);
};

}  // namespace lumara
