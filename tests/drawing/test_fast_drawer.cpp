#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "drawing/ColorRamp.h"
#include "drawing/FastDrawer.h"
#include "drawing/LayoutVisu.h"
#include "drawing/Layouts.h"
#include "drawing/LiteTreemap.h"
#include "tests/drawing/drawing_fixtures.h"
#include "tests/drawing/gl_fixtures.h"
#include "tests/support/gl_context.h"
#include "tests/support/rooted.h"

namespace lumara {
namespace {

using testing_support::near;
using testing_support::read_pixel;
using testing_support::WeightedTree;

const RampColor red = rampColor(255, 0, 0);
const RampColor blue = rampColor(0, 0, 255);

// A root of colour 0 with two leaves side by side in {0, 0, 100, 50}: a of
// colour 1, b of colour 0.5, drawn red-to-blue.
struct TwoLeaves : testing_support::RootedTest {
    WeightedTree w;
    column_of<float>* color = new column_of<float>("color");
    unsigned a = 0, b = 0;
    FastDrawer* drawer = nullptr;
    LiteTreemap* treemap = nullptr;

    void SetUp() override {
        w.t->add_column(color);
        std::vector<unsigned> n = w.fan(2, {1, 1});
        a = n[0];
        b = n[1];
        color->set(0) = 0;
        color->set(a) = 1;
        color->set(b) = 0.5f;
        drawer = new FastDrawer(*w.t, color, 32768);
        treemap =
            new LiteTreemap({0, 0, 100, 50}, drawer, *w.t, "name", "size", "previous", "color");
        ASSERT_TRUE(testing_support::treemap_window(128, 64));
        drawer->setRamp({red, blue});
        drawer->setColorRange(0, 1);
    }
};

TEST_F(TwoLeaves, BorderStripsAndLeafColoursThroughTheRamp) {
    EXPECT_EQ(treemap->getLayout()->draw(0), 3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The root's strips {0, 49, 100, 50} and {0, 0, 1, 49}, in its colour.
    EXPECT_TRUE(near(read_pixel(50, 49), 255, 0, 0));
    EXPECT_TRUE(near(read_pixel(99, 49), 255, 0, 0));
    EXPECT_TRUE(near(read_pixel(0, 25), 255, 0, 0));
    EXPECT_TRUE(near(read_pixel(0, 0), 255, 0, 0));
    // The children share {1, 0, 100, 49}: a column each.
    EXPECT_TRUE(near(read_pixel(1, 0), 0, 0, 255));
    EXPECT_TRUE(near(read_pixel(25, 48), 0, 0, 255));
    EXPECT_TRUE(near(read_pixel(49, 25), 0, 0, 255));
    EXPECT_TRUE(near(read_pixel(51, 25), 128, 0, 128));  // half way along the ramp
    EXPECT_TRUE(near(read_pixel(99, 48), 128, 0, 128));
    // Nothing outside the bounds.
    EXPECT_TRUE(near(read_pixel(100, 25), 0, 0, 0, 0));
    EXPECT_TRUE(near(read_pixel(50, 50), 0, 0, 0, 0));
}

TEST_F(TwoLeaves, FilteredLeafIsNotDrawnButItsParentsBorderIs) {
    w.filter->set(a) = 1;
    EXPECT_EQ(treemap->getLayout()->draw(0), 3);
    EXPECT_TRUE(near(read_pixel(25, 25), 0, 0, 0, 0));
    EXPECT_TRUE(near(read_pixel(50, 49), 255, 0, 0));
    EXPECT_TRUE(near(read_pixel(0, 25), 255, 0, 0));
    EXPECT_TRUE(near(read_pixel(75, 25), 128, 0, 128));
}

TEST_F(TwoLeaves, SuppressCountsButDrawsNothing) {
    drawer->suppress = true;
    EXPECT_EQ(treemap->getLayout()->draw(0), 3);
    const std::vector<uint8_t> pixels = testing_support::read_pixels(128, 64);
    size_t lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] | pixels[i + 1] | pixels[i + 2];
    EXPECT_EQ(lit, 0u);
    EXPECT_EQ(drawer->count, 0u);
}

TEST_F(TwoLeaves, MaximumDepthStopsTheDescent) {
    drawer->maxDepth = 0;
    EXPECT_EQ(treemap->getLayout()->draw(0), 1);
    EXPECT_TRUE(near(read_pixel(50, 49), 255, 0, 0));  // the root's border
    EXPECT_TRUE(near(read_pixel(25, 25), 0, 0, 0, 0));
}

TEST_F(TwoLeaves, BlendedDrawWithAPreviousSizeOfZeroDrawsTheRootOnly) {
    w.previous->set(0) = 0;
    EXPECT_EQ(treemap->getLayout()->draw(0.5f), 1);
    EXPECT_TRUE(near(read_pixel(50, 49), 255, 0, 0));
    EXPECT_TRUE(near(read_pixel(25, 25), 0, 0, 0, 0));
}

// The bordered upload of OpenGL 1.1 is accepted. (This library drops texture
// borders and clamps against black, so only the middle of the ramp can be
// checked here; the 1.2 path is what it uses.)
TEST_F(TwoLeaves, OpenGL11BorderedTextureUploads) {
    drawer->loadRampTexture(true);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP);
    EXPECT_EQ(treemap->getLayout()->draw(0), 3);
    EXPECT_TRUE(near(read_pixel(75, 25), 128, 0, 128));
    drawer->setRamp({red, blue});  // back to the path this library takes
    GLint width = 0;
    glBindTexture(GL_TEXTURE_1D, drawer->texture);
    glGetTexLevelParameteriv(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 2);
    glGetTexParameteriv(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
}

TEST(FastDrawer, AcceptsWholePixelSizesOnly) {
    WeightedTree w;
    FastDrawer d(*w.t, nullptr, 32768);
    EXPECT_TRUE(d.accept({9.7f, 0, 10.3f, 5}, 0, 0));      // crosses x = 10
    EXPECT_FALSE(d.accept({10.05f, 0, 10.95f, 5}, 0, 0));  // within one pixel
    EXPECT_FALSE(d.accept({0, 3.1f, 5, 3.9f}, 0, 0));
    EXPECT_FALSE(d.accept({-0.5f, 0, 0.5f, 5}, 0, 0));  // both truncate to 0
    EXPECT_FALSE(d.accept({0, 0, 0, 0}, 0, 0));
    d.maxDepth = 3;
    EXPECT_TRUE(d.accept({0, 0, 5, 5}, 0, 3));
    EXPECT_FALSE(d.accept({0, 0, 5, 5}, 0, 4));
    EXPECT_TRUE(d.accept({0, 0, 3e30f, 5}, 0, 0));  // saturated, not overflowing
    EXPECT_TRUE(d.accept({-3e30f, 0, 3e30f, 5}, 0, 0));
}

TEST(FastDrawer, BorderRuleAtItsLimit) {
    WeightedTree w;
    w.fan(1, {1});
    FastDrawer d(*w.t, nullptr, 32768);
    d.suppress = true;
    box b{0, 0, 3, 10};  // exactly border + 2 wide: no border
    d.beginBox(b, 0, 0);
    EXPECT_EQ(b, (box{0, 0, 3, 10}));
    box wide{0, 0, 100, 50};
    d.beginBox(wide, 0, 0);
    EXPECT_EQ(wide, (box{1, 0, 100, 49}));
    box leaf{0, 0, 100, 50};
    d.beginBox(leaf, 1, 1);  // no children, no border
    EXPECT_EQ(leaf, (box{0, 0, 100, 50}));
    d.setValue(4);
    box thick{0, 0, 6.5f, 7};
    d.beginBox(thick, 0, 0);
    EXPECT_EQ(thick, (box{4, 0, 6.5f, 3}));
}

// Four floats a vertex; a batch holds 2047 quads in 32768 floats.
TEST(FastDrawer, VertexFormatAndFlushPoints) {
    WeightedTree w;
    w.fan(1, {1});
    column_of<float>* color = new column_of<float>("color");
    w.t->add_column(color);
    color->set(0) = 2;
    color->set(1) = 5;
    FastDrawer d(*w.t, color, 32768);
    ASSERT_TRUE(testing_support::treemap_window(64, 64));
    d.setRamp(rampFor(0));
    d.setColorRange(1, 0);  // one unit per colour: s = (c - 1) / 7
    d.begin(GL_QUADS);
    d.drawBox({1, 2, 3, 4}, 1, 2);
    const float s = 4.0f / 7;
    const std::vector<float> first(d.buffer.begin(), d.buffer.begin() + 16);
    EXPECT_EQ(first, (std::vector<float>{1, 2, 2, s, 3, 2, 2.5f, s, 3, 4, 2, s, 1, 4, 1.5f, s}));
    for (int i = 1; i < 2047; ++i) d.drawBox({1, 2, 3, 4}, 1, 2);
    EXPECT_EQ(d.count, 2047u * 16);
    d.drawBox({1, 2, 3, 4}, 1, 2);  // the 2048th flushes first
    EXPECT_EQ(d.count, 16u);
    for (int i = 1; i < 2047; ++i) d.drawBox({1, 2, 3, 4}, 1, 2);
    EXPECT_EQ(d.count, 2047u * 16);
    box parent{0, 0, 100, 50};
    d.beginBox(parent, 0, 0);  // flushes before its first strip, not between the two
    EXPECT_EQ(d.count, 32u);
    EXPECT_EQ(d.buffer[3], (2 - 1) / 7.0f);
    EXPECT_EQ(d.buffer[16 + 1], 0.0f);  // second strip: the left one from ymin
    d.end();
    EXPECT_EQ(d.count, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// With a buffer of three quads a batch is drawn every three boxes; every
// leaf must still reach the screen.
TEST(FastDrawer, SmallBatchesDrawEveryLeaf) {
    WeightedTree w;
    std::vector<unsigned> leaves = w.fan(20, {});
    for (int i = 0; i < 20; ++i) leaves.push_back(w.add(0, 1));
    FastDrawer* d = new FastDrawer(*w.t, nullptr, 64);
    LiteTreemap* treemap =
        new LiteTreemap({0, 0, 200, 30}, d, *w.t, "name", "size", "previous", "color");
    ASSERT_TRUE(testing_support::treemap_window(256, 64));
    d->setRamp({red, blue});
    d->setColorRange(0, 1);
    EXPECT_EQ(layoutFor(LayoutKind::SliceAndDice, treemap)->draw(0), 21);
    for (int i = 0; i < 20; ++i) {
        // {1, 0, 200, 29} sliced into twenty columns.
        const int x = static_cast<int>(1 + 199.0 * (i + 0.5) / 20);
        EXPECT_TRUE(near(read_pixel(x, 10), 255, 0, 0)) << "leaf " << i;
    }
}

// Linear black fog from 0 to 15: a box at depth d is drawn at (15 - d) / 15 of
// its colour at its centre, lighter towards its upper left corner.
TEST(FastDrawer, FogDarkensWithDepth) {
    WeightedTree w;
    w.size->set(0) = 1;
    unsigned n = 0;
    for (int i = 0; i < 5; ++i) n = w.add(n, 1);  // a leaf at depth 5
    column_of<float>* color = new column_of<float>("color");
    w.t->add_column(color);
    for (unsigned i = 0; i <= n; ++i) color->set(i) = 1;
    FastDrawer* d = new FastDrawer(*w.t, color, 32768);
    LiteTreemap* treemap =
        new LiteTreemap({0, 0, 200, 200}, d, *w.t, "name", "size", "previous", "color");
    ASSERT_TRUE(testing_support::treemap_window(256, 256));
    d->setRamp({red, blue});
    d->setColorRange(0, 1);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    const GLfloat black[4] = {0, 0, 0, 1};
    glFogfv(GL_FOG_COLOR, black);
    glEnable(GL_FOG);
    EXPECT_EQ(treemap->getLayout()->draw(0), 6);
    glDisable(GL_FOG);
    // The leaf box is {5, 0, 200, 195}; its centre lies on the diagonal where
    // z is the depth.
    const int deep = 255 * 10 / 15;
    EXPECT_TRUE(near(read_pixel(102, 97), 0, 0, deep, 4));
    const auto upperLeft = read_pixel(10, 190);
    const auto lowerRight = read_pixel(195, 5);
    // Half a depth level nearer and further: 255 / 30, about 8.
    EXPECT_GT(upperLeft[2], deep + 5);
    EXPECT_LT(lowerRight[2], deep - 5);
    // The top strip of the root (depth 0) is nearly full colour.
    EXPECT_GT(read_pixel(100, 199)[2], 245);
    // The fog settings are restored.
    GLint end = 0;
    glGetIntegerv(GL_FOG_END, &end);
    EXPECT_EQ(end, 1);
}

TEST(FastDrawer, EightColourRampBlendsInteriorCategories) {
    WeightedTree w;
    const std::vector<unsigned> leaves = w.fan(8, {1, 1, 1, 1, 1, 1, 1, 1});
    column_of<float>* color = new column_of<float>("color");
    w.t->add_column(color);
    for (unsigned k = 0; k < 8; ++k) color->set(leaves[k]) = 10.0f + k;
    FastDrawer* d = new FastDrawer(*w.t, color, 32768);
    LiteTreemap* treemap =
        new LiteTreemap({0, 0, 240, 30}, d, *w.t, "name", "size", "previous", "color");
    ASSERT_TRUE(testing_support::treemap_window(256, 64));
    d->setRamp(rampFor(0));
    d->setColorRange(10, 0);
    EXPECT_TRUE(d->isSmooth());
    float minimum = 0, range = 0;
    d->getColorRange(minimum, range);
    EXPECT_EQ(minimum, 10);
    EXPECT_EQ(layoutFor(LayoutKind::SliceAndDice, treemap)->draw(0), 9);
    const Ramp& ramp = rampFor(0);
    auto mix = [&](unsigned k, double part) {
        std::array<int, 3> c{};
        for (unsigned ch = 0; ch < 3; ++ch)
            c[ch] = static_cast<int>(std::lround(rampChannel(ramp[k], ch) * (1 - part) +
                                                 rampChannel(ramp[k + 1], ch) * part));
        return c;
    };
    // Value minimum + k sits at s = k / 7; texel k is centred at (k + 0.5) / 8.
    for (unsigned k = 0; k < 8; ++k) {
        const double u = k / 7.0 * 8 - 0.5;
        const unsigned lower = std::min(static_cast<unsigned>(u < 0 ? 0 : u), 6u);
        const double part = std::clamp(u - lower, 0.0, 1.0);
        const auto expected = mix(lower, part);
        const int x = static_cast<int>(1 + 239.0 * (k + 0.5) / 8);
        EXPECT_TRUE(near(read_pixel(x, 10), expected[0], expected[1], expected[2], 4))
            << "value " << k;
    }
    // The first and last colours come out unmixed.
    EXPECT_TRUE(near(read_pixel(10, 10), 228, 26, 28));
    EXPECT_TRUE(near(read_pixel(235, 10), 247, 129, 191));
}

TEST(FastDrawer, ColourRangeBeforeAnyRampInstallsRampZero) {
    WeightedTree w;
    FastDrawer d(*w.t, nullptr, 32768);
    ASSERT_TRUE(testing_support::treemap_window(16, 16));
    d.setColorRange(0, 14);
    EXPECT_EQ(d.getRamp(), rampFor(0));
    EXPECT_FLOAT_EQ(d.colorScale, 7.0f / (7 * 14));
    EXPECT_TRUE(d.isSmooth());
    d.setRamp(rampFor(2));
    EXPECT_FLOAT_EQ(d.colorScale, 1.0f / 14);  // re-applied for two colours
}

TEST(RampTexture, VersionsAndTexels) {
    struct {
        const char* version;
        bool atLeast12;
    } versions[] = {{"1.1.0", false},      {"1.0", false},
                    {"1.2", true},         {"1.5.0 Mesa", true},
                    {"2.1 Mesa 23", true}, {"4.6 (Compatibility Profile)", true},
                    {"", false},           {nullptr, false}};
    for (const auto& v : versions)
        EXPECT_EQ(glVersionAtLeast12(v.version), v.atLeast12) << (v.version ? v.version : "null");
    EXPECT_EQ(rampTextureSize(0), 1u);
    EXPECT_EQ(rampTextureSize(1), 1u);
    EXPECT_EQ(rampTextureSize(2), 2u);
    EXPECT_EQ(rampTextureSize(5), 8u);
    const RampColor green = rampColor(0, 255, 0);
    EXPECT_EQ(rampTexels({red, blue}, true), (Ramp{red, red, blue, blue}));
    EXPECT_EQ(rampTexels({red, blue}, false), (Ramp{red, blue}));
    EXPECT_EQ(rampTexels({red, green, blue}, false), (Ramp{red, green, blue, blue}));
    EXPECT_EQ(rampTexels({red, green, blue}, true), (Ramp{red, red, green, blue, blue, blue}));
}

TEST(ColorRamps, TheFourRamps) {
    struct {
        unsigned index;
        size_t size;
        std::array<int, 3> first, last;
        const char* label;
        const char* name;
    } ramps[] = {
        {0, 8, {228, 26, 28}, {247, 129, 191}, "Categorical1", "categorical1"},
        {1, 8, {128, 128, 128}, {255, 255, 0}, "Categorical2", "categorical2"},
        {2, 2, {255, 247, 251}, {3, 78, 123}, "Sequential1", "sequential1"},
        {3, 2, {255, 255, 229}, {140, 41, 5}, "Sequential2", "sequential2"},
        {7, 2, {255, 247, 251}, {3, 78, 123}, "Sequential1", "sequential1"},
    };
    for (const auto& r : ramps) {
        SCOPED_TRACE(r.index);
        const Ramp& ramp = rampFor(r.index);
        ASSERT_EQ(ramp.size(), r.size);
        for (unsigned ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(rampChannel(ramp.front(), ch), r.first[ch]);
            EXPECT_EQ(rampChannel(ramp.back(), ch), r.last[ch]);
        }
        for (RampColor c : ramp) EXPECT_EQ(rampChannel(c, 3), 255);
        EXPECT_STREQ(rampLabel(r.index), r.label);
        EXPECT_STREQ(rampName(r.index), r.name);
    }
    // Bytes in memory order red, green, blue, alpha.
    const RampColor c = rampColor(1, 2, 3, 4);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&c)[0], 1);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&c)[3], 4);
    // Built once: the same vector every time.
    EXPECT_EQ(&rampFor(1), &rampFor(1));
    EXPECT_EQ(rampFor(1).size(), 8u);
    EXPECT_EQ(rampChannel(rampFor(1)[2], 0), 255);  // red
    EXPECT_EQ(rampChannel(rampFor(1)[5], 2), 255);  // cyan
}

}  // namespace
}  // namespace lumara
