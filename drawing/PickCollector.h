// The drawer the layouts get when the treemap picks: it finds the deepest
// node under the pointer with the boxes on the way down (the pick path) and
// records where box labels go at one chosen depth. Afterwards it turns those
// anchors into labels, places them and draws them.
//
// With a clip box set (the treemap's selection) it picks nothing and collects
// labels inside the clip box only.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "drawing/BorderDrawer.h"
#include "drawing/NodeNames.h"
#include "table/box.h"
#include "table/column.h"

namespace lumara {

class Font;

class PickCollector : public null_drawer<ObservableTree, box> {
  public:
    struct Anchor {
        float x = 0, y = 0;
    };

    explicit PickCollector(const BorderDrawer& border) : border(&border) {}

    // Forgets the picked node, the labels and the pick path.
    void reset() {
        picked = 0;
        anchors.clear();
        labelNodes.clear();
        path.clear();
    }
    // The pointer position in window pixels (y up); empties the labels but
    // keeps the pick path until the next reset.
    void setPickPoint(int32_t x, int32_t y) {
        pickX = x;
        pickY = y;
        anchors.clear();
        labelNodes.clear();
    }
    void setLabelDepth(unsigned depth) { labelDepth = depth; }
    void setClipBox(const box& b) { clip = b; }
    void setLabelAll(bool all) { labelAll = all; }

    int32_t getPickX() const { return pickX; }
    int32_t getPickY() const { return pickY; }
    unsigned getPicked() const { return picked; }
    unsigned getLabelDepth() const { return labelDepth; }
    const box& getClipBox() const { return clip; }
    bool getLabelAll() const { return labelAll; }
    const std::vector<box>& getPath() const { return path; }
    std::vector<box> pathCopy() const { return path; }
    const std::vector<Anchor>& getAnchors() const { return anchors; }
    const std::vector<unsigned>& getLabelNodes() const { return labelNodes; }
    // The scatter plot records its point labels directly.
    void addLabel(float x, float y, unsigned node) {
        anchors.push_back({x, y});
        labelNodes.push_back(node);
    }
    void setPicked(unsigned node) { picked = node; }
    void addPathBox(const box& b) { path.push_back(b); }
    const BorderDrawer& borders() const { return *border; }

    bool hasClip() const { return clip.xmin != clip.xmax && clip.ymin != clip.ymax; }

    // Drawer protocol of the layouts.
    bool accept(const box& b, unsigned node, unsigned depth) {
        // Whole pixels as the values truncated towards zero; std::trunc
        // keeps boxes far outside the int range well defined.
        if (std::trunc(b.xmax) == std::trunc(b.xmin) || std::trunc(b.ymax) == std::trunc(b.ymin))
            return false;
        if (hasClip()) {
            if (!(b.xmax > clip.xmin && clip.xmax > b.xmin && b.ymax > clip.ymin &&
                  clip.ymax > b.ymin))
                return false;
            maybeLabel(b, node, depth);
            return true;
        }
        maybeLabel(b, node, depth);
        const float px = static_cast<float>(pickX), py = static_cast<float>(pickY);
        if (b.xmin <= px && px <= b.xmax && b.ymin <= py && py <= b.ymax) {
            picked = node;
            path.push_back(b);
            return true;
        }
        return depth < labelDepth;
    }
    void beginBox(box& b, unsigned node, unsigned) { border->inset(b, node); }
    void drawBox(const box&, unsigned, unsigned) {}

    // Makes a label for every anchor with the node's display name, places
    // them inside `bounds` (around the clip box when there is one) and draws
    // them with blending. `fraction` (0 to 1) is where along its text each
    // label is anchored.
    void placeLabels(const box& bounds, Font* font, float fraction, const NodeNames& names);

  private:
    int32_t pickX = -1, pickY = -1;
    unsigned picked = 0;
    std::vector<Anchor> anchors;
    std::vector<unsigned> labelNodes;
    std::vector<box> path;
    unsigned labelDepth = 1;
    box clip;
    const BorderDrawer* border;
    bool labelAll = false;

    void maybeLabel(const box& b, unsigned node, unsigned depth) {
        if (depth != labelDepth) return;
        if (!labelAll && border->tree->child[node] == 0) return;
        anchors.push_back({(b.xmin + b.xmax) * 0.5f, (b.ymin + b.ymax) * 0.5f});
        labelNodes.push_back(node);
    }
};

}  // namespace lumara
