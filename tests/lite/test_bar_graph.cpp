#include <gtest/gtest.h>

#include <vector>

#include "lite/LiteBarGraph.h"
#include "tests/support/gl_context.h"

namespace lumara {
namespace {

using testing_support::read_pixel;
using testing_support::use_gl_window;

column_of<float>* values(std::initializer_list<float> vs) {
    auto* c = new column_of<float>("v");
    size_t i = 0;
    for (float v : vs) c->set(i++) = v;
    c->invalidate_range();
    return c;
}

std::vector<float> binsOf(const BarGraph& g) {
    std::vector<float> out;
    for (int i = 0; i < g.getBinCount(); ++i) out.push_back(g.getBin(i));
    return out;
}

TEST(BarGraph, FewClassesFillRunsOfBins) {
    auto* g = new BarGraph(100);
    g->count(*values({0, 0, 7, -1, 8, 3.5e9f}), 0, 7);  // the last three are outside
    std::vector<float> expected(100, 0.0f);
    for (int i = 0; i <= 12; ++i) expected[i] = 2;
    for (int i = 87; i <= 99; ++i) expected[i] = 1;
    EXPECT_EQ(expected, binsOf(*g));
    EXPECT_FLOAT_EQ(0, g->getMin());
    EXPECT_FLOAT_EQ(2, g->getMax());

    // The run of the top value stops at the last bin.
    g->count(*values({3}), 0, 3);
    expected.assign(100, 0.0f);
    for (int i = 75; i <= 99; ++i) expected[i] = 1;
    EXPECT_EQ(expected, binsOf(*g));

    // Counting again starts from empty bins.
    g->count(*values({}), 0, 3);
    EXPECT_EQ(std::vector<float>(100, 0.0f), binsOf(*g));
    EXPECT_FLOAT_EQ(0, g->getMax());
}

TEST(BarGraph, ManyClassesAndWideRanges) {
    auto* g = new BarGraph(10);
    // 1000 classes over 10 bins: each value fills one bin.
    g->count(*values({0, 99, 100, 999, 500}), 0, 999);
    EXPECT_EQ((std::vector<float>{2, 1, 0, 0, 0, 1, 0, 0, 0, 1}), binsOf(*g));
    // So wide that hi - lo + 1 rounds to hi - lo: the top value still lands
    // in the last bin.
    g->count(*values({0, 1e9f}), 0, 1e9f);
    EXPECT_FLOAT_EQ(1, g->getBin(0));
    EXPECT_FLOAT_EQ(1, g->getBin(9));
    // An empty range (hi below lo) counts nothing.
    g->count(*values({5}), 6, 2);
    EXPECT_EQ(std::vector<float>(10, 0.0f), binsOf(*g));
    // No bins at all.
    auto* none = new BarGraph(0);
    none->count(*values({1, 2}), 0, 3);
    EXPECT_EQ(0, none->getBinCount());
}

TEST(BarGraph, CountOverTheColumnRangeTakesUndefinedRowsToo) {
    auto* c = values({2, 4, 6});
    c->set(3) = 3;      // a defined row ...
    c->defined[3] = 0;  // ... made undefined: its value is still counted
    c->invalidate_range();
    auto* g = new BarGraph(5);
    g->count(*c);  // lo 2, hi 6 from the defined values
    // One class a bin, so each value fills its bin and the next one.
    EXPECT_EQ((std::vector<float>{1, 2, 2, 1, 1}), binsOf(*g));
}

TEST(BarGraph, SetBinWidensTheRange) {
    auto* g = new BarGraph(4);
    g->setBin(1, 5);
    g->setBin(2, -3);
    g->setBin(7, 100);  // outside: ignored
    EXPECT_FLOAT_EQ(-3, g->getMin());
    EXPECT_FLOAT_EQ(5, g->getMax());
    EXPECT_FLOAT_EQ(0, g->getBin(7));
}

// Green where the chart is, the clear colour elsewhere.
bool green(int x, int y) {
    const auto p = read_pixel(x, y);
    return p[1] > 100 && p[0] == 0 && p[2] == 0;
}

TEST(BarGraph, DrawsAnAreaAboveTheSmallestCount) {
    ASSERT_TRUE(use_gl_window());
    auto* g = new BarGraph(4);
    // Counts 0, 2, 2, 0 over 3 units of height; bins sit at x = 0..3 of 5
    // units.
    g->setBin(0, 0);
    g->setBin(1, 2);
    g->setBin(2, 2);
    g->setBin(3, 0);
    glColor4ub(0, 255, 0, 255);
    g->draw({0, 0, 200, 90}, 0);   // 40 pixels a bin, 30 a count
    EXPECT_TRUE(green(60, 50));    // between bins 1 and 2, below 60
    EXPECT_FALSE(green(60, 65));   // above 2 counts
    EXPECT_FALSE(green(170, 10));  // right of the last bin
    EXPECT_TRUE(green(45, 10));
    EXPECT_FALSE(green(5, 40));  // bin 0 has height 0: only a slope

    // Flat when every bin holds the same count.
    ASSERT_TRUE(use_gl_window());
    auto* flat = new BarGraph(4);
    flat->count(*values({0, 2, 4, 6}), 0, 7);  // one value a bin
    ASSERT_EQ(std::vector<float>(4, 1.0f), binsOf(*flat));
    glColor4ub(0, 255, 0, 255);
    flat->draw({0, 0, 200, 90}, 0);
    EXPECT_FALSE(green(60, 3));

    // Mirrored: bin 0 at the right.
    ASSERT_TRUE(use_gl_window());
    glColor4ub(0, 255, 0, 255);
    g->draw({0, 0, 200, 90}, 1);
    EXPECT_TRUE(green(140, 50));
    EXPECT_FALSE(green(30, 10));
    // Vertical: bins along y, counts towards +x.
    ASSERT_TRUE(use_gl_window());
    glColor4ub(0, 255, 0, 255);
    g->draw({0, 0, 90, 200}, 2);
    EXPECT_TRUE(green(50, 60));
    EXPECT_FALSE(green(65, 60));
}

TEST(LiteRangeSliderGraph, HistogramLiesOverTheThumb) {
    ASSERT_TRUE(use_gl_window());
    auto* g = new BarGraph(4);
    g->setBin(0, 0);
    g->setBin(1, 4);
    g->setBin(2, 4);
    g->setBin(3, 0);
    auto* model = new DefaultBoundedRangeObservable(0, 100, 0, 100);  // thumb over everything
    const Color background{0, 0, 255, 255};
    auto* s = new LiteRangeSliderGraph(model, {0, 0, 220, 100}, g, 0, Color::white, background,
                                       nullptr, 10);
    s->render(nullptr);
    // Chart box x 10..210; 40 pixels a bin; 20 pixels a count.
    const auto over = read_pixel(70, 40);  // over the black thumb
    EXPECT_EQ(0, over[0]);
    EXPECT_NEAR(179, over[1], 2);  // 70 % green over black
    EXPECT_EQ(0, over[2]);
    const auto thumb = read_pixel(70, 95);  // above the chart
    EXPECT_EQ(0, thumb[1]);
    EXPECT_EQ(0, thumb[2]);
    // The track row below the thumb inset: its edge, half white over the
    // blue, under the chart's 70 % green.
    const auto track = read_pixel(70, 0);
    EXPECT_NEAR(38, track[0], 2);
    EXPECT_NEAR(179 + 38, track[1], 2);
    EXPECT_NEAR(255 - 179, track[2], 2);

    auto* copy = dynamic_cast<LiteRangeSliderGraph*>(s->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(g, copy->getGraph());
    EXPECT_EQ(model, copy->getModel());
}

}  // namespace
}  // namespace lumara
