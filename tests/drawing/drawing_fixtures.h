// Small trees with weight columns for the drawing tests, and a drawer that
// records what the layouts hand it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "drawing/BorderDrawer.h"
#include "drawing/LayoutAlgorithms.h"
#include "table/box.h"
#include "table/column.h"
#include "table/observable_tree.h"

namespace lumara::testing_support {

// A tree with a "size" and a "previous" float column and a "$filter" column.
struct WeightedTree {
    ObservableTree* t = new ObservableTree(10);
    column_of<float>* size = new column_of<float>("size");
    column_of<float>* previous = new column_of<float>("previous");
    column_of<unsigned>* filter = new column_of<unsigned>("$filter", 10, 0);

    WeightedTree() {
        t->add_column(size);
        t->add_column(previous);
        t->add_column(filter);
    }
    unsigned add(unsigned parent, float weight) {
        unsigned n = t->add_node(parent);
        size->set(n) = weight;
        previous->set(n) = weight;
        return n;
    }
    // The root with one child of each weight; the root weighs rootWeight.
    std::vector<unsigned> fan(float rootWeight, std::initializer_list<float> weights) {
        size->set(0) = rootWeight;
        previous->set(0) = rootWeight;
        std::vector<unsigned> nodes;
        for (float w : weights) nodes.push_back(add(0, w));
        return nodes;
    }
};

// The layout input of w's tree in `bounds`, both weight columns given; a
// blend of 0 reads the current sizes only.
inline LayoutInput inputFor(WeightedTree& w, box bounds, bool strip, float blend = 0) {
    LayoutInput in;
    in.t = w.t;
    in.bounds = bounds;
    in.strip = strip;
    in.weights.current = w.size->values.data();
    in.weights.currentSize = w.size->values.size();
    in.weights.previous = w.previous->values.data();
    in.weights.previousSize = w.previous->values.size();
    if (blend != 0) in.weights.setBlend(blend);
    return in;
}

// Accepts everything, insets nothing, and records each box it is given.
struct RecordingDrawer {
    BorderDrawer border;
    std::map<unsigned, box> boxes;  // by node: the box of beginBox
    std::vector<unsigned> drawn;    // nodes given to drawBox, in order
    bool allFinite = true;

    explicit RecordingDrawer(ObservableTree& t) : border(t) {}
    bool accept(const box& b, unsigned, unsigned) {
        check(b);
        return true;
    }
    void beginBox(box& b, unsigned node, unsigned) {
        check(b);
        boxes[node] = b;
    }
    void drawBox(const box& b, unsigned node, unsigned) {
        check(b);
        drawn.push_back(node);
    }
    const BorderDrawer& borders() const { return border; }
    void check(const box& b) {
        if (!std::isfinite(b.xmin) || !std::isfinite(b.ymin) || !std::isfinite(b.xmax) ||
            !std::isfinite(b.ymax))
            allFinite = false;
    }
};

// Boxes compared to four decimals.
inline double rounded(double v) {
    return std::round(v * 1e4) / 1e4;
}
inline ::testing::AssertionResult sameBox(const box& actual, const box& expected) {
    if (rounded(actual.xmin) == rounded(expected.xmin) &&
        rounded(actual.ymin) == rounded(expected.ymin) &&
        rounded(actual.xmax) == rounded(expected.xmax) &&
        rounded(actual.ymax) == rounded(expected.ymax))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "{" << actual.xmin << ", " << actual.ymin << ", " << actual.xmax << ", "
           << actual.ymax << "} instead of {" << expected.xmin << ", " << expected.ymin << ", "
           << expected.xmax << ", " << expected.ymax << "}";
}

}  // namespace lumara::testing_support
