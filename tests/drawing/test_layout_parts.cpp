// A frame laid out in parts on two threads (the top of the tree, then pieces
// of it) gives what one walk gives: the same quads in the same order, the
// same boxes to hatch, the same count and the same picture.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "drawing/ColorRamp.h"
#include "drawing/FastDrawer.h"
#include "drawing/LayoutAlgorithms.h"
#include "drawing/RasterDrawer.h"
#include "tests/drawing/drawing_fixtures.h"
#include "tests/drawing/gl_fixtures.h"
#include "tests/support/gl_context.h"
#include "tests/support/rooted.h"

namespace lumara {
namespace {

using testing_support::WeightedTree;

constexpr int width = 320, height = 240;
const box bounds{2.5f, 1.75f, 317.25f, 236.5f};

struct LayoutParts : testing_support::RootedTest {
    WeightedTree w;
    column_of<float>* colour = nullptr;
    std::mt19937 random{11};

    void fresh() {
        w = WeightedTree();
        w.t->add_column(colour = new column_of<float>("color"));
    }
    float weight() {
        return static_cast<float>(std::uniform_int_distribution<int>(1, 1000)(random));
    }
    // Interior nodes weigh the sum of their children, the previous sizes
    // are the current ones reshuffled, and colours are spread over the ramp.
    void finish() {
        for (unsigned n = w.t->node_count(); n-- > 1;) {
            const unsigned parent = w.t->parent[n];
            if (!w.t->is_leaf(parent) && n == w.t->child[parent]) w.size->set(parent) = 0;
        }
        for (unsigned n = w.t->node_count(); n-- > 1;) {
            const unsigned parent = w.t->parent[n];
            if (std::isfinite((*w.size)[n])) w.size->set(parent) = (*w.size)[parent] + (*w.size)[n];
        }
        for (unsigned n = 0; n < w.t->node_count(); ++n) {
            w.previous->set(n) = (*w.size)[n] * (0.5f + static_cast<float>(n % 7) / 6);
            colour->set(n) = static_cast<float>(n % 9);
        }
        w.previous->set(0) = (*w.size)[0];
    }
    // Random fan-outs down to six levels, some leaves weighing nothing.
    void bushy() {
        std::vector<unsigned> level{0};
        for (int d = 0; d < 6; ++d) {
            std::vector<unsigned> next;
            for (unsigned p : level) {
                const int children = std::uniform_int_distribution<int>(d < 2 ? 3 : 0, 9)(random);
                for (int k = 0; k < children; ++k)
                    next.push_back(w.add(p, k % 5 == 4 ? 0.0f : weight()));
            }
            level = next;
        }
    }
    // A chain of 3000 folders, each beside a small file: the pieces lie
    // deep, and a folder that is its parent's last child takes over its
    // parent's frame in the walk.
    void chain() {
        unsigned folder = 0;
        for (int level = 0; level < 3000; ++level) {
            w.add(folder, 1);
            folder = w.add(folder, 0);
        }
        w.add(folder, 50);
    }
    // Folders of many files, some left out by a query, some of the folders
    // unreadable (hatched), and a weight that is not a number.
    void queried() {
        for (int f = 0; f < 60; ++f) {
            const unsigned folder = w.add(0, 0);
            for (int k = 0; k < 40; ++k) {
                const unsigned leaf = w.add(folder, weight());
                if ((f + k) % 7 == 0) w.filter->set(leaf) = 1;
            }
            if (f % 3 == 1) w.t->note_read_error(folder, "permission denied");
        }
        w.add(w.t->child[0], std::numeric_limits<float>::quiet_NaN());
    }

    using Build = void (LayoutParts::*)();
    static constexpr struct {
        const char* name;
        Build build;
    } trees[] = {{"bushy", &LayoutParts::bushy},
                 {"chain", &LayoutParts::chain},
                 {"queried", &LayoutParts::queried}};

    // The drawer of a tree, with the program's colours.
    FastDrawer* drawerFor() {
        auto* d = new FastDrawer(*w.t, colour, 1u << 21);
        d->setRamp(rampFor(0));
        d->setColorRange(0, 0);
        return d;
    }
};

bool sameFloats(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

bool sameHatched(const std::vector<FastDrawer::Hatched>& a,
                 const std::vector<FastDrawer::Hatched>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof a[i]) != 0) return false;
    return true;
}

// The program's drawing state: linear black fog, which the raster drawer
// reproduces.
void programState() {
    ASSERT_TRUE(testing_support::treemap_window(width, height));
    glFogi(GL_FOG_MODE, GL_LINEAR);
    const GLfloat black[4] = {0, 0, 0, 1};
    glFogfv(GL_FOG_COLOR, black);
    glEnable(GL_FOG);
    glClearColor(0.1f, 0.3f, 0.5f, 1);
}

// One case: a layout over the tree, its settings, and the pieces' share.
struct Case {
    bool strip;
    float blend;
    unsigned depth;
    float border;
    double share;
};

// The quads, boxes to hatch and count of one walk through the drawer, and of
// the parts merged, laid out with the raster drawer's second thread.
template <class Layout>
void compareQuads(FastDrawer& drawer, RasterDrawer& helper, const LayoutInput& in, double share,
                  size_t& piecesBeside) {
    drawer.begin(GL_QUADS);
    const int walkCount = Layout::whole(in, drawer);
    const std::vector<float> walk(drawer.buffer.begin(), drawer.buffer.begin() + drawer.count);
    const std::vector<FastDrawer::Hatched> walkHatched = drawer.unreadable;
    drawer.count = 0;
    drawer.unreadable.clear();

    ASSERT_TRUE(helper.begin(drawer.getRamp())) << helper.refusal();
    std::vector<float> merged;
    const int partsCount = layoutInParts<Layout>(
        drawer, in, &helper, false,
        [&](const float* q, unsigned n) {
            EXPECT_EQ(n % 16, 0u);
            merged.insert(merged.end(), q, q + n);
        },
        share);
    const std::vector<FastDrawer::Hatched> partsHatched = drawer.unreadable;
    drawer.unreadable.clear();
    helper.finish();
    drawer.end();

    EXPECT_EQ(partsCount, walkCount);
    EXPECT_GT(walk.size(), 0u);
    EXPECT_TRUE(sameFloats(merged, walk))
        << merged.size() / 16 << " quads against " << walk.size() / 16 << " in one walk";
    EXPECT_TRUE(sameHatched(partsHatched, walkHatched));
    for (const PieceMark& m : drawer.parts->marks)
        if (m.list == &drawer.parts->lists[1]) ++piecesBeside;
}

// Every layout, blended or not, to each depth, with thin and thick borders,
// in pieces of a fortieth of the frame (as drawn), of a thousandth and of
// the first level below the root.
TEST_F(LayoutParts, QuadsInTheOrderOfOneWalk) {
    programState();
    const Case cases[] = {{false, 0, UINT_MAX, 1, 1.0 / 40},    {true, 0, UINT_MAX, 1, 1.0 / 40},
                          {false, 0.4f, UINT_MAX, 3, 1.0 / 40}, {false, 0, 4, 1, 1.0 / 1000},
                          {true, 0.7f, 2, 5, 1.0 / 1000},       {false, 0, UINT_MAX, 5, 1.0},
                          {false, 0.4f, UINT_MAX, 1, 1.0}};
    size_t piecesBeside = 0;
    for (const auto& t : trees) {
        fresh();
        (this->*t.build)();
        finish();
        FastDrawer* drawer = drawerFor();
        auto* helper = new RasterDrawer;
        for (const Case& c : cases)
            for (const bool slice : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << t.name << (slice ? ", slice-and-dice" : ", squarified")
                             << (c.strip ? " strip" : "") << ", blend " << c.blend << ", depth "
                             << c.depth << ", border " << c.border << ", pieces " << c.share);
                drawer->maxDepth = c.depth;
                drawer->setValue(c.border);
                const LayoutInput in = testing_support::inputFor(w, bounds, c.strip, c.blend);
                if (slice && c.blend != 0)
                    compareQuads<SliceAndDiceLayout<true>>(*drawer, *helper, in, c.share,
                                                           piecesBeside);
                else if (slice)
                    compareQuads<SliceAndDiceLayout<false>>(*drawer, *helper, in, c.share,
                                                            piecesBeside);
                else if (c.blend != 0)
                    compareQuads<SquarifiedLayout<true>>(*drawer, *helper, in, c.share,
                                                         piecesBeside);
                else
                    compareQuads<SquarifiedLayout<false>>(*drawer, *helper, in, c.share,
                                                          piecesBeside);
            }
    }
    // The second thread took part.
    EXPECT_GT(piecesBeside, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDisable(GL_FOG);
}

// The raster drawer's picture of a frame filled in place by the two threads
// of its parts equals, pixel for pixel, the one it fills from one walk's
// quads in order.
TEST_F(LayoutParts, PictureFilledInPlaceEqualsTheOrderedOne) {
    programState();
    for (const auto& t : trees) {
        fresh();
        (this->*t.build)();
        finish();
        FastDrawer* drawer = drawerFor();
        drawer->raster = new RasterDrawer;
        for (const bool slice : {false, true})
            for (const float blend : {0.0f, 0.4f}) {
                SCOPED_TRACE(::testing::Message()
                             << t.name << ", slice " << slice << ", blend " << blend);
                const LayoutInput in = testing_support::inputFor(w, bounds, false, blend);
                const auto ordered = [&] {
                    return slice ? (blend != 0 ? layoutSliceAndDice<true>(in, *drawer, true)
                                               : layoutSliceAndDice<false>(in, *drawer, true))
                                 : (blend != 0 ? layoutSquarified<true>(in, *drawer, true)
                                               : layoutSquarified<false>(in, *drawer, true));
                };
                glClear(GL_COLOR_BUFFER_BIT);
                const int orderedCount = drawBoxesThrough(*drawer, ordered);
                const std::vector<uint8_t> one = testing_support::read_pixels(width, height);
                glClear(GL_COLOR_BUFFER_BIT);
                const int partsCount =
                    slice ? (blend != 0 ? drawLayout<SliceAndDiceLayout<true>>(*drawer, in)
                                        : drawLayout<SliceAndDiceLayout<false>>(*drawer, in))
                          : (blend != 0 ? drawLayout<SquarifiedLayout<true>>(*drawer, in)
                                        : drawLayout<SquarifiedLayout<false>>(*drawer, in));
                const std::vector<uint8_t> parts = testing_support::read_pixels(width, height);
                EXPECT_STREQ(drawer->raster->refusal(), "");
                EXPECT_EQ(partsCount, orderedCount);
                size_t differing = 0;
                for (size_t i = 0; i < one.size(); i += 4)
                    if (std::memcmp(&one[i], &parts[i], 4) != 0) ++differing;
                EXPECT_EQ(differing, 0u);
            }
    }
    glDisable(GL_FOG);
}

}  // namespace
}  // namespace lumara
