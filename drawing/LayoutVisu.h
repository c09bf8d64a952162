// The layouts of the treemap component: each turns the subtree under the
// owner's display root into nested boxes inside the owner's bounds and hands
// them to a drawer. Nothing is kept between calls. The table in
// drawing/Layouts.h lists them by kind.
#pragma once

#include <vector>

#include "drawing/BorderDrawer.h"
#include "drawing/LayoutAlgorithms.h"
#include "table/box.h"
#include "table/collected.h"

namespace lumara {

class LiteTreemap;

// Records one box per node into a box list: every node accepted at exactly
// the recorded depth gets its inset box, every leaf above that depth its box;
// nothing below the recorded depth is accepted.
struct BoxListRecorder : public null_drawer<ObservableTree, box> {
    const BorderDrawer* border;
    std::vector<box>* list;
    unsigned depth;

    BoxListRecorder(const BorderDrawer& b, std::vector<box>& l, unsigned d)
        : border(&b), list(&l), depth(d) {}

    bool accept(const box&, unsigned, unsigned d) const { return d <= depth; }
    void beginBox(box& b, unsigned node, unsigned d) {
        border->inset(b, node);
        if (d == depth) record(b, node);
    }
    void drawBox(const box& b, unsigned node, unsigned d) {
        if (d < depth) record(b, node);
    }
    const BorderDrawer& borders() const { return *border; }

  private:
    void record(const box& b, unsigned node) {
        if (node < list->size()) (*list)[node] = b;
    }
};

class LayoutVisu : public virtual collected {
  public:
    LayoutVisu() = default;
    LayoutVisu(const LayoutVisu&) = delete;
    LayoutVisu& operator=(const LayoutVisu&) = delete;
    ~LayoutVisu() override = default;

    // Draws the treemap through the owner's fast drawer; returns the number
    // of nodes accepted.
    virtual int draw(float blend) = 0;
    // Runs the owner's pick-and-label collector over the layout, then lets
    // it place and draw the labels; returns the number of nodes accepted.
    virtual int pick(float blend) = 0;
    // Records boxes into `list` (one entry per node, entries of nodes not
    // recorded are left alone) down to `depth`.
    virtual void computeBoxList(float blend, std::vector<box>& list, unsigned depth) = 0;

    LiteTreemap* getOwner() const { return owner; }
    void setOwner(LiteTreemap* o) { owner = o; }

  protected:
    LiteTreemap* owner = nullptr;

    // The owner's inputs; a missing size column is created empty.
    LayoutInput input(float blend) const;
};

class LayoutVisuSquarified : public LayoutVisu {
  public:
    int draw(float blend) override;
    int pick(float blend) override;
    void computeBoxList(float blend, std::vector<box>& list, unsigned depth) override;
};

class LayoutVisuSliceAndDice : public LayoutVisu {
  public:
    int draw(float blend) override;
    int pick(float blend) override;
    void computeBoxList(float blend, std::vector<box>& list, unsigned depth) override;
};

}  // namespace lumara
