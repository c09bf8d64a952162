#include <gtest/gtest.h>

#include <string>

#include "app/ControlsTab.h"
#include "app/TreemapWindow.h"
#include "app/entry.h"
#include "drawing/LiteTreemap.h"
#include "fonts/Font.h"
#include "lite/LiteSlider.h"
#include "lite/Properties.h"
#include "lite/Recorder.h"
#include "table/observable_tree.h"
#include "tests/support/gl_context.h"
#include "tests/support/rooted.h"

namespace lumara {
namespace {

// A prepared tree of four leaves of two sizes under the root, and the
// program's window on it.
struct Window : testing_support::RootedTest {
    ObservableTree* tree = new ObservableTree(10);
    TreemapWindow* window = nullptr;

    void SetUp() override {
        ASSERT_TRUE(testing_support::display_reachable());
        ensure_name_column(*tree);
        auto* size = new column_of<float>("size");
        tree->add_column(size);
        for (int i = 0; i < 4; ++i) size->set(tree->add_node(0)) = static_cast<float>(1 + i % 2);
        Prepared prepared;
        ASSERT_TRUE(prepare_tree(*tree, "root", prepared));
        window = new TreemapWindow("lumara", {0, 0, 640, 480}, *tree, prepared.weight + "_log",
                                   prepared.weight, prepared.colour);
    }
    void TearDown() override {
        if (TreemapWindow::isSavingFrames()) window->keyEvent('s', true, 0, 0);
    }
};

TEST_F(Window, ReshapeSplitsTreemapAndMonitorStrip) {
    EXPECT_EQ(window->getChildCount(), 3);
    EXPECT_EQ(window->getChild(0), window->getTreemap());
    EXPECT_EQ(window->getChild(2), window->getSpeed());
    EXPECT_FALSE(window->getPanel()->isVisible());

    window->setBounds({0, 0, 800, 600});
    window->reshaped(800, 600);
    const float h = Properties::instance()
                        .getFont("monitor.label.font", Font::getFont("Arial", 0, 12))
                        ->height();
    ASSERT_GT(h, 0);
    const box t = window->getTreemap()->getBounds();
    const box s = window->getSpeed()->getBounds();
    EXPECT_EQ(t.xmin, 0);
    EXPECT_EQ(t.ymin, 0);
    EXPECT_EQ(t.xmax, 800);
    EXPECT_EQ(t.ymax, 600 - h);
    EXPECT_EQ(s.ymin, 600 - h);
    EXPECT_EQ(s.ymax, 600);
    EXPECT_EQ(window->getTreemap()->getRedrawState(), 1) << "laid out afresh";
}

TEST_F(Window, EnterRecordsOnReleaseAndArrowsWrap) {
    Recorder* recorder = window->getPanel()->getRecorder();
    window->keyEvent(TreemapWindow::KeyLeft, true, 0, 0);
    EXPECT_EQ(recorder->count(), 0u) << "arrows with an empty recorder do nothing";

    window->keyEvent(13, true, 0, 0);
    EXPECT_EQ(recorder->count(), 0u) << "a press records nothing";
    window->keyEvent(13, false, 0, 0);
    EXPECT_EQ(recorder->count(), 1u);
    window->getPanel()->selectLayout(2);
    window->keyEvent(13, false, 0, 0);
    window->getPanel()->selectLayout(1);
    window->keyEvent(13, false, 0, 0);
    ASSERT_EQ(recorder->count(), 3u);
    EXPECT_EQ(recorder->currentIndex(), 2u);

    window->keyEvent(TreemapWindow::KeyRight, true, 0, 0);
    EXPECT_EQ(recorder->currentIndex(), 0u) << "from the last to the first";
    window->keyEvent(TreemapWindow::KeyRight, false, 0, 0);
    EXPECT_FALSE(window->getTreemap()->isAnimating()) << "a release ends the animation";
    window->keyEvent(TreemapWindow::KeyLeft, true, 0, 0);
    EXPECT_EQ(recorder->currentIndex(), 2u) << "from the first to the last";
}

TEST_F(Window, SpaceAndRightButtonToggleThePanel) {
    ControlsTab* panel = window->getPanel();
    window->keyEvent(' ', true, 0, 0);
    EXPECT_TRUE(panel->isVisible());
    window->keyEvent(' ', false, 0, 0);
    EXPECT_TRUE(panel->isVisible()) << "only the press toggles";
    window->keyEvent(' ', true, 0, 0);
    EXPECT_FALSE(panel->isVisible());

    window->mouseButtonEvent(2, true, 100, 50);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->getPosition().x, 100);
    EXPECT_EQ(panel->getPosition().y, 50);
    window->mouseButtonEvent(2, false, 100, 50);
    EXPECT_TRUE(panel->isVisible());
    window->mouseButtonEvent(2, true, 120, 60);
    EXPECT_FALSE(panel->isVisible());
}

// Shown near an edge, by the right button or by Space, the panel stays
// whole inside the treemap; where it fits it sits at the pointer.
TEST_F(Window, ThePanelStaysInsideTheTreemap) {
    ControlsTab* panel = window->getPanel();
    const box b = panel->getBounds();
    const float w = b.xmax - b.xmin, h = b.ymax - b.ymin;
    const box area = window->getTreemap()->getBounds();
    ASSERT_LT(w, area.xmax - area.xmin);
    ASSERT_LT(h, area.ymax - area.ymin);
    const auto inside = [&] {
        const box p = panel->getBounds();
        return area.xmin <= p.xmin && p.xmax <= area.xmax && area.ymin <= p.ymin &&
               p.ymax <= area.ymax;
    };
    struct Case {
        const char* what;
        int x, y;
        float wantX, wantY;
    };
    const Case cases[] = {
        {"near the right edge", 630, 40, area.xmax - w, 40},
        {"near the top edge", 40, 470, 40, area.ymax - h},
        {"in the top right corner", 639, 479, area.xmax - w, area.ymax - h},
        {"where it fits", 100, 50, 100, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->mouseButtonEvent(2, true, c.x, c.y);
        ASSERT_TRUE(panel->isVisible());
        EXPECT_TRUE(inside());
        EXPECT_FLOAT_EQ(panel->getPosition().x, c.wantX);
        EXPECT_FLOAT_EQ(panel->getPosition().y, c.wantY);
        window->mouseButtonEvent(2, true, c.x, c.y);
        ASSERT_FALSE(panel->isVisible());
    }

    // The window shrinks under a hidden panel; Space brings it back inside.
    window->mouseButtonEvent(2, true, 630, 40);
    window->mouseButtonEvent(2, true, 630, 40);
    window->setBounds({0, 0, 500, 400});
    window->reshaped(500, 400);
    window->keyEvent(' ', true, 0, 0);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_LE(panel->getBounds().xmax, 500);
    EXPECT_LE(panel->getBounds().ymax, window->getTreemap()->getBounds().ymax);
}

TEST_F(Window, SToggleFrameSavingAndOtherKeysGoToTheTreemap) {
    window->keyEvent('s', true, 0, 0);
    EXPECT_TRUE(TreemapWindow::isSavingFrames());
    EXPECT_EQ(LiteWindow::getScreenshotPrefix(), "save");
    EXPECT_EQ(LiteWindow::getTimeScale(), 5.0f);
    window->keyEvent('s', false, 0, 0);
    EXPECT_TRUE(TreemapWindow::isSavingFrames()) << "a release does nothing";
    window->keyEvent('s', true, 0, 0);
    EXPECT_FALSE(TreemapWindow::isSavingFrames());
    EXPECT_EQ(LiteWindow::getScreenshotPrefix(), "");
    EXPECT_EQ(LiteWindow::getTimeScale(), 1.0f);

    window->keyEvent('d', true, 0, 0);
    EXPECT_TRUE(window->getDrawer()->suppress);
    window->keyEvent('D', true, 0, 0);
    EXPECT_FALSE(window->getDrawer()->suppress);
}

}  // namespace
}  // namespace lumara
