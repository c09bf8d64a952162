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
            s->setMinSideRoom(0);
            widest = std::max(widest, s->sideRoom());
            sliders.push_back(s);
        }
    }
    for (LiteSlider* s : sliders) s->setMinSideRoom(widest);
}

const box sliderBounds{100, 0, 200, 10};
// The sliders' tracks, a shade off the panel's white so that they show.
constexpr Color trackColor{232, 232, 232, 255};
constexpr float handleSize = 10;
constexpr int layoutCount = 4;
const char* const layoutLabels[layoutCount] = {"squarified", "strip", "slice&dice", "scatter plot"};

}  // namespace

ControlsTab::ControlsTab(LiteTreemap* treemap, const box& dragArea, Font* font,
                         DefaultBoundedRangeObservable* blendModel,
                         DefaultBoundedRangeObservable* transparencyModel,
                         DefaultBoundedRangeObservable* plotRangeModel)
    : LiteBackground(nullptr, Color::white),
      treemap(treemap),
      data(&treemap->getTree()),
      font(font),
      dragArea(dragArea),
      blendModel(blendModel ? blendModel : treemap->getBlendModel()),
      transparencyModel(transparencyModel ? transparencyModel : treemap->getTransparencyModel()),
      plotRangeModel(plotRangeModel ? plotRangeModel : treemap->getPlotRangeModel()) {
    queries = new QueryFilter(treemap->getTree());

    outerBox = new LiteBox(new LayoutBox(LayoutBox::Column, 0));
    tabs = new LiteTabbed();
    numberFormatter = new NumberFormatter();

    // The pages are filled without a layout after every row and laid out
    // once at the end: a table with many numeric columns has many queries.
    queriesPage = new LiteBox(new LayoutTable(2, 0, 0));
    for (int i = 0; i < queries->count(); ++i) addQuery(i);
    applyQueries();
    queriesPage->setLayout(new LayoutTable(2, 0, 0));
    alignTracks(queriesPage);
    queriesPage->validate();

    controlsPage = new LiteBox(new LayoutTable(2, 0, 0));

    auto* recorder = new Recorder();
    replaySlider = makeSliderExt(recorder);
    animationModel = new DefaultBoundedRangeObservable(1, 20, 5, 0);
    replay = new ReplayTransitions(treemap, this, recorder, animationModel);
    addRow("Replay:", replaySlider);

    animationSlider = makeSliderExt(animationModel);
    addRow("Animation:", animationSlider);

    labelAllToggle = new LiteToggleButton(20);
    // The box shows what the treemap does at first: not every label.
    if (!treemap->getCollector().getLabelAll()) labelAllToggle->setSelected(1);
    labelAllToggle->addObserver(static_cast<ChangeObserver*>(treemap));
    addRow("Label All:", labelAllToggle);

    borderSlider = makeSliderExt(nullptr);
    if (FastDrawer* drawer = treemap->getDrawer()) borderSlider->setModel(drawer);
    dragsTo(borderSlider, true);
    addRow("Border Thickness:", borderSlider);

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

    colorRangeModel = new DefaultBoundedRangeObservable(0, 7, 0, 7);
    barGraph = new BarGraph(100);
    colorRangeSlider = new LiteRangeSliderGraph(colorRangeModel, sliderBounds, barGraph, 0,
                                                Color::black, trackColor, nullptr, handleSize);
    withTexts(colorRangeSlider, numberFormatter);
    colorRangeModel->addObserver(static_cast<BoundedRangeObserver*>(this));
    dragsTo(colorRangeSlider, false);
    addRow("Color Range:", colorRangeSlider);

    colorCombo = addMenuRow("Color Attribute:", colorMenu);
    sizeCombo = addMenuRow("Size Attribute:", sizeMenu);

    layoutMenu = new LiteMenuSimple(font, Color::black, Color::white, Color::transparent);
    for (const char* label : layoutLabels) layoutMenu->addItem(label);
    layoutCombo = new LiteComboBox(layoutMenu, currentLayout);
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
    const box b = outerBox->getBounds();
    mover->setSize({b.xmax - b.xmin, 20});
    validate();
}

// ---- building ----

LiteLabel* ControlsTab::makeLabel(const std::string& text) const {
    return new RowLabel(text, LiteLabel::AlignLeft, font, Color::black, Color::transparent,
                        Color::white);
}

void ControlsTab::withTexts(LiteSlider* slider, LiteSlider::LabelFormater* formatter) const {
    slider->setFont(font);
    slider->setLabelRoom(true);
    slider->setLabelFormater(formatter);
}

LiteSliderExt* ControlsTab::makeSliderExt(BoundedRangeObservable* model) const {
    auto* slider =
        model
            ? new LiteSliderExt(model, sliderBounds, dragArea, 0, Color::black, trackColor, nullptr)
            : new LiteSliderExt(sliderBounds, dragArea, 0, Color::black, trackColor, nullptr);
    withTexts(slider, numberFormatter);
    return slider;
}

void ControlsTab::dragsTo(LiteSlider* slider, bool toTreemap) {
    if (toTreemap) slider->addObserver(static_cast<BeginEndObserver*>(treemap));
    slider->addObserver(static_cast<BeginEndObserver*>(this));
}

void ControlsTab::addRow(const std::string& label, Lite* control) {
    // Laid out once the page is complete (see the constructor).
    controlsPage->LiteGroup::addChild(makeLabel(label));
    controlsPage->LiteGroup::addChild(control);
}

LiteComboBox* ControlsTab::addMenuRow(const std::string& label, LiteMenuSimple*& menu) {
    menu = new LiteMenuSimple(font, Color::black, Color::white, Color::transparent);
    // The combo box hears of a choice before the panel acts on it.
    auto* combo = new LiteComboBox(menu, -1);
    menu->addObserver(static_cast<BoundedRangeObserver*>(this));
    menu->addObserver(static_cast<BeginEndObserver*>(this));
    addRow(label, combo);
    return combo;
}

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

void ControlsTab::fillMenus() {
    gc_vector<column_of<float>*> numeric;
    for (size_t i = 0; i < data->column_count(); ++i) {
        column* c = data->get_column(i);
        if (QueryFilter::isQueryable(c)) numeric.push_back(static_cast<column_of<float>*>(c));
    }
    for (column_of<float>* c : numeric)
        sizeMenu->addItem(c->get_property(meta::aggregate) == meta::sum ? c->name : "*" + c->name);
    for (column_of<float>* c : numeric) xMenu->addItem(c->name);
    xCombo->setCurrent(0);
    for (column_of<float>* c : numeric) yMenu->addItem(c->name);
    yCombo->setCurrent(0);
    for (column_of<float>* c : numeric) colorMenu->addItem(c->name);
    selectItem(colorCombo, colorMenu, treemap->getColorName());
    sortMenu->addItem("original");
    for (column_of<float>* c : numeric) {
        sortMenu->addItem("<" + c->name);
        sortMenu->addItem(">" + c->name);
    }
    for (unsigned i = 0; i < rampCount; ++i) rampMenu->addItem(rampLabel(i));
    rampCombo->setCurrent(0);
}

// ---- component ----

void ControlsTab::drawSelf(const RenderContext* context) {
    LiteBackground::drawSelf(context);
    if (isInside() || (context && context->picking)) return;
    const box b = getBounds();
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

void ControlsTab::selectItem(LiteComboBox* combo, LiteMenuSimple* menu, const std::string& text) {
    for (int i = 0; i < menu->getItemCount(); ++i) {
        if (menu->getItem(i) == text) {
            combo->setCurrent(i);
            return;
        }
    }
}

void ControlsTab::selectSizeAttribute(const std::string& name) {
    const std::string bare = !name.empty() && name[0] == '*' ? name.substr(1) : name;
    if (!data->find_column_of<float>(bare)) return;
    // The item as given ("*time" finds "*time"); a bare name, as recorded
    // states and the start-up hold them, finds its item in either form.
    int item = -1;
    for (int i = 0; i < sizeMenu->getItemCount() && item < 0; ++i)
        if (sizeMenu->getItem(i) == name) item = i;
    for (int i = 0; i < sizeMenu->getItemCount() && item < 0; ++i) {
        const std::string text = sizeMenu->getItem(i);
        if (text == bare || text == "*" + bare) item = i;
    }
    if (item >= 0) sizeCombo->setCurrent(item);
    treemap->setSize(bare);
    validate();
    treemapUpdate();
    repaint();
}

void ControlsTab::selectXAttribute(const std::string& name) {
    // An empty name (a state read from a record file has no axes) keeps the
    // current axis.
    if (name.empty()) return;
    selectItem(xCombo, xMenu, name);
    treemap->setXAttribute(name);
    validate();
    treemapUpdate();
    repaint();
}

void ControlsTab::selectYAttribute(const std::string& name) {
    if (name.empty()) return;
    selectItem(yCombo, yMenu, name);
    treemap->setYAttribute(name);
    validate();
    treemapUpdate();
    repaint();
}

void ControlsTab::selectColorAttribute(const std::string& name) {
    column_of<float>* c = data->find_column_of<float>(name);
    if (!c) return;
    selectItem(colorCombo, colorMenu, name);
    colorRangeSlider->setLabelFormater(new ColumnFormatter(c));
    const float lo = c->get_min();
    const float hi = c->get_max();
    barGraph->count(*c, lo, hi);
    colorRangeModel->DefaultBoundedRange::setMin(lo);
    colorRangeModel->DefaultBoundedRange::setMax(hi);
    selectColorRange(lo, hi - lo);
    treemap->setColor(name);
    validate();
    treemapUpdate();
    repaint();
}

void ControlsTab::selectColorRamp(int index) {
    if (index == currentRamp || index < 0 || index >= static_cast<int>(rampCount)) return;
    rampCombo->setCurrent(index);
    currentRamp = index;
    if (FastDrawer* drawer = treemap->getDrawer()) drawer->setRamp(rampFor(index));
    treemapUpdate();
    repaint();
}

void ControlsTab::selectColorRange(float value, float extent) {
    // Straight on the range: its observers (this panel among them) are not
    // told, so that the choice does not come back as a new one.
    colorRangeModel->DefaultBoundedRange::setValueAndExtent(value, extent);
    if (FastDrawer* drawer = treemap->getDrawer()) drawer->setColorRange(value, extent);
    treemapUpdate();
    repaint();
}

void ControlsTab::selectSortOrder(const std::string& name) {
    if (name == currentSort) return;
    ObservableTree& tree = treemap->getTree();
    const unsigned nodes = tree.node_count();
    if (name == "original") {
        for (unsigned n = 0; n < nodes; ++n)
            if (!tree.is_leaf(n)) tree.sort_children(n);
    } else {
        const bool marked = !name.empty() && (name[0] == '<' || name[0] == '>');
        const bool increasing = marked && name[0] == '<';
        const std::string columnName = marked ? name.substr(1) : name;
        // No column can be named by nothing.
        if (columnName.empty()) return;
        column_of<float>* c = data->find_column_of<float>(columnName);
        if (!c) {
            // The name belongs to a column of another kind: no order by it.
            if (data->find_column(columnName)) return;
            c = new column_of<float>(columnName, 10, 0.0f);
            data->add_column(c);
            for (size_t r = 0; r < c->size(); ++r) c->set(r) = 0.0f;
        }
        if (c->size() < nodes) c->resize(nodes);
        tree.sort_all_children(*c, increasing);
    }
    currentSort = name;
    selectItem(sortCombo, sortMenu, name);
    validate();
    treemapUpdate();
    repaint();
}

void ControlsTab::selectLayout(int index) {
    if (index == currentLayout || index < 0 || index >= layoutCount) return;
    currentLayout = index;
    if (index == 0 || index == 1) {
        treemap->setStrip(index == 1);
        treemapUpdate();
    }
    treemap->setLayout(index);
    layoutCombo->setCurrent(index);
    repaint();
}

void ControlsTab::followDepth(int i) {
    column_of<float>* c = queries->getColumn(i);
    float lo = 0, hi = 0;
    if (!c || c->name != "depth" || !queries->bounds(i, lo, hi)) return;
    if (FastDrawer* drawer = treemap->getDrawer())
        drawer->maxDepth = hi + 0.5f > 0 ? static_cast<unsigned>(hi + 0.5f) : 0;
}

void ControlsTab::applyQuery(int i) {
    queries->apply(i);
    followDepth(i);
}

void ControlsTab::applyQueries() {
    queries->applyAll();
    for (int i = 0; i < queries->count(); ++i) followDepth(i);
}

// ---- observer roles ----

void ControlsTab::valueChanged(BoundedRangeObservable* o) {
    const int i = queries->find(o);
    if (i < 0) return;
    applyQuery(i);
    treemap->recomputeRanges();
}

void ControlsTab::extentChanged(BoundedRangeObservable* o) {
    valueChanged(o);
}

void ControlsTab::rangeChanged(BoundedRangeObservable* o) {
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
        if (k >= 0) selectLayout(k);
    }
}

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
    if (Lite* label = page->getChild(i - 1)) label->setVisible(true);
    return true;
}

void ControlsTab::isolate(BeginEndObservable* o) {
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
        if (!showWithLabel(controlsPage, slider)) showWithLabel(queriesPage, slider);
    }
}

void ControlsTab::showEverything() {
    for (int i = 0; i < outerBox->getChildCount(); ++i) outerBox->getChild(i)->setVisible(true);
    tabs->getTabBar()->setVisible(true);
    for (LiteBox* page : {queriesPage, controlsPage})
        for (int i = 0; i < page->getChildCount(); ++i) page->getChild(i)->setVisible(true);
    setColor(Color::white);
}

void ControlsTab::begin(BeginEndObservable* o) {
    isolated = o;
    isolate(o);
    repaint();
}

void ControlsTab::end(BeginEndObservable*) {
    isolated = nullptr;
    showEverything();
    // A drag that ends away from the panel leaves it collapsed, as the
    // pointer found it when it left.
    if (!isInside()) isolate(nullptr);
    repaint();
}

bool ControlsTab::onEnter(Field*) {
    // A control in use stays alone until its interaction ends.
    if (isolated)
        isolate(isolated);
    else
        showEverything();
    treemap->hideLabels(true);
    repaint();
    return true;
}

void ControlsTab::onLeave(Field*) {
    isolate(isolated);
    treemap->showLabels();
    repaint();
}

}  // namespace lumara
