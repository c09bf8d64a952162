#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "drawing/ColorRamp.h"
#include "drawing/FastDrawer.h"
#include "drawing/LabelTreemap.h"
#include "drawing/LayoutScatterPlot.h"
#include "drawing/LiteTreemap.h"
#include "drawing/SaveUnder.h"
#include "lite/LitePath.h"
#include "tests/drawing/drawing_fixtures.h"
#include "tests/drawing/gl_fixtures.h"
#include "tests/lite/lite_helpers.h"
#include "tests/support/capture.h"
#include "tests/support/gl_context.h"
#include "tests/support/rooted.h"

namespace lumara {
namespace {

using testing_support::make_event;
using testing_support::near;
using testing_support::read_pixel;
using testing_support::WeightedTree;
using Redraw = LiteTreemap::RedrawState;

bool isRed(std::array<uint8_t, 4> p) {
    return p[0] > 200 && p[1] < 50 && p[2] < 50;
}
bool isBlue(std::array<uint8_t, 4> p) {
    return p[0] < 50 && p[1] < 50 && p[2] > 200;
}

// A root with two leaves side by side in {0, 0, 100, 50}, coloured through a
// red-to-blue ramp, in a treemap that keeps its drawing in a save-under.
struct Treemap : testing_support::RootedTest {
    WeightedTree w;
    column_of<float>* color = new column_of<float>("color");
    unsigned a = 0, b = 0;
    FastDrawer* drawer = nullptr;
    SaveUnder* windowSaveUnder = nullptr;
    LiteTreemap* treemap = nullptr;
    RenderContext context;

    void SetUp() override {
        ASSERT_TRUE(testing_support::treemap_window(128, 64));
        w.t->add_column(color);
        std::vector<unsigned> n = w.fan(2, {1, 1});
        a = n[0];
        b = n[1];
        color->set(0) = 0;
        color->set(a) = 0;
        color->set(b) = 0;
        drawer = new FastDrawer(*w.t, color, 32768);
        drawer->setRamp({rampColor(255, 0, 0), rampColor(0, 0, 255)});
        drawer->setColorRange(0, 1);
        windowSaveUnder = new SaveUnder(128, 64, true);
        treemap = new LiteTreemap({0, 0, 100, 50}, windowSaveUnder, drawer, nullptr, *w.t, "name",
                                  "size", "previous", "color", nullptr, nullptr, nullptr);
    }
    void frame() {
        glClear(GL_COLOR_BUFFER_BIT);
        treemap->drawSelf(&context);
    }
};

// The first frame lays out and keeps a copy; the next restores the copy even
// though the colours changed; only an invalidation draws the change.
TEST_F(Treemap, RedrawRestoresTheSavedFrameUntilInvalidated) {
    EXPECT_EQ(treemap->getRedrawState(), Redraw::DrawAndKeep);
    frame();
    EXPECT_EQ(treemap->getRedrawState(), Redraw::RestoreCopy);
    EXPECT_EQ(treemap->getCount(), 3);
    EXPECT_TRUE(isRed(read_pixel(50, 20)));

    color->set(a) = 1;
    color->set(b) = 1;
    frame();
    EXPECT_EQ(treemap->getRedrawState(), Redraw::RestoreCopy);
    EXPECT_TRUE(isRed(read_pixel(50, 20))) << "restored, not laid out again";

    treemap->invalidate(false);
    frame();
    EXPECT_TRUE(isBlue(read_pixel(50, 20)));
    EXPECT_EQ(treemap->getRedrawState(), Redraw::RestoreCopy);
}

// During an interaction nothing is saved or picked; its end draws afresh
// and saves.
TEST_F(Treemap, InteractionDrawsAfreshAndPicksOnlyWhenSettled) {
    frame();
    treemap->getCollector().setPickPoint(20, 20);
    treemap->begin(nullptr);
    EXPECT_EQ(treemap->getRedrawState(), Redraw::DrawOnly);
    color->set(a) = 1;
    color->set(b) = 1;
    frame();
    EXPECT_TRUE(isBlue(read_pixel(50, 20))) << "drawn through the layout";
    EXPECT_EQ(treemap->getRedrawState(), Redraw::DrawOnly);
    EXPECT_EQ(treemap->getCollector().getPicked(), 0u) << "no picking while the state is 0";

    treemap->end(nullptr);
    EXPECT_EQ(treemap->getRedrawState(), Redraw::DrawAndKeep);
    frame();
    EXPECT_EQ(treemap->getRedrawState(), Redraw::RestoreCopy);
}

// 250 ms animate over three frames (1.0, 0.6, 0.2); the fourth frame draws
// through the layout in state 0 without the "Ending animation" message.
TEST_F(Treemap, AnimationClockAdvancesPerFrame) {
    treemap->startAnimation(250);
    EXPECT_EQ(treemap->getRedrawState(), Redraw::DrawOnly);
    EXPECT_TRUE(treemap->isAnimating());
    std::vector<float> params;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(treemap->isAnimating());
        params.push_back(treemap->animationParam(0));
    }
    ASSERT_EQ(params.size(), 3u);
    EXPECT_FLOAT_EQ(params[0], 1.0f);
    EXPECT_FLOAT_EQ(params[1], 0.6f);
    EXPECT_FLOAT_EQ(params[2], 0.2f);
    EXPECT_FALSE(treemap->isAnimating());
    EXPECT_EQ(treemap->animationParam(0), 1.0f);
    const std::string err = testing_support::capture_stderr([&] { frame(); });
    EXPECT_EQ(err, "");
    EXPECT_EQ(treemap->getRedrawState(), Redraw::DrawOnly);
    EXPECT_TRUE(isRed(read_pixel(50, 20)));

    treemap->startAnimation(1000);
    const std::string ended = testing_support::capture_stderr([&] { treemap->endAnimation(); });
    EXPECT_EQ(ended, "Ending animation\n");
    EXPECT_FALSE(treemap->isAnimating());
    EXPECT_EQ(treemap->getRedrawState(), Redraw::DrawAndKeep);
}

TEST_F(Treemap, SettingsAndTheirNoOps) {
    treemap->setSizeColumn("size");
    EXPECT_EQ(treemap->getPreviousSizeName(), "previous") << "same name changes nothing";
    treemap->setSizeColumn("other");
    EXPECT_EQ(treemap->getPreviousSizeName(), "size");
    EXPECT_EQ(treemap->getSizeName(), "other");
    EXPECT_NE(w.t->find_column("other"), nullptr) << "a missing size column is created";

    frame();
    treemap->setRoot(-1);
    treemap->setRoot(0);
    EXPECT_EQ(treemap->getRedrawState(), Redraw::RestoreCopy)
        << "-1 and the current root change nothing";
    treemap->setRoot(static_cast<int>(a));
    EXPECT_EQ(treemap->getRoot(), a);
    EXPECT_EQ(treemap->getRedrawState(), Redraw::DrawAndKeep);

    // A colour name that is not a float column is ignored.
    w.t->add_column(new column_of<std::string>("label", 10, ""));
    treemap->setColor("label");
    EXPECT_EQ(treemap->getColorName(), "color");

    treemap->keyEvent('d', true);
    EXPECT_TRUE(drawer->suppress);
    EXPECT_EQ(treemap->getRedrawState(), Redraw::DrawOnly);
    treemap->keyEvent('D', false);
    EXPECT_TRUE(drawer->suppress) << "releases do nothing";
    treemap->keyEvent('D', true);
    EXPECT_FALSE(drawer->suppress);
    EXPECT_EQ(treemap->getRedrawState(), Redraw::DrawAndKeep);
    treemap->keyEvent(EventCodes::KeyShift, true);
    EXPECT_TRUE(treemap->isFrozen());
    treemap->keyEvent(EventCodes::KeyShift, false);
    EXPECT_FALSE(treemap->isFrozen());
}

// Ranges over the rows that pass the filter; an empty range becomes
// [max - 1, max].
TEST_F(Treemap, RangesFollowTheFilter) {
    color->set(0) = 5;
    color->set(a) = 1;
    color->set(b) = 9;
    treemap->setColor("size");
    treemap->setColor("color");
    EXPECT_EQ(treemap->getColorMin(), 1);
    EXPECT_EQ(treemap->getColorMax(), 9);
    w.filter->set(b) = 1;
    w.filter->set(a) = 1;
    treemap->recomputeRanges();
    EXPECT_EQ(treemap->getColorMin(), 4);
    EXPECT_EQ(treemap->getColorMax(), 5);
    // Values that are not finite take no part.
    w.filter->set(a) = 0;
    color->set(a) = -std::numeric_limits<float>::infinity();
    treemap->recomputeRanges();
    EXPECT_EQ(treemap->getColorMin(), 4);
    EXPECT_EQ(treemap->getColorMax(), 5);
}

// Columns of one case of the range pass; an empty vector is an empty column.
struct RangeCase {
    const char* name;
    std::vector<float> size, x, y, color;
    std::vector<unsigned> filter;
    bool xMissing = false;  // X named after a column of strings
};

// A tree of six nodes with the case's columns, and a treemap on them whose
// X, Y and colour are "x", "y" and "color".
struct RangeRig {
    ObservableTree* t = new ObservableTree(10);
    column_of<float>* size = new column_of<float>("size");
    column_of<float>* x = new column_of<float>("x");
    column_of<float>* y = new column_of<float>("y");
    column_of<float>* color = new column_of<float>("color");
    column_of<unsigned>* filter = new column_of<unsigned>("$filter", 10, 0);
    LiteTreemap* treemap = nullptr;

    template <class T>
    static void fill(column_of<T>* c, const std::vector<T>& values) {
        for (size_t i = 0; i < values.size(); ++i) c->set(i) = values[i];
    }
    explicit RangeRig(const RangeCase& k) {
        for (column* c : std::vector<column*>{size, x, y, color, filter}) t->add_column(c);
        t->add_column(new column_of<std::string>("label"));
        for (int i = 0; i < 5; ++i) t->add_node(0);
        fill(size, k.size);
        fill(x, k.x);
        fill(y, k.y);
        fill(color, k.color);
        fill(filter, k.filter);
        auto* drawer = new FastDrawer(*t, color, 32768);
        treemap = new LiteTreemap({0, 0, 100, 100}, drawer, *t, "name", "size", "size", "color");
        treemap->setXAttribute(k.xMissing ? "label" : "x");
        treemap->setYAttribute("y");
    }
};

// What four separate scatterRange passes give, with an empty range made
// [max - 1, max].
std::pair<float, float> separateRange(const column_of<float>* c, const column_of<unsigned>* f) {
    float lo = 0, hi = 0;
    scatterRange(c->values.data(), c->values.size(), f->values.data(), f->values.size(), lo, hi);
    if (lo == hi) lo = hi - 1;
    return {lo, hi};
}

// The four ranges come out of one pass over the rows, each column over its
// own rows, exactly as separate passes would make them.
TEST(TreemapRanges, OnePassGivesWhatSeparatePassesGive) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const RangeCase cases[] = {
        {"unfiltered", {6, 1, 2, 3, 0, 4}, {0, 10, 5, 100, -3, 7}, {2, 2, 2}, {-1, 8}, {}},
        {"nan and infinities",
         {nan, 4, inf, 2},
         {inf, -inf, 3, nan, 1, 3},
         {nan, nan, nan},
         {-inf, 5, inf},
         {0, 0, 0, 0, 0, 0}},
        {"filtered rows",
         {9, 1, 2, 0, 3, 8},
         {-50, 1, 2, 50, 3, 4},
         {1, 2, 3, 4, 5, 6},
         {7, 7, 1, 7, 7, 2},
         {1, 0, 0, 1, 0, 1}},
        {"columns shorter than the filter", {5}, {1, 2}, {}, {3, 1, 2}, {0, 1, 0, 0, 0, 0}},
        {"filter shorter than the columns",
         {1, 2, 3, 4, 5, 6},
         {10, 20, 30, 40},
         {6, 5, 4, 3, 2, 1},
         {0, 0, 4, 4, 4, 4},
         {1, 1}},
        {"columns longer than the tree",
         {1, 2, 3, 4, 5, 6, 7, 8},
         {0, 0, 0, 0, 0, 0, 0, -9},
         {1},
         {2, 2},
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"every row filtered",
         {1, 2, 3, 4, 5, 6},
         {1, 2, 3, 4, 5, 6},
         {1, 2, 3, 4, 5, 6},
         {1, 2, 3, 4, 5, 6},
         {1, 2, 4, 8, 16, 1u << 31}},
        {"one finite value", {nan, 4}, {-2}, {inf, inf, 0.5f}, {nan, nan, nan, -7}, {}},
        {"missing column", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, {3, 1}, {0, 1}, {0, 0, 1}, true},
    };
    for (const RangeCase& k : cases) {
        SCOPED_TRACE(k.name);
        RangeRig rig(k);
        LiteTreemap* tm = rig.treemap;
        const auto expectRange = [&](const char* which, float lo, float hi,
                                     std::pair<float, float> want) {
            SCOPED_TRACE(which);
            // Same bits, so that -0 and 0 or two NaNs are told apart.
            EXPECT_EQ(std::bit_cast<uint32_t>(lo), std::bit_cast<uint32_t>(want.first))
                << lo << " vs " << want.first;
            EXPECT_EQ(std::bit_cast<uint32_t>(hi), std::bit_cast<uint32_t>(want.second))
                << hi << " vs " << want.second;
        };
        expectRange("size", tm->getSizeMin(), tm->getSizeMax(),
                    separateRange(rig.size, rig.filter));
        expectRange("y", tm->getYMin(), tm->getYMax(), separateRange(rig.y, rig.filter));
        expectRange("color", tm->getColorMin(), tm->getColorMax(),
                    separateRange(rig.color, rig.filter));
        // A name that is no float column leaves its range as the binding
        // made it.
        expectRange("x", tm->getXMin(), tm->getXMax(),
                    k.xMissing ? std::pair<float, float>{0, 0} : separateRange(rig.x, rig.filter));
    }
}

// The ranges are taken when read, from the filter as it is then; a column
// bound after the request keeps its own range, the others still follow the
// filter.
TEST(TreemapRanges, ReadAfterARequestSeesTheCurrentFilter) {
    RangeRig rig({"", {1, 2, 3, 4, 5, 6}, {0, 10, 20, 30, 40, 50}, {6, 5, 4, 3, 2, 1}, {}, {}});
    LiteTreemap* tm = rig.treemap;
    EXPECT_EQ(tm->getXMin(), 0);
    EXPECT_EQ(tm->getXMax(), 50);

    // The panel's order: the filter changes, then the request.
    rig.filter->set(0) = 4;
    rig.filter->set(5) = 1;
    tm->recomputeRanges();
    EXPECT_EQ(tm->getXMin(), 10);
    EXPECT_EQ(tm->getXMax(), 40);
    EXPECT_EQ(tm->getYMin(), 2);

    // A new axis asks again.
    rig.filter->set(1) = 2;
    tm->setXAttribute("x");
    EXPECT_EQ(tm->getXMin(), 20);
    EXPECT_EQ(tm->getYMax(), 4);

    // A request, then a new size column: the size takes the column's own
    // range, filtered rows included, while X and Y are still filtered.
    rig.filter->set(4) = 1;
    tm->recomputeRanges();
    auto* weight = new column_of<float>("weight");
    rig.t->add_column(weight);
    for (unsigned r = 0; r < 6; ++r) weight->set(r) = static_cast<float>(100 * r);
    tm->setSizeColumn("weight");
    EXPECT_EQ(tm->getSizeMin(), 0);
    EXPECT_EQ(tm->getSizeMax(), 500);
    EXPECT_EQ(tm->getXMin(), 20);
    EXPECT_EQ(tm->getXMax(), 30);
    // A new colour asks again, for the size too.
    tm->setColor("y");
    EXPECT_EQ(tm->getColorMin(), 3);
    EXPECT_EQ(tm->getColorMax(), 4);
    EXPECT_EQ(tm->getSizeMin(), 200);
    EXPECT_EQ(tm->getSizeMax(), 300);
}

// The pointer moving 20 pixels keeps the path pop-up and moves it; a jump of
// 30 pixels hides it.
TEST_F(Treemap, PathPopupFollowsSmallMovesAndHidesOnJumps) {
    LitePath* popup = treemap->getPathPopup();
    treemap->pointerMoved(10, 10, 0);
    popup->setVisible(true);
    treemap->pointerMoved(30, 10, 0);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->getPosition().x, 30);
    treemap->pointerMoved(60, 10, 0);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(LiteTreemap::lastMouseX, 60);
}

// A settled frame picks the node under the pointer; the next move hands it
// to the path pop-up and the label layer.
TEST_F(Treemap, SettledFramePicksForTheNextMove) {
    treemap->pointerMoved(75, 20, 0);
    frame();
    EXPECT_EQ(treemap->getCollector().getPicked(), b);
    treemap->pointerMoved(76, 20, 0);
    EXPECT_EQ(treemap->getPathPopup()->getNode(), static_cast<int>(b));
    EXPECT_EQ(treemap->getLabels()->getCurrentNode(), static_cast<int>(b));
    EXPECT_EQ(treemap->getLabels()->getPathBoxes().size(), 2u);
}

// A press over a picked node opens the path pop-up there; releasing on its
// top line zooms onto that node.
TEST_F(Treemap, PressOpensThePathPopupAndReleaseZooms) {
    EXPECT_FALSE(treemap->Interactor3States::press(make_event(75, 20))) << "nothing picked yet";
    treemap->pointerMoved(75, 20, 0);
    frame();
    treemap->pointerMoved(75, 21, 0);
    ASSERT_EQ(treemap->getPathPopup()->getNode(), static_cast<int>(b));
    LitePath* popup = treemap->getPathPopup();
    ASSERT_TRUE(treemap->Interactor3States::press(make_event(75, 20)));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->getState(), Interactor3States::Down);
    const box p = popup->getBounds();
    treemap->Interactor3States::drag(make_event(p.xmin + 2, p.ymax - 3));
    treemap->Interactor3States::release(make_event(p.xmin + 2, p.ymax - 3));
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(treemap->getRoot(), b);
}

}  // namespace
}  // namespace lumara
