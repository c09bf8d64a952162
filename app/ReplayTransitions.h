// Recording views and moving between them.
//
// A view state (lite/Recorder.h) holds what the treemap shows: its size,
// colour and name columns, colour ramp and range, sort order, layout and the
// scatter plot's axes. The state is read from the treemap and the choices,
// and set back through the choices, whose menus then show it. Moving to a
// recorded state is animated when the boxes move: a change of layout, of
// sort order or of the sizes (the axes in a scatter plot); the animation
// lasts as many seconds as the animation length model says.
#pragma once

#include <string>

#include "drawing/Animate.h"
#include "drawing/Layouts.h"
#include "lite/Recorder.h"
#include "table/observable.h"

namespace lumara {

class LiteTreemap;

// The view's choices as the controls panel makes them (see ViewSelection).
class ViewChoices {
  public:
    virtual ~ViewChoices() = default;
    virtual void selectSizeAttribute(const std::string& name) = 0;
    virtual void selectXAttribute(const std::string& name) = 0;
    virtual void selectYAttribute(const std::string& name) = 0;
    virtual void selectColorAttribute(const std::string& name) = 0;
    virtual void selectColorRamp(int index) = 0;
    virtual void selectColorRange(float value, float extent) = 0;
    virtual void selectSortOrder(const std::string& name) = 0;
    virtual void selectLayout(LayoutKind kind) = 0;
    virtual const std::string& getCurrentSort() const = 0;
    virtual int getCurrentRamp() const = 0;
    virtual LayoutKind getCurrentLayout() const = 0;
};

class ReplayTransitions : public AnimationTarget, public BoundedRangeObserver {
  public:
    // Moves to the recorder's current item whenever it changes.
    ReplayTransitions(LiteTreemap* treemap, ViewChoices* choices, Recorder* recorder,
                      BoundedRangeObservable* animationLength);

    RecordItem capture() const;
    // Adds the current state to the recorder.
    void record();
    // Sets the state at once. A layout number that no layout has is left
    // out.
    void apply(const RecordItem& item);
    // Moves the view to the item, animated when the layout, the sort order
    // or the size changes.
    void transitionTo(const RecordItem& target);
    // The last step of a size morph: applies the state the transition was
    // heading for.
    void applyTarget() override;
    void rangeChanged(BoundedRangeObservable* o) override;

    Recorder* getRecorder() const { return recorder; }
    AnimateTree* getTreeAnimation() const { return treeAnimation; }

  private:
    // The start boxes, the new sort, layout and axes, then the end boxes, all
    // at depth 100, for a colour-mode tree animation.
    void boxTransition(const RecordItem& target);
    // Pieces of the old picture move to their new places (between treemap
    // layouts); the sizes morph after them when they change.
    void tileTransition(const RecordItem& target, bool sameSize);
    // What the plain tree animations leave out of the target: the size, when
    // the boxes have been taken, and the colouring.
    void applyColoring(const RecordItem& target);
    // The item's layout, when its number is one.
    void selectLayout(const RecordItem& item);

    LiteTreemap* treemap;
    ViewChoices* choices;
    Recorder* recorder;
    BoundedRangeObservable* animationLength;
    AnimateTree* treeAnimation;
    // Where the running size morph is heading.
    RecordItem pendingTarget;
};

}  // namespace lumara
