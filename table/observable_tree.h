// The tree the program uses: a tree that tells its observers of every node
// added and of every clear, and that reads like a bounded range whose value
// and maximum are the node count, so any range observer can follow it.
#pragma once

#include "table/observable.h"
#include "table/tree.h"

namespace lumara {

class ObservableTree : public tree, public AbstractBoundedRangeObservable, public BoundedRange {
  public:
    explicit ObservableTree(size_t initial_reserve = 10) : tree(initial_reserve) {}

    void clear() override {
        tree::clear();
        fireRangeChanged();
    }
    unsigned add_node(unsigned parent_node) override {
        unsigned n = tree::add_node(parent_node);
        fireRangeChanged();
        return n;
    }

    void nodes_added() override { fireRangeChanged(); }

    float getMin() const override { return 0; }
    float getMax() const override { return static_cast<float>(child.size()); }
    float getValue() const override { return static_cast<float>(child.size()); }
    float getExtent() const override { return 0; }
    BoundedRange* getRange() override { return this; }
};

}  // namespace lumara
