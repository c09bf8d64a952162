#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing/FastDrawer.h"
#include "drawing/LiteSpeed.h"
#include "drawing/LiteTreemap.h"
#include "lite/LitePath.h"
#include "tests/drawing/drawing_fixtures.h"
#include "tests/lite/lite_helpers.h"
#include "tests/support/gl_context.h"
#include "tests/support/rooted.h"

namespace lumara {
namespace {

using testing_support::FixedMetricsFont;
using testing_support::make_event;
using testing_support::read_pixel;
using testing_support::WeightedTree;

// Six pixels a character; remembers what it was asked to draw and where.
struct RecordingFont : FixedMetricsFont {
    struct Text {
        std::string text;
        float x, y;
    };
    std::vector<Text> drawn;
    RecordingFont() : FixedMetricsFont("recording") {}
    void draw(std::string_view text, float x, float y) override {
        drawn.push_back({std::string(text), x, y});
    }
};

// A chain root > alpha > be > c under a treemap, the monitor along the
// bottom: "root" spans 0..25, "alpha" 25..56, "be" 56..69, "c" 69..76.
struct SpeedMonitor : testing_support::RootedTest {
    WeightedTree w;
    unsigned alpha = 0, be = 0, c = 0;
    FastDrawer* drawer = nullptr;
    LiteTreemap* treemap = nullptr;
    RecordingFont* font = new RecordingFont;
    LiteSpeed* speed = nullptr;

    void SetUp() override {
        w.size->set(0) = 1;
        alpha = w.add(0, 1);
        be = w.add(alpha, 1);
        c = w.add(be, 1);
        drawer = new FastDrawer(*w.t, nullptr, 1024);
        treemap =
            new LiteTreemap({0, 14, 200, 200}, drawer, *w.t, "name", "size", "previous", "size");
        column_of<std::string>* names = treemap->nameColumn();
        names->set(0) = "root";
        names->set(alpha) = "alpha";
        names->set(be) = "be";
        names->set(c) = "c";
        speed = new LiteSpeed(treemap, {0, 0, 200, 14}, font);
        ASSERT_TRUE(testing_support::use_gl_window(256, 64));
    }
    // Rendering still queued when the program exits is run by the GL
    // library's own exit handlers, after its code generator is gone: finish
    // it here.
    void TearDown() override { glFinish(); }
    void pointAt(unsigned node) { treemap->getPathPopup()->setNode(static_cast<int>(node)); }
    void draw() {
        font->drawn.clear();
        RenderContext context;
        speed->drawSelf(&context);
    }
    void click(float x) { speed->onRelease(make_event(x, 5)); }
};

TEST_F(SpeedMonitor, BreadcrumbsFromTheRootDownToThePointedNode) {
    pointAt(c);
    draw();
    EXPECT_EQ(speed->getPositions(), (std::vector<float>{0, 25, 56, 69, 76}));
    EXPECT_EQ(speed->getCrumbs(), (std::vector<unsigned>{0, alpha, be, c}));
    ASSERT_EQ(font->drawn.size(), 5u);
    // The speed text first, right-aligned on the baseline above the descent.
    const std::string text =
        LiteSpeed::speedText(treemap->getFramesPerSecond(), treemap->getCount());
    EXPECT_EQ(font->drawn[0].text, text);
    EXPECT_FLOAT_EQ(font->drawn[0].x, 200 - 6.0f * static_cast<float>(text.size()));
    EXPECT_FLOAT_EQ(font->drawn[0].y, 2);
    const char* names[] = {"root", "alpha", "be", "c"};
    const float xs[] = {1, 26, 57, 70};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(font->drawn[i + 1].text, names[i]);
        EXPECT_FLOAT_EQ(font->drawn[i + 1].x, xs[i]);
        EXPECT_FLOAT_EQ(font->drawn[i + 1].y, 2);
    }
    // White strip, a black one-pixel separator at the end of each crumb.
    EXPECT_EQ(read_pixel(10, 5)[0], 255);
    EXPECT_EQ(read_pixel(24, 5)[0], 0);
    EXPECT_EQ(read_pixel(25, 5)[0], 255);
    EXPECT_EQ(read_pixel(55, 13)[0], 0);
    EXPECT_EQ(read_pixel(75, 0)[0], 0);
    EXPECT_EQ(read_pixel(150, 5)[0], 255);
    EXPECT_EQ(read_pixel(210, 5)[0], 0);  // nothing outside the strip
}

TEST_F(SpeedMonitor, ClickChoosesTheCrumbLeftOfThePointer) {
    pointAt(c);
    draw();
    struct Case {
        float x;
        int root;
    };
    // Each click starts from a display root of 0 (alpha for the ones that
    // should go back to 0); a start position belongs to the crumb before.
    const Case cases[] = {{30, 1}, {56, 1}, {57, 2}, {75.5f, 3}, {26, 1}, {80, 0}, {25, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "x " << k.x);
        treemap->setRoot(k.root == 0 ? static_cast<int>(alpha) : 0);
        click(k.x);
        EXPECT_EQ(treemap->getRoot(), static_cast<unsigned>(k.root));
    }
    // Left of the first crumb: nothing happens.
    treemap->setRoot(static_cast<int>(be));
    click(0);
    EXPECT_EQ(treemap->getRoot(), be);
    click(-3);
    EXPECT_EQ(treemap->getRoot(), be);
}

TEST_F(SpeedMonitor, BeforeAnyNodeIsFoundOnlyTheRootShows) {
    draw();
    EXPECT_EQ(speed->getPositions(), (std::vector<float>{0, 25}));
    ASSERT_EQ(font->drawn.size(), 2u);
    EXPECT_EQ(font->drawn[1].text, "root");
    treemap->setRoot(static_cast<int>(alpha));
    click(30);
    EXPECT_EQ(treemap->getRoot(), 0u);
}

TEST_F(SpeedMonitor, CrumbsStopAtTheRightEdge) {
    speed->setBounds({0, 0, 60, 14});
    pointAt(c);
    draw();
    // "be" still starts inside (56 < 60) and ends past the edge; "c" does not.
    EXPECT_EQ(speed->getPositions(), (std::vector<float>{0, 25, 56, 69}));
    EXPECT_EQ(font->drawn.back().text, "be");
    // A click on the last crumb drawn chooses its node, not the pointed one.
    click(60);
    EXPECT_EQ(treemap->getRoot(), be);
    click(70);
    EXPECT_EQ(treemap->getRoot(), 0u);
}

TEST_F(SpeedMonitor, PickingPaintsTheStripOnlyAndTheRoleIsThreeStates) {
    RenderContext picking;
    picking.picking = true;
    pointAt(c);
    speed->drawSelf(&picking);
    EXPECT_TRUE(font->drawn.empty());
    EXPECT_TRUE(speed->getPositions().empty());
    click(30);  // nothing drawn yet: nothing to click
    EXPECT_EQ(treemap->getRoot(), 0u);

    EXPECT_EQ(speed->getInteractor("3States", false), static_cast<Interactor3States*>(speed));
    EXPECT_EQ(speed->getInteractor("3States", true), nullptr);
    EXPECT_EQ(speed->getInteractor("EnterLeave", false), nullptr);
    auto* copy = dynamic_cast<LiteSpeed*>(speed->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTreemap(), treemap);
    EXPECT_EQ(copy->getFont(), font);
    EXPECT_EQ(copy->getBounds(), speed->getBounds());
}

TEST(LiteSpeedText, FormatsRateSecondsPerFrameAndCount) {
    EXPECT_EQ(LiteSpeed::speedText(1000, 5), "Speed: 1000.000fps/0.001spf 5 items");
    EXPECT_EQ(LiteSpeed::speedText(0.5f, 0), "Speed: 0.500fps/2.000spf 0 items");
    EXPECT_EQ(LiteSpeed::speedText(40, 123456), "Speed: 40.000fps/0.025spf 123456 items");
    // Nothing drawn yet: no infinite seconds per frame.
    EXPECT_EQ(LiteSpeed::speedText(0, 0), "Speed: 0.000fps/0.000spf 0 items");
}

}  // namespace
}  // namespace lumara
