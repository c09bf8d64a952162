/*
 * Captures what the treemap shows as a RecordItem and takes the view to another one, at once or
 * animated. A change in the recorder reaches rangeChanged, which hands the current item to
 * transitionTo; that compares it with a fresh capture and picks a plain apply, a box morph, a tile
 * morph or a size morph. The box and tile morphs share one AnimateTree, whose start boxes must be
 * collected before the choices change and whose end boxes come after.
 */
#include "app/ReplayTransitions.h"

#include "drawing/FastDrawer.h"
#include "drawing/LiteTreemap.h"
#include "drawing/SaveUnder.h"
#include "table/observable_tree.h"

namespace lumara {

// The tree animation is sized by the node count at this moment and reused by later transitions.
ReplayTransitions::ReplayTransitions(LiteTreemap* treemap, ViewChoices* choices, Recorder* recorder,
                                     BoundedRangeObservable* animationLength)
    : treemap(treemap),
      choices(choices),
      recorder(recorder),
      animationLength(animationLength),
      treeAnimation(new AnimateTree(treemap->getTree().node_count(), treemap->getTree(),
                                    treemap->getDrawer())) {
    recorder->addObserver(static_cast<BoundedRangeObserver*>(this));
}

// Without a drawer the smoothing flag and the colour range keep the values a new RecordItem has.
RecordItem ReplayTransitions::capture() const {
    RecordItem item;
    item.size = treemap->getSizeName();
    item.color = treemap->getColorName();
    item.name = treemap->getNameName();
    item.ramp = choices->getCurrentRamp();
    if (FastDrawer* drawer = treemap->getDrawer()) {
        item.colorSmooth = drawer->isSmooth();
        drawer->getColorRange(item.colorMin, item.colorRange);
    }
    item.order = choices->getCurrentSort();
    item.layout = layoutNumber(choices->getCurrentLayout());
    item.x = treemap->getXName();
    item.y = treemap->getYName();
    return item;
}

void ReplayTransitions::record() {
    recorder->add(capture());
}

void ReplayTransitions::apply(const RecordItem& item) {
    choices->selectSizeAttribute(item.size);
    choices->selectColorAttribute(item.color);
    choices->selectColorRamp(item.ramp);
    choices->selectColorRange(item.colorMin, item.colorRange);
    choices->selectSortOrder(item.order);
    selectLayout(item);
    choices->selectXAttribute(item.x);
    choices->selectYAttribute(item.y);
}

void ReplayTransitions::selectLayout(const RecordItem& item) {
    if (const std::optional<LayoutKind> kind = layoutKindOf(item.layout))
        choices->selectLayout(*kind);
}

void ReplayTransitions::applyTarget() {
    apply(pendingTarget);
}

void ReplayTransitions::rangeChanged(BoundedRangeObservable* o) {
    // An empty recorder has no current item to move to.
    if (o == static_cast<BoundedRangeObservable*>(recorder) && recorder->count() > 0)
        transitionTo(recorder->currentItem());
}

void ReplayTransitions::applyColoring(const RecordItem& target) {
    choices->selectSizeAttribute(target.size);
    choices->selectColorAttribute(target.color);
    choices->selectColorRamp(target.ramp);
    choices->selectColorRange(target.colorMin, target.colorRange);
    choices->selectXAttribute(target.x);
    choices->selectYAttribute(target.y);
}

void ReplayTransitions::boxTransition(const RecordItem& target) {
    treeAnimation->reset();
    // Taken while the choices still describe the old view; after the selections below the same
    // call measures the new one.
    treemap->computeBoxList(0, 100, treeAnimation->getStartBoxes());
    choices->selectSortOrder(target.order);
    selectLayout(target);
    choices->selectXAttribute(target.x);
    choices->selectYAttribute(target.y);
    // The boxes go where the target's sizes put them.
    choices->selectSizeAttribute(target.size);
    treemap->computeBoxList(0, 100, treeAnimation->getEndBoxes());
    treemap->setAnimation(treeAnimation);
    applyColoring(target);
}

void ReplayTransitions::tileTransition(const RecordItem& target, bool sameSize) {
    treeAnimation->reset();
    treemap->computeBoxList(0, 5, treeAnimation->getStartBoxes());
    SaveUnder* saveUnder = treemap->getSaveUnder();
    const bool textures = saveUnder && saveUnder->isTextures();
    const float tileWidth = textures ? static_cast<float>(saveUnder->getTileWidth()) : 0;
    const float tileHeight = textures ? static_cast<float>(saveUnder->getTileHeight()) : 0;
    const box b = treemap->getBounds();
    // The box is one texture tile laid at the minimum corner of the bounds: bounds starting at
    // (10, 20) with a 256 by 128 tile give (10, 20, 266, 148). Without textures both sides are 0
    // and the box is empty.
    treeAnimation->prepare(box{b.xmin, b.ymin, b.xmin + tileWidth, b.ymin + tileHeight});
    choices->selectSizeAttribute(target.size);
    choices->selectSortOrder(target.order);
    selectLayout(target);
    treeAnimation->setTexture(textures ? saveUnder->getTexture(0) : 0);
    if (!sameSize) {
        treemap->computeBoxList(1, 5, treeAnimation->getEndBoxes());
        treemap->setAnimation(
            new AnimateCompose(treeAnimation, new AnimateVisu(treemap->getLayout(), this), 0.5f));
        // The clock stops short of the last step: the colouring is applied
        // now rather than left to it.
        applyColoring(target);
    } else {
        treemap->computeBoxList(0, 5, treeAnimation->getEndBoxes());
        treemap->setAnimation(treeAnimation);
        applyColoring(target);
    }
}

void ReplayTransitions::transitionTo(const RecordItem& target) {
    const RecordItem now = capture();
    if (now == target) return;
    // Copied before any morph is built, because a size morph calls applyTarget later, when the
    // reference passed in may no longer hold this item.
    pendingTarget = target;
    const bool sameLayout = target.layout == now.layout;
    const bool sameOrder = target.order == now.order;
    const bool sameSize = target.size == now.size;
    const std::optional<LayoutKind> from = layoutKindOf(now.layout);
    const std::optional<LayoutKind> to = layoutKindOf(target.layout);
    // Squarified and strip tile the same picture: its pieces can move.
    const auto tiled = [](std::optional<LayoutKind> k) {
        // An empty optional equals no kind, so an unknown layout number counts as not tiled.
        return k == LayoutKind::Squarified || k == LayoutKind::Strip;
    };
    bool animated = false;
    if (tiled(from)) {
        // Layout, order and sizes place the tiles; with all three equal, what is left to set, such
        // as the colouring, moves nothing.
        if (sameLayout && sameOrder && sameSize) {
            apply(target);
        } else if (to == LayoutKind::SliceAndDice || to == LayoutKind::ScatterPlot) {
            boxTransition(target);
            animated = true;
        } else if (tiled(to)) {
            tileTransition(target, sameSize);
            animated = true;
        } else {
            // Reached when the target's layout is none of the kinds tested above, such as a number
            // that no layout has.
            apply(target);
        }
    } else if (from == LayoutKind::SliceAndDice) {
        if (sameLayout && sameOrder && sameSize) {
            apply(target);
        } else if (sameLayout && !sameSize) {
            choices->selectSizeAttribute(target.size);
            treemap->setAnimation(new AnimateVisu(treemap->getLayout(), this));
            applyColoring(target);
            animated = true;
        } else if (sameLayout) {
            // What remains here is the same layout and sizes with another sort order, set without
            // a morph.
            apply(target);
        } else {
            boxTransition(target);
            animated = true;
        }
    } else if (from == LayoutKind::ScatterPlot) {
        // The axes place the points, so a new x or y column counts as movement; a change of size
        // alone does not and is applied at once.
        if (sameLayout && sameOrder && target.x == now.x && target.y == now.y) {
            apply(target);
        } else {
            boxTransition(target);
            animated = true;
        }
    } else {
        apply(target);
    }
    // An animation already running keeps its clock. The model holds seconds, so 1.5 becomes 1500
    // milliseconds.
    if (animated && !treemap->isAnimating())
        treemap->startAnimation(static_cast<int>(animationLength->getRange()->getValue() * 1000));
}

}  // namespace lumara
