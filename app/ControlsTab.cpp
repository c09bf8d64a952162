/*
 * Builds a two-page panel of sliders and menus and passes what the user does with them on to the
 * treemap. A menu choice or a new colour range arrives in rangeChanged, goes to the ViewSelection
 * and comes back through the show methods, which update the widgets and the treemap together. A
 * moved query slider arrives in valueChanged or extentChanged instead, where the row filter is
 * remade and the drawer told of its depth and leaves. The begin, end, enter and leave events
 * change only the focus state, from which present decides what is visible. Most of these paths
 * rely on pointers that the constructor sets, so its order of building matters.
 */
#include "app/ControlsTab.h"

#include <GL/gl.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/QueryFilter.h"
#include "drawing/ColorRamp.h"
#include "drawing/FastDrawer.h"
#include "drawing/LiteTreemap.h"
#include "lite/LiteBarGraph.h"
#include "lite/LiteButton.h"
#include "lite/LiteComboBox.h"
#include "lite/LiteLabel.h"
#include "lite/LiteLayouts.h"
#include "lite/LiteMenu.h"
#include "lite/LiteMover.h"
#include "lite/LiteRangeSlider.h"
#include "lite/LiteShape.h"
#include "lite/LiteSlider.h"
#include "lite/LiteTabbed.h"
#include "table/observable_tree.h"
#include "table/units.h"

namespace lumara {

namespace {

// A column's values as they read elsewhere: in its unit, or by category
// name for a column that names its categories.
class ColumnFormatter : public LiteSlider::LabelFormater {
  public:
    // The unit is read once, here, while the category names are looked up at each call of format.
    // The column is kept by pointer and has to outlive the formatter.
    explicit ColumnFormatter(const column* c) : c(c), unit(unit_of(*c)) {}
    std::string format(float value) override {
        if (!c->get_property(meta::category_names).empty()) return category_name(*c, value);
        return format_value(unit, value);
    }

  private:
    const column* c;
    value_unit unit;
};

// The panel's own settings: plain numbers, whole ones as they are.
class NumberFormatter : public LiteSlider::LabelFormater {
  public:
    std::string format(float value) override { return format_number(value); }
};

// A row's label, its text along the top of its cell: level with the track
// of a slider, whose bounds take the line under it.
class RowLabel : public LiteLabel {
  public:
    using LiteLabel::LiteLabel;
    // The origin is the baseline, so it lies one ascent below the top edge: with ymax 20 and an
    // ascent of 8 the text starts at y 12.
    Point getTextOrigin() const override { return {bounds.xmin, bounds.ymax - ascent()}; }
    Lite* clone() const override {
        auto* copy = new RowLabel(text, alignment, font, textColor, backgroundColor, haloColor);
        copy->setBounds(bounds);
        return copy;
    }
};

// Every slider of one page gets the side room of the widest, so that their
// tracks line up.
void alignTracks(LiteBox* page) {
    float widest = 0;
    std::vector<LiteSlider*> sliders;
    for (int i = 0; i < page->getChildCount(); ++i) {
        if (auto* s = dynamic_cast<LiteSlider*>(page->getChild(i))) {
            // The minimum of an earlier pass is dropped before measuring; otherwise the old widest
            // room would count again and the tracks could never move back when texts get shorter.
            s->setMinSideRoom(0);
            widest = std::max(widest, s->sideRoom());
            sliders.push_back(s);
        }
    }
    // A second pass, since the widest is known only after all are measured: rooms of 12, 30 and 18
    // all become 30.
    for (LiteSlider* s : sliders) s->setMinSideRoom(widest);
}

const box sliderBounds{100, 0, 200, 10};
// The sliders' tracks, a shade off the panel's white so that they show.
constexpr Color trackColor{232, 232, 232, 255};
// For the range sliders only; the LiteSliderExt constructors used here take a drag area and no
// handle size.
constexpr float handleSize = 10;

// Items go in by position, and positions are what the rest of the panel works with: itemOf,
// setCurrent and the highlighted index all count from the same list. A second call on a filled
// menu would add to it, not replace its items.
void addItems(LiteMenuSimple* menu, const std::vector<std::string>& items) {
    for (const std::string& item : items) menu->addItem(item);
}

}  // namespace

// The treemap must not be null, as it is used at once; each of the three models may be, and then
// the treemap's own takes its place. The selection, the queries and the widgets have to exist
// before the calls to fillMenus and validate near the end, which use them without checking.
ControlsTab::ControlsTab(LiteTreemap* treemap, const box& dragArea, Font* font,
                         DefaultBoundedRangeObservable* blendModel,
                         DefaultBoundedRangeObservable* transparencyModel,
                         DefaultBoundedRangeObservable* plotRangeModel)
    : LiteBackground(nullptr, Color::white),
      treemap(treemap),
      font(font),
      dragArea(dragArea),
      blendModel(blendModel ? blendModel : treemap->getBlendModel()),
      transparencyModel(transparencyModel ? transparencyModel : treemap->getTransparencyModel()),
      plotRangeModel(plotRangeModel ? plotRangeModel : treemap->getPlotRangeModel()) {
    choices = new ViewSelection(treemap->getTree(), this);
    queries = new QueryFilter(treemap->getTree());

    outerBox = new LiteBox(new LayoutBox(LayoutBox::Column, 0));
    tabs = new LiteTabbed();
    numberFormatter = new NumberFormatter();

    // The pages are filled without a layout after every row and laid out
    // once at the end: a table with many numeric columns has many queries.
    queriesPage = new LiteBox(new LayoutTable(2, 0, 0));
    for (int i = 0; i < queries->count(); ++i) addQuery(i);
    // One pass for all queries, after the last was added, so that the drawer starts with a maximum
    // depth and a leaf state that match the sliders.
    applyQueries();
    queriesPage->setLayout(new LayoutTable(2, 0, 0));
    // Before the layout, because the side room is part of what the layout has to place.
    alignTracks(queriesPage);
    queriesPage->validate();

    controlsPage = new LiteBox(new LayoutTable(2, 0, 0));

    // One object in two roles: the model that the replay slider moves along and the store that the
    // replay records into.
    auto* recorder = new Recorder();
    replaySlider = makeSliderExt(recorder);
    animationModel = new DefaultBoundedRangeObservable(1, 20, 5, 0);
    replay = new ReplayTransitions(treemap, choices, recorder, animationModel);
    addRow("Replay:", replaySlider);

    animationSlider = makeSliderExt(animationModel);
    addRow("Animation:", animationSlider);

    labelAllToggle = new LiteToggleButton(20);
    // The box shows what the treemap does at first: not every label.
    if (!treemap->getCollector().getLabelAll()) labelAllToggle->setSelected(1);
    // Added after the first selection, so that setting the box up does not reach the treemap as a
    // change.
    labelAllToggle->addObserver(static_cast<ChangeObserver*>(treemap));
    addRow("Label All:", labelAllToggle);

    borderSlider = makeSliderExt(nullptr);
    // The drawer itself is the model of this slider. Without a drawer the slider keeps the one it
    // was made with.
    if (FastDrawer* drawer = treemap->getDrawer()) borderSlider->setModel(drawer);
    dragsTo(borderSlider, true);
    addRow("Border Thickness:", borderSlider);

    // The member and not the parameter of the same name: the parameter may be null, the member has
    // the treemap's model by then. The same holds for the transparency and plot range models
    // below.
    blendSlider = makeSliderExt(this->blendModel);
    dragsTo(blendSlider, true);
    addRow("Blend Sizes:", blendSlider);

    transparencySlider = makeSliderExt(this->transparencyModel);
    dragsTo(transparencySlider, true);
    addRow("Transparency", transparencySlider);

    sortCombo = addMenuRow("Sort By:", sortMenu);

    plotRangeSlider = new LiteRangeSlider(this->plotRangeModel, sliderBounds, 0, Color::black,
                                          trackColor, nullptr, handleSize);
    withTexts(plotRangeSlider, numberFormatter);
    dragsTo(plotRangeSlider, true);
    addRow("Plot Range", plotRangeSlider);

    xCombo = addMenuRow("X Attribute:", xMenu);
    yCombo = addMenuRow("Y Attribute:", yMenu);
    rampCombo = addMenuRow("Color Ramp:", rampMenu);

    // Starting numbers only; showColor puts the bounds of the chosen column in their place.
    colorRangeModel = new DefaultBoundedRangeObservable(0, 7, 0, 7);
    barGraph = new BarGraph(100);
    colorRangeSlider = new LiteRangeSliderGraph(colorRangeModel, sliderBounds, barGraph, 0,
                                                Color::black, trackColor, nullptr, handleSize);
    withTexts(colorRangeSlider, numberFormatter);
    colorRangeModel->addObserver(static_cast<BoundedRangeObserver*>(this));
    // The treemap is not told of these drags. It gets the new range by way of rangeChanged and
    // showColorRange.
    dragsTo(colorRangeSlider, false);
    addRow("Color Range:", colorRangeSlider);

    colorCombo = addMenuRow("Color Attribute:", colorMenu);
    sizeCombo = addMenuRow("Size Attribute:", sizeMenu);

    // Not made by addMenuRow, which starts from an empty menu with nothing chosen (-1). The
    // layouts are known already, so they go in first and the combo box can start on item 0.
    layoutMenu = new LiteMenuSimple(font, Color::black, Color::white, Color::transparent);
    addItems(layoutMenu, ViewSelection::layoutItems());
    layoutCombo = new LiteComboBox(layoutMenu, 0);
    layoutMenu->addObserver(static_cast<BoundedRangeObserver*>(this));
    layoutMenu->addObserver(static_cast<BeginEndObserver*>(this));
    addRow("Layout:", layoutCombo);

    // The menus' combo boxes take the size of their chosen items.
    fillMenus();
    controlsPage->setLayout(new LayoutTable(2, 0, 0));
    controlsPage->validate();

    mover = new LiteMover(new LiteRect(box{0, 0, 250, 20}, Color::grey), this);
    tabs->setSelectedTab(0);
    tabs->addTab("Queries", queriesPage);
    tabs->addTab("Controls", controlsPage);
    outerBox->addChild(tabs);
    outerBox->addChild(mover);
    setContent(outerBox);
    validate();
    // The width of the pages is known only after the first validate. The bar is then stretched to
    // it, and the second validate places everything with the bar at its final size.
    const box b = outerBox->getBounds();
    mover->setSize({b.xmax - b.xmin, 20});
    validate();
}

// ---- building ----

LiteLabel* ControlsTab::makeLabel(const std::string& text) const {
    return new RowLabel(text, LiteLabel::AlignLeft, font, Color::black, Color::transparent,
                        Color::white);
}

// The sliders of the panel's settings share one numberFormatter, which works because it holds no
// state. Sliders that show a column's values get a ColumnFormatter of their own.
void ControlsTab::withTexts(LiteSlider* slider, LiteSlider::LabelFormater* formatter) const {
    slider->setFont(font);
    slider->setLabelRoom(true);
    slider->setLabelFormater(formatter);
}

// A null model picks the constructor without one; the caller may set a model afterwards, as is
// done for the border slider.
LiteSliderExt* ControlsTab::makeSliderExt(BoundedRangeObservable* model) const {
    auto* slider =
        model
            ? new LiteSliderExt(model, sliderBounds, dragArea, 0, Color::black, trackColor, nullptr)
            : new LiteSliderExt(sliderBounds, dragArea, 0, Color::black, trackColor, nullptr);
    withTexts(slider, numberFormatter);
    return slider;
}

// The panel listens so that it can show the control alone while it is in use. The casts say which
// observer role is registered, as the panel has more than one.
void ControlsTab::dragsTo(LiteSlider* slider, bool toTreemap) {
    if (toTreemap) slider->addObserver(static_cast<BeginEndObserver*>(treemap));
    slider->addObserver(static_cast<BeginEndObserver*>(this));
}

// The label goes in directly before its control. The two-column table makes a row of the pair, and
// showWithLabel finds the label by that order, so nothing may come between them.
void ControlsTab::addRow(const std::string& label, Lite* control) {
    // Laid out once the page is complete (see the constructor).
    controlsPage->LiteGroup::addChild(makeLabel(label));
    controlsPage->LiteGroup::addChild(control);
}

// The menu is handed back through the reference because rangeChanged and comboOf recognise it
// later by its address. It stays empty until fillMenus.
LiteComboBox* ControlsTab::addMenuRow(const std::string& label, LiteMenuSimple*& menu) {
    menu = new LiteMenuSimple(font, Color::black, Color::white, Color::transparent);
    // The combo box hears of a choice before the panel acts on it.
    auto* combo = new LiteComboBox(menu, -1);
    menu->addObserver(static_cast<BoundedRangeObserver*>(this));
    menu->addObserver(static_cast<BeginEndObserver*>(this));
    addRow(label, combo);
    return combo;
}

// Has to be called for 0, 1, 2 and so on in turn: the slider is appended, and getQuerySlider takes
// its place in the list for the query's number. The slider reports the start and end of a drag,
// the model the changes of the range.
void ControlsTab::addQuery(int i) {
    column_of<float>* c = queries->getColumn(i);
    DefaultBoundedRangeObservable* model = queries->getModel(i);
    auto* slider =
        new LiteRangeSlider(model, sliderBounds, 0, Color::black, trackColor, nullptr, handleSize);
    withTexts(slider, new ColumnFormatter(c));
    queriesPage->LiteGroup::addChild(makeLabel(c->name + ":"));
    queriesPage->LiteGroup::addChild(slider);
    querySliders.push_back(slider);
    slider->addObserver(static_cast<BeginEndObserver*>(this));
    slider->addObserver(static_cast<BeginEndObserver*>(treemap));
    model->addObserver(static_cast<BoundedRangeObserver*>(this));
}

// The X, Y and ramp boxes start on their first item, and the colour box on the treemap's current
// colour if the menu has it. The size and sort boxes get items here but no current one.
void ControlsTab::fillMenus() {
    addItems(sizeMenu, choices->sizeItems());
    addItems(xMenu, choices->columnItems());
    xCombo->setCurrent(0);
    addItems(yMenu, choices->columnItems());
    yCombo->setCurrent(0);
    addItems(colorMenu, choices->columnItems());
    showItem(colorCombo, ViewSelection::itemOf(choices->columnItems(), treemap->getColorName()));
    addItems(sortMenu, choices->sortItems());
    addItems(rampMenu, ViewSelection::rampItems());
    rampCombo->setCurrent(0);
}

// ---- component ----

void ControlsTab::drawSelf(const RenderContext* context) {
    LiteBackground::drawSelf(context);
    if (isInside() || (context && context->picking)) return;
    const box b = getBounds();
    // A wide white line first, then a thin black one over it: the white rim keeps the outline
    // visible on dark cells as well as light ones.
    glLineWidth(3);
    glColor4ub(Color::white.r, Color::white.g, Color::white.b, Color::white.a);
    outlineBox(b);
    glLineWidth(1);
    glColor4ub(Color::black.r, Color::black.g, Color::black.b, Color::black.a);
    outlineBox(b);
}

void ControlsTab::validate() {
    // A combo box showing another item may have changed size, the colour
    // range slider's values their width: the page, then every container
    // around it, lays out again.
    alignTracks(controlsPage);
    // From the inside out, since a container can only be sized once its content is. The queries
    // page is not laid out here; the constructor did that.
    controlsPage->validate();
    tabs->getPages()->validate();
    tabs->validate();
    outerBox->validate();
}

void ControlsTab::keepInside(const box& area) {
    const box b = getBounds();
    const float w = b.xmax - b.xmin, h = b.ymax - b.ymin;
    // The left edge and the top edge win over the right and the bottom.
    const float x = std::max(area.xmin, std::min(b.xmin, area.xmax - w));
    // In an area from 0 to 800 by 0 to 600, a panel of 250 by 300 at (700, -50) moves to (550, 0).
    // One 700 high gets y = -100, which puts its top at 600 and lets the bottom hang out.
    const float y = std::min(area.ymax - h, std::max(b.ymin, area.ymin));
    if (x != b.xmin || y != b.ymin) setPosition({x, y});
}

Interactor* ControlsTab::getInteractor(const std::string& name, bool flag) {
    if (!flag && name == "EnterLeave") return static_cast<InteractorEnterLeave*>(this);
    return nullptr;
}

LiteRangeSlider* ControlsTab::getQuerySlider(int i) const {
    return i >= 0 && i < getQueryCount() ? querySliders[static_cast<size_t>(i)] : nullptr;
}

column* ControlsTab::getQueryColumn(int i) const {
    return queries->getColumn(i);
}

column_of<unsigned int>* ControlsTab::getFilterColumn() const {
    return queries->getFilterColumn();
}

// ---- choices ----

void ControlsTab::treemapUpdate() {
    treemap->invalidate(false);
}

void ControlsTab::showItem(LiteComboBox* combo, int item) {
    if (item >= 0) combo->setCurrent(item);
}

// The combo box changes before validate, which has to see its new size. The treemap has its new
// column before it is redrawn. The X and Y versions keep the same order.
void ControlsTab::showSize(const std::string& column, int item) {
    showItem(sizeCombo, item);
    treemap->setSizeColumn(column);
    validate();
    treemapUpdate();
    repaint();
}

void ControlsTab::showXAttribute(const std::string& column, int item) {
    showItem(xCombo, item);
    treemap->setXAttribute(column);
    validate();
    treemapUpdate();
    repaint();
}

void ControlsTab::showYAttribute(const std::string& column, int item) {
    showItem(yCombo, item);
    treemap->setYAttribute(column);
    validate();
    treemapUpdate();
    repaint();
}

void ControlsTab::showColor(column_of<float>& c, float lo, float hi, int item) {
    showItem(colorCombo, item);
    // Set before validate, because the texts of another column can have another width and so move
    // the tracks of the whole page.
    colorRangeSlider->setLabelFormater(new ColumnFormatter(&c));
    barGraph->count(c, lo, hi);
    // The calls named with the base class change the numbers without telling observers. A notice
    // between the two would send a half-changed range through rangeChanged as if the user had
    // chosen it.
    colorRangeModel->DefaultBoundedRange::setMin(lo);
    colorRangeModel->DefaultBoundedRange::setMax(hi);
    // The whole range is selected at first: bounds of 10 and 50 give value 10 and extent 40.
    showColorRange(lo, hi - lo);
    treemap->setColor(c.name);
    validate();
    treemapUpdate();
    repaint();
}

// A ramp's number is its position in the menu, so the same index serves the combo box and rampFor.
void ControlsTab::showColorRamp(int ramp) {
    rampCombo->setCurrent(ramp);
    if (FastDrawer* drawer = treemap->getDrawer()) drawer->setRamp(rampFor(ramp));
    treemapUpdate();
    repaint();
}

void ControlsTab::showColorRange(float value, float extent) {
    // Straight on the range: its observers (this panel among them) are not
    // told, so that the choice does not come back as a new one.
    colorRangeModel->DefaultBoundedRange::setValueAndExtent(value, extent);
    if (FastDrawer* drawer = treemap->getDrawer()) drawer->setColorRange(value, extent);
    treemapUpdate();
    repaint();
}

void ControlsTab::showSortOrder(int item) {
    showItem(sortCombo, item);
    validate();
    treemapUpdate();
    repaint();
}

void ControlsTab::showLayout(LayoutKind kind, int item) {
    treemap->setLayout(kind);
    layoutCombo->setCurrent(item);
    repaint();
}

void ControlsTab::followDepth(int i) {
    column_of<float>* c = queries->getColumn(i);
    float lo = 0, hi = 0;
    // The maximum depth stays as it was for other columns and when the query has no bounds to
    // give.
    if (!c || c->name != "depth" || !queries->bounds(i, lo, hi)) return;
    // Rounds to the nearest whole depth: 2.6 gives 3, 3.2 gives 3. The test keeps a negative sum
    // such as -0.5 from being converted to unsigned, which is undefined.
    if (FastDrawer* drawer = treemap->getDrawer())
        drawer->maxDepth = hi + 0.5f > 0 ? static_cast<unsigned>(hi + 0.5f) : 0;
}

// The filter comes first, as followLeaves asks about its result.
void ControlsTab::applyQuery(int i) {
    queries->apply(i);
    followDepth(i);
    followLeaves();
}

void ControlsTab::applyQueries() {
    queries->applyAll();
    // Forgets a pending value change: the extent change that follows must not take the filter for
    // the one made then.
    applied.query = -1;
    for (int i = 0; i < queries->count(); ++i) followDepth(i);
    followLeaves();
}

void ControlsTab::followLeaves() {
    // The drawer gets the filter column when the leaves all pass and null otherwise, so this has
    // to run again after each change of the filter.
    if (FastDrawer* drawer = treemap->getDrawer())
        drawer->leavesPassIn = queries->leavesPass() ? queries->getFilterColumn() : nullptr;
}

// ---- observer roles ----

void ControlsTab::valueChanged(BoundedRangeObservable* o) {
    // Menus and the colour range report here too, but are no queries; their choices are handled in
    // rangeChanged.
    const int i = queries->find(o);
    if (i < 0) return;
    applyQuery(i);
    treemap->recomputeRanges();
    // Noted after the filter is made, for the comparison in extentChanged.
    applied = {i, 0, 0};
    queries->bounds(i, applied.lo, applied.hi);
}

void ControlsTab::extentChanged(BoundedRangeObservable* o) {
    // A range moved whole announces its value, then its extent: the filter
    // made for the first stands when the bounds are those it was made for.
    const int i = queries->find(o);
    float lo = 0, hi = 0;
    // Moving 10 to 20 up to 15 to 25 filters once, in valueChanged; the extent notice finds 15 and
    // 25 again and stops here. Dragging just the upper end to 30 gives other bounds and filters
    // anew. The note is cleared on a match, so it spares one notice only.
    if (i >= 0 && i == applied.query && queries->bounds(i, lo, hi) && lo == applied.lo &&
        hi == applied.hi) {
        applied.query = -1;
        return;
    }
    valueChanged(o);
}

void ControlsTab::rangeChanged(BoundedRangeObservable* o) {
    // Two negative results differ: -2 means that the notice is not from this menu and the search
    // goes on, while -1 is this menu with nothing highlighted, which ends the search without a
    // choice.
    const auto chosen = [o](LiteMenuSimple* m) {
        return o == static_cast<BoundedRangeObservable*>(m) ? m->getHighlighted() : -2;
    };
    int k;
    if ((k = chosen(sizeMenu)) != -2) {
        if (k >= 0) selectSizeAttribute(sizeMenu->getItem(k));
    } else if ((k = chosen(xMenu)) != -2) {
        if (k >= 0) selectXAttribute(xMenu->getItem(k));
    } else if ((k = chosen(yMenu)) != -2) {
        if (k >= 0) selectYAttribute(yMenu->getItem(k));
    } else if ((k = chosen(colorMenu)) != -2) {
        if (k >= 0) selectColorAttribute(colorMenu->getItem(k));
    } else if ((k = chosen(rampMenu)) != -2) {
        if (k >= 0) selectColorRamp(k);
    } else if (o == static_cast<BoundedRangeObservable*>(colorRangeModel)) {
        selectColorRange(colorRangeModel->getValue(), colorRangeModel->getExtent());
    } else if ((k = chosen(sortMenu)) != -2) {
        if (k >= 0) selectSortOrder(sortMenu->getItem(k));
    } else if ((k = chosen(layoutMenu)) != -2) {
        // The highlighted position is looked up in the layout table, and one beyond its end is
        // ignored.
        const auto layouts = layoutTable();
        if (k >= 0 && k < static_cast<int>(layouts.size()))
            selectLayout(layouts[static_cast<size_t>(k)].kind);
    }
}

// Use of a menu is reported by the menu, but what stands on the page is its combo box. Null for
// anything that is not one of these menus, such as a slider.
LiteComboBox* ControlsTab::comboOf(BeginEndObservable* o) const {
    const std::pair<LiteMenuSimple*, LiteComboBox*> menus[] = {
        {sizeMenu, sizeCombo},    {xMenu, xCombo},       {yMenu, yCombo},
        {colorMenu, colorCombo},  {sortMenu, sortCombo}, {rampMenu, rampCombo},
        {layoutMenu, layoutCombo}};
    for (const auto& [menu, combo] : menus)
        if (o == static_cast<BeginEndObservable*>(menu)) return combo;
    return nullptr;
}

bool ControlsTab::showWithLabel(LiteBox* page, Lite* control) {
    const int i = page->indexOf(control);
    if (i < 0) return false;
    control->setVisible(true);
    // Labels and controls alternate from index 0, so a control has an odd index: the one of the
    // third row is child 5 and its label child 4.
    if (Lite* label = page->getChild(i - 1)) label->setVisible(true);
    return true;
}

void ControlsTab::isolate(BeginEndObservable* o) {
    // Everything is hidden first and the wanted parts are then shown again. The tab container has
    // to be visible in any case, as it holds the pages; its tab bar does not.
    for (int i = 0; i < outerBox->getChildCount(); ++i) outerBox->getChild(i)->setVisible(false);
    tabs->setVisible(true);
    tabs->getTabBar()->setVisible(false);
    for (LiteBox* page : {queriesPage, controlsPage})
        for (int i = 0; i < page->getChildCount(); ++i) page->getChild(i)->setVisible(false);
    setColor(Color::transparent);
    if (!o) return;
    if (LiteComboBox* combo = comboOf(o)) {
        showWithLabel(controlsPage, combo);
    } else if (auto* slider = dynamic_cast<LiteSlider*>(o)) {
        // A slider can be on either page, so the queries page is tried when the controls page does
        // not have it.
        if (!showWithLabel(controlsPage, slider)) showWithLabel(queriesPage, slider);
    }
}

// Undoes isolate: whatever is hidden or recoloured there has to be put back here.
void ControlsTab::showEverything() {
    for (int i = 0; i < outerBox->getChildCount(); ++i) outerBox->getChild(i)->setVisible(true);
    tabs->getTabBar()->setVisible(true);
    for (LiteBox* page : {queriesPage, controlsPage})
        for (int i = 0; i < page->getChildCount(); ++i) page->getChild(i)->setVisible(true);
    setColor(Color::white);
}

void ControlsTab::present() {
    if (focus.shown() == PanelFocus::Shown::Everything)
        showEverything();
    else
        isolate(focus.inUse());
    repaint();
}

void ControlsTab::begin(BeginEndObservable* o) {
    focus.begin(o);
    present();
}

void ControlsTab::end(BeginEndObservable*) {
    // Whether everything comes back depends on where the pointer is now, since a drag can end
    // outside the panel.
    focus.end(isInside());
    present();
}

// The treemap's labels are hidden while the pointer is over the panel, and onLeave brings them
// back. A control in use stays alone through both events.
bool ControlsTab::onEnter(Field*) {
    focus.enter();
    treemap->hideLabels(true);
    present();
    return true;
}

void ControlsTab::onLeave(Field*) {
    focus.leave();
    treemap->showLabels();
    present();
}

}  // namespace lumara
