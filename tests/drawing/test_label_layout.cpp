// Label placement: stacking, columns beside the focus circle, pushing labels
// back inside, and the leader line of a displaced label.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "drawing/LabelLayout.h"
#include "drawing/LiteDisplacedLabel.h"
#include "tests/lite/lite_helpers.h"
#include "tests/support/gl_context.h"
#include "tests/support/rooted.h"

namespace lumara {
namespace {

// Every character 6 wide; ascent 8 and descent 2, so a label is 10 high.
class TenHighFont : public testing_support::FixedMetricsFont {
  public:
    TenHighFont() : FixedMetricsFont("ten high", 0, 2) {}
};

using Point = Lite::Point;
using Leader = std::vector<Point>;

// Labels made through label() are appended to all, so bottoms() lists their lower edges in order
// of creation, whatever order a layout stacks them in.
class LabelLayoutTest : public testing_support::RootedTest {
  protected:
    LiteDisplacedLabel* label(const std::string& text, float x, float y) {
        auto* l = new LiteDisplacedLabel(text, {x, y}, LiteLabel::AlignCenter, font, Color::white,
                                         Color::transparent, Color::black);
        all.push_back(l);
        return l;
    }
    std::vector<float> bottoms() const {
        std::vector<float> ys;
        for (auto* l : all) ys.push_back(l->getBounds().ymin);
        return ys;
    }

    Font* font = new TenHighFont();
    LabelLayout::LabelList all;
};

TEST_F(LabelLayoutTest, DisplacedLabelStartsCentredOnItsAnchor) {
    // The box is 88 to 112 wide around x 100; its height of 10 centred on 50 would start at 45,
    // and the descent of 2 lifts it to 47. Until a layout runs, the leader holds the anchor alone.
    auto* l = label("abcd", 100, 50);
    // 24 wide, centred; the centre less the descent lies on the anchor.
    EXPECT_EQ((box{88, 47, 112, 57}), l->getBounds());
    EXPECT_EQ((Leader{{100, 50}}), l->getLeader());
    EXPECT_EQ(1.0f, l->getAlphaFactor());
    auto* copy = dynamic_cast<LiteDisplacedLabel*>(l->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(l->getBounds(), copy->getBounds());
    EXPECT_EQ("abcd", copy->getText());
    EXPECT_EQ((Point{100, 50}), copy->getAnchor());
}

TEST_F(LabelLayoutTest, BaseOperationsAndEmptyList) {
    // An empty list still returns 1 and still stores the focus and radius, while getLabel gives
    // null for an index outside the list, negative ones included.
    auto* layout = new LabelLayoutRect(box{0, 0, 200, 200}, false);
    EXPECT_EQ(0, layout->getLabelCount());
    EXPECT_EQ(nullptr, layout->getLabel(0));
    EXPECT_EQ(1, layout->layoutLabels({}, {50, 60}, 7));
    EXPECT_EQ((Point{50, 60}), layout->getFocus());
    EXPECT_EQ(7.0f, layout->getRadius());

    LabelLayout::LabelList list{label("a", 1, 1), label("b", 2, 2)};
    layout->setLabels(list);
    list.clear();  // the layout holds its own copy
    EXPECT_EQ(2, layout->getLabelCount());
    EXPECT_EQ(all[1], layout->getLabel(1));
    EXPECT_EQ(nullptr, layout->getLabel(2));
    EXPECT_EQ(nullptr, layout->getLabel(-1));
    EXPECT_FALSE(layout->getKeepOffsets());
    layout->setKeepOffsets(true);
    EXPECT_TRUE(layout->getKeepOffsets());
}

// The mean anchor height is 102 and three labels are 30 high, so the stack starts at 102 - 15 =
// 87. Rising anchors 100, 102 and 104 get 87, 97 and 107, which bottoms() reports in creation
// order as 107, 87, 97. The anchors lie right of the focus, so the column starts at 100 + 20 =
// 120.
TEST_F(LabelLayoutTest, CrowdIsCentredOnMeanAnchorHeight) {
    // Given out of order: the column is sorted by anchor height.
    label("ab", 110, 104);
    label("ab", 110, 100);
    label("ab", 110, 102);
    auto* layout = new LabelLayoutRect(box{0, 0, 1000, 1000}, false);
    EXPECT_EQ(1, layout->layoutLabels(all, {100, 100}, 20));
    EXPECT_EQ((std::vector<float>{107, 87, 97}), bottoms());
    for (auto* l : all) {
        EXPECT_EQ(LiteLabel::AlignLeft, l->getAlignment());
        EXPECT_EQ(120, l->getBounds().xmin);
        EXPECT_EQ(12, l->getBounds().width());
    }
    // The leader runs from the anchor to the lower left corner of the moved label, so it slants
    // from height 100 down to 87.
    EXPECT_EQ((Leader{{110, 100}, {120, 87}}), all[1]->getLeader());
}

TEST_F(LabelLayoutTest, StackingCases) {
    struct Case {
        const char* name;
        std::vector<float> anchors;
        float ymin;
        std::vector<float> want;
    };
    // A label with room keeps its bottom on its anchor; only overlapping ones form a crowd centred
    // on their mean. Anchors 100, 101, 119, 120 first give stacks of 90.5 to 110.5 and 109.5 to
    // 129.5; these overlap, so they join around 110 and start at 90. With 1, 2, 3 the crowd spans
    // -13 to 17: a label at 17 only touches it, one at 12 is drawn in.
    const std::vector<Case> cases = {
        {"merged crowd raised to the bottom edge", {5, 6}, 0, {0, 10}},
        {"a crowd just touching the next label leaves it", {1, 2, 3, 17}, -1000, {-13, -3, 7, 17}},
        {"room for everyone: anchors kept", {10, 40, 70}, 0, {10, 40, 70}},
        {"single label below the edge is lifted", {-30}, 0, {0}},
        {"two crowds merging over passes", {100, 101, 119, 120}, 0, {90, 100, 110, 120}},
        {"a crowd at the bottom pushes the next one up",
         {1, 2, 3, 12},
         -1000,
         {-15.5f, -5.5f, 4.5f, 14.5f}},
        {"fractional anchors are truncated for the mean", {10.9f, 11.9f}, 0, {0.5f, 10.5f}},
    };
    // The anchors of each case rise, so creation order equals stacking order and neighbours in the
    // list can be compared directly. They all lie at x 300, right of the focus at 200, which keeps
    // them in one column.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        all.clear();
        for (float y : c.anchors) label("xy", 300, y);
        auto* layout = new LabelLayoutRect(box{0, c.ymin, 1000, 1000}, false);
        layout->layoutLabels(all, {200, 0}, 50);
        EXPECT_EQ(c.want, bottoms());
        // Never overlapping, never below the bounds.
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_GE(all[i]->getBounds().ymin, c.ymin);
            if (i > 0) {
                EXPECT_GE(all[i]->getBounds().ymin, all[i - 1]->getBounds().ymax);
            }
        }
    }
}

// A left column is as wide as its widest label, and its labels start at the column's left edge.
// The leader therefore goes to the circle's side at 100 - 30 = 70 first and then on to the label's
// own right edge: 52 for the narrow label, 70 again for the widest. On the right the labels start
// at the circle, so one point after the anchor is enough.
TEST_F(LabelLayoutTest, TwoColumnsWithLeadersToTheCircle) {
    auto* a = label("a", 90, 50);     // left, 6 wide
    auto* b = label("abcd", 80, 80);  // left, 24 wide
    auto* c = label("abc", 100, 60);  // on the focus x: right
    auto* layout = new LabelLayoutRect(box{0, 0, 400, 400}, false);
    layout->layoutLabels(all, {100, 70}, 30);
    // Left column: x = 100 - 30 - 24 = 46.
    EXPECT_EQ((box{46, 50, 52, 60}), a->getBounds());
    EXPECT_EQ((box{46, 80, 70, 90}), b->getBounds());
    EXPECT_EQ((Leader{{90, 50}, {70, 50}, {52, 50}}), a->getLeader());
    EXPECT_EQ((Leader{{80, 80}, {70, 80}, {70, 80}}), b->getLeader());
    // Right column starts on the circle.
    EXPECT_EQ((box{130, 60, 148, 70}), c->getBounds());
    EXPECT_EQ((Leader{{100, 60}, {130, 60}}), c->getLeader());
}

// The right column would span 190 to 226, beyond the edge at 200, so its labels join the left one.
// The leader still passes x 170 at the circle's side, even for an anchor at 150, before ending at
// the label's right edge, such as 134 + 12 = 146.
TEST_F(LabelLayoutTest, OneSideTooNarrowPutsEveryLabelOnTheOther) {
    // Focus near the right edge: the right column cannot fit.
    auto* high = label("abcdef", 195, 90);  // right, 36 wide
    auto* low = label("ab", 150, 20);       // left
    auto* mid = label("abc", 190, 50);      // right
    auto* layout = new LabelLayoutRect(box{0, 0, 200, 200}, false);
    layout->layoutLabels(all, {180, 50}, 10);
    // One left column, width max(12, 36): x = 180 - 10 - 36 = 134.
    for (auto* l : all) EXPECT_EQ(134, l->getBounds().xmin);
    EXPECT_EQ((std::vector<float>{90, 20, 50}), bottoms());
    EXPECT_EQ((Leader{{195, 90}, {170, 90}, {170, 90}}), high->getLeader());
    EXPECT_EQ((Leader{{150, 20}, {170, 20}, {146, 20}}), low->getLeader());
    EXPECT_EQ((Leader{{190, 50}, {170, 50}, {152, 50}}), mid->getLeader());

    // Mirrored: focus near the left edge sends everything right.
    all.clear();
    auto* l1 = label("abcdef", 5, 30);
    auto* l2 = label("ab", 40, 31);
    // A left column would start at 20 - 10 - 36 = -26, so both labels go right, to x 30. Their
    // anchors 30 and 31 are too close, and the pair is stacked from 30.5 - 10 = 20.5.
    layout = new LabelLayoutRect(box{0, 0, 200, 200}, false);
    layout->layoutLabels(all, {20, 50}, 10);
    EXPECT_EQ((box{30, 20.5f, 66, 30.5f}), l1->getBounds());
    EXPECT_EQ((box{30, 30.5f, 42, 40.5f}), l2->getBounds());
}

// The left column would start at 50 - 20 - 60 = -30 and is moved to 0; the right one would end at
// 130 and is moved back to end at 100. Staying in bounds wins over keeping clear of the circle,
// and the columns may overlap in x.
TEST_F(LabelLayoutTest, NeitherSideFitsClampsBothColumnsToTheBounds) {
    auto* l = label("abcdefghij", 40, 50);  // 60 wide
    auto* r = label("abcdefghij", 60, 50);
    auto* layout = new LabelLayoutRect(box{0, 0, 100, 100}, false);
    layout->layoutLabels(all, {50, 50}, 20);
    EXPECT_EQ(0, l->getBounds().xmin);
    EXPECT_EQ(40, r->getBounds().xmin);
    EXPECT_EQ(100, r->getBounds().xmax);
}

// With offsets kept, a label's distance in x from the focus is added to the column's start: 110 +
// 5 = 115 and 110 + 25 = 135. The column must be wide enough for the farthest label, or that label
// would leave the bounds; in the tight case it ends exactly at 128 + 12 = 140.
TEST_F(LabelLayoutTest, KeepOffsetsWidensTheColumnAndShiftsLabels) {
    auto* near = label("ab", 105, 40);  // offset 5
    auto* far = label("ab", 125, 60);   // offset 25
    auto* layout = new LabelLayoutRect(box{0, 0, 1000, 1000}, true);
    layout->layoutLabels(all, {100, 50}, 10);
    EXPECT_EQ(115, near->getBounds().xmin);
    EXPECT_EQ(135, far->getBounds().xmin);
    EXPECT_EQ((Leader{{125, 60}, {135, 60}}), far->getLeader());

    // Neither side fits; the right column of width 12 + 25 = 37 is set
    // against the right edge: x = 140 - 37.
    all.clear();
    near = label("ab", 105, 40);
    far = label("ab", 125, 60);
    auto* tight = new LabelLayoutRect(box{100, 0, 140, 1000}, true);
    tight->layoutLabels(all, {100, 50}, 10);
    EXPECT_EQ(103 + 5, near->getBounds().xmin);
    EXPECT_EQ(103 + 25, far->getBounds().xmin);
}

// Each label is shifted just far enough, separately in x and y. The corner label starts as 92 to
// 104 by 96 to 106 and moves by -4 and -6. Labels may overlap afterwards, as the two at the left
// edge do.
TEST_F(LabelLayoutTest, SimpleLayoutPushesLabelsBackInside) {
    auto* inside = label("ab", 50, 50);
    auto* touching = label("ab", 6, 50);    // xmin exactly on the edge
    auto* leftOut = label("abcd", 2, 50);   // xmin -10
    auto* cornerOut = label("ab", 98, 99);  // sticks out right and at the top
    auto* below = label("ab", 50, -20);
    // Taken before the layout runs, because layoutLabels moves the labels themselves.
    const box before = inside->getBounds();
    auto* layout = new LabelLayoutSimple(box{0, 0, 100, 100});
    EXPECT_EQ(1, layout->layoutLabels(all, {0, 0}, 0));
    EXPECT_EQ(before, inside->getBounds());
    EXPECT_EQ((box{0, 47, 12, 57}), touching->getBounds());
    EXPECT_EQ((box{0, 47, 24, 57}), leftOut->getBounds());
    EXPECT_EQ((box{88, 90, 100, 100}), cornerOut->getBounds());
    EXPECT_EQ((box{44, 0, 56, 10}), below->getBounds());
    // Only moved: alignment and leader untouched.
    EXPECT_EQ(LiteLabel::AlignCenter, leftOut->getAlignment());
    EXPECT_EQ(1u, leftOut->getLeader().size());
}

// The text is empty, so the leader alone leaves pixels. At y 30.5 it runs through the middle of
// pixel row 30, which makes row 30 the white line and row 31 the red halo.
TEST_F(LabelLayoutTest, LeaderIsDrawnWithHaloUnlessAlphaFactorIsZero) {
    ASSERT_TRUE(testing_support::use_gl_window(64, 64));
    auto* l = new LiteDisplacedLabel("", {10, 30.5f}, LiteLabel::AlignCenter, font,
                                     Color{255, 255, 255, 255}, Color::transparent,
                                     Color{255, 0, 0, 255});
    l->addLeaderPoint({50, 30.5f});
    RenderContext context{false};
    l->render(&context);
    EXPECT_EQ(255, testing_support::read_pixel(30, 30)[1]);  // text colour on the line
    const auto halo = testing_support::read_pixel(30, 31);   // halo beside it
    EXPECT_EQ(255, halo[0]);
    EXPECT_EQ(0, halo[1]);
    EXPECT_EQ(0, testing_support::read_pixel(30, 40)[0]);

    ASSERT_TRUE(testing_support::use_gl_window(64, 64));
    l->setAlphaFactor(0);
    l->render(&context);
    const std::vector<uint8_t> pixels = testing_support::read_pixels(64, 64);
    // Four bytes per pixel: red would reveal either the halo or the line, green the line. The
    // first render's pixels must be gone by now, or this scan would find them.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(0, pixels[i]) << "pixel " << i / 4;
        ASSERT_EQ(0, pixels[i + 1]) << "pixel " << i / 4;
    }
}

}  // namespace
}  // namespace lumara
