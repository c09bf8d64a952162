#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "drawing/ColorRamp.h"
#include "drawing/FastDrawer.h"
#include "drawing/LayoutScatterPlot.h"
#include "drawing/LayoutVisu.h"
#include "drawing/Layouts.h"
#include "drawing/LiteTreemap.h"
#include "drawing/PickCollector.h"
#include "tests/drawing/drawing_fixtures.h"
#include "tests/support/gl_context.h"
#include "tests/support/rooted.h"

namespace lumara {
namespace {

using testing_support::read_pixel;
using testing_support::sameBox;
using testing_support::WeightedTree;

// Records every point it is handed, in order.
struct PointRecorder : null_drawer<ObservableTree, box> {
    std::vector<unsigned> rows;
    std::vector<box> boxes;
    std::vector<unsigned> depths;
    bool accept(const box&, unsigned, unsigned) { return true; }
    void beginBox(box&, unsigned, unsigned) { ADD_FAILURE() << "a point has no beginBox"; }
    void drawBox(const box& b, unsigned row, unsigned depth) {
        rows.push_back(row);
        boxes.push_back(b);
        depths.push_back(depth);
    }
};

ScatterInput inputOf(const std::vector<float>& x, const std::vector<float>& y,
                     const std::vector<float>& s, const std::vector<unsigned>& filter, box bounds,
                     float value, float extent) {
    ScatterInput in;
    in.x = x.data(), in.xSize = x.size();
    in.y = y.data(), in.ySize = y.size();
    in.size = s.data(), in.sizeSize = s.size();
    in.filter = filter.data(), in.filterSize = filter.size();
    scatterRange(x.data(), x.size(), in.filter, in.filterSize, in.xMin, in.xMax);
    scatterRange(y.data(), y.size(), in.filter, in.filterSize, in.yMin, in.yMax);
    scatterRange(s.data(), s.size(), in.filter, in.filterSize, in.sizeMin, in.sizeMax);
    in.bounds = bounds;
    in.value = value;
    in.extent = extent;
    return in;
}

// Bounds 100 x 100, v 1, e 14: sx = 70 / 10, sy = 70 / 4, ss = 13 / 2.
TEST(ScatterPlot, PointGeometryAndOrder) {
    const std::vector<float> x = {0, 10, 5}, y = {0, 4, 2}, s = {1, 3, 2};
    const ScatterInput in = inputOf(x, y, s, {}, {0, 0, 100, 100}, 1, 14);
    const std::vector<box> expected = {
        {12, 12, 16, 16}, {69, 69, 99, 99}, {40.5f, 40.5f, 57.5f, 57.5f}};

    PointRecorder forward;
    EXPECT_EQ(layoutScatterPlot(in, forward, false), 3);
    ASSERT_EQ(forward.rows, (std::vector<unsigned>{0, 1, 2}));
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_TRUE(sameBox(forward.boxes[i], expected[i])) << "row " << i;
        EXPECT_EQ(forward.depths[i], 1u);
    }

    PointRecorder backward;
    EXPECT_EQ(layoutScatterPlot(in, backward, true), 3);
    EXPECT_EQ(backward.rows, (std::vector<unsigned>{2, 1, 0}));

    // Bounds that do not start at the origin move every centre with them.
    ScatterInput moved = in;
    moved.bounds = {200, 50, 300, 150};
    PointRecorder m;
    layoutScatterPlot(moved, m, false);
    ASSERT_EQ(m.boxes.size(), 3u);
    EXPECT_TRUE(sameBox(m.boxes[1], {269, 119, 299, 149}));
}

TEST(ScatterPlot, DegenerateRangesAndValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Equal X values: a divisor of 1, every centre at x0 + e. Equal sizes:
    // every half-size is v + 1. A NaN coordinate gives no point at all, and
    // rows missing from a shorter column have none either.
    const std::vector<float> x = {3, 3, 3, 3}, y = {0, 10, nan}, s = {5, 5, 5, 5};
    const ScatterInput in = inputOf(x, y, s, {}, {10, 0, 110, 100}, 2, 10);
    PointRecorder d;
    EXPECT_EQ(layoutScatterPlot(in, d, false), 4);
    ASSERT_EQ(d.rows, (std::vector<unsigned>{0, 1}));
    EXPECT_TRUE(sameBox(d.boxes[0], {17, 7, 23, 13}));
    EXPECT_TRUE(sameBox(d.boxes[1], {17, 83, 23, 89}));  // py = 10 + 10 * 76 / 10
}

TEST(ScatterPlot, PickerIsInclusiveAndTopFirst) {
    const std::vector<float> x = {0, 0, 10}, y = {0, 0, 10}, s = {1, 1, 1};
    const ScatterInput in = inputOf(x, y, s, {}, {0, 0, 100, 100}, 1, 14);
    WeightedTree w;
    BorderDrawer border(*w.t);
    // Rows 0 and 1 share the box {12, 12, 16, 16}; row 2 lies far away.
    for (const std::array<int, 2> p : {std::array<int, 2>{12, 12}, {16, 16}, {14, 13}}) {
        PickCollector collector(border);
        collector.setPickPoint(p[0], p[1]);
        ScatterPicker picker(collector);
        layoutScatterPlot(in, picker, true);
        EXPECT_EQ(collector.getLabelNodes(), (std::vector<unsigned>{1, 0})) << p[0] << ", " << p[1];
        ASSERT_EQ(collector.getAnchors().size(), 2u);
        EXPECT_EQ(collector.getAnchors()[0].x, 14);
        EXPECT_EQ(collector.getAnchors()[0].y, 14);
        EXPECT_EQ(collector.getPicked(), 0u);
    }
    PickCollector collector(border);
    collector.setPickPoint(17, 14);
    ScatterPicker outside(collector);
    layoutScatterPlot(in, outside, true);
    EXPECT_TRUE(collector.getLabelNodes().empty());
}

// The layout behind index 3, working for a treemap over four rows.
struct ScatterFixture : testing_support::RootedTest {
    WeightedTree w;
    column_of<float>* color = new column_of<float>("color");
    column_of<float>* x = new column_of<float>("x");
    column_of<float>* y = new column_of<float>("y");
    FastDrawer* drawer = nullptr;
    LiteTreemap* treemap = nullptr;
    LayoutVisuScatterPlot* plot = nullptr;

    void SetUp() override {
        w.t->add_column(color);
        w.t->add_column(x);
        w.t->add_column(y);
        w.fan(4, {1, 2, 3});
        const float xs[] = {0, 10, 5, 100}, ys[] = {0, 4, 2, 100};
        for (unsigned i = 0; i < 4; ++i) {
            x->set(i) = xs[i];
            y->set(i) = ys[i];
            color->set(i) = 0;
        }
        drawer = new FastDrawer(*w.t, color, 32768);
        treemap =
            new LiteTreemap({0, 0, 100, 100}, drawer, *w.t, "name", "size", "previous", "color");
        plot = dynamic_cast<LayoutVisuScatterPlot*>(layoutFor(LayoutKind::ScatterPlot, treemap));
        ASSERT_NE(plot, nullptr);
        ASSERT_EQ(plot->getOwner(), treemap);
        treemap->setXAttribute("x");
        treemap->setYAttribute("y");
    }
};

// Row 3 is filtered out: the treemap leaves it out of the ranges, so rows 0
// to 2 get the boxes of the worked example (sizes 4, 1, 2, 3 with row 3
// gone: 1 to 4).
TEST_F(ScatterFixture, FilteredRowsAreNeitherRecordedNorPickedNorInTheRanges) {
    w.filter->set(3) = 1;
    treemap->recomputeRanges();
    std::vector<box> list(4);
    plot->computeBoxList(0, list, 5);
    EXPECT_TRUE(sameBox(list[0], {14 - 15, 14 - 15, 14 + 15, 14 + 15}));  // size 4: v + e
    EXPECT_TRUE(sameBox(list[1], {84 - 2, 84 - 2, 84 + 2, 84 + 2}));      // size 1: v + 1
    EXPECT_TRUE(list[3].empty());

    for (unsigned depth : {0u, 1u}) {
        std::vector<box> none(4);
        plot->computeBoxList(0, none, depth);
        for (const box& b : none) EXPECT_TRUE(b.empty()) << "depth " << depth;
    }
}

// The X and Y attributes start as the treemap's size and previous size.
TEST_F(ScatterFixture, DefaultAttributesAreTheSizes) {
    LiteTreemap* fresh =
        new LiteTreemap({0, 0, 100, 100}, drawer, *w.t, "name", "size", "previous", "color");
    w.size->set(1) = 0;  // sizes 4, 0, 2, 3; previous 4, 1, 2, 3
    fresh->recomputeRanges();
    plot = dynamic_cast<LayoutVisuScatterPlot*>(layoutFor(LayoutKind::ScatterPlot, fresh));
    std::vector<box> list(4);
    plot->computeBoxList(0, list, 2);
    // sx = 70 / 4, sy = 70 / 3, ss = 13 / 4: row 1 at (14, 14) with r = 2.
    EXPECT_TRUE(sameBox(list[1], {12, 12, 16, 16}));
}

// The plot range model gives the point sizes: value 3 and extent 7 put the
// centres 7 pixels in and the half-sizes from 4 to 10.
TEST_F(ScatterFixture, PlotRangeComesFromTheTreemapsModel) {
    treemap->getPlotRangeModel()->setValueAndExtent(3, 7);
    std::vector<box> list(4);
    plot->computeBoxList(0, list, 2);
    // Bounds 100 wide less 2 * 10 over X from 0 to 100: sx = 0.8.
    EXPECT_TRUE(sameBox(list[0], {7 - 10, 7 - 10, 7 + 10, 7 + 10}));  // size 4, the largest
    EXPECT_TRUE(sameBox(list[1], {15 - 4, 7 + 3.2f - 4, 15 + 4, 7 + 3.2f + 4}));  // size 1
}

// The pick labels the rows under the collector's pick point (filtered rows
// left out), top first, places them around the plot range value on each
// side of the pointer, and picks no node.
TEST_F(ScatterFixture, PickLabelsThePointsUnderThePointer) {
    ASSERT_TRUE(testing_support::use_gl_window(128, 128));
    const float place[] = {0, 0, 0, 100};
    for (unsigned i = 0; i < 4; ++i) x->set(i) = y->set(i) = place[i];
    w.filter->set(2) = 1;
    treemap->recomputeRanges();
    treemap->getPlotRangeModel()->setValueAndExtent(3.7f, 14);
    PickCollector& collector = treemap->getCollector();
    collector.setPickPoint(17, 18);
    collector.addPathBox({1, 2, 3, 4});  // from an earlier treemap pick
    EXPECT_EQ(plot->pick(0), 4);
    EXPECT_EQ(collector.getLabelNodes(), (std::vector<unsigned>{1, 0}));
    ASSERT_EQ(collector.getAnchors().size(), 2u);
    EXPECT_FLOAT_EQ(collector.getAnchors()[0].x, 14);  // e + x0: rows 0 and 1 share it
    EXPECT_FLOAT_EQ(collector.getAnchors()[0].y, 14);
    EXPECT_EQ(collector.getPicked(), 0u);
    EXPECT_TRUE(collector.getPath().empty());
    EXPECT_TRUE(sameBox(collector.getClipBox(), {14, 15, 20, 21}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    collector.setPickPoint(120, 5);
    plot->pick(0);
    EXPECT_TRUE(collector.getLabelNodes().empty());
}

const RampColor red = rampColor(255, 0, 0);
const RampColor blue = rampColor(0, 0, 255);

::testing::AssertionResult near(std::array<uint8_t, 4> p, int r, int g, int b) {
    if (std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2]) << ") instead of ("
           << r << ", " << g << ", " << b << ")";
}

// Rows 0 (red) and 1 (blue) at the same place: in both modes row 1 is on top.
TEST_F(ScatterFixture, HigherRowsOnTopOpaqueAndTranslucent) {
    const float place[] = {0, 0, 100, 100};  // rows 2 and 3 elsewhere
    for (unsigned i = 0; i < 4; ++i) x->set(i) = y->set(i) = place[i];
    color->set(1) = 1;
    for (const float transparency : {0.0f, 50.0f}) {
        ASSERT_TRUE(testing_support::use_gl_window(128, 128));
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 128, 0, 128, -1, 40);
        glMatrixMode(GL_MODELVIEW);
        glDisable(GL_FOG);
        drawer->setRamp({red, blue});
        drawer->setColorRange(0, 1);
        treemap->getTransparencyModel()->setValue(transparency);
        EXPECT_EQ(plot->draw(0), 4);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        // Rows 0 (r = 15) and 1 (r = 2) are both centred on (14, 14).
        const std::array<uint8_t, 4> p = read_pixel(14, 14);
        if (transparency == 0)
            EXPECT_TRUE(near(p, 0, 0, 255)) << "opaque";
        else
            EXPECT_TRUE(near(p, 64, 0, 128)) << "blended at alpha 0.5 in row order";
        EXPECT_TRUE(near(read_pixel(120, 3), 0, 0, 0));
    }
}

}  // namespace
}  // namespace lumara
