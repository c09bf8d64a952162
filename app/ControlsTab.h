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
// The panel builds the widgets and wires them to the models that do the
// work: the view's choices (ViewSelection), which its menus make and which
// it shows on the treemap; the replay of recorded view states
// (ReplayTransitions), whose slider it shows; the queries' filter
// (QueryFilter), whose sliders are on the queries page; and which of its
// parts show (PanelFocus).
#pragma once

#include <string>

#include "app/PanelFocus.h"
#include "app/ReplayTransitions.h"
#include "app/ViewSelection.h"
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

class ControlsTab : public LiteBackground,
                    public InteractorEnterLeave,
                    public BoundedRangeObserver,
                    public BeginEndObserver,
                    public ViewTarget {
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

    // The view's choices (see ViewSelection for what each accepts).
    ViewSelection* getChoices() const { return choices; }
    void selectSizeAttribute(const std::string& name) { choices->selectSizeAttribute(name); }
    void selectXAttribute(const std::string& name) { choices->selectXAttribute(name); }
    void selectYAttribute(const std::string& name) { choices->selectYAttribute(name); }
    void selectColorAttribute(const std::string& name) { choices->selectColorAttribute(name); }
    void selectColorRamp(int index) { choices->selectColorRamp(index); }
    void selectColorRange(float value, float extent) { choices->selectColorRange(value, extent); }
    void selectSortOrder(const std::string& name) { choices->selectSortOrder(name); }
    void selectLayout(LayoutKind kind) { choices->selectLayout(kind); }
    const std::string& getCurrentSort() const { return choices->getCurrentSort(); }
    int getCurrentRamp() const { return choices->getCurrentRamp(); }
    LayoutKind getCurrentLayout() const { return choices->getCurrentLayout(); }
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

    // The choices shown on the treemap and in the menus.
    void showSize(const std::string& column, int item) override;
    void showXAttribute(const std::string& column, int item) override;
    void showYAttribute(const std::string& column, int item) override;
    void showColor(column_of<float>& c, float lo, float hi, int item) override;
    void showColorRamp(int ramp) override;
    void showColorRange(float value, float extent) override;
    void showSortOrder(int item) override;
    void showLayout(LayoutKind kind, int item) override;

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

    const PanelFocus& getFocus() const { return focus; }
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

    // Shows the parts the focus says, then asks for a frame.
    void present();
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
    // Tells the drawer whether every leaf passes the queries.
    void followLeaves();

    // A treemap redraw from scratch.
    void treemapUpdate();
    // The combo box shows the menu's item (-1: none, its choice unchanged).
    static void showItem(LiteComboBox* combo, int item);

    LiteTreemap* treemap;
    Font* font;
    box dragArea;
    ViewSelection* choices = nullptr;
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
    LiteMenuSimple* colorMenu = nullptr;
    LiteComboBox* colorCombo = nullptr;
    LiteMenuSimple* rampMenu = nullptr;
    LiteComboBox* rampCombo = nullptr;
    LiteMenuSimple* layoutMenu = nullptr;
    LiteComboBox* layoutCombo = nullptr;
    ReplayTransitions* replay = nullptr;
    LiteSliderExt* replaySlider = nullptr;
    LiteMover* mover = nullptr;
    // The query whose value change was applied last, with its bounds then
    // (-1: none pending): the extent change that follows the value change of
    // a range moved whole finds its filter made.
    struct {
        int query = -1;
        float lo = 0, hi = 0;
    } applied;
    // Plain numbers, for the sliders of the panel's own settings.
    LiteSlider::LabelFormater* numberFormatter = nullptr;
    PanelFocus focus;
};

}  // namespace lumara
