#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "drawing/FastDrawer.h"
#include "drawing/LabelTreemap.h"
#include "drawing/LiteTreemap.h"
#include "lite/LiteButton.h"
#include "lite/LiteFrame.h"
#include "lite/LiteLabel.h"
#include "table/observable_tree.h"
#include "tests/lite/lite_helpers.h"
#include "tests/support/capture.h"
#include "tests/support/gl_context.h"
#include "tests/support/rooted.h"

namespace lumara {
namespace {

using testing_support::capture_stdout;
using testing_support::FixedMetricsFont;
using testing_support::make_event;

// Every character 6 wide, labels 10 high (ascent 8, descent 2).
Font* fixed_font() {
    static Font* font = new FixedMetricsFont("fixed");
    return font;
}

// A layer without a treemap: enough for placement, which needs the font and
// the root's box only.
LabelTreemap* placer(const box& rootBox) {
    auto* l = new LabelTreemap(nullptr, "name", fixed_font());
    l->setPathBoxes({rootBox});
    return l;
}

TEST(LabelTreemapPlacement, CandidateOrderDependsOnWhetherTheLabelFits) {
    // "abc" is 18 x 10.
    const box wide{0, 0, 200, 100};
    struct Case {
        const char* what;
        box root, b;
        bool placed;
        box want;
    } cases[] = {
        {"fits: inside, top left", wide, {40, 20, 100, 80}, true, {40, 70, 58, 80}},
        {"exactly as large: inside", wide, {40, 20, 58, 30}, true, {40, 20, 58, 30}},
        {"too narrow: right of the box, top aligned",
         wide,
         {50, 50, 60, 100},
         true,
         {60, 90, 78, 100}},
        {"too low: right of the box, top aligned",
         wide,
         {50, 50, 100, 55},
         true,
         {100, 45, 118, 55}},
        {"right of the box is outside the root: back inside, top left",
         wide,
         {180, 0, 190, 100},
         true,
         {180, 90, 198, 100}},
        {"the root's box itself, edges included",
         {0, 0, 18, 10},
         {0, 0, 18, 10},
         true,
         {0, 0, 18, 10}},
        {"nowhere inside the root", wide, {190, 0, 200, 100}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LabelTreemap* l = placer(c.root);
        EXPECT_EQ(l->placeLabel("abc", c.b), c.placed);
        if (c.placed) {
            ASSERT_EQ(l->getPlaced().size(), 1u);
            EXPECT_BOX(c.want, l->getPlaced().back());
        } else {
            EXPECT_TRUE(l->getPlaced().empty());
        }
    }
}

TEST(LabelTreemapPlacement, TakenCornersAreSkippedButTouchingIsNoOverlap) {
    LabelTreemap* l = placer({0, 0, 200, 100});
    const box b{0, 0, 100, 100};
    // The same box four times: TL, BL, TR, BR, then nothing is left.
    const box want[] = {{0, 90, 18, 100}, {0, 0, 18, 10}, {100, 90, 118, 100}, {100, 0, 118, 10}};
    for (const box& w : want) {
        ASSERT_TRUE(l->placeLabel("abc", b));
        EXPECT_BOX(w, l->getPlaced().back());
    }
    EXPECT_FALSE(l->placeLabel("abc", b));
    EXPECT_EQ(l->getPlaced().size(), 4u);
    // A box starting where the first label ends: its top-left corner only
    // touches that label and is taken.
    ASSERT_TRUE(l->placeLabel("abc", {18, 50, 60, 100}));
    EXPECT_BOX(box{18, 90, 36, 100}, l->getPlaced().back());
}

// Root 0 -> 1 -> 2 -> 3 named "root", "alpha", "beta", "gamma", and a
// treemap over it.
struct LabelTreemapChain : testing_support::RootedTest {
    ObservableTree* tree = new ObservableTree(10);
    column_of<std::string>* names = new column_of<std::string>("name", 10, "");
    column_of<float>* color = new column_of<float>("color");
    LiteTreemap* treemap = nullptr;
    LabelTreemap* labels = nullptr;

    void SetUp() override {
        tree->add_column(names);
        tree->add_column(color);
        names->set(0) = "root";
        const char* texts[] = {"alpha", "beta", "gamma"};
        unsigned parent = 0;
        for (const char* t : texts) {
            parent = tree->add_node(parent);
            names->set(parent) = t;
        }
        treemap =
            new LiteTreemap({0, 0, 400, 300}, nullptr, new FastDrawer(*tree, color, 64), nullptr,
                            *tree, "name", "size", "previous", "color", nullptr, nullptr, nullptr);
        labels = new LabelTreemap(treemap, "name", fixed_font());
    }

    // The display root's box first, the node under the pointer's last.
    void point(int node, std::vector<box> path) {
        labels->setCurrentNode(node);
        labels->setPathBoxes(path);
        labels->updateLabels();
    }

    LiteButton* button(int i) const { return dynamic_cast<LiteButton*>(labels->getChild(i)); }
};

// Boxes of 0, 1, 2, 3: each ancestor shares the top-left corner of the next.
const std::vector<box> chainBoxes = {
    {0, 0, 400, 300}, {0, 0, 200, 300}, {0, 150, 200, 300}, {0, 150, 100, 300}};

TEST_F(LabelTreemapChain, DeepestAncestorFirstStoppingAtTheTreeRoot) {
    point(3, chainBoxes);
    // "gamma" takes the shared corner; "beta" (24 wide) and "alpha" (30) move
    // to the bottom of their boxes. Node 0 gets no label.
    EXPECT_EQ(labels->getLabelNodes(), (std::vector<int>{3, 2, 1}));
    const std::vector<box> want = {{0, 290, 30, 300}, {0, 150, 24, 160}, {0, 0, 30, 10}};
    ASSERT_EQ(labels->getPlaced().size(), want.size());
    const char* texts[] = {"gamma", "beta", "alpha"};
    ASSERT_EQ(labels->getChildCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_BOX(want[i], labels->getPlaced()[i]);
        LiteButton* b = button(i);
        ASSERT_NE(b, nullptr);
        auto* frame = dynamic_cast<LiteFrame*>(b->getContent());
        ASSERT_NE(frame, nullptr);
        auto* label = dynamic_cast<LiteLabel*>(frame->getContent());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getText(), texts[i]);
        EXPECT_EQ(frame->getWidth(), 2.0f);
        const box fb = frame->getBounds();
        EXPECT_EQ(fb.xmin, want[i].xmin);
        EXPECT_EQ(fb.ymin, want[i].ymin);
    }

    // The next update replaces the labels; a path shorter than the chain
    // labels only the nodes that have a box.
    point(3, {chainBoxes[2], chainBoxes[3]});
    EXPECT_EQ(labels->getLabelNodes(), (std::vector<int>{3, 2}));
    EXPECT_EQ(labels->getChildCount(), 2);
    EXPECT_EQ(labels->getPlaced().size(), 2u);
}

TEST_F(LabelTreemapChain, WithoutNameColumnOrPathThePreviousLabelsStay) {
    point(3, chainBoxes);
    ASSERT_EQ(labels->getChildCount(), 3);
    Lite* first = labels->getChild(0);

    point(2, {});  // no path boxes
    EXPECT_EQ(labels->getChildCount(), 3);
    EXPECT_EQ(labels->getChild(0), first);

    tree->remove_column(static_cast<size_t>(tree->index_of_column("name")));
    point(2, {chainBoxes[0], chainBoxes[1], chainBoxes[2]});
    EXPECT_EQ(labels->getChildCount(), 3);
    EXPECT_EQ(labels->getChild(0), first);
    EXPECT_EQ(labels->getLabelNodes(), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(labels->getPlaced().size(), 3u);
}

TEST_F(LabelTreemapChain, ANodeBeyondTheNameColumnHasAnEmptyName) {
    const size_t rows = names->size();
    point(50, {chainBoxes[0], chainBoxes[1]});
    ASSERT_EQ(labels->getChildCount(), 1);
    EXPECT_EQ(labels->getLabelNodes(), std::vector<int>{50});
    auto* frame = dynamic_cast<LiteFrame*>(button(0)->getContent());
    EXPECT_EQ(dynamic_cast<LiteLabel*>(frame->getContent())->getText(), "");
    EXPECT_EQ(names->size(), rows);
}

TEST_F(LabelTreemapChain, ClickingALabelMakesItsNodeTheRoot) {
    point(3, chainBoxes);
    ASSERT_EQ(treemap->getRoot(), 0u);
    // A click on "beta": press and release inside the button.
    LiteButton* beta = button(1);
    const box b = beta->getBounds();
    const std::string out = capture_stdout([&] {
        ASSERT_TRUE(beta->press(make_event(b.xmin + 1, b.ymin + 1)));
        beta->release(make_event(b.xmin + 1, b.ymin + 1));
    });
    EXPECT_EQ(out, "changed called\nfound root=2\n");
    EXPECT_EQ(treemap->getRoot(), 2u);

    // Some other observable is no label of this layer.
    auto* stranger = new LiteButton(
        new LiteLabel("x", 0, fixed_font(), Color::black, Color::transparent, Color::white));
    const std::string other = capture_stdout([&] { labels->changed(stranger); });
    EXPECT_EQ(other, "changed called\nfound no root\n");
    EXPECT_EQ(treemap->getRoot(), 2u);
}

TEST(LabelTreemapDrawing, OutlinesThePathBoxesInWhite) {
    ASSERT_TRUE(testing_support::use_gl_window(128, 128));
    LabelTreemap* l = placer({10.5f, 10.5f, 100.5f, 90.5f});
    l->setPathBoxes({{10.5f, 10.5f, 100.5f, 90.5f}, {40.5f, 30.5f, 70.5f, 60.5f}});
    RenderContext context;
    l->render(&context);
    glFinish();
    using Pixel = std::array<uint8_t, 4>;
    const Pixel white{255, 255, 255, 255};
    const Pixel black{0, 0, 0, 255};
    EXPECT_EQ(testing_support::read_pixel(50, 10), white);   // outer box, bottom edge
    EXPECT_EQ(testing_support::read_pixel(100, 50), white);  // outer box, right edge
    EXPECT_EQ(testing_support::read_pixel(40, 45), white);   // inner box, left edge
    EXPECT_EQ(testing_support::read_pixel(55, 60), white);   // inner box, top edge
    EXPECT_EQ(testing_support::read_pixel(55, 45), black);   // inside the inner box
    EXPECT_EQ(testing_support::read_pixel(25, 75), black);   // between the outlines
}

}  // namespace
}  // namespace lumara
