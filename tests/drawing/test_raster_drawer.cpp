#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "drawing/ColorRamp.h"
#include "drawing/FastDrawer.h"
#include "drawing/LayoutVisu.h"
#include "drawing/Layouts.h"
#include "drawing/LiteTreemap.h"
#include "drawing/RasterDrawer.h"
#include "tests/drawing/drawing_fixtures.h"
#include "tests/drawing/gl_fixtures.h"
#include "tests/support/gl_context.h"
#include "tests/support/rooted.h"

namespace lumara {
namespace {

using testing_support::read_pixels;
using testing_support::WeightedTree;

constexpr int width = 320, height = 240;

TEST(DrawerChoice, SettingValuesAndRenderers) {
    struct {
        const char* text;
        bool known;
        DrawerChoice choice;
    } values[] = {{"auto", true, DrawerChoice::Auto}, {"raster", true, DrawerChoice::Raster},
                  {"gl", true, DrawerChoice::Gl},     {"GL", false, DrawerChoice::Gl},
                  {"", false, DrawerChoice::Gl},      {"raster ", false, DrawerChoice::Gl}};
    for (const auto& v : values) {
        DrawerChoice c = DrawerChoice::Gl;
        EXPECT_EQ(parseDrawerChoice(v.text, c), v.known) << '"' << v.text << '"';
        EXPECT_EQ(c, v.choice) << '"' << v.text << '"';
    }
    struct {
        const char* renderer;
        bool software;
    } renderers[] = {{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
                     {"softpipe", true},
                     {"Mesa DRI Intel(R) HD Graphics (Software Rasterizer)", true},
                     {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
                     {"", false},
                     {nullptr, false}};
    for (const auto& r : renderers) {
        const char* name = r.renderer ? r.renderer : "null";
        EXPECT_EQ(isSoftwareRenderer(r.renderer), r.software) << name;
        EXPECT_EQ(useRasterDrawer(DrawerChoice::Auto, r.renderer), r.software) << name;
        EXPECT_TRUE(useRasterDrawer(DrawerChoice::Raster, r.renderer)) << name;
        EXPECT_FALSE(useRasterDrawer(DrawerChoice::Gl, r.renderer)) << name;
    }
}

// Pixels of the two pictures whose channels differ by more than 2 levels.
::testing::AssertionResult samePicture(const std::vector<uint8_t>& gl,
                                       const std::vector<uint8_t>& raster) {
    if (gl.size() != raster.size()) return ::testing::AssertionFailure() << "sizes differ";
    size_t wrong = 0;
    std::ostringstream first;
    for (size_t i = 0; i < gl.size(); i += 4) {
        bool differs = false;
        for (size_t k = 0; k < 4; ++k) differs = differs || std::abs(gl[i + k] - raster[i + k]) > 2;
        if (!differs) continue;
        if (++wrong <= 5) {
            const size_t p = i / 4;
            first << " (" << p % width << ", " << p / width << "): gl " << int(gl[i]) << ' '
                  << int(gl[i + 1]) << ' ' << int(gl[i + 2]) << ' ' << int(gl[i + 3]) << ", raster "
                  << int(raster[i]) << ' ' << int(raster[i + 1]) << ' ' << int(raster[i + 2]) << ' '
                  << int(raster[i + 3]) << ';';
        }
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ:" << first.str();
}

size_t litPixels(const std::vector<uint8_t>& picture, const std::vector<uint8_t>& background) {
    size_t lit = 0;
    for (size_t i = 0; i < picture.size(); i += 4)
        if (picture[i] != background[i] || picture[i + 1] != background[i + 1] ||
            picture[i + 2] != background[i + 2])
            ++lit;
    return lit;
}

// The program's drawing state on a background that is not the fog's colour,
// so that pixels left alone and pixels fogged to black are told apart.
void programState(bool fog) {
    ASSERT_TRUE(testing_support::treemap_window(width, height));
    glFogi(GL_FOG_MODE, GL_LINEAR);
    const GLfloat black[4] = {0, 0, 0, 1};
    glFogfv(GL_FOG_COLOR, black);
    if (fog) glEnable(GL_FOG);
    glClearColor(0.1f, 0.3f, 0.5f, 1);
}

// The stencil too: the scatter plot counts its points in it.
void clearScreen() {
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

std::vector<uint8_t> background() {
    clearScreen();
    return read_pixels(width, height);
}

// Trees for the comparison, each with a colour column of values spread over
// [-0.5, 8) (inside and outside the ramps' ranges).
struct Trees : testing_support::RootedTest {
    WeightedTree w;
    column_of<float>* colour = new column_of<float>("color");
    std::mt19937 random{7};

    void SetUp() override { w.t->add_column(colour); }
    void colourAll() {
        std::uniform_real_distribution<float> c(-0.5f, 8);
        for (unsigned n = 0; n < w.t->node_count(); ++n) colour->set(n) = c(random);
    }
    float weight() {
        return static_cast<float>(std::uniform_int_distribution<int>(1, 1000)(random));
    }
    // Interior nodes weigh the sum of their children.
    void sumUp() {
        for (unsigned n = w.t->node_count(); n-- > 1;) {
            const unsigned parent = w.t->parent[n];
            w.size->set(parent) = (*w.size)[parent] + (*w.size)[n];
        }
        for (unsigned n = 0; n < w.t->node_count(); ++n) w.previous->set(n) = (*w.size)[n];
    }
    void flat() {
        for (int i = 0; i < 40; ++i) w.add(0, weight());
    }
    // Twenty levels, each a folder of 80% of its parent beside two files: the
    // fog reaches black and the boxes stay large enough to show it.
    void deep() {
        unsigned folder = 0;
        for (int level = 0; level < 20; ++level) {
            w.add(folder, 1);
            w.add(folder, 1);
            folder = w.add(folder, 0);
        }
        w.add(folder, 8);
    }
    // 8^4 leaves of random weights: most boxes are under a pixel.
    void manySmall() {
        std::vector<unsigned> level{0};
        for (int d = 0; d < 4; ++d) {
            std::vector<unsigned> next;
            for (unsigned p : level)
                for (int k = 0; k < 8; ++k) next.push_back(w.add(p, d == 3 ? weight() : 0));
            level = next;
        }
    }
    // Folders the reader could not read (hatched by GL over the picture) and
    // files left out by a query (the background shows through).
    void unreadable() {
        for (int f = 0; f < 6; ++f) {
            const unsigned folder = w.add(0, 0);
            for (int k = 0; k < 5; ++k) {
                const unsigned leaf = w.add(folder, weight());
                if ((f + k) % 4 == 0) w.filter->set(leaf) = 1;
            }
            if (f % 2 == 1) w.t->note_read_error(folder, "permission denied");
        }
    }
};

struct RasterCase {
    const char* tree;
    void (Trees::*build)();
};

// The picture of every layout over each tree, to each depth, with a smooth
// and a stepped ramp and thin and thick borders, equals GL's.
TEST_F(Trees, PicturesEqualTheGlDrawersOnes) {
    const RasterCase trees[] = {{"flat", &Trees::flat},
                                {"deep", &Trees::deep},
                                {"many small", &Trees::manySmall},
                                {"unreadable", &Trees::unreadable}};
    const LayoutKind layouts[] = {LayoutKind::Squarified, LayoutKind::Strip,
                                  LayoutKind::SliceAndDice, LayoutKind::ScatterPlot};
    struct RampCase {
        const char* name;
        Ramp ramp;
        float range;
        bool smooth;
    } ramps[] = {{"categorical, one unit a colour", rampFor(0), 0, true},
                 {"two colours over one unit", rampFor(3), 1, false}};
    const unsigned depths[] = {UINT_MAX, 3};
    const float borders[] = {1, 5};
    programState(true);
    const std::vector<uint8_t> empty = background();
    for (const RasterCase& t : trees) {
        w = WeightedTree();
        w.t->add_column(colour = new column_of<float>("color"));
        w.t->add_column(new column_of<float>("x"));
        (this->*t.build)();
        sumUp();
        colourAll();
        auto* drawer = new FastDrawer(*w.t, colour, 32768);
        auto* raster = new RasterDrawer;
        auto* treemap = new LiteTreemap({2.5f, 1.75f, 317.25f, 236.5f}, drawer, *w.t, "name",
                                        "size", "previous", "color");
        treemap->setXAttribute("size");
        treemap->setYAttribute("color");
        for (const LayoutKind layout : layouts) {
            treemap->setLayout(layout);
            for (const RampCase& r : ramps)
                for (const unsigned depth : depths)
                    for (const float border : borders) {
                        SCOPED_TRACE(::testing::Message()
                                     << t.tree << ", layout " << layoutNumber(layout) << ", "
                                     << r.name << ", depth " << depth << ", border " << border);
                        drawer->setRamp(r.ramp);
                        drawer->setColorRange(0, r.range);
                        ASSERT_EQ(drawer->isSmooth(), r.smooth);
                        drawer->maxDepth = depth;
                        drawer->setValue(border);
                        drawer->raster = nullptr;
                        clearScreen();
                        const int glCount = treemap->getLayout()->draw(0);
                        const std::vector<uint8_t> gl = read_pixels(width, height);
                        drawer->raster = raster;
                        clearScreen();
                        const int rasterCount = treemap->getLayout()->draw(0);
                        const std::vector<uint8_t> filled = read_pixels(width, height);
                        drawer->raster = nullptr;
                        EXPECT_EQ(glCount, rasterCount);
                        EXPECT_TRUE(samePicture(gl, filled));
                        EXPECT_GT(litPixels(gl, empty), size_t{width * height / 50});
                        // The treemaps' boxes went through the raster
                        // drawer; the scatter plot's points (stencil,
                        // blending) stay with GL.
                        if (layout != LayoutKind::ScatterPlot) {
                            EXPECT_STREQ(raster->refusal(), "");
                        }
                    }
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    glDisable(GL_FOG);
}

// Boxes drawn by hand through the treemap batch: edges on and beside pixel
// centres, overlapping boxes in painter's order, the non-planar fog of depth
// 0, the fog's clamp at depth 15, a box cut by the far plane (at 40 in this
// window) and boxes reaching past the window; with the fog on and off.
// A row of fogged pixels, four at a time where the processor can, equals
// the one filled a pixel at a time, bit for bit, and nothing past its end
// is written: rows of every length up to a few groups of four, the factor
// rising or falling through the clamped ends, exactly at them, flat and NaN.
TEST(FogRows, FourAtATimeEqualOneAtATime) {
    using namespace raster_detail;
    const FogColours colours[] = {{0, 0, 0, 255, 128, 7, 0xff000000u},
                                  {30, 200, 90, -30, 55, 165, 0x80000000u},
                                  {12.5f, 0.25f, 255, 0.5f, 254.75f, -255, 0x01000000u}};
    const struct {
        float start, step;
    } factors[] = {{0.5f, 0.01f},
                   {1.2f, -0.07f},
                   {-0.3f, 0.11f},
                   {0, 0},
                   {1, 0},
                   {0.999f, 1e-4f},
                   {0.9f, 0.333f},
                   {2, -1},
                   {-1e-7f, 1e-7f},
                   {0.37f, -0.0333333f},
                   {std::numeric_limits<float>::quiet_NaN(), 0.1f}};
    constexpr std::uint32_t guard = 0xdeadbeefu;
    for (const FogColours& c : colours)
        for (const auto& f : factors)
            for (int n = 1; n <= 13; ++n) {
                std::vector<std::uint32_t> one(n + 4, guard), four(n + 4, guard);
                fogRowScalar(one.data(), n, f.start, f.step, c);
                fogRow(four.data(), n, f.start, f.step, FogLanes(c));
                SCOPED_TRACE(testing::Message() << "start " << f.start << " step " << f.step
                                                << " n " << n << " alpha " << c.alpha);
                EXPECT_EQ(four, one);
                for (int i = n; i < n + 4; ++i) EXPECT_EQ(four[i], guard) << i;
            }
}

TEST_F(Trees, EdgesFogAndClippingOfSingleBoxes) {
    struct Fill {
        box b;
        float value;
        unsigned depth;
    };
    const float a = 1.0f / 1024, b = 1.0f / 400;
    const Fill fills[] = {
        {{50, 5, 250, 200}, 2, 0},
        {{10.5f, 10.5f, 20.5f, 20.5f}, 1, 1},
        {{30.5f + a, 30.5f - a, 40.5f + a, 40.5f + b}, 3, 2},
        {{30.5f + b, 50.5f - b, 40.5f - b, 60.5f + a}, 4, 2},
        {{60, 20, 200, 180}, 5, 7},
        {{100, 100, 300, 230}, 6, 15},
        {{20, 150, 140, 235}, 7, 40},
        {{-50, -40, 30, 400}, 1.5f, 3},
        {{280, -10, 400, 60}, 2.5f, 1},
        {{120.25f, 60.75f, 121.25f, 200.75f}, 0.5f, 2},
    };
    auto* drawer = new FastDrawer(*w.t, colour, 64);  // a batch every three boxes
    auto* raster = new RasterDrawer;
    for (const bool fog : {true, false}) {
        SCOPED_TRACE(fog ? "fog" : "no fog");
        programState(fog);
        drawer->setRamp(rampFor(0));
        drawer->setColorRange(0, 0);
        const auto draw = [&] {
            clearScreen();
            drawBoxesThrough(*drawer, [&] {
                for (const Fill& f : fills) drawer->fill(f.b, f.value, f.depth);
                return 0;
            });
            return read_pixels(width, height);
        };
        drawer->raster = nullptr;
        const std::vector<uint8_t> gl = draw();
        drawer->raster = raster;
        const std::vector<uint8_t> filled = draw();
        EXPECT_STREQ(raster->refusal(), "");
        EXPECT_TRUE(samePicture(gl, filled));
        glDisable(GL_FOG);
    }
}

// A state the raster drawer does not reproduce leaves the batch to GL, which
// draws the same picture as without it.
TEST_F(Trees, StatesItCannotReproduceAreLeftToGl) {
    flat();
    sumUp();
    colourAll();
    auto* drawer = new FastDrawer(*w.t, colour, 32768);
    auto* raster = new RasterDrawer;
    auto* treemap =
        new LiteTreemap({0, 0, 300, 200}, drawer, *w.t, "name", "size", "previous", "color");
    struct {
        const char* what;
        void (*on)();
        void (*off)();
    } states[] = {
        {"exponential fog",
         [] {
             glEnable(GL_FOG);
             glFogi(GL_FOG_MODE, GL_EXP);
         },
         [] {
             glFogi(GL_FOG_MODE, GL_LINEAR);
             glDisable(GL_FOG);
         }},
        {"scissor",
         [] {
             glEnable(GL_SCISSOR_TEST);
             glScissor(20, 30, 100, 90);
         },
         [] { glDisable(GL_SCISSOR_TEST); }},
        {"rotation", [] { glRotatef(10, 0, 0, 1); }, [] { glLoadIdentity(); }},
    };
    programState(false);
    drawer->setRamp(rampFor(1));
    drawer->setColorRange(0, 0);
    for (const auto& s : states) {
        SCOPED_TRACE(s.what);
        s.on();
        drawer->raster = nullptr;
        clearScreen();
        treemap->getLayout()->draw(0);
        const std::vector<uint8_t> gl = read_pixels(width, height);
        drawer->raster = raster;
        clearScreen();
        treemap->getLayout()->draw(0);
        const std::vector<uint8_t> filled = read_pixels(width, height);
        s.off();
        EXPECT_STRNE(raster->refusal(), "");
        EXPECT_TRUE(samePicture(gl, filled));
    }
    // Back to a state it reproduces.
    clearScreen();
    treemap->getLayout()->draw(0);
    EXPECT_STREQ(raster->refusal(), "");
}

}  // namespace
}  // namespace lumara
