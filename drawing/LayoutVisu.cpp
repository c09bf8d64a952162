/*
 * Runs the squarified and slice-and-dice layouts over the owner's tree to draw them, to pick and
 * label, or to record boxes. Each entry point tests the owner, gathers a fresh LayoutInput through
 * `input`, and sends the same data to a drawer, a collector or a recorder. A blend of 0 selects
 * the layout instance without blending, and the weights then leave out the previous sizes.
 */
#include "drawing/LayoutVisu.h"

#include <GL/gl.h>

#include "drawing/FastDrawer.h"
#include "drawing/LiteTreemap.h"

namespace lumara {

namespace {

// The weights point into the columns' own storage, so they are good only for the one layout run
// and must not outlive a change to those columns.
LayoutWeights weightsOf(LiteTreemap& owner, float blend) {
    LayoutWeights w;
    if (column_of<float>* c = owner.findOrCreateFloatColumn(owner.getSizeName())) {
        w.current = c->values.data();
        w.currentSize = c->values.size();
    }
    // Without blending the previous size column is not even looked up, so a plain run does not
    // create it.
    if (blend != 0) {
        if (column_of<float>* p = owner.findOrCreateFloatColumn(owner.getPreviousSizeName())) {
            w.previous = p->values.data();
            w.previousSize = p->values.size();
        }
        w.setBlend(blend);
    }
    return w;
}

// The owner's collector: emptied, clipped to the owner's selection, run over
// the layout by `run`, then asked to place and draw the labels.
template <class Run>
int pickWith(LiteTreemap& owner, Run run) {
    // `run` is called once, before this returns, so the lambdas passed in may capture their local
    // input by reference. Labels are placed last because they come from what the run collected.
    PickCollector& collector = owner.getCollector();
    collector.reset();
    collector.setClipBox(owner.getSelection());
    const int count = run(collector);
    collector.placeLabels(owner.getBounds(), owner.getLabelFont(), owner.pathFraction(),
                          owner.getNames());
    return count;
}

}  // namespace

// Uses the owner without a test: callers check it first.
LayoutInput LayoutVisu::input(float blend) const {
    LayoutInput in;
    in.t = &owner->getTree();
    in.root = owner->getRoot();
    in.bounds = owner->getBounds();
    in.strip = owner->getStrip();
    in.weights = weightsOf(*owner, blend);
    return in;
}

int LayoutVisuSquarified::draw(float blend) {
    if (!owner || !owner->getDrawer()) return 0;
    const LayoutInput in = input(blend);
    FastDrawer& drawer = *owner->getDrawer();
    // This test has to agree with the one in `weightsOf`: the blending instance runs just when
    // previous weights were looked up.
    return blend == 0 ? drawLayout<SquarifiedLayout<false>>(drawer, in)
                      : drawLayout<SquarifiedLayout<true>>(drawer, in);
}

int LayoutVisuSquarified::pick(float blend) {
    if (!owner) return 0;
    const LayoutInput in = input(blend);
    return pickWith(*owner, [&](PickCollector& collector) {
        return blend == 0 ? layoutSquarified<false>(in, collector, true)
                          : layoutSquarified<true>(in, collector, true);
    });
}

void LayoutVisuSquarified::computeBoxList(float blend, std::vector<box>& list, unsigned depth) {
    if (!owner || !owner->getDrawer()) return;
    const LayoutInput in = input(blend);
    // The drawer only supplies border insets here; nothing is drawn. The list is not grown: with
    // 10 entries, a box for node 12 is dropped.
    BoxListRecorder recorder(*owner->getDrawer(), list, depth);
    if (blend == 0)
        layoutSquarified<false>(in, recorder, false);
    else
        layoutSquarified<true>(in, recorder, false);
}

int LayoutVisuSliceAndDice::draw(float blend) {
    if (!owner || !owner->getDrawer()) return 0;
    const LayoutInput in = input(blend);
    FastDrawer& drawer = *owner->getDrawer();
    return blend == 0 ? drawLayout<SliceAndDiceLayout<false>>(drawer, in)
                      : drawLayout<SliceAndDiceLayout<true>>(drawer, in);
}

int LayoutVisuSliceAndDice::pick(float blend) {
    if (!owner) return 0;
    const LayoutInput in = input(blend);
    return pickWith(*owner, [&](PickCollector& collector) {
        return blend == 0 ? layoutSliceAndDice<false>(in, collector, true)
                          : layoutSliceAndDice<true>(in, collector, true);
    });
}

void LayoutVisuSliceAndDice::computeBoxList(float blend, std::vector<box>& list, unsigned depth) {
    // The drawer is needed even though nothing is drawn, because the recorder takes its insets
    // from it.
    if (!owner || !owner->getDrawer()) return;
    const LayoutInput in = input(blend);
    BoxListRecorder recorder(*owner->getDrawer(), list, depth);
    if (blend == 0)
        layoutSliceAndDice<false>(in, recorder, false);
    else
        layoutSliceAndDice<true>(in, recorder, false);
}

}  // namespace lumara
