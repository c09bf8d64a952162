/*
 * Drives a TreemapWindow by calling its key, mouse and reshape methods directly, without an event
 * loop, and checks what follows on the treemap, panel, recorder and help. The base fixture fills a
 * small tree, prepares it and builds the window from the column names the preparation returns; a
 * derived fixture swaps in a deeper tree through the virtual build() for the zoom tests. Frame
 * saving is static state that outlives a window, so teardown has to switch it off again.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "app/ControlsTab.h"
#include "app/TreemapWindow.h"
#include "app/entry.h"
#include "drawing/LiteHelp.h"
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
    column_of<float>* size = new column_of<float>("size");
    // Stays null until the end of SetUp, so build() can use the tree and the size column but not
    // the window.
    TreemapWindow* window = nullptr;

    // The nodes under the root; leaves get a size of 1 or 2.
    virtual void build() {
        // Sizes alternate 1, 2, 1, 2, so the four leaves do not all weigh the same.
        for (int i = 0; i < 4; ++i) size->set(tree->add_node(0)) = static_cast<float>(1 + i % 2);
    }
    // Only nodes made here get a size; inner nodes are added with add_node alone and have none set
    // by the fixture.
    unsigned leaf(unsigned parent, float value) {
        const unsigned n = tree->add_node(parent);
        size->set(n) = value;
        return n;
    }

    // The order matters: the columns join the tree first, build() then adds the nodes and their
    // sizes, and prepare_tree works on the finished tree. The window comes last because it needs
    // the weight and colour column names found in `prepared`.
    void SetUp() override {
        ASSERT_TRUE(testing_support::display_reachable());
        ensure_name_column(*tree);
        tree->add_column(size);
        build();
        prepared_tree prepared;
        ASSERT_TRUE(prepare_tree(*tree, "root", prepared));
        window = new TreemapWindow("lumara", {0, 0, 640, 480}, *tree, prepared.weight + "_log",
                                   prepared.weight, prepared.colour);
    }
    void TearDown() override {
        // The 's' key is a toggle, so it is pressed only while saving is on; pressing it
        // regardless would switch saving on for the next test. googletest also runs TearDown after
        // a fatal failure in SetUp, when the window may still be null, and the static query comes
        // before the pointer is used.
        if (TreemapWindow::isSavingFrames()) window->keyEvent('s', true, 0, 0);
    }
};

TEST_F(Window, ReshapeSplitsTreemapAndMonitorStrip) {
    EXPECT_EQ(window->getChildCount(), 4);
    EXPECT_EQ(window->getChild(0), window->getTreemap());
    EXPECT_EQ(window->getChild(2), window->getSpeed());
    EXPECT_EQ(window->getChild(3), window->getHelp());
    EXPECT_FALSE(window->getHelp()->isVisible());
    EXPECT_FALSE(window->getPanel()->isVisible());

    window->setBounds({0, 0, 800, 600});
    window->reshaped(800, 600);
    // The strip's height is that of the monitor's label font, looked up with a fallback so that
    // the expectation follows whatever font is configured. A height of 14, for example, puts the
    // treemap at 0 to 586 and the strip at 586 to 600.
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
    EXPECT_EQ(window->getTreemap()->getRedrawState(), LiteTreemap::RedrawState::DrawAndKeep)
        << "laid out afresh";
}

TEST_F(Window, EnterRecordsOnReleaseAndArrowsWrap) {
    Recorder* recorder = window->getPanel()->getRecorder();
    window->keyEvent(TreemapWindow::KeyLeft, true, 0, 0);
    EXPECT_EQ(recorder->count(), 0u) << "arrows with an empty recorder do nothing";

    window->keyEvent(13, true, 0, 0);
    EXPECT_EQ(recorder->count(), 0u) << "a press records nothing";
    window->keyEvent(13, false, 0, 0);
    EXPECT_EQ(recorder->count(), 1u);
    // Another layout is chosen before each of the next two releases, so these two records differ
    // in their layout. Each release appends and makes the new record current: three records leave
    // the index at 2.
    window->getPanel()->selectLayout(LayoutKind::SliceAndDice);
    window->keyEvent(13, false, 0, 0);
    window->getPanel()->selectLayout(LayoutKind::Strip);
    window->keyEvent(13, false, 0, 0);
    ASSERT_EQ(recorder->count(), 3u);
    EXPECT_EQ(recorder->currentIndex(), 2u);

    // With three records, a step right from index 2 wraps to 0.
    window->keyEvent(TreemapWindow::KeyRight, true, 0, 0);
    EXPECT_EQ(recorder->currentIndex(), 0u) << "from the last to the first";
    window->keyEvent(TreemapWindow::KeyRight, false, 0, 0);
    EXPECT_FALSE(window->getTreemap()->isAnimating()) << "a release ends the animation";
    // This also shows that the release did not move the index: had it stepped on to 1, going left
    // would give 0 and not 2.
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
    // A press while the panel is shown hides it, even at another point; it does not move the panel
    // there.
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
    // A panel as large as the treemap could not be kept whole inside it, so the cases below mean
    // something only if it is smaller both ways.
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
    // y grows upwards, so the top edge is at ymax. A position that would overrun is pulled back by
    // the panel's own size: a panel 200 wide in a treemap ending at 640 lands at x = 440 when
    // asked for at 630. The two axes are limited independently, so the first two cases keep the
    // other coordinate.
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
        // The second press hides the panel again, so that each case starts from a hidden one.
        window->mouseButtonEvent(2, true, c.x, c.y);
        ASSERT_FALSE(panel->isVisible());
    }

    // The window shrinks under a hidden panel; Space brings it back inside.
    window->mouseButtonEvent(2, true, 630, 40);
    // The panel is now hidden with its right edge at that of the 640 wide treemap. That lies
    // outside a window 500 wide, so Space has to correct the remembered position and not just show
    // the panel.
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
    // Time runs at a scale of 5 while frames are saved; the second press below must bring it back
    // to 1.
    EXPECT_EQ(LiteWindow::getTimeScale(), 5.0f);
    window->keyEvent('s', false, 0, 0);
    EXPECT_TRUE(TreemapWindow::isSavingFrames()) << "a release does nothing";
    window->keyEvent('s', true, 0, 0);
    EXPECT_FALSE(TreemapWindow::isSavingFrames());
    EXPECT_EQ(LiteWindow::getScreenshotPrefix(), "");
    EXPECT_EQ(LiteWindow::getTimeScale(), 1.0f);

    // The window does not handle 'd' itself, so the drawer's flag tells whether the key was passed
    // on. Case matters: 'd' sets the flag and 'D' clears it.
    window->keyEvent('d', true, 0, 0);
    EXPECT_TRUE(window->getDrawer()->suppress);
    window->keyEvent('D', true, 0, 0);
    EXPECT_FALSE(window->getDrawer()->suppress);
}

TEST_F(Window, EscapeAndQQuitOtherKeysDoNot) {
    // quits() only answers whether a key ends the program, so it can be asked without ending the
    // test. 27 is Escape; below, 8 is Backspace and 13 Enter. The list's type is spelled out
    // because a braced list mixing int and char has no single type to deduce.
    for (int key : std::initializer_list<int>{27, 'q'})
        EXPECT_TRUE(TreemapWindow::quits(key)) << key;
    for (int key : std::initializer_list<int>{'Q', 's', ' ', 8, 13, TreemapWindow::KeyHome,
                                              TreemapWindow::KeyF1, 'd'})
        EXPECT_FALSE(TreemapWindow::quits(key)) << key;
}

TEST_F(Window, F1AndQuestionMarkToggleTheKeysOverTheTreemap) {
    LiteHelp* help = window->getHelp();
    EXPECT_EQ(window->getChild(window->getChildCount() - 1), help) << "drawn over everything";
    EXPECT_FALSE(help->isVisible());
    window->keyEvent(TreemapWindow::KeyF1, true, 0, 0);
    EXPECT_TRUE(help->isVisible());
    window->keyEvent(TreemapWindow::KeyF1, false, 0, 0);
    EXPECT_TRUE(help->isVisible()) << "only the press toggles";
    window->keyEvent('?', true, 0, 0);
    EXPECT_FALSE(help->isVisible());
    window->keyEvent('?', true, 0, 0);
    EXPECT_TRUE(help->isVisible());

    // The keys section of the help page, without its heading or the next.
    const std::vector<std::string>& lines = help->getLines();
    ASSERT_FALSE(lines.empty());
    // rfind from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(lines.front().rfind("Escape", 0), 0u) << lines.front();
    std::string all;
    // The newline after each line keeps a word from being found across two lines.
    for (const std::string& l : lines) all += l + "\n";
    for (const char* word : {"wheel", "Backspace", "Home", "F1", "q "})
        EXPECT_NE(all.find(word), std::string::npos) << word;
    EXPECT_EQ(all.find("KEYS AND MOUSE"), std::string::npos);
    EXPECT_EQ(all.find(".properties"), std::string::npos) << "the next section stays out";

    // In the middle of the treemap, also after a resize.
    window->setBounds({0, 0, 900, 700});
    window->reshaped(900, 700);
    const box t = window->getTreemap()->getBounds(), h = help->getBounds();
    EXPECT_GE(h.xmin, t.xmin);
    EXPECT_LE(h.xmax, t.xmax);
    EXPECT_GE(h.ymin, t.ymin);
    EXPECT_LE(h.ymax, t.ymax);
    // The gaps left and right of the help may differ by up to one unit, which leaves room for
    // rounding when it is centred.
    EXPECT_NEAR(h.xmin - t.xmin, t.xmax - h.xmax, 1);
}

// root: a (a1 (two leaves), a leaf), b (two leaves), a leaf c.
struct Zoom : Window {
    // Set by build(), which SetUp calls, so they are valid in the test bodies; 0 is the root.
    unsigned a = 0, a1 = 0, b = 0, c = 0;
    void build() override {
        a = tree->add_node(0);
        a1 = tree->add_node(a);
        leaf(a1, 4);
        leaf(a1, 4);
        leaf(a, 2);
        b = tree->add_node(0);
        leaf(b, 3);
        leaf(b, 3);
        c = leaf(0, 2);
    }
    LiteTreemap* treemap() const { return window->getTreemap(); }
    // The centre of a child of the display root.
    void centreOf(unsigned node, int& x, int& y) const {
        // Indexed by node number, so it needs room for the whole tree, also when only a part of it
        // is laid out. The width check then catches a node that got no box. A failed ASSERT leaves
        // just this helper: the test goes on with x and y as they were.
        std::vector<box> boxes(tree->node_count());
        treemap()->computeBoxList(0, 1, boxes);
        const box& r = boxes[node];
        ASSERT_LT(r.xmin, r.xmax) << "node " << node << " is laid out";
        x = static_cast<int>((r.xmin + r.xmax) / 2);
        y = static_cast<int>((r.ymin + r.ymax) / 2);
    }
    // One notch is a press and a release, as for a button. Button 3 zooms in and 4 out, and since
    // both halves are sent, a window acting on the release too would move two levels.
    void wheel(int button, int x, int y) {
        window->mouseButtonEvent(button, true, x, y);
        window->mouseButtonEvent(button, false, x, y);
    }
};

// Records the buttons the window's own button handling passes on.
struct Buttons : MouseHandler {
    std::vector<int> seen;
    void mouseButton(int button, bool, float, float) override { seen.push_back(button); }
};

TEST_F(Zoom, WheelZoomsOneLevelTowardsThePointerAndOut) {
    auto* buttons = new Buttons;
    window->addMouseHandler(buttons);
    int x = 0, y = 0;
    centreOf(a, x, y);
    wheel(3, x, y);
    EXPECT_EQ(treemap()->getRoot(), a);
    // Zooming changes the layout, so the point has to be computed afresh from the boxes under the
    // new root.
    centreOf(a1, x, y);
    wheel(3, x, y);
    EXPECT_EQ(treemap()->getRoot(), a1) << "one level per notch";
    int lx = 0, ly = 0;
    centreOf(tree->first_child(a1), lx, ly);
    wheel(3, lx, ly);
    EXPECT_EQ(treemap()->getRoot(), a1) << "a leaf is no level to zoom into";
    wheel(4, x, y);
    EXPECT_EQ(treemap()->getRoot(), a);
    wheel(4, x, y);
    EXPECT_EQ(treemap()->getRoot(), 0u);
    wheel(4, x, y);
    EXPECT_EQ(treemap()->getRoot(), 0u) << "nothing above the root";
    centreOf(c, x, y);
    wheel(3, x, y);
    EXPECT_EQ(treemap()->getRoot(), 0u) << "a leaf child of the root";
    wheel(3, -50, -50);
    EXPECT_EQ(treemap()->getRoot(), 0u) << "outside every box";

    // Over the controls panel the wheel leaves the treemap alone.
    centreOf(b, x, y);
    window->getPanel()->setVisible(true);
    // Five units below and left of the pointer, so that the pointer falls on the panel and not on
    // its border.
    window->getPanel()->setPosition({static_cast<float>(x - 5), static_cast<float>(y - 5)});
    wheel(3, x, y);
    EXPECT_EQ(treemap()->getRoot(), 0u);
    window->getPanel()->setVisible(false);
    // The same notch at the same point now zooms to b, which shows that the panel alone held it
    // back before.
    wheel(3, x, y);
    EXPECT_EQ(treemap()->getRoot(), b);

    EXPECT_TRUE(buttons->seen.empty()) << "the buttons' handling never sees the wheel";
    EXPECT_FALSE(window->getPanel()->isVisible());
    // An ordinary button does reach the handler, so the empty list above is not due to a handler
    // that never receives anything.
    window->mouseButtonEvent(0, true, x, y);
    EXPECT_EQ(buttons->seen, std::vector<int>{0});
}

TEST_F(Zoom, BackspaceGoesUpALevelAndHomeToTheRoot) {
    struct Case {
        unsigned from;
        int key;
        unsigned want;
    };
    // Backspace climbs one level, from a1 to a, while Home goes straight to 0. From the root both
    // stay where they are.
    const Case cases[] = {
        {a1, 8, a},
        {a, 8, 0},
        {0, 8, 0},
        {a1, TreemapWindow::KeyHome, 0},
        {0, TreemapWindow::KeyHome, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "from " << k.from << " key " << k.key);
        treemap()->setRoot(static_cast<int>(k.from));
        ASSERT_EQ(treemap()->getRoot(), k.from);
        window->keyEvent(k.key, false, 0, 0);
        EXPECT_EQ(treemap()->getRoot(), k.from) << "a release does nothing";
        window->keyEvent(k.key, true, 0, 0);
        EXPECT_EQ(treemap()->getRoot(), k.want);
    }
}

// A zoom moves the boxes for the panel's animation length, then lays the
// treemap out, keeps the copy and picks again.
TEST_F(Zoom, AZoomIsAnimatedForTheAnimationLength) {
    // drawSelf() below really draws, so a GL context must be current first.
    ASSERT_TRUE(testing_support::use_gl_window(640, 480));
    window->getPanel()->getAnimationModel()->setValue(1);  // one second: ten frames
    ASSERT_TRUE(window->zoomTo(a));
    EXPECT_TRUE(treemap()->isAnimating());
    ASSERT_NE(treemap()->getAnimation(), nullptr);
    int frames = 0;
    // Each draw advances the animation by one frame, whatever the clock says. The cap of 100 turns
    // an animation that never ends into a failed count instead of a hang.
    while (treemap()->isAnimating() && frames < 100) {
        treemap()->drawSelf(nullptr);
        ++frames;
    }
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(treemap()->getRedrawState(), LiteTreemap::RedrawState::DrawAndKeep)
        << "laid out afresh once the boxes arrived";
    // This draw does the fresh layout and keeps the copy, so later draws need only restore it.
    treemap()->drawSelf(nullptr);
    EXPECT_EQ(treemap()->getRedrawState(), LiteTreemap::RedrawState::RestoreCopy);
    EXPECT_FALSE(window->zoomTo(a)) << "the display root already";
    // Nodes are numbered from 0, so the count is the first number past the last node.
    EXPECT_FALSE(window->zoomTo(tree->node_count())) << "no such node";
}

}  // namespace
}  // namespace lumara
