// The border rule shared by everything that walks a treemap layout, and the
// empty base that fixes the tree and box types of the drawers.
//
// A box has a border when its node has children and the box is wider and
// taller than the border width + 2 (strictly). The border is a strip along the
// top and one along the left side; insetting a bordered box moves xmin right
// and ymax down by the border width, and the node's children are laid out in
// what remains.
#pragma once

#include "table/box.h"
#include "table/observable.h"
#include "table/observable_tree.h"

namespace lumara {

// Drawers are template arguments of the layouts; this base only names the
// types they work on.
template <class Tree, class Box>
struct null_drawer {
    using tree_type = Tree;
    using box_type = Box;
};

// The border width is the value of the bounded range (1 to 10, starting at 1),
// so a slider can edit it directly and its observers hear of the change.
struct BorderDrawer : public DefaultBoundedRangeObservable {
    ObservableTree* tree;

    explicit BorderDrawer(ObservableTree& t)
        : DefaultBoundedRangeObservable(1, 10, 1, 0), tree(&t) {}

    // Not a virtual call: the layouts ask for every node.
    float borderWidth() const { return DefaultBoundedRange::getValue(); }

    bool hasBorder(const box& b, unsigned node) const {
        const float w = borderWidth();
        return tree->child[node] != 0 && b.xmax - b.xmin > w + 2 && b.ymax - b.ymin > w + 2;
    }
    // Applies the border rule to b in place.
    void inset(box& b, unsigned node) const {
        if (!hasBorder(b, node)) return;
        const float w = borderWidth();
        b.xmin += w;
        b.ymax -= w;
    }
};

}  // namespace lumara
