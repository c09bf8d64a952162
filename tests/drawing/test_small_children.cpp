// Children too small to draw: the room they take is filled in their parent's
// colour, not left as background.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "drawing/ColorRamp.h"
#include "drawing/FastDrawer.h"
#include "drawing/LayoutAlgorithms.h"
#include "drawing/LayoutVisu.h"
#include "drawing/Layouts.h"
#include "drawing/LiteTreemap.h"
#include "tests/drawing/drawing_fixtures.h"
#include "tests/drawing/gl_fixtures.h"
#include "tests/support/gl_context.h"
#include "tests/support/rooted.h"

namespace lumara {
namespace {

using testing_support::inputFor;
using testing_support::near;
using testing_support::read_pixel;
using testing_support::sameBox;
using testing_support::WeightedTree;

// Refuses the nodes marked small (as under a pixel) or left out (as
// filtered), accepts the others, and records what it is given.
struct SmallRefuser {
    BorderDrawer border;
    std::vector<char> mark;  // by node: 's' small, 'x' left out
    std::vector<box> drawn;  // boxes of beginBox
    struct Fill {
        box b;
        unsigned node, depth;
    };
    std::vector<Fill> fills;

    explicit SmallRefuser(ObservableTree& t) : border(t) {}
    char markOf(unsigned n) const { return n < mark.size() ? mark[n] : 0; }
    bool accept(const box&, unsigned n, unsigned) const { return markOf(n) == 0; }
    bool underAPixel(const box&, unsigned n, unsigned) const { return markOf(n) == 's'; }
    void beginBox(box& b, unsigned n, unsigned) {
        drawn.push_back(b);
        border.inset(b, n);
    }
    void drawBox(const box&, unsigned, unsigned) {}
    void fillSmall(const box& b, unsigned n, unsigned d) { fills.push_back({b, n, d}); }
    const BorderDrawer& borders() const { return border; }
};

double area(const box& b) {
    return static_cast<double>(b.xmax - b.xmin) * (b.ymax - b.ymin);
}
bool overlap(const box& a, const box& b) {
    return a.xmin < b.xmax - 1e-3f && b.xmin < a.xmax - 1e-3f && a.ymin < b.ymax - 1e-3f &&
           b.ymin < a.ymax - 1e-3f;
}

// Side by side in {1, 0, 100, 9} (the root inside its border), 9 pixels per
// unit: a 3, s1 1, s2 1, b 3, s3 1, x 2. The run s1 s2 is filled between a
// and b; s3's run stops where the left-out x begins, whose room stays empty.
TEST(SmallChildren, SliceAndDiceFillsRunsBetweenDrawnSiblings) {
    for (bool blended : {false, true}) {
        SCOPED_TRACE(blended ? "blended" : "current sizes");
        WeightedTree w;
        w.fan(11, {3, 1, 1, 3, 1, 2});
        SmallRefuser d(*w.t);
        d.mark = {0, 0, 's', 's', 0, 's', 'x'};
        const LayoutInput in = inputFor(w, {0, 0, 100, 10}, false, blended ? 0.5f : 0);
        EXPECT_EQ(blended ? layoutSliceAndDice<true>(in, d, true)
                          : layoutSliceAndDice<false>(in, d, true),
                  3);
        ASSERT_EQ(d.fills.size(), 2u);
        EXPECT_TRUE(sameBox(d.fills[0].b, {28, 0, 46, 9}));
        EXPECT_TRUE(sameBox(d.fills[1].b, {73, 0, 82, 9}));
        EXPECT_EQ(d.fills[0].node, 0u);
        EXPECT_EQ(d.fills[0].depth, 0u);
    }
}

// No child drawn in {1, 0, 60, 39} (the root inside its border): one fill,
// of the whole box when every child is small; with left-out children the
// squarified layouts fill the whole box still (the rows after the last drawn
// child), slice and dice the small one's room. Nothing when the children are
// only left out or weigh nothing.
TEST(SmallChildren, NoChildDrawnFillsTheBoxInsideTheBorder) {
    struct Case {
        const char* name;
        std::vector<float> weights;
        std::vector<char> mark;
        bool filled;
        box slice;  // the fill of slice and dice
    };
    const box whole{1, 0, 60, 39};
    const Case cases[] = {
        {"all small", {1, 2, 3}, {0, 's', 's', 's'}, true, whole},
        {"small and left out", {1, 2, 3}, {0, 'x', 's', 'x'}, true, {1 + 59.0f / 6, 0, 30.5f, 39}},
        {"all left out", {1, 2, 3}, {0, 'x', 'x', 'x'}, false, {}},
        {"weightless", {0, 0, 0}, {0, 's', 's', 's'}, false, {}},
    };
    for (const Case& c : cases) {
        for (int kind = 0; kind < 3; ++kind) {
            for (bool blended : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << c.name << ", layout " << kind << (blended ? ", blended" : ""));
                WeightedTree w;
                w.fan(6, {});
                for (float weight : c.weights) w.add(0, weight);
                SmallRefuser d(*w.t);
                d.mark = c.mark;
                const LayoutInput in = inputFor(w, {0, 0, 60, 40}, kind == 1, blended ? 0.5f : 0);
                if (kind == 2)
                    blended ? layoutSliceAndDice<true>(in, d, true)
                            : layoutSliceAndDice<false>(in, d, true);
                else
                    blended ? layoutSquarified<true>(in, d, true)
                            : layoutSquarified<false>(in, d, true);
                if (!c.filled) {
                    EXPECT_TRUE(d.fills.empty());
                    continue;
                }
                ASSERT_EQ(d.fills.size(), 1u);
                EXPECT_TRUE(sameBox(d.fills[0].b, kind == 2 ? c.slice : whole));
            }
        }
    }
}

// Squarified and strip rows: the fills and the drawn children tile the
// parent's room without overlapping, however the small ones fall.
TEST(SmallChildren, SquarifiedFillsAndDrawnChildrenTileTheRoom) {
    for (bool strip : {false, true}) {
        for (bool blended : {false, true}) {
            for (unsigned pattern = 1; pattern < 64; pattern += 5) {
                SCOPED_TRACE(::testing::Message()
                             << (strip ? "strip" : "squarified") << (blended ? ", blended" : "")
                             << ", pattern " << pattern);
                WeightedTree w;
                w.fan(32, {});
                SmallRefuser d(*w.t);
                d.mark = {0};
                for (unsigned i = 0; i < 6; ++i) {
                    w.add(0, i == 0 ? 12.0f : i < 3 ? 6.0f : 8.0f / 3);
                    d.mark.push_back(pattern >> i & 1 ? 's' : 0);
                }
                const LayoutInput in = inputFor(w, {0, 0, 81, 41}, strip, blended ? 0.5f : 0);
                blended ? layoutSquarified<true>(in, d, true)
                        : layoutSquarified<false>(in, d, true);
                std::vector<box> parts(d.drawn.begin() + 1, d.drawn.end());
                for (const auto& f : d.fills) parts.push_back(f.b);
                double covered = 0;
                for (size_t i = 0; i < parts.size(); ++i) {
                    covered += area(parts[i]);
                    for (size_t j = i + 1; j < parts.size(); ++j)
                        EXPECT_FALSE(overlap(parts[i], parts[j])) << i << " and " << j;
                }
                EXPECT_NEAR(covered, 80.0 * 40.0, 0.05);
            }
        }
    }
}

// The quads of the squarified and slice-and-dice walks, as the parts of a
// raster frame write them.
std::vector<float> quadsOf(FastDrawer& drawer, WeightedTree& w, box bounds) {
    std::vector<float> all;
    for (bool strip : {false, true}) {
        QuadList list;
        PartDrawer d(drawer, list);
        LayoutInput in = inputFor(w, bounds, strip);
        layoutSquarified<false>(in, d, true);
        layoutSliceAndDice<false>(in, d, true);
        const auto take = [&](const float* q, unsigned n) { all.insert(all.end(), q, q + n); };
        list.pass(0, list.count, take);
    }
    return all;
}

// Told that no leaf is filtered out, the drawer stops reading the leaves'
// words but still reads those of folders: folders under a pixel that are
// filtered out (as the degree query leaves out every row with children)
// leave their room empty as before, and a flag naming another column than
// the one the drawer reads is not believed.
TEST(SmallChildren, LeavesTakenAsPassingReadTheFoldersWordsStill) {
    WeightedTree w;
    auto* other = new column_of<unsigned>("other", 10, 0);
    std::vector<unsigned> big = w.fan(1000, {300, 200, 100});
    std::vector<unsigned> folders = big, leaves;
    for (unsigned f : big)
        for (int i = 0; i < 40; ++i) leaves.push_back(w.add(f, 2));
    // Under a pixel in 80 x 60: folders of one leaf and bare leaves.
    for (int i = 0; i < 200; ++i) {
        folders.push_back(w.add(0, 0.5f));
        leaves.push_back(w.add(folders.back(), 0.5f));
        leaves.push_back(w.add(0, 0.5f));
    }
    FastDrawer& drawer = *new FastDrawer(*w.t, nullptr, 1024);
    const box bounds{0, 0, 80, 60};
    ASSERT_EQ(drawer.filterColumn, w.filter);

    // Nothing filtered, then the folders filtered out as the degree query
    // does: the walk must tell them apart, or this fixture shows nothing.
    const std::vector<float> open = quadsOf(drawer, w, bounds);
    for (unsigned f : folders) w.filter->set(f) = 1;
    w.filter->set(0) = 1;
    const std::vector<float> reading = quadsOf(drawer, w, bounds);
    ASSERT_NE(reading, open);
    drawer.leavesPassIn = w.filter;
    EXPECT_EQ(quadsOf(drawer, w, bounds), reading);

    // A leaf filtered out while the flag names another column.
    w.filter->set(leaves.back()) = 1;
    w.filter->set(leaves.front()) = 1;
    drawer.leavesPassIn = nullptr;
    const std::vector<float> twoOut = quadsOf(drawer, w, bounds);
    ASSERT_NE(twoOut, reading);
    drawer.leavesPassIn = other;
    EXPECT_EQ(quadsOf(drawer, w, bounds), twoOut);
}

const RampColor red = rampColor(255, 0, 0);
const RampColor blue = rampColor(0, 0, 255);

// In {0, 0, 100, 50}: a root of colour 0 (red) holding a leaf of colour 0.5
// and a folder of colour 1 (blue) with thousands of leaves of colour 0.5,
// each far under a pixel.
struct SmallLeaves : testing_support::RootedTest {
    WeightedTree w;
    column_of<float>* color = new column_of<float>("color");
    unsigned leaf = 0, folder = 0;
    std::vector<unsigned> small;
    FastDrawer* drawer = nullptr;
    LiteTreemap* treemap = nullptr;

    void SetUp() override {
        w.t->add_column(color);
        std::vector<unsigned> n = w.fan(100, {60, 40});
        leaf = n[0];
        folder = n[1];
        for (int i = 0; i < 20000; ++i) small.push_back(w.add(folder, 0.002f));
        color->set(0) = 0;
        color->set(leaf) = 0.5f;
        color->set(folder) = 1;
        for (unsigned s : small) color->set(s) = 0.5f;
        drawer = new FastDrawer(*w.t, color, 32768);
        treemap =
            new LiteTreemap({0, 0, 100, 50}, drawer, *w.t, "name", "size", "previous", "color");
        ASSERT_TRUE(testing_support::treemap_window(128, 64));
        drawer->setRamp({red, blue});
        drawer->setColorRange(0, 1);
    }

    // Pixels of the bounds no box touched, and those in the folder's colour.
    void count(size_t& background, size_t& folderColour) {
        const std::vector<uint8_t> pixels = testing_support::read_pixels(128, 64);
        background = folderColour = 0;
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 100; ++x) {
                const uint8_t* p = &pixels[(static_cast<size_t>(y) * 128 + x) * 4];
                if (p[0] == 0 && p[1] == 0 && p[2] == 0) ++background;
                if (p[0] < 4 && p[1] == 0 && p[2] > 251) ++folderColour;
            }
        }
    }
};

TEST_F(SmallLeaves, FolderOfLeavesUnderAPixelIsFilledInItsColour) {
    for (LayoutKind kind : {LayoutKind::Squarified, LayoutKind::Strip, LayoutKind::SliceAndDice}) {
        for (float blend : {0.0f, 0.5f}) {
            SCOPED_TRACE(::testing::Message()
                         << "layout " << static_cast<int>(kind) << ", blend " << blend);
            treemap->setLayout(kind);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            treemap->getLayout()->draw(blend);
            size_t background = 0, folderColour = 0;
            count(background, folderColour);
            EXPECT_EQ(background, 0u);
            // The folder has 40% of the room, less its border and the
            // stray small leaves that cross pixel lines both ways.
            EXPECT_GT(folderColour, 1300u);
        }
    }
}

// Below the depth limit, small leaves that are filtered out or weigh
// nothing, the folder's inside stays background; the folder's own filter
// value does not keep it from being filled.
TEST_F(SmallLeaves, FolderStaysEmptyWhenItsChildrenAreNotDrawnForAnotherReason) {
    struct Case {
        const char* name;
        unsigned maxDepth;
        unsigned leafFilter, folderFilter;
        float leafWeight;
        bool filled;
    };
    const Case cases[] = {
        {"depth limit", 1, 0, 0, 0.002f, false},
        {"leaves filtered out", UINT_MAX, 1, 0, 0.002f, false},
        {"leaves weigh nothing", UINT_MAX, 0, 0, 0, false},
        {"folder filtered out", UINT_MAX, 0, 1, 0.002f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawer->maxDepth = c.maxDepth;
        w.filter->set(folder) = c.folderFilter;
        for (unsigned s : small) {
            w.filter->set(s) = c.leafFilter;
            w.size->set(s) = c.leafWeight;
            w.previous->set(s) = c.leafWeight;
        }
        for (LayoutKind kind : {LayoutKind::Squarified, LayoutKind::SliceAndDice}) {
            treemap->setLayout(kind);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            treemap->getLayout()->draw(0);
            size_t background = 0, folderColour = 0;
            count(background, folderColour);
            if (c.filled) {
                EXPECT_EQ(background, 0u);
            } else {
                // The folder's room inside its border: at least 38 x 48.
                EXPECT_GT(background, 38u * 48u);
                EXPECT_LT(folderColour, 100u);  // its border strips only
            }
        }
    }
}

}  // namespace
}  // namespace lumara
