// The floating controls panel of the treemap window.
//
// Two pages in a tab container: "Queries", one range slider per numeric
// column that filters rows through the "$filter" column, and "Controls",
// the sliders, menus and check box that choose what the treemap shows. A
// grey bar under the pages drags the panel around.
//
// While one of its controls is in use (a slider dragged, a menu open) the
// panel turns transparent and hides everything else, so that only that
// control and its label float over the treemap. When the pointer leaves the
// panel it collapses to an outline; when the pointer enters it everything
// shows again.
//
// The panel makes the view's choices (size, colour, order, layout...) for
// itself and for the replay of recorded view states (ReplayTransitions),
// whose slider it shows; the queries' filter (QueryFilter) has its sliders
// on the queries page.
#pragma once

#include <string>

#include "app/ReplayTransitions.h"
#include "lite/Interactor.h"
#include "lite/Lite.h"
#include "lite/LiteSlider.h"
#include "lite/Recorder.h"
#include "table/box.h"
#include "table/column.h"
#include "table/observable.h"

namespace lumara {

class BarGraph;
class Font;
class LiteBox;
class LiteComboBox;
class LiteLabel;
class LiteMenuSimple;
class LiteMover;
class LiteRangeSlider;
class LiteRangeSliderGraph;
class LiteSlider;
class LiteSliderExt;
class LiteTabbed;
class LiteToggleButton;
class LiteTreemap;
class QueryFilter;
class table;

class ControlsTab : public LiteBackground,
                    public InteractorEnterLeave,
                    public BoundedRangeObserver,
                    public BeginEndObserver,
                    public ViewChoices {
  public:
    // The drag area is given to every slider with a drag area; the font is
    // used by the labels and menus. The three models are the window's.
    ControlsTab(LiteTreemap* treemap, const box& dragArea, Font* font,
                DefaultBoundedRangeObservable* blendModel,
                DefaultBoundedRangeObservable* transparencyModel,
                DefaultBoundedRangeObservable* plotRangeModel);

    // The panel is not copied.
    Lite* clone() const override { return nullptr; }
    void drawSelf(const RenderContext* context) override;
    // Lays the controls page and the containers around it out again.
    void validate() override;
    // Its enter/leave interactor for "EnterLeave" with the flag false.
    Interactor* getInteractor(const std::string& name, bool flag) override;

    // Moves the panel, its size kept, to the nearest place inside the area
    // (none when it is inside already). A panel larger than the area keeps
    // its top-left corner in it, where its tabs are.
    void keepInside(const box& area);

    // Choices. Names that are not numeric columns are ignored by the size
    // and colour selections; the same sort, ramp or layout again is a no-op.
    // A leading '*' of a size name (a column that is not a sum) is dropped.
    void selectSizeAttribute(const std::string& name) override;
    void selectXAttribute(const std::string& name) override;
    void selectYAttribute(const std::string& name) override;
    void selectColorAttribute(const std::string& name) override;
    // 0 to 3; other indices are ignored.
    void selectColorRamp(int index) override;
    void selectColorRange(float value, float extent) override;
    // "original", '<' or '>' followed by a column name (increasing or
    // decreasing), or a bare name (decreasing). A missing column is created
    // as a numeric column of zeros.
    void selectSortOrder(const std::string& name) override;
    // 0 squarified, 1 strip, 2 slice and dice, 3 scatter plot; other
    // indices are ignored.
    void selectLayout(int index) override;
    // Query i through the filter (see QueryFilter); the "depth" query also
    // sets the drawer's maximum depth.
    void applyQuery(int i);
    // Every query at once, in one pass over the rows: the same filter words
    // and maximum depth as applyQuery on each query in turn.
    void applyQueries();

    // Recording and replay (see ReplayTransitions).
    RecordItem captureState() const { return replay->capture(); }
    void recordState() { replay->record(); }
    void applyState(const RecordItem& item) { replay->apply(item); }
    void transitionTo(const RecordItem& item) { replay->transitionTo(item); }

    // Observer roles.
    void valueChanged(BoundedRangeObservable* o) override;
    void extentChanged(BoundedRangeObservable* o) override;
    void rangeChanged(BoundedRangeObservable* o) override;
    void begin(BeginEndObservable* o) override;
    void end(BeginEndObservable* o) override;
    bool onEnter(Field* event) override;
    void onLeave(Field* event) override;

    ReplayTransitions* getReplay() const { return replay; }
    Recorder* getRecorder() const { return replay->getRecorder(); }
    LiteTreemap* getTreemap() const { return treemap; }
    Font* getFont() const { return font; }
    // The two sliders whose drag area follows the treemap's bounds.
    LiteSliderExt* getBorderSlider() const { return borderSlider; }
    LiteSliderExt* getBlendSlider() const { return blendSlider; }
    LiteSliderExt* getReplaySlider() const { return replaySlider; }
    LiteSliderExt* getAnimationSlider() const { return animationSlider; }
    LiteSliderExt* getTransparencySlider() const { return transparencySlider; }
    LiteRangeSlider* getPlotRangeSlider() const { return plotRangeSlider; }
    LiteRangeSliderGraph* getColorRangeSlider() const { return colorRangeSlider; }
    LiteToggleButton* getLabelAllToggle() const { return labelAllToggle; }
    DefaultBoundedRangeObservable* getAnimationModel() const { return animationModel; }
    DefaultBoundedRangeObservable* getColorRangeModel() const { return colorRangeModel; }
    BarGraph* getBarGraph() const { return barGraph; }

    LiteMenuSimple* getSizeMenu() const { return sizeMenu; }
    LiteMenuSimple* getXMenu() const { return xMenu; }
    LiteMenuSimple* getYMenu() const { return yMenu; }
    LiteMenuSimple* getColorMenu() const { return colorMenu; }
    LiteMenuSimple* getSortMenu() const { return sortMenu; }
    LiteMenuSimple* getRampMenu() const { return rampMenu; }
    LiteMenuSimple* getLayoutMenu() const { return layoutMenu; }
    LiteComboBox* getSizeCombo() const { return sizeCombo; }
    LiteComboBox* getXCombo() const { return xCombo; }
    LiteComboBox* getYCombo() const { return yCombo; }
    LiteComboBox* getColorCombo() const { return colorCombo; }
    LiteComboBox* getSortCombo() const { return sortCombo; }
    LiteComboBox* getRampCombo() const { return rampCombo; }
    LiteComboBox* getLayoutCombo() const { return layoutCombo; }

    LiteBox* getOuterBox() const { return outerBox; }
    LiteTabbed* getTabs() const { return tabs; }
    LiteBox* getQueriesPage() const { return queriesPage; }
    LiteBox* getControlsPage() const { return controlsPage; }
    LiteMover* getMover() const { return mover; }

    int getQueryCount() const { return static_cast<int>(querySliders.size()); }
    LiteRangeSlider* getQuerySlider(int i) const;
    column* getQueryColumn(int i) const;
    column_of<unsigned int>* getFilterColumn() const;
    QueryFilter* getQueries() const { return queries; }

    const std::string& getCurrentSort() const override { return currentSort; }
    int getCurrentRamp() const override { return currentRamp; }
    int getCurrentLayout() const override { return currentLayout; }
    AnimateTree* getTreeAnimation() const { return replay->getTreeAnimation(); }

  protected:
    // Building.
    void addRow(const std::string& label, Lite* control);
    LiteComboBox* addMenuRow(const std::string& label, LiteMenuSimple*& menu);
    // The slider of query i and its row.
    void addQuery(int i);
    void fillMenus();
    LiteLabel* makeLabel(const std::string& text) const;
    // With the panel font, room for its texts and values read through the
    // formatter.
    void withTexts(LiteSlider* slider, LiteSlider::LabelFormater* formatter) const;
    LiteSliderExt* makeSliderExt(BoundedRangeObservable* model) const;
    void dragsTo(LiteSlider* slider, bool toTreemap);

    // Isolating one control: everything hidden, the background transparent,
    // then `o`'s control and its label shown (none for null). Sliders show
    // their values and bounds at all times.
    void isolate(BeginEndObservable* o);
    // Everything shown, the background white.
    void showEverything();
    // Shows the child and the label before it; false when it is not a child.
    static bool showWithLabel(LiteBox* page, Lite* control);
    LiteComboBox* comboOf(BeginEndObservable* o) const;

    // The drawer's maximum depth from query i when it is the "depth" one.
    void followDepth(int i);

    // A treemap redraw from scratch.
    void treemapUpdate();
    void selectItem(LiteComboBox* combo, LiteMenuSimple* menu, const std::string& text);

    LiteTreemap* treemap;
    table* data;
    Font* font;
    box dragArea;
    QueryFilter* queries = nullptr;
    LiteBox* outerBox = nullptr;
    LiteTabbed* tabs = nullptr;
    LiteBox* queriesPage = nullptr;
    gc_vector<LiteRangeSlider*> querySliders;
    LiteBox* controlsPage = nullptr;
    DefaultBoundedRangeObservable* animationModel = nullptr;
    LiteSliderExt* animationSlider = nullptr;
    LiteToggleButton* labelAllToggle = nullptr;
    LiteSliderExt* borderSlider = nullptr;
    DefaultBoundedRangeObservable* blendModel;
    LiteSliderExt* blendSlider = nullptr;
    DefaultBoundedRangeObservable* transparencyModel;
    LiteSliderExt* transparencySlider = nullptr;
    DefaultBoundedRangeObservable* plotRangeModel;
    LiteRangeSlider* plotRangeSlider = nullptr;
    LiteMenuSimple* sizeMenu = nullptr;
    LiteComboBox* sizeCombo = nullptr;
    LiteMenuSimple* xMenu = nullptr;
    LiteComboBox* xCombo = nullptr;
    LiteMenuSimple* yMenu = nullptr;
    LiteComboBox* yCombo = nullptr;
    DefaultBoundedRangeObservable* colorRangeModel = nullptr;
    BarGraph* barGraph = nullptr;
    LiteRangeSliderGraph* colorRangeSlider = nullptr;
    LiteMenuSimple* sortMenu = nullptr;
    LiteComboBox* sortCombo = nullptr;
    std::string currentSort;
    LiteMenuSimple* colorMenu = nullptr;
    LiteComboBox* colorCombo = nullptr;
    LiteMenuSimple* rampMenu = nullptr;
    LiteComboBox* rampCombo = nullptr;
    int currentRamp = 0;
    LiteMenuSimple* layoutMenu = nullptr;
    LiteComboBox* layoutCombo = nullptr;
    int currentLayout = 0;
    ReplayTransitions* replay = nullptr;
    LiteSliderExt* replaySlider = nullptr;
    LiteMover* mover = nullptr;
    // Plain numbers, for the sliders of the panel's own settings.
    LiteSlider::LabelFormater* numberFormatter = nullptr;
    // The control isolated by a begin that has not ended yet, or null.
    BeginEndObservable* isolated = nullptr;
};

}  // namespace lumara
