#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "drawing/ColorRamp.h"
#include "drawing/FastDrawer.h"
#include "drawing/LabelTreemap.h"
#include "drawing/LiteTreemap.h"
#include "drawing/SaveUnder.h"
#include "lite/LitePath.h"
#include "tests/drawing/drawing_fixtures.h"
#include "tests/drawing/gl_fixtures.h"
#include "tests/lite/lite_helpers.h"
#include "tests/support/capture.h"
#include "tests/support/gl_context.h"

namespace lumara {
namespace {

using testing_support::make_event;
using testing_support::near;
using testing_support::read_pixel;
using testing_support::WeightedTree;

bool isRed(std::array<uint8_t, 4> p) {
    return p[0] > 200 && p[1] < 50 && p[2] < 50;
}
bool isBlue(std::array<uint8_t, 4> p) {
    return p[0] < 50 && p[1] < 50 && p[2] > 200;
}

// A root with two leaves side by side in {0, 0, 100, 50}, coloured through a
// red-to-blue ramp, in a treemap that keeps its drawing in a save-under.
struct Treemap : ::testing::Test {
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
    EXPECT_EQ(treemap->getRedrawState(), 1);
    frame();
    EXPECT_EQ(treemap->getRedrawState(), 2);
    EXPECT_EQ(treemap->getCount(), 3);
    EXPECT_TRUE(isRed(read_pixel(50, 20)));

    color->set(a) = 1;
    color->set(b) = 1;
    frame();
    EXPECT_EQ(treemap->getRedrawState(), 2);
    EXPECT_TRUE(isRed(read_pixel(50, 20))) << "restored, not laid out again";

    treemap->invalidate(false);
    frame();
    EXPECT_TRUE(isBlue(read_pixel(50, 20)));
    EXPECT_EQ(treemap->getRedrawState(), 2);
}

// During an interaction nothing is saved or picked; its end draws afresh
// and saves.
TEST_F(Treemap, InteractionDrawsAfreshAndPicksOnlyWhenSettled) {
    frame();
    treemap->getCollector().setPickPoint(20, 20);
    treemap->begin(nullptr);
    EXPECT_EQ(treemap->getRedrawState(), 0);
    color->set(a) = 1;
    color->set(b) = 1;
    frame();
    EXPECT_TRUE(isBlue(read_pixel(50, 20))) << "drawn through the layout";
    EXPECT_EQ(treemap->getRedrawState(), 0);
    EXPECT_EQ(treemap->getCollector().getPicked(), 0u) << "no picking while the state is 0";

    treemap->end(nullptr);
    EXPECT_EQ(treemap->getRedrawState(), 1);
    frame();
    EXPECT_EQ(treemap->getRedrawState(), 2);
}

// 250 ms animate over three frames (1.0, 0.6, 0.2); the fourth frame draws
// through the layout in state 0 without the "Ending animation" message.
TEST_F(Treemap, AnimationClockAdvancesPerFrame) {
    treemap->startAnimation(250);
    EXPECT_EQ(treemap->getRedrawState(), 0);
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
    EXPECT_EQ(treemap->getRedrawState(), 0);
    EXPECT_TRUE(isRed(read_pixel(50, 20)));

    treemap->startAnimation(1000);
    const std::string ended = testing_support::capture_stderr([&] { treemap->endAnimation(); });
    EXPECT_EQ(ended, "Ending animation\n");
    EXPECT_FALSE(treemap->isAnimating());
    EXPECT_EQ(treemap->getRedrawState(), 1);
}

TEST_F(Treemap, SettingsAndTheirNoOps) {
    treemap->setSize("size");
    EXPECT_EQ(treemap->getPreviousSizeName(), "previous") << "same name changes nothing";
    treemap->setSize("other");
    EXPECT_EQ(treemap->getPreviousSizeName(), "size");
    EXPECT_EQ(treemap->getSizeName(), "other");
    EXPECT_NE(w.t->find_column("other"), nullptr) << "a missing size column is created";

    frame();
    treemap->setRoot(-1);
    treemap->setRoot(0);
    EXPECT_EQ(treemap->getRedrawState(), 2) << "-1 and the current root change nothing";
    treemap->setRoot(static_cast<int>(a));
    EXPECT_EQ(treemap->getRoot(), a);
    EXPECT_EQ(treemap->getRedrawState(), 1);

    // A colour name that is not a float column is ignored.
    w.t->add_column(new column_of<std::string>("label", 10, ""));
    treemap->setColor("label");
    EXPECT_EQ(treemap->getColorName(), "color");

    treemap->keyEvent('d', true);
    EXPECT_TRUE(drawer->suppress);
    EXPECT_EQ(treemap->getRedrawState(), 0);
    treemap->keyEvent('D', false);
    EXPECT_TRUE(drawer->suppress) << "releases do nothing";
    treemap->keyEvent('D', true);
    EXPECT_FALSE(drawer->suppress);
    EXPECT_EQ(treemap->getRedrawState(), 1);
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
