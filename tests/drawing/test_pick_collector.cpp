#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/LayoutAlgorithms.h"
#include "drawing/PickCollector.h"
#include "tests/drawing/drawing_fixtures.h"
#include "tests/lite/lite_helpers.h"
#include "tests/support/gl_context.h"
#include "tests/support/rooted.h"

namespace lumara {
namespace {

using testing_support::sameBox;
using testing_support::WeightedTree;

// Root 0 with children 1 (which has child 3) and 2 (a leaf).
struct SmallTree {
    WeightedTree w;
    BorderDrawer border{*w.t};
    SmallTree() {
        w.size->set(0) = 3;
        w.add(0, 2);  // 1
        w.add(0, 1);  // 2
        w.add(1, 2);  // 3
    }
};

struct AcceptCase {
    const char* what;
    box clip;
    unsigned labelDepth;
    bool labelAll;
    box b;
    unsigned node, depth;
    bool accepted, labelled, picked;
};

// The pointer is at (5, 5) in every case.
TEST(PickCollector, AcceptTable) {
    const box none{};
    const box clip{0, 0, 10, 10};
    const AcceptCase cases[] = {
        {"less than a whole pixel wide, over the pointer",
         none,
         1,
         false,
         {5, 0, 5.9f, 10},
         1,
         1,
         false,
         false,
         false},
        {"less than a whole pixel tall",
         none,
         1,
         false,
         {0, 5, 10, 5.5f},
         1,
         1,
         false,
         false,
         false},
        {"0.6 wide across a pixel boundary",
         none,
         1,
         false,
         {4.7f, 0, 5.3f, 10},
         2,
         1,
         true,
         false,
         true},
        {"pointer on the corner", none, 1, false, {5, 5, 9, 9}, 3, 2, true, false, true},
        {"labelled at the label depth, not descended",
         none,
         1,
         false,
         {20, 20, 30, 30},
         1,
         1,
         false,
         true,
         false},
        {"a leaf gets no label", none, 1, false, {20, 20, 30, 30}, 2, 1, false, false, false},
        {"a leaf gets a label with label-all",
         none,
         1,
         true,
         {20, 20, 30, 30},
         2,
         1,
         false,
         true,
         false},
        {"above the label depth: descended",
         none,
         1,
         false,
         {20, 20, 30, 30},
         0,
         0,
         true,
         false,
         false},
        {"largest label depth: descended, never labelled",
         none,
         UINT_MAX,
         true,
         {20, 20, 30, 30},
         1,
         1,
         true,
         false,
         false},
        {"labelled and picked", none, 1, false, {0, 0, 10, 10}, 1, 1, true, true, true},
        {"clip touching along an edge", clip, 1, true, {10, 0, 20, 10}, 1, 1, false, false, false},
        {"clip touching along the top", clip, 1, true, {0, 10, 20, 20}, 1, 1, false, false, false},
        {"clip overlapping: labelled, no picking",
         clip,
         1,
         false,
         {0, 0, 20, 10},
         1,
         1,
         true,
         true,
         false},
        {"clip overlapping below the label depth",
         clip,
         1,
         false,
         {0, 0, 20, 10},
         3,
         2,
         true,
         false,
         false},
        {"clip and a sub-pixel box", clip, 1, false, {5, 0, 5.9f, 10}, 1, 1, false, false, false},
    };
    SmallTree t;
    for (const AcceptCase& c : cases) {
        SCOPED_TRACE(c.what);
        PickCollector collector(t.border);
        collector.setPickPoint(5, 5);
        collector.setClipBox(c.clip);
        collector.setLabelDepth(c.labelDepth);
        collector.setLabelAll(c.labelAll);
        EXPECT_EQ(collector.accept(c.b, c.node, c.depth), c.accepted);
        if (c.labelled) {
            ASSERT_EQ(collector.getLabelNodes(), std::vector<unsigned>{c.node});
            EXPECT_EQ(collector.getAnchors()[0].x, (c.b.xmin + c.b.xmax) / 2);
            EXPECT_EQ(collector.getAnchors()[0].y, (c.b.ymin + c.b.ymax) / 2);
        } else {
            EXPECT_TRUE(collector.getLabelNodes().empty());
            EXPECT_TRUE(collector.getAnchors().empty());
        }
        EXPECT_EQ(collector.getPicked(), c.picked ? c.node : 0u);
        ASSERT_EQ(collector.getPath().size(), c.picked ? 1u : 0u);
        if (c.picked) {
            EXPECT_TRUE(sameBox(collector.getPath()[0], c.b));
        }
    }
}

TEST(PickCollector, PickPointKeepsThePathAndResetForgetsIt) {
    SmallTree t;
    PickCollector collector(t.border);
    EXPECT_EQ(collector.getPickX(), -1);
    EXPECT_EQ(collector.getPickY(), -1);
    collector.setPickPoint(5, 5);
    collector.setLabelAll(true);
    EXPECT_TRUE(collector.accept({0, 0, 10, 10}, 2, 1));
    ASSERT_EQ(collector.getAnchors().size(), 1u);

    collector.setPickPoint(50, 60);
    EXPECT_TRUE(collector.getAnchors().empty());
    EXPECT_TRUE(collector.getLabelNodes().empty());
    EXPECT_EQ(collector.getPicked(), 2u);
    std::vector<box> copy = collector.pathCopy();
    ASSERT_EQ(copy.size(), 1u);

    collector.reset();
    EXPECT_EQ(collector.getPicked(), 0u);
    EXPECT_TRUE(collector.getPath().empty());
    EXPECT_EQ(copy.size(), 1u);  // the copy is the caller's
    EXPECT_EQ(collector.getPickX(), 50);
}

// The collector is the drawer of the real layout: insets by the border rule
// and picks on the boxes as they were before their own inset.
struct LaidOut {
    WeightedTree w;
    BorderDrawer border{*w.t};
    PickCollector collector{border};

    int run(box bounds) {
        LayoutInput in;
        in.t = w.t;
        in.bounds = bounds;
        in.weights.current = w.size->values.data();
        in.weights.currentSize = w.size->values.size();
        collector.reset();
        return layoutSquarified<false>(in, collector, true);
    }
};

// Two equal leaves in {0, 0, 20, 10} once the root's border is taken off:
// {0, 0, 10, 10} and {10, 0, 20, 10}; the pointer sits on their shared edge.
TEST(PickCollector, SharedEdgePicksBothInVisitingOrder) {
    LaidOut l;
    const std::vector<unsigned> kids = l.w.fan(2, {1, 1});
    l.collector.setPickPoint(10, 5);
    EXPECT_EQ(l.run({-1, 0, 20, 11}), 3);
    ASSERT_EQ(l.collector.getPath().size(), 3u);
    EXPECT_TRUE(sameBox(l.collector.getPath()[0], {-1, 0, 20, 11}));
    EXPECT_TRUE(sameBox(l.collector.getPath()[1], {0, 0, 10, 10}));
    EXPECT_TRUE(sameBox(l.collector.getPath()[2], {10, 0, 20, 10}));
    EXPECT_EQ(l.collector.getPicked(), kids[1]);
    EXPECT_TRUE(l.collector.getAnchors().empty());  // leaves only
}

// Children 1 and 3 have children of their own, 2 does not. With the pointer
// outside, only the label depth is visited: 1 and 3 get labels at their box
// centres, nothing is picked and the path stays empty.
TEST(PickCollector, LabelsOnlyForChildrenWithChildrenAndNothingPickedOutside) {
    LaidOut l;
    const std::vector<unsigned> kids = l.w.fan(12, {4, 4, 4});
    const unsigned deep1 = l.w.add(kids[0], 4);
    l.w.add(kids[2], 4);
    l.collector.setPickPoint(-5, -5);
    EXPECT_EQ(l.run({-1, 0, 12, 5}), 1);  // the root only: its children are refused
    EXPECT_EQ(l.collector.getPicked(), 0u);
    EXPECT_TRUE(l.collector.getPath().empty());
    ASSERT_EQ(l.collector.getLabelNodes(), (std::vector<unsigned>{kids[0], kids[2]}));
    // The inset root {0, 0, 12, 4} holds three 4 x 4 columns.
    EXPECT_EQ(l.collector.getAnchors()[0].x, 2);
    EXPECT_EQ(l.collector.getAnchors()[0].y, 2);
    EXPECT_EQ(l.collector.getAnchors()[1].x, 10);

    // The pointer inside the first child: the path runs from the root down
    // to the deepest node under it.
    l.collector.setPickPoint(1, 1);
    EXPECT_EQ(l.run({-1, 0, 12, 5}), 3);
    EXPECT_EQ(l.collector.getPicked(), deep1);
    ASSERT_EQ(l.collector.getPath().size(), 3u);
    EXPECT_TRUE(sameBox(l.collector.getPath()[1], {0, 0, 4, 4}));
    EXPECT_TRUE(sameBox(l.collector.getPath()[2], {1, 0, 4, 3}));  // inside 1's border

    // With a clip box nothing is picked, and the labels come from inside it.
    l.collector.setClipBox({8.5f, 0, 12, 4});
    EXPECT_EQ(l.run({-1, 0, 12, 5}), 3);  // the root, the third child and its child
    EXPECT_EQ(l.collector.getPicked(), 0u);
    EXPECT_TRUE(l.collector.getPath().empty());
    EXPECT_EQ(l.collector.getLabelNodes(), (std::vector<unsigned>{kids[2]}));
}

// A font that records how it is asked to draw: text, place, colour alpha and
// whether blending is on.
struct Drawn {
    std::string text;
    bool halo;
    float x, y, alpha;
    bool blend;
};
class RecordingFont : public testing_support::FixedMetricsFont {
  public:
    std::vector<Drawn>* out;
    explicit RecordingFont(std::vector<Drawn>& o) : FixedMetricsFont("recording"), out(&o) {}
    void draw(std::string_view text, float x, float y) override { record(text, x, y, false); }
    void drawHalo(std::string_view text, float x, float y) override { record(text, x, y, true); }

  private:
    void record(std::string_view text, float x, float y, bool halo) {
        float c[4];
        glGetFloatv(GL_CURRENT_COLOR, c);
        out->push_back({std::string(text), halo, x, y, c[3], glIsEnabled(GL_BLEND) == GL_TRUE});
    }
};

// The test window with nothing left enabled by earlier tests.
bool plainWindow() {
    if (!testing_support::use_gl_window(100, 100)) return false;
    for (const GLenum e : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_FOG, GL_DEPTH_TEST, GL_STENCIL_TEST,
                           GL_BLEND, GL_LINE_SMOOTH})
        glDisable(e);
    return true;
}

struct LabelFixture : testing_support::RootedTest {
    SmallTree t;
    column_of<std::string>* names = new column_of<std::string>("name");
    std::vector<Drawn> drawn;
    RecordingFont* font = new RecordingFont(drawn);
    PickCollector collector{t.border};

    NodeNames display{t.w.t};

    void SetUp() override {
        t.w.t->add_column(names);
        names->set(0) = "root";
        names->set(1) = "abc";
        names->set(2) = "de";
        ASSERT_TRUE(plainWindow());
    }
    std::vector<Drawn> texts() const {
        std::vector<Drawn> r;
        for (const Drawn& d : drawn)
            if (!d.halo) r.push_back(d);
        return r;
    }
};

// Labels start centred on their anchors (width 6 per character, the text
// origin one pixel below the anchor with these metrics); without a clip box
// they are only pushed back inside the bounds.
TEST_F(LabelFixture, WithoutClipLabelsStayOnTheirAnchorsInsideTheBounds) {
    collector.addLabel(50, 50, 1);
    collector.addLabel(95, 20, 2);
    collector.addLabel(30, 30, 3);  // no name: an empty text
    collector.placeLabels({0, 0, 100, 100}, font, 1, display);
    const std::vector<Drawn> d = texts();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].text, "abc");
    EXPECT_EQ(d[0].x, 41);
    EXPECT_EQ(d[0].y, 49);
    EXPECT_EQ(d[1].text, "de");
    EXPECT_EQ(d[1].x, 88);  // 89 would stick out at the right
    EXPECT_EQ(d[2].text, "");
    for (const Drawn& e : drawn) EXPECT_TRUE(e.blend) << e.text;
    EXPECT_EQ(drawn.size(), 6u);  // halo then text for each
    EXPECT_EQ(drawn[0].alpha, 1.0f);
    EXPECT_TRUE(drawn[0].halo);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// With a clip box the labels go into columns beside it (focus its centre,
// radius half its width), with a leader from the anchor whose alpha follows
// the fraction: white halo three pixels wide under a black line.
TEST_F(LabelFixture, WithClipLabelsGoBesideItWithLeadersOfTheFraction) {
    for (const float fraction : {1.0f, 0.5f, 0.0f}) {
        SCOPED_TRACE(fraction);
        ASSERT_TRUE(plainWindow());
        drawn.clear();
        collector.setClipBox({40, 40, 60, 60});
        collector.setPickPoint(0, 0);
        collector.addLabel(55.5f, 50.5f, 1);
        collector.placeLabels({0, 0, 100, 100}, font, fraction, display);
        const std::vector<Drawn> d = texts();
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].x, 60);  // focus 50 + radius 10, left-aligned
        EXPECT_EQ(d[0].y, 52.5f);
        const std::array<uint8_t, 4> halo = testing_support::read_pixel(57, 51);
        const std::array<uint8_t, 4> outside = testing_support::read_pixel(57, 54);
        EXPECT_LE(std::abs(halo[0] - static_cast<int>(255 * fraction)), 3)
            << "halo pixel " << int(halo[0]);
        EXPECT_EQ(outside[0], 0);
    }
}

TEST_F(LabelFixture, NoAnchorsDrawNothing) {
    collector.placeLabels({0, 0, 100, 100}, font, 1, display);
    EXPECT_TRUE(drawn.empty());
    collector.addLabel(10, 10, 1);
    collector.placeLabels({0, 0, 100, 100}, font, 1, NodeNames());  // no table
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0].text, "");
}

}  // namespace
}  // namespace lumara
