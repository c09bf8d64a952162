#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "app/ControlsTab.h"
#include "drawing/Animate.h"
#include "drawing/ColorRamp.h"
#include "drawing/FastDrawer.h"
#include "drawing/LabelTreemap.h"
#include "drawing/LiteTreemap.h"
#include "lite/LiteBarGraph.h"
#include "lite/LiteButton.h"
#include "lite/LiteComboBox.h"
#include "lite/LiteLayouts.h"
#include "lite/LiteMenu.h"
#include "lite/LiteMover.h"
#include "lite/LiteRangeSlider.h"
#include "lite/LiteSlider.h"
#include "lite/LiteTabbed.h"
#include "table/observable_tree.h"
#include "table/units.h"
#include "tests/lite/lite_helpers.h"
#include "tests/support/gl_context.h"
#include "tests/support/rooted.h"

namespace lumara {
namespace {

using testing_support::FixedMetricsFont;
using testing_support::make_event;

// The fixed-metrics font that notes every text it draws (halos aside) with
// the rectangle it covers.
class NotingFont : public FixedMetricsFont {
  public:
    NotingFont() : FixedMetricsFont("noting") {}
    void draw(std::string_view text, float x, float y) override {
        texts.push_back(
            {std::string(text), {x, y - descent(), x + stringWidth(text), y + ascent()}});
    }
    void drawHalo(std::string_view, float, float) override {}

    struct Text {
        std::string text;
        box at;
    };
    std::vector<Text> texts;
};

// A treemap over `tree` with its fast drawer, and the panel on it.
struct Rig : testing_support::Rooted {
    FastDrawer* drawer;
    LiteTreemap* treemap;
    Font* font;
    ControlsTab* panel;

    Rig(ObservableTree& tree, const std::string& size, const std::string& color,
        Font* font = new FixedMetricsFont("fixed"))
        : font(font) {
        drawer = new FastDrawer(tree, tree.find_column_of<float>(color), 32768);
        treemap = new LiteTreemap({0, 0, 200, 100}, nullptr, drawer, nullptr, tree, "name", size,
                                  size, color, nullptr, nullptr, nullptr);
        panel = new ControlsTab(treemap, {0, 0, 400, 300}, font, nullptr, nullptr, nullptr);
    }
};

std::vector<std::string> items(const LiteMenuSimple* menu) {
    std::vector<std::string> out;
    for (int i = 0; i < menu->getItemCount(); ++i) out.push_back(menu->getItem(i));
    return out;
}

int itemIndex(const LiteMenuSimple* menu, const std::string& text) {
    for (int i = 0; i < menu->getItemCount(); ++i)
        if (menu->getItem(i) == text) return i;
    return -1;
}

// Chooses an item as a release on the menu does.
void choose(LiteMenuSimple* menu, const std::string& text) {
    menu->setHighlighted(itemIndex(menu, text));
    menu->fireRangeChanged();
}

std::vector<unsigned> childrenOf(const ObservableTree& t, unsigned n) {
    std::vector<unsigned> out;
    for (unsigned c : t.children(n)) out.push_back(c);
    return out;
}

// A root and three leaves. Numeric columns, in table order: "size" (a sum),
// "time", "q" (the last row undefined), "degree", "depth".
struct Panel : testing_support::RootedTest {
    ObservableTree* t = new ObservableTree(10);
    column_of<float>* size = new column_of<float>("size");
    column_of<float>* time = new column_of<float>("time");
    column_of<float>* q = new column_of<float>("q");
    column_of<float>* degree = new column_of<float>("degree");
    column_of<float>* depth = new column_of<float>("depth");
    Rig* rig = nullptr;
    ControlsTab* panel = nullptr;
    LiteTreemap* treemap = nullptr;

    void SetUp() override {
        ASSERT_TRUE(testing_support::use_gl_window());
        t->add_column(new column_of<std::string>("name"));
        size->add_property(meta::aggregate, meta::sum);
        for (column* c : std::vector<column*>{size, time, q, degree, depth}) t->add_column(c);
        t->add_column(new column_of<unsigned>("$filter", 10, 0));
        for (int i = 0; i < 3; ++i) t->add_node(0);
        const float sizes[] = {6, 1, 2, 3}, times[] = {60, 30, 10, 20}, qs[] = {1, 3, 7};
        for (unsigned r = 0; r < 4; ++r) {
            size->set(r) = sizes[r];
            time->set(r) = times[r];
            degree->set(r) = r == 0 ? 3 : 0;
            depth->set(r) = r == 0 ? 0 : 1;
            if (r < 3) q->set(r) = qs[r];
        }
        rig = new Rig(*t, "size", "size");
        panel = rig->panel;
        treemap = rig->treemap;
    }
    void TearDown() override { delete rig; }

    unsigned filter(unsigned row) const { return panel->getFilterColumn()->values[row]; }
    LiteSlider* query(const std::string& name) const {
        for (int i = 0; i < panel->getQueryCount(); ++i)
            if (panel->getQueryColumn(i)->name == name) return panel->getQuerySlider(i);
        return nullptr;
    }
};

TEST_F(Panel, MenusListTheNumericColumns) {
    using V = std::vector<std::string>;
    EXPECT_EQ(items(panel->getSizeMenu()), (V{"size", "*time", "*q", "*degree", "*depth"}));
    EXPECT_EQ(items(panel->getXMenu()), (V{"size", "time", "q", "degree", "depth"}));
    EXPECT_EQ(items(panel->getSortMenu()), (V{"original", "<size", ">size", "<time", ">time", "<q",
                                              ">q", "<degree", ">degree", "<depth", ">depth"}));
    EXPECT_EQ(items(panel->getRampMenu()),
              (V{"Categorical1", "Categorical2", "Sequential1", "Sequential2"}));
    EXPECT_EQ(items(panel->getLayoutMenu()),
              (V{"squarified", "strip", "slice&dice", "scatter plot"}));
    EXPECT_EQ(panel->getXCombo()->getCurrent(), 0);
    EXPECT_EQ(panel->getColorCombo()->getCurrent(), 0);  // the treemap's colour, "size"
    // One query per numeric column, none for the name or the filter.
    EXPECT_EQ(panel->getQueryCount(), 5);
    EXPECT_EQ(panel->getQueriesPage()->getChildCount(), 10);
    EXPECT_EQ(panel->getControlsPage()->getChildCount(), 30);
}

TEST_F(Panel, ChoosingAStarredSizeSetsTheBareColumn) {
    choose(panel->getSizeMenu(), "*time");
    EXPECT_EQ(treemap->getSizeName(), "time");
    EXPECT_EQ(panel->getSizeCombo()->getCurrent(), 1);

    // A bare name, as recorded states hold it, finds its starred item too.
    panel->selectSizeAttribute("size");
    panel->selectSizeAttribute("time");
    EXPECT_EQ(treemap->getSizeName(), "time");
    EXPECT_EQ(panel->getSizeCombo()->getCurrent(), 1);

    // Unknown names and names of other kinds of column change nothing.
    panel->selectSizeAttribute("*nothing");
    panel->selectSizeAttribute("name");
    panel->selectColorAttribute("name");
    EXPECT_EQ(treemap->getSizeName(), "time");
    EXPECT_EQ(treemap->getColorName(), "size");
    EXPECT_EQ(t->find_column("nothing"), nullptr);
}

TEST_F(Panel, QueriesSetTheirBitOutsideTheRangeAndOnUndefinedRows) {
    const unsigned qBit = 1u << 2, degreeBit = 1u << 3;
    // At the start every query spans its column, except "degree", which
    // keeps the minimum degree alone; "q" leaves out its undefined row.
    LiteSlider* degreeQuery = query("degree");
    EXPECT_EQ(degreeQuery->getModel()->getRange()->getValue(), 0);
    EXPECT_EQ(degreeQuery->getModel()->getRange()->getExtent(), 0);
    EXPECT_EQ(filter(0), degreeBit);
    EXPECT_EQ(filter(1), 0u);
    EXPECT_EQ(filter(2), 0u);
    EXPECT_EQ(filter(3), qBit);

    // Dragging "q" to [2, 5]: only row 1 (value 3) passes.
    query("q")->getModel()->setValueAndExtent(2, 3);
    EXPECT_EQ(filter(0), degreeBit | qBit);
    EXPECT_EQ(filter(1), 0u);
    EXPECT_EQ(filter(2), qBit);
    EXPECT_EQ(filter(3), qBit);
    // The treemap's ranges follow the rows that pass: size 1 alone.
    EXPECT_EQ(treemap->getSizeMax(), 1);

    // Back to [1, 7]: the undefined row stays out.
    query("q")->getModel()->setValueAndExtent(1, 6);
    EXPECT_EQ(filter(0), degreeBit);
    EXPECT_EQ(filter(2), 0u);
    EXPECT_EQ(filter(3), qBit);
}

TEST_F(Panel, DepthQuerySetsTheDrawersMaximumDepth) {
    EXPECT_EQ(rig->drawer->maxDepth, 1u);
    query("depth")->getModel()->setValueAndExtent(0, 0.4f);
    EXPECT_EQ(rig->drawer->maxDepth, 0u);
}

TEST(PanelQueries, TheThirtyThirdQuerySharesTheFirstBit) {
    ASSERT_TRUE(testing_support::use_gl_window());
    auto* t = new ObservableTree(10);
    t->add_node(0);
    for (int i = 0; i < 33; ++i) {
        auto* c = new column_of<float>("c" + std::to_string(100 + i));
        t->add_column(c);
        c->set(0) = 0;
        c->set(1) = 1;
    }
    Rig rig(*t, "c100", "c100");
    ControlsTab* panel = rig.panel;
    ASSERT_EQ(panel->getQueryCount(), 33);
    panel->getQuerySlider(32)->getModel()->setValueAndExtent(0, 0);
    EXPECT_EQ(panel->getFilterColumn()->values[1], 1u);
    EXPECT_EQ(panel->getFilterColumn()->values[0], 0u);
}

// Seven nodes and 34 numeric columns: "c0" to "c33" with "depth" and
// "degree" among them, with undefined rows, NaN, a column shorter and one
// longer than the tree, and filter words already set on some rows (one
// beyond the tree). Queries 32 and 33 share the bits of queries 0 and 1.
ObservableTree* queryTree() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto* t = new ObservableTree(10);
    for (unsigned parent : {0u, 0u, 1u, 1u, 2u, 2u}) t->add_node(parent);
    t->add_column(new column_of<unsigned>("$filter", 10, 0));
    gc_vector<column_of<float>*> columns;
    for (int i = 0; i < 34; ++i) {
        const std::string name = i == 4 ? "depth" : i == 5 ? "degree" : "c" + std::to_string(i);
        auto* c = new column_of<float>(name);
        t->add_column(c);
        columns.push_back(c);
        for (size_t r = 0; r < 7; ++r) {
            if ((i == 1 && r == 2) || (i == 32 && r == 0) ||
                (i > 5 && i < 32 && r == size_t(i) % 7))
                continue;  // undefined
            float v = static_cast<float>((r * size_t(i + 1)) % 5);
            if (i == 4) v = r == 0 ? 0 : r < 3 ? 1 : 2;  // the nodes' depths
            if ((i == 1 && r == 4) || (i == 7 && r == 1)) v = nan;
            c->set(r) = v;
        }
    }
    // Once every column is in: the table would have stretched the others.
    columns[2]->resize(3);
    columns[3]->set(7) = 1;
    columns[3]->set(8) = nan;
    return t;
}

void setStartingWords(column_of<unsigned>* filter) {
    filter->set(1) = 1u << 30;
    filter->set(3) = ~0u;
    filter->set(8) = 1u << 20;
}

// The panel applies its starting queries in one pass over the rows; every
// word, flag and the drawer's maximum depth are those of applying the
// queries one at a time, in order.
TEST(PanelQueries, StartingPassMatchesOneQueryAtATime) {
    ASSERT_TRUE(testing_support::use_gl_window());
    ObservableTree* one = queryTree();
    setStartingWords(one->find_column_of<unsigned>("$filter"));
    Rig fused(*one, "c0", "c0");
    ASSERT_EQ(fused.panel->getQueryCount(), 34);

    ObservableTree* other = queryTree();
    Rig single(*other, "c0", "c0");
    column_of<unsigned>* reference = single.panel->getFilterColumn();
    reference->resize(0);
    setStartingWords(reference);
    single.drawer->maxDepth = 99;
    for (int i = 0; i < single.panel->getQueryCount(); ++i) single.panel->applyQuery(i);

    const column_of<unsigned>* words = fused.panel->getFilterColumn();
    ASSERT_EQ(words, one->find_column("$filter"));
    ASSERT_EQ(words->size(), reference->size());
    for (size_t r = 0; r < reference->size(); ++r) {
        EXPECT_EQ(words->values[r], reference->values[r]) << "row " << r;
        EXPECT_EQ(words->is_defined(r), reference->is_defined(r)) << "row " << r;
    }
    EXPECT_EQ(fused.drawer->maxDepth, 2u);
    EXPECT_EQ(single.drawer->maxDepth, 2u);
    // Some words by hand: beyond the tree only the long column writes, and
    // keeps the bit already there; query 32 (undefined on row 0) overrides
    // query 0 there; "degree" keeps its minimum only.
    ASSERT_EQ(words->size(), 9u);
    EXPECT_EQ(words->values[8], 1u << 20 | 1u << 3);
    EXPECT_EQ(words->values[7], 0u);
    EXPECT_TRUE(words->values[0] & 1u);
    EXPECT_FALSE(words->values[4] & 1u << 1);  // query 1's NaN, passed by query 33
    EXPECT_EQ(words->values[1] & 1u << 5, 1u << 5);
}

TEST_F(Panel, LayoutChoicesAreNoOpsWhenRepeated) {
    panel->selectLayout(LayoutKind::Strip);
    EXPECT_TRUE(treemap->getStrip());
    EXPECT_EQ(treemap->getLayoutKind(), LayoutKind::Strip);
    EXPECT_EQ(panel->getLayoutCombo()->getCurrent(), 1);

    // The same layout again leaves the treemap's saved drawing alone.
    treemap->invalidate(true);
    panel->selectLayout(LayoutKind::Strip);
    EXPECT_EQ(treemap->getRedrawState(), LiteTreemap::RedrawState::RestoreCopy);

    // A number that is no layout, from a record file or cast, is ignored,
    // and is not recorded either.
    RecordItem unknown = panel->captureState();
    unknown.layout = 7;
    panel->applyState(unknown);
    panel->selectLayout(static_cast<LayoutKind>(-1));
    EXPECT_EQ(panel->getCurrentLayout(), LayoutKind::Strip);
    EXPECT_EQ(treemap->getLayoutKind(), LayoutKind::Strip);
    EXPECT_EQ(panel->captureState().layout, 1);

    choose(panel->getLayoutMenu(), "squarified");
    EXPECT_FALSE(treemap->getStrip());
    EXPECT_EQ(treemap->getLayoutKind(), LayoutKind::Squarified);
    EXPECT_EQ(panel->getCurrentLayout(), LayoutKind::Squarified);

    // Slice-and-dice does not read the strip flag and leaves it alone.
    choose(panel->getLayoutMenu(), "strip");
    choose(panel->getLayoutMenu(), "slice&dice");
    EXPECT_EQ(treemap->getLayoutKind(), LayoutKind::SliceAndDice);
    EXPECT_EQ(panel->getLayoutCombo()->getCurrent(), 2);
    EXPECT_TRUE(treemap->getStrip());
}

TEST_F(Panel, SortOrders) {
    panel->selectSortOrder("<time");
    EXPECT_EQ(childrenOf(*t, 0), (std::vector<unsigned>{2, 3, 1}));
    EXPECT_EQ(panel->getSortCombo()->getCurrent(), itemIndex(panel->getSortMenu(), "<time"));
    choose(panel->getSortMenu(), ">time");
    EXPECT_EQ(childrenOf(*t, 0), (std::vector<unsigned>{1, 3, 2}));
    panel->selectSortOrder("q");  // a bare name sorts decreasing
    EXPECT_EQ(childrenOf(*t, 0), (std::vector<unsigned>{2, 1, 3}));
    panel->selectSortOrder("original");
    EXPECT_EQ(childrenOf(*t, 0), (std::vector<unsigned>{1, 2, 3}));
    EXPECT_EQ(panel->getCurrentSort(), "original");

    // A missing column is created, all zeros.
    panel->selectSortOrder("<missing");
    auto* missing = t->find_column_of<float>("missing");
    ASSERT_NE(missing, nullptr);
    ASSERT_EQ(missing->size(), 4u);
    for (unsigned r = 0; r < 4; ++r) {
        EXPECT_TRUE(missing->is_defined(r));
        EXPECT_EQ((*missing)[r], 0.0f);
    }
    EXPECT_EQ(panel->getCurrentSort(), "<missing");

    // Nothing to sort by: no column named "" and no change; a column of
    // another kind is not replaced.
    const size_t columns = t->column_count();
    panel->selectSortOrder("<");
    panel->selectSortOrder(">name");
    EXPECT_EQ(t->column_count(), columns);
    EXPECT_EQ(panel->getCurrentSort(), "<missing");
}

TEST_F(Panel, ColorRangeActsWhenTheDragEnds) {
    panel->selectColorAttribute("time");
    DefaultBoundedRangeObservable* range = panel->getColorRangeModel();
    EXPECT_EQ(range->getMin(), 10);
    EXPECT_EQ(range->getMax(), 60);
    EXPECT_EQ(range->getValue(), 10);
    EXPECT_EQ(range->getExtent(), 50);
    float lo = 0, extent = 0;
    rig->drawer->getColorRange(lo, extent);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(extent, 50);

    range->setValueAndExtent(20, 15);  // a drag step
    rig->drawer->getColorRange(lo, extent);
    EXPECT_EQ(lo, 10);
    range->fireRangeChanged();  // the release
    rig->drawer->getColorRange(lo, extent);
    EXPECT_EQ(lo, 20);
    EXPECT_EQ(extent, 15);

    // A chosen range lands on the model exactly.
    panel->selectColorRange(30, 25);
    EXPECT_EQ(range->getValue(), 30);
    EXPECT_EQ(range->getExtent(), 25);
}

// A state unlike the start in every field the panel applies.
RecordItem otherState() {
    RecordItem item;
    item.size = "time";
    item.color = "time";
    item.name = "name";
    item.ramp = 2;
    item.colorMin = 15;
    item.colorRange = 20;
    item.order = ">size";
    item.layout = layoutNumber(LayoutKind::SliceAndDice);
    item.x = "q";
    item.y = "degree";
    return item;
}

TEST_F(Panel, CaptureAndApplyRoundTrip) {
    // As the window starts the panel.
    panel->selectSortOrder("<size");
    panel->selectColorRamp(1);
    const RecordItem start = panel->captureState();
    EXPECT_EQ(start.size, "size");
    EXPECT_EQ(start.color, "size");
    EXPECT_EQ(start.ramp, 1);
    EXPECT_EQ(start.layout, layoutNumber(LayoutKind::Squarified));
    EXPECT_EQ(start.order, "<size");

    RecordItem target = otherState();
    panel->applyState(target);
    RecordItem now = panel->captureState();
    target.colorSmooth = now.colorSmooth;  // follows from the ramp and range
    EXPECT_EQ(now, target);
    EXPECT_EQ(panel->getRampCombo()->getCurrent(), 2);
    EXPECT_EQ(panel->getXCombo()->getCurrent(), itemIndex(panel->getXMenu(), "q"));
    EXPECT_EQ(panel->getYCombo()->getCurrent(), itemIndex(panel->getYMenu(), "degree"));

    panel->applyState(start);
    EXPECT_EQ(panel->captureState(), start);

    // A state read from a record file has no axes: the current ones stay.
    RecordItem noAxes = target;
    noAxes.x.clear();
    noAxes.y.clear();
    panel->applyState(noAxes);
    EXPECT_EQ(treemap->getXName(), start.x);
    EXPECT_EQ(t->find_column(""), nullptr);
}

TEST_F(Panel, RecordingTheSameStateTwiceKeepsOneItem) {
    panel->recordState();
    panel->recordState();
    EXPECT_EQ(panel->getRecorder()->count(), 1u);
    panel->selectColorRamp(3);
    panel->recordState();
    ASSERT_EQ(panel->getRecorder()->count(), 2u);
    EXPECT_EQ(panel->getRecorder()->currentIndex(), 1u);
    EXPECT_EQ(panel->getRecorder()->currentItem().ramp, 3);
}

TEST_F(Panel, TransitionToSliceAndDiceAnimatesTheTree) {
    const RecordItem start = panel->captureState();
    RecordItem target = start;
    target.layout = layoutNumber(LayoutKind::SliceAndDice);
    target.color = "time";
    target.order = "<time";
    panel->transitionTo(target);
    EXPECT_EQ(treemap->getAnimation(), panel->getTreeAnimation());
    EXPECT_TRUE(treemap->isAnimating());
    EXPECT_EQ(treemap->getLayoutKind(), LayoutKind::SliceAndDice);
    EXPECT_EQ(panel->getCurrentSort(), "<time");
    // The colouring is not left behind by the animation.
    EXPECT_EQ(treemap->getColorName(), "time");

    // Back again while the first transition still runs.
    treemap->setAnimation(nullptr);
    panel->transitionTo(start);
    EXPECT_EQ(treemap->getAnimation(), panel->getTreeAnimation());
    EXPECT_EQ(treemap->getLayoutKind(), LayoutKind::Squarified);
    EXPECT_EQ(treemap->getColorName(), "size");
}

TEST_F(Panel, TransitionToTheCurrentStateDoesNothing) {
    panel->transitionTo(panel->captureState());
    EXPECT_EQ(treemap->getAnimation(), nullptr);
    EXPECT_FALSE(treemap->isAnimating());
}

TEST_F(Panel, SizeChangeBetweenTreemapLayoutsMorphsAndReachesTheTarget) {
    RecordItem target = panel->captureState();
    target.layout = layoutNumber(LayoutKind::Strip);
    target.size = "time";
    target.ramp = 3;
    panel->transitionTo(target);
    Animate* a = treemap->getAnimation();
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, panel->getTreeAnimation());  // the tree moves, then the sizes morph
    EXPECT_NE(dynamic_cast<AnimateCompose*>(a), nullptr);
    EXPECT_TRUE(treemap->isAnimating());
    EXPECT_EQ(treemap->getSizeName(), "time");
    EXPECT_TRUE(treemap->getStrip());
    // The animation clock stops short of the morph's last step, so the
    // colouring is applied when the transition starts.
    while (treemap->isAnimating()) treemap->animationParam(0);
    RecordItem now = panel->captureState();
    target.colorSmooth = now.colorSmooth;
    EXPECT_EQ(now, target);
}

TEST_F(Panel, ReplaySliderReleaseMovesToTheRecordedState) {
    // Nothing recorded: a release changes nothing.
    panel->getRecorder()->fireRangeChanged();
    EXPECT_EQ(treemap->getAnimation(), nullptr);

    panel->recordState();
    panel->selectLayout(LayoutKind::SliceAndDice);
    panel->getRecorder()->fireRangeChanged();
    EXPECT_EQ(treemap->getAnimation(), panel->getTreeAnimation());
    EXPECT_EQ(panel->getCurrentLayout(), LayoutKind::Squarified);
}

// Everything of the panel that isolating hides.
struct Visibility {
    bool mover, tabBar;
    int shownControls, shownQueries;
};
Visibility visibility(ControlsTab* panel) {
    Visibility v{panel->getMover()->isVisible(), panel->getTabs()->getTabBar()->isVisible(), 0, 0};
    for (int i = 0; i < panel->getControlsPage()->getChildCount(); ++i)
        v.shownControls += panel->getControlsPage()->getChild(i)->isVisible();
    for (int i = 0; i < panel->getQueriesPage()->getChildCount(); ++i)
        v.shownQueries += panel->getQueriesPage()->getChild(i)->isVisible();
    return v;
}

TEST_F(Panel, ADragIsolatesItsSliderAndTheEndShowsEverything) {
    panel->enter(make_event(10, 10));
    EXPECT_TRUE(treemap->isLabelSuppressed());
    EXPECT_FALSE(treemap->getLabels()->isVisible());
    LiteSlider* blend = panel->getBlendSlider();
    LiteBox* page = panel->getControlsPage();
    const int at = page->indexOf(blend);

    blend->fireBegin();
    Visibility v = visibility(panel);
    EXPECT_FALSE(v.mover);
    EXPECT_FALSE(v.tabBar);
    EXPECT_TRUE(panel->getTabs()->isVisible());
    EXPECT_EQ(v.shownControls, 2);
    EXPECT_EQ(v.shownQueries, 0);
    EXPECT_TRUE(blend->isVisible());
    EXPECT_TRUE(page->getChild(at - 1)->isVisible());  // its label
    EXPECT_EQ(panel->getColor(), Color::transparent);
    EXPECT_EQ(blend->getFont(), panel->getFont());
    // The treemap heard of the drag too.
    EXPECT_EQ(treemap->getRedrawState(), LiteTreemap::RedrawState::DrawOnly);

    blend->fireEnd();
    v = visibility(panel);
    EXPECT_TRUE(v.mover);
    EXPECT_TRUE(v.tabBar);
    EXPECT_EQ(v.shownControls, 30);
    EXPECT_EQ(v.shownQueries, 10);
    EXPECT_EQ(panel->getColor(), Color::white);
    // Sliders show their values and bounds at all times.
    EXPECT_EQ(blend->getFont(), panel->getFont());
    EXPECT_EQ(panel->getReplaySlider()->getFont(), panel->getFont());

    // A query slider is found on the queries page.
    query("time")->fireBegin();
    v = visibility(panel);
    EXPECT_EQ(v.shownControls, 0);
    EXPECT_EQ(v.shownQueries, 2);
    EXPECT_TRUE(query("time")->isVisible());
    query("time")->fireEnd();

    // A menu shows its combo box and label.
    panel->getSortMenu()->fireBegin();
    v = visibility(panel);
    EXPECT_EQ(v.shownControls, 2);
    EXPECT_TRUE(panel->getSortCombo()->isVisible());
    panel->getSortMenu()->fireEnd();
    EXPECT_EQ(visibility(panel).shownControls, 30);
}

TEST_F(Panel, PointerLeavingCollapsesThePanelButNotTheControlInUse) {
    panel->enter(make_event(10, 10));
    panel->leave(make_event(500, 500));
    Visibility v = visibility(panel);
    EXPECT_FALSE(v.mover);
    EXPECT_EQ(v.shownControls, 0);
    EXPECT_EQ(v.shownQueries, 0);
    EXPECT_EQ(panel->getColor(), Color::transparent);
    EXPECT_TRUE(treemap->getLabels()->isVisible());

    // A drag that carries the pointer off the panel keeps its slider shown.
    panel->enter(make_event(10, 10));
    LiteSlider* border = panel->getBorderSlider();
    border->fireBegin();
    panel->leave(make_event(500, 500));
    EXPECT_TRUE(border->isVisible());
    EXPECT_EQ(visibility(panel).shownControls, 2);
    panel->enter(make_event(10, 10));  // and back over the panel
    EXPECT_EQ(visibility(panel).shownControls, 2);
    panel->leave(make_event(500, 500));

    // Ending the drag outside leaves the panel collapsed.
    border->fireEnd();
    v = visibility(panel);
    EXPECT_FALSE(v.mover);
    EXPECT_EQ(v.shownControls, 0);
}

TEST_F(Panel, ControlsDriveTheirModels) {
    // The check box starts as the treemap does, without every label.
    LiteToggleButton* labelAll = panel->getLabelAllToggle();
    EXPECT_FALSE(labelAll->isOn());
    EXPECT_FALSE(treemap->getCollector().getLabelAll());
    labelAll->toggle();
    EXPECT_TRUE(treemap->getCollector().getLabelAll());

    EXPECT_EQ(panel->getBorderSlider()->getModel(),
              static_cast<BoundedRangeObservable*>(rig->drawer));
    EXPECT_EQ(panel->getBlendSlider()->getModel(), treemap->getBlendModel());
    EXPECT_EQ(panel->getReplaySlider()->getModel(),
              static_cast<BoundedRangeObservable*>(panel->getRecorder()));
    EXPECT_BOX(box(0, 0, 400, 300), panel->getBorderSlider()->getDragArea());
    EXPECT_EQ(panel->getAnimationModel()->getValue(), 5);

    choose(panel->getRampMenu(), "Sequential2");
    EXPECT_EQ(panel->getCurrentRamp(), 3);
    EXPECT_EQ(rig->drawer->getRamp(), rampFor(3));
    choose(panel->getColorMenu(), "time");
    EXPECT_EQ(treemap->getColorName(), "time");
    choose(panel->getXMenu(), "q");
    choose(panel->getYMenu(), "depth");
    EXPECT_EQ(treemap->getXName(), "q");
    EXPECT_EQ(treemap->getYName(), "depth");

    // A release over no item chooses nothing.
    panel->getXMenu()->setHighlighted(-1);
    panel->getXMenu()->fireRangeChanged();
    EXPECT_EQ(treemap->getXName(), "q");
}

// Collapsed, the panel is an outline; with the pointer inside it is a white
// area without one.
TEST_F(Panel, OutlineOnlyWhileThePointerIsOutside) {
    ASSERT_TRUE(testing_support::use_gl_window(512, 512));
    panel->setPosition({50, 50});
    const box b = panel->getBounds();
    ASSERT_EQ(b.xmin, 50);
    const int midY = static_cast<int>((b.ymin + b.ymax) / 2);
    // White pixels just left of the panel's edge (where a line of width 3
    // along it leaves some, whichever way the rasteriser rounds).
    const auto whiteOutside = [midY] {
        int n = 0;
        for (int x = 46; x < 50; ++x) n += testing_support::read_pixel(x, midY)[1] == 255;
        return n;
    };
    RenderContext context;

    panel->enter(make_event(60, 60));
    panel->leave(make_event(5, 5));
    panel->drawSelf(&context);
    EXPECT_GT(whiteOutside(), 0);
    EXPECT_EQ(testing_support::read_pixel(60, midY)[1], 0);  // nothing inside

    glClear(GL_COLOR_BUFFER_BIT);
    panel->enter(make_event(60, 60));
    panel->drawSelf(&context);
    EXPECT_EQ(whiteOutside(), 0);
    EXPECT_EQ(testing_support::read_pixel(60, midY)[1], 255);
}

// The panel's and the Controls page's bounds, then every control's place
// (its lower-left corner) and height. (A combo box is as wide as its face
// once the menu has closed, until the page is laid out again.)
std::vector<box> controlsLayout(ControlsTab* panel) {
    std::vector<box> out{panel->getBounds(), panel->getControlsPage()->getBounds()};
    LiteBox* page = panel->getControlsPage();
    for (int i = 0; i < page->getChildCount(); ++i) {
        const box b = page->getChild(i)->getBounds();
        out.push_back({b.xmin, b.ymin, b.xmin, b.ymax});
    }
    return out;
}

// A menu opened and closed on the item it shows (the same choice again,
// which still lays the page out) leaves every row where it was.
TEST_F(Panel, ControlsPageKeepsItsLayoutAfterAMenuOpensAndCloses) {
    panel->getTabs()->setSelectedTab(1);
    panel->selectSortOrder("<size");
    panel->selectSizeAttribute("size");
    panel->enter(make_event(10, 10));
    const std::vector<box> before = controlsLayout(panel);
    for (LiteComboBox* combo : {panel->getXCombo(), panel->getSortCombo(), panel->getSizeCombo(),
                                panel->getColorCombo(), panel->getLayoutCombo()}) {
        const int current = combo->getCurrent();
        ASSERT_GE(current, 0);
        const box face = combo->getBounds();
        ASSERT_TRUE(combo->press(make_event(face.xmin + 1, face.ymin + 1)));
        const box item = combo->getMenu()->getChild(current)->getBounds();
        combo->release(make_event(item.xmin + 1, (item.ymin + item.ymax) / 2));
        EXPECT_EQ(combo->getCurrent(), current);
        const std::vector<box> after = controlsLayout(panel);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_BOX(before[i], after[i])
                << "item " << i << " after " << combo->getMenu()->getItem(current);
    }
}

// The panel moved to the nearest place inside an area: beyond each of the
// four edges, already inside, and larger than the area (the top-left
// corner, where the tabs are, stays in).
TEST_F(Panel, KeepInsideClampsAtEveryEdge) {
    const box b = panel->getBounds();
    const float w = b.xmax - b.xmin, h = b.ymax - b.ymin;
    ASSERT_GT(w, 50);
    ASSERT_GT(h, 50);
    const box area{0, 0, 1000, 800};
    struct Case {
        const char* what;
        Lite::Point at, want;
    };
    const Case cases[] = {
        {"beyond the right edge", {990, 100}, {1000 - w, 100}},
        {"beyond the top edge", {100, 790}, {100, 800 - h}},
        {"beyond the left edge", {-40, 100}, {0, 100}},
        {"beyond the bottom edge", {100, -30}, {100, 0}},
        {"beyond a corner", {995, 795}, {1000 - w, 800 - h}},
        {"inside", {300, 200}, {300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        panel->setPosition(c.at);
        panel->keepInside(area);
        EXPECT_FLOAT_EQ(panel->getPosition().x, c.want.x);
        EXPECT_FLOAT_EQ(panel->getPosition().y, c.want.y);
        const box now = panel->getBounds();
        EXPECT_FLOAT_EQ(now.xmax - now.xmin, w);
        EXPECT_FLOAT_EQ(now.ymax - now.ymin, h);
    }
    panel->setPosition({500, 500});
    panel->keepInside({100, 100, 100 + w / 2, 100 + h / 2});
    EXPECT_FLOAT_EQ(panel->getPosition().x, 100);
    EXPECT_FLOAT_EQ(panel->getPosition().y, 100 + h / 2 - h);
}

// The unticked "Label All" box shows on the white panel: its outline.
TEST_F(Panel, UntickedCheckBoxIsVisible) {
    ASSERT_TRUE(testing_support::use_gl_window(512, 512));
    panel->getTabs()->setSelectedTab(1);
    panel->setPosition({10, 10});
    panel->enter(make_event(20, 20));
    LiteToggleButton* labelAll = panel->getLabelAllToggle();
    ASSERT_FALSE(labelAll->isOn());
    RenderContext context;
    panel->render(&context);
    const box face = labelAll->getChild(1)->getBounds();
    int dark = 0, white = 0;
    for (int y = static_cast<int>(face.ymin); y < static_cast<int>(face.ymax); ++y) {
        const auto p = testing_support::read_pixel(static_cast<int>(face.xmin), y);
        dark += p[0] < 160 && p[1] < 160 && p[2] < 160;
        white += testing_support::read_pixel(static_cast<int>(face.xmin) + 5, y)[0] == 255;
    }
    const int side = static_cast<int>(face.ymax - face.ymin);
    EXPECT_EQ(dark, side) << "the box's left edge";
    EXPECT_GT(white, side / 2) << "an empty box inside";
}

// Query sliders over a byte size, dates, a count, named categories and a
// plain number read in their units; the panel's own settings in plain
// numbers. Drawn, no text of either page overlaps another or a track.
TEST(PanelTexts, SlidersReadInTheirUnitsAndNoTextOverlapsAnother) {
    ASSERT_TRUE(testing_support::use_gl_window(1024, 768));
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();

    auto* t = new ObservableTree(10);
    t->add_column(new column_of<std::string>("name"));
    auto* bytes = new column_of<float>("bytes");
    bytes->add_property(meta::unit, meta::bytes);
    auto* mtime = new column_of<float>("mtime");
    mtime->add_property(meta::user_type, meta::unix_time);
    auto* depth = new column_of<float>("depth");
    auto* type = new column_of<float>("type");
    type->add_property(meta::category_names, "other\nfolder\ntext");
    auto* ratio = new column_of<float>("ratio");
    for (column* c : std::vector<column*>{bytes, mtime, depth, type, ratio}) t->add_column(c);
    t->add_column(new column_of<unsigned>("$filter", 10, 0));
    for (int i = 0; i < 3; ++i) t->add_node(0);
    const float sizes[] = {0, 1536, 3221225472.0f, 512}, times[] = {86400, 1e9f, 5e8f, 1e6f},
                depths[] = {0, 1, 1, 1234}, types[] = {1, 0, 2, 2}, ratios[] = {0.25f, 1, 2.5f, 1};
    for (unsigned r = 0; r < 4; ++r) {
        bytes->set(r) = sizes[r];
        mtime->set(r) = times[r];
        depth->set(r) = depths[r];
        type->set(r) = types[r];
        ratio->set(r) = ratios[r];
    }
    auto* font = new NotingFont;
    Rig* rig = new Rig(*t, "bytes", "bytes", font);
    ControlsTab* panel = rig->panel;

    struct Want {
        const char* column;
        std::string min, max;
    };
    const Want wants[] = {{"bytes", "0 B", "3.0 GiB"},
                          {"mtime", "1970-01-02 00:00", "2001-09-09 01:46"},
                          {"depth", "0", "1,234"},
                          {"type", "other", "text"},
                          {"ratio", "0.25", "2.5"}};
    ASSERT_EQ(panel->getQueryCount(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(wants[i].column);
        ASSERT_EQ(panel->getQueryColumn(i)->name, wants[i].column);
        LiteSlider* s = panel->getQuerySlider(i);
        EXPECT_EQ(s->minLabel(), wants[i].min);
        EXPECT_EQ(s->maxLabel(), wants[i].max);
        EXPECT_EQ(s->lowerLabel(), wants[i].min) << "the query starts over the whole range";
        EXPECT_EQ(s->upperLabel(), wants[i].max);
    }
    EXPECT_EQ(panel->getQuerySlider(0)->formatValue(1536), "1.5 KiB");
    // The colour range follows the colour column's unit.
    panel->selectColorAttribute("bytes");
    EXPECT_EQ(panel->getColorRangeSlider()->maxLabel(), "3.0 GiB");
    panel->selectColorAttribute("depth");
    EXPECT_EQ(panel->getColorRangeSlider()->maxLabel(), "1,234");
    EXPECT_EQ(panel->getTransparencySlider()->maxLabel(), "100");
    EXPECT_EQ(panel->getAnimationSlider()->lowerLabel(), "5");

    panel->setPosition({10, 10});
    panel->enter(make_event(20, 20));
    for (int tab : {0, 1}) {
        SCOPED_TRACE(tab == 0 ? "Queries" : "Controls");
        panel->getTabs()->setSelectedTab(tab);
        panel->validate();
        font->texts.clear();
        RenderContext context;
        panel->render(&context);
        const auto& texts = font->texts;
        std::vector<box> tracks;
        LiteBox* page = tab == 0 ? panel->getQueriesPage() : panel->getControlsPage();
        for (int i = 0; i < page->getChildCount(); ++i)
            if (auto* s = dynamic_cast<LiteSlider*>(page->getChild(i)))
                tracks.push_back(s->trackBox());
        ASSERT_GT(texts.size(), 20u);
        const auto overlap = [](const box& a, const box& b) {
            return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
        };
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_TRUE(panel->getOuterBox()->contains(texts[i].at)) << texts[i].text;
            for (const box& track : tracks)
                EXPECT_FALSE(overlap(texts[i].at, track)) << texts[i].text << " on a track";
            for (size_t j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE(overlap(texts[i].at, texts[j].at))
                    << "\"" << texts[i].text << "\" and \"" << texts[j].text << "\"";
        }
        if (tab == 0) {
            // Every bound is drawn: as the range and under the track.
            for (const Want& w : wants)
                for (const std::string& text : {w.min, w.max})
                    EXPECT_GE(std::count_if(texts.begin(), texts.end(),
                                            [&](const auto& d) { return d.text == text; }),
                              2)
                        << text;
        }
    }
    delete rig;
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(Panel, InteractorAndLayout) {
    EXPECT_EQ(panel->getInteractor("EnterLeave", false), static_cast<InteractorEnterLeave*>(panel));
    EXPECT_EQ(panel->getInteractor("EnterLeave", true), nullptr);
    EXPECT_EQ(panel->getInteractor("3States", false), nullptr);
    EXPECT_EQ(panel->clone(), nullptr);
    // The mover bar spans the panel.
    const box b = panel->getBounds();
    const box m = panel->getMover()->getBounds();
    EXPECT_EQ(m.xmax - m.xmin, b.xmax - b.xmin);
    EXPECT_EQ(m.ymax - m.ymin, 20);
    EXPECT_EQ(panel->getTabs()->getSelectedTab(), 0);
    EXPECT_GT(b.xmax - b.xmin, 0);
}

}  // namespace
}  // namespace lumara
