// The component that shows the hierarchy as a treemap.
//
// It owns every visual setting of the treemap (size, previous size, colour, X
// and Y attributes, layout, strip flag, display root, selection) and the
// layouts read their inputs from it at every call. It keeps its last full
// drawing in a save-under copy so that redraws caused by other components
// cost a pixel copy; it runs the animation clock; it follows the pointer to
// find the node under it, and hands the path to the path pop-up and the
// label layer.
#pragma once

#include <string>
#include <vector>

#include "drawing/FastDrawer.h"
#include "drawing/FrameEstimate.h"
#include "drawing/Layouts.h"
#include "drawing/NodeDetails.h"
#include "drawing/NodeNames.h"
#include "drawing/PickCollector.h"
#include "drawing/TreemapLegend.h"
#include "lite/Interactor.h"
#include "lite/Lite.h"
#include "table/box.h"
#include "table/column.h"
#include "table/observable.h"
#include "table/observable_tree.h"

namespace lumara {

class Animate;
class Font;
class LabelTreemap;
class LayoutVisu;
class LiteDetails;
class LitePath;
class SaveUnder;

// The enter/leave role of the treemap, with an entry hook of its own (the
// 3-state role has one of the same name).
class EnterLeaveEntered : public InteractorEnterLeave {
  public:
    bool onEnter(Field* event) override {
        pointerEntered(event);
        return true;
    }
    virtual void pointerEntered(Field* event) = 0;
};

class LiteTreemap : public LiteGroup,
                    public BoundedRangeObserver,
                    public BeginEndObserver,
                    public ChangeObserver,
                    public Interactor3States,
                    public EnterLeaveEntered,
                    public InteractorIdle {
  public:
    // The size, colour, X and Y columns are found by name or created empty;
    // the name column likewise ("name" strings). The save-under is a copy of
    // the window's (same capacity and mode); a null one keeps no copy and
    // every redraw lays the treemap out. Null models get models of their own
    // with the window's starting values.
    LiteTreemap(const box& bounds, SaveUnder* windowSaveUnder, FastDrawer* drawer, Font* labelFont,
                ObservableTree& tree, const std::string& nameName, const std::string& sizeName,
                const std::string& previousSizeName, const std::string& colorName,
                DefaultBoundedRangeObservable* blendModel,
                DefaultBoundedRangeObservable* transparencyModel,
                DefaultBoundedRangeObservable* plotRangeModel);
    // Without save-under, label font or window models (tests, benchmarks).
    LiteTreemap(const box& bounds, FastDrawer* drawer, ObservableTree& tree,
                const std::string& nameName, const std::string& sizeName,
                const std::string& previousSizeName, const std::string& colorName);
    LiteTreemap(const LiteTreemap& other);

    Lite* clone() const override;
    void drawSelf(const RenderContext* context) override;
    Interactor* getInteractor(const std::string& name, bool flag) override;

    // Animation clock, in milliseconds of the window clock. The parameter
    // runs from 1 towards 0 and advances 100 ms per drawn frame.
    virtual void startAnimation(int ms);
    virtual void endAnimation();
    virtual bool isAnimating() const { return animationNow < animationEnd; }
    virtual float animationParam(int time);
    virtual void setAnimation(Animate* a) { animation = a; }
    virtual void computeBoxList(float blend, unsigned depth, std::vector<box>& list);

    // Inputs of the layouts.
    ObservableTree& getTree() const { return *tree; }
    unsigned getRoot() const { return root; }
    const std::string& getSizeName() const { return sizeName; }
    const std::string& getPreviousSizeName() const { return previousSizeName; }
    const std::string& getColorName() const { return colorName; }
    const std::string& getXName() const { return xName; }
    const std::string& getYName() const { return yName; }
    const std::string& getNameName() const { return nameName; }
    bool getStrip() const { return strip; }
    FastDrawer* getDrawer() const { return drawer; }
    PickCollector& getCollector() { return collector; }
    const box& getSelection() const { return selection; }
    Font* getLabelFont() const { return labelFont; }
    // The path pop-up's horizontal fraction (0 to 1).
    float pathFraction() const;
    // Ranges over the rows that pass the filter (see recomputeRanges).
    float getSizeMin() const { return updateRanges(), sizeMin; }
    float getSizeMax() const { return updateRanges(), sizeMax; }
    float getColorMin() const { return updateRanges(), colorMin; }
    float getColorMax() const { return updateRanges(), colorMax; }
    float getXMin() const { return updateRanges(), xMin; }
    float getXMax() const { return updateRanges(), xMax; }
    float getYMin() const { return updateRanges(), yMin; }
    float getYMax() const { return updateRanges(), yMax; }
    DefaultBoundedRangeObservable* getBlendModel() const { return blendModel; }
    DefaultBoundedRangeObservable* getTransparencyModel() const { return transparencyModel; }
    DefaultBoundedRangeObservable* getPlotRangeModel() const { return plotRangeModel; }
    SaveUnder* getSaveUnder() const { return saveUnder; }
    LitePath* getPathPopup() const { return pathPopup; }
    LabelTreemap* getLabels() const { return labels; }
    LiteDetails* getDetailsPanel() const { return detailsPanel; }
    // The names shown for nodes and the texts about them.
    const NodeNames& getNames() const { return names; }
    const NodeDetails& getDetails() const { return details; }
    TreemapLegend& getLegend() { return legend; }
    // The column whose sums are the sizes shown in bytes or its own unit
    // (the weight; at first the previous size name given at construction).
    void setWeightName(const std::string& name) { details.setWeightName(name); }
    const std::string& getWeightName() const { return details.getWeightName(); }
    // Counts the changes of what the treemap shows from which rows: display
    // root, size and colour columns, filter (through recomputeRanges).
    unsigned long getViewGeneration() const { return viewGeneration; }
    // The node the hover details describe, with its box: the deepest node
    // under the pointer found by the pick of the last drawing. False when
    // that drawing did not pick, when the pointer is not over the treemap
    // (or is over the controls panel, or has moved on while the path is
    // frozen), or while the path pop-up is shown.
    bool hoverTarget(unsigned& node, box& target) const;
    Animate* getAnimation() const { return animation; }
    // Told before a full frame expected to take long (null: nobody).
    void setLongFrameListener(LongFrameListener* l) { longFrameListener = l; }
    const FrameEstimate& getFrameEstimate() const { return frameEstimate; }

    // What the next drawing does about the saved copy of the treemap.
    enum class RedrawState {
        // Lay the treemap out, keeping no copy: while it changes at every
        // frame (a drag, an animation) or is not drawn at all ('d').
        DrawOnly,
        // Lay the treemap out and save a copy (the state then becomes
        // RestoreCopy).
        DrawAndKeep,
        // Put the saved copy back; nothing is laid out.
        RestoreCopy,
    };

    LayoutVisu* getLayout() const { return layout; }
    LayoutKind getLayoutKind() const { return layoutKind; }
    int getCount() const { return count; }
    float getFramesPerSecond() const { return framesPerSecond; }
    RedrawState getRedrawState() const { return state; }
    bool isFrozen() const { return freeze; }
    bool isLabelSuppressed() const { return labelSuppress; }

    // Settings; each leaves the redraw to the caller unless said otherwise.
    // A new size column: the current one becomes the previous one. The
    // same name again changes nothing. (Named apart from Lite::setSize,
    // which sets the component's size.)
    void setSizeColumn(const std::string& name);
    // Only an existing float column is taken.
    void setColor(const std::string& name);
    void setXAttribute(const std::string& name);
    void setYAttribute(const std::string& name);
    // Minimum and maximum of size, X, Y and colour over the rows whose
    // "$filter" value is 0; an empty range becomes [max - 1, max]. The four
    // ranges are only marked stale here: the first getter of a range takes
    // them (of the layouts, only the scatter plot reads them), all four in
    // one pass over the rows, from the columns and the filter as they are
    // then.
    void recomputeRanges();
    // A layout of the table (drawing/Layouts.h), with the strip flag its row
    // sets; redraws. A kind that is not in the table changes nothing.
    void setLayout(LayoutKind kind);
    void setStrip(bool flag);
    // The node shown at the top level; -1 or the current root changes nothing.
    void setRoot(int node);
    // The next drawing restores the saved copy (keep) or lays out afresh.
    void invalidate(bool keep) {
        state = keep ? RedrawState::RestoreCopy : RedrawState::DrawAndKeep;
    }
    void clear() { state = RedrawState::DrawOnly; }
    void showLabels();
    void hideLabels(bool suppress);
    // The string column of the name column's name (found or created).
    column_of<std::string>* nameColumn();

    // Keys the window does not handle itself: 'd', 'D', shift, 'o' and 'l'
    // (shows or hides the colour legend).
    virtual void keyEvent(int key, bool down);

    // The float column of that name, added to the tree's table when missing;
    // null when the name is taken by a column of another type.
    column_of<float>* findOrCreateFloatColumn(const std::string& name);

    // Observer roles: the path pop-up (choosing a level, releasing it),
    // interactions that begin and end, the "Label All" toggle.
    void valueChanged(BoundedRangeObservable* o) override;
    void rangeChanged(BoundedRangeObservable* o) override;
    void begin(BeginEndObservable* o) override;
    void end(BeginEndObservable* o) override;
    void changed(ChangeObservable* o) override;

    // Interactor hooks: both kinds of move run the mouse-move step. A press
    // on the treemap opens the path pop-up over the node under the pointer
    // and hands it the drag and the release (which zooms onto the level
    // chosen).
    void onMove(Field* event) override;
    bool onIdle(Field* event) override;
    bool acceptPress(Field* event) override;
    void onDrag(Field* event) override;
    void onRelease(Field* event) override;
    void onAbort(Field* event) override;
    // The pointer left the treemap: the hover details go.
    void onLeave(Field* event) override;
    // The pointer came onto the treemap: its position is picked in the next
    // drawing, for the hover details (the rest of the mouse-move step waits
    // for the first move).
    void pointerEntered(Field* event) override;

    // The mouse-move step with a pointer position (window pixels, y up) and
    // the modifier bits.
    void pointerMoved(float x, float y, int modifiers);

    // The last pointer position, shared by every treemap.
    static float lastMouseX, lastMouseY;

  protected:
    RedrawState state = RedrawState::DrawAndKeep;
    SaveUnder* saveUnder = nullptr;
    Font* labelFont = nullptr;
    ObservableTree* tree;
    std::string nameName;
    std::string sizeName;
    std::string previousSizeName;
    std::string colorName;
    std::string xName;
    std::string yName;
    // Each range is written either by a column binding (the column's own
    // range) or by the pass over the rows; a stale one waits for the pass.
    column_of<float>* size = nullptr;
    mutable float sizeMin = 0, sizeMax = 0;
    column_of<float>* color = nullptr;
    mutable float colorMin = 0, colorMax = 0;
    column_of<float>* x = nullptr;
    mutable float xMin = 0, xMax = 0;
    column_of<float>* y = nullptr;
    mutable float yMin = 0, yMax = 0;
    enum RangeBit : unsigned { SizeRange = 1, ColorRange = 2, XRange = 4, YRange = 8 };
    // The RangeBit of every range waiting for the pass.
    mutable unsigned staleRanges = 0;
    FastDrawer* drawer;
    bool strip = false;
    PickCollector collector;
    unsigned root = 0;
    std::vector<box> pickPath;
    box selection;
    LitePath* pathPopup = nullptr;
    LabelTreemap* labels = nullptr;
    DefaultBoundedRangeObservable* blendModel;
    DefaultBoundedRangeObservable* transparencyModel;
    DefaultBoundedRangeObservable* plotRangeModel;
    float framesPerSecond = 0;
    // Nodes accepted by the last draw.
    int count = 0;
    LayoutKind layoutKind = LayoutKind::Squarified;
    LayoutVisu* layout = nullptr;
    int animationStart = 0;
    int animationEnd = 0;
    int animationNow = 0;
    Animate* animation = nullptr;
    bool freeze = false;
    bool labelSuppress = false;
    NodeNames names;
    NodeDetails details;
    TreemapLegend legend;
    LiteDetails* detailsPanel = nullptr;
    FrameEstimate frameEstimate;
    FrameStats frameStats;
    LongFrameListener* longFrameListener = nullptr;
    unsigned long viewGeneration = 0;
    // Whether the last drawing picked.
    bool pickedLastDraw = false;
    // A pointer move set the pick point: the next drawing that picks hands
    // its pick to the path, the pop-up and the labels.
    bool pointerPickPending = false;
    void followPick();
    // The single box of a load that read nothing, labelled with the reason.
    void drawNothingRead();
    // The bounds of the last drawing (empty before the first).
    box drawnBounds;
    class RedrawLater;
    RedrawLater* redrawLater = nullptr;
    // The pointer is over the controls panel: from its hideLabels(true)
    // (on entering) to its showLabels (on leaving). The label-suppress flag
    // stays set longer, until a far move.
    bool overPanel = false;

    // Looks a float column up and takes its minimum and maximum; the range
    // (`which`) is no longer stale.
    void bindColumn(const std::string& name, column_of<float>*& c, float& lo, float& hi,
                    RangeBit which);
    // The pass over the rows for the stale ranges, if any.
    void updateRanges() const;
    void setSelection(const box& b);
};

}  // namespace lumara
