// The layer over the treemap that shows where the pointer is: the boxes of
// the ancestors of the node under the pointer outlined in white, and their
// names as small clickable labels next to those boxes. Clicking a label
// zooms the treemap onto that ancestor.
#pragma once

#include <string>
#include <vector>

#include "drawing/NodeNames.h"
#include "lite/Lite.h"
#include "table/box.h"
#include "table/observable.h"
#include "table/table.h"

namespace lumara {

class Font;
class LiteTreemap;

class LabelTreemap : public LiteGroup, public ChangeObserver {
  public:
    LabelTreemap(LiteTreemap* treemap, const std::string& nameColumn, Font* font);

    Lite* clone() const override;
    void drawSelf(const RenderContext* context) override;
    // A label button was clicked: its node becomes the display root.
    void changed(ChangeObservable* o) override;

    // Rebuilds the labels from the path boxes (display root first) and the
    // current node, deepest ancestor first; without the name column or
    // without path boxes the previous labels stay.
    virtual void updateLabels();
    // Finds a spot for the text at b: inside its top-left or bottom-left
    // corner, or just right of it, top or bottom aligned (the spots inside
    // first when the text fits in b). A spot must lie inside the display
    // root's box and overlap no label placed before; true when one is taken.
    bool placeLabel(const std::string& text, const box& b);

    void setCurrentNode(int node) { currentNode = node; }
    int getCurrentNode() const { return currentNode; }
    void setPathBoxes(const std::vector<box>& boxes) { pathBoxes = boxes; }
    const std::vector<box>& getPathBoxes() const { return pathBoxes; }
    const std::vector<box>& getPlaced() const { return placed; }
    const std::vector<int>& getLabelNodes() const { return labelNodes; }

  private:
    LiteTreemap* treemap;
    table* tab;
    std::string nameColumn;
    // The texts of the labels: the nodes' display names.
    NodeNames names;
    Font* font;
    std::vector<box> pathBoxes;
    std::vector<box> placed;
    std::vector<int> labelNodes;
    int currentNode = 0;
};

}  // namespace lumara
