// The squarified walk passes over rows of children lying within one pixel
// row or column without asking the drawer about each child: the quads it
// writes are, bit for bit and in order, those of the walk that asks about
// every child.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "drawing/FastDrawer.h"
#include "drawing/LayoutAlgorithms.h"
#include "tests/drawing/drawing_fixtures.h"
#include "tests/support/rooted.h"

namespace lumara {
namespace {

using testing_support::WeightedTree;

// The fast drawer's steps into a list, without the pixel rule's hooks: the
// walk then asks accept and underAPixel about every child.
struct AskingDrawer : public null_drawer<ObservableTree, box> {
    PartDrawer part;
    AskingDrawer(const FastDrawer& f, QuadList& l) : part(f, l) {}
    bool accept(const box& b, unsigned n, unsigned d) const { return part.accept(b, n, d); }
    bool underAPixel(const box& b, unsigned n, unsigned d) const {
        return part.underAPixel(b, n, d);
    }
    void beginBox(box& b, unsigned n, unsigned d) { part.beginBox(b, n, d); }
    void drawBox(const box& b, unsigned n, unsigned d) { part.drawBox(b, n, d); }
    void fillSmall(const box& b, unsigned n, unsigned d) { part.fillSmall(b, n, d); }
    const BorderDrawer& borders() const { return part.borders(); }
};
static_assert(FollowsPixelRule<PartDrawer> && !FollowsPixelRule<AskingDrawer>);

std::vector<float> floatsOf(const QuadList& list) {
    std::vector<float> out;
    const auto take = [&](const float* q, unsigned n) { out.insert(out.end(), q, q + n); };
    list.pass(0, list.count, take);
    return out;
}

struct ThinRows : testing_support::RootedTest {
    WeightedTree w;
    column_of<float>* colour = new column_of<float>("color");
    std::mt19937 random{5};

    ThinRows() { w.t->add_column(colour); }

    // Folders of 50 to 3000 files in a small window, so that most rows of
    // files are thinner than a pixel: weights of 1 to 1000, some of 0, one
    // not a number, one infinite, some files left out by a query; a folder
    // of equal files and a folder in a folder.
    void build(bool sorted) {
        std::uniform_int_distribution<int> weight(1, 1000), files(50, 3000);
        for (int f = 0; f < 24; ++f) {
            const unsigned folder = w.add(f == 23 ? w.t->child[0] : 0, 0);
            std::vector<float> sizes(static_cast<size_t>(files(random)));
            for (size_t k = 0; k < sizes.size(); ++k)
                sizes[k] = f == 5 ? 7.0f : k % 11 == 3 ? 0.0f : static_cast<float>(weight(random));
            if (f == 7) sizes[9] = std::numeric_limits<float>::quiet_NaN();
            if (f == 8) sizes[4] = std::numeric_limits<float>::infinity();
            if (sorted) std::sort(sizes.begin(), sizes.end());
            for (size_t k = 0; k < sizes.size(); ++k) {
                const unsigned leaf = w.add(folder, sizes[k]);
                if ((f + k) % 13 == 0) w.filter->set(leaf) = 1;
            }
        }
        for (unsigned n = w.t->node_count(); n-- > 1;) {
            const unsigned p = w.t->parent[n];
            if (n == w.t->child[p]) w.size->set(p) = 0;
        }
        for (unsigned n = w.t->node_count(); n-- > 1;) {
            const unsigned p = w.t->parent[n];
            if (std::isfinite((*w.size)[n])) w.size->set(p) = (*w.size)[p] + (*w.size)[n];
            colour->set(n) = static_cast<float>(n % 9);
        }
    }
};

TEST_F(ThinRows, QuadsOfTheWalkThatAsksAboutEveryChild) {
    struct Case {
        bool sorted, strip;
        unsigned depth;
        float border;
        box bounds;
    };
    const Case cases[] = {
        {false, false, UINT_MAX, 1, {2.5f, 1.75f, 317.25f, 236.5f}},
        {true, false, UINT_MAX, 1, {0, 0, 160, 120}},
        {false, true, UINT_MAX, 3, {10.3f, 4.6f, 205.9f, 151.2f}},
        {true, true, UINT_MAX, 1, {2.5f, 1.75f, 317.25f, 236.5f}},
        // Files below the depth shown: left out, not filled.
        {false, false, 1, 1, {0.5f, 0.5f, 90.5f, 70.5f}},
        {true, false, 2, 2, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.sorted ? "sorted" : "unsorted") << (c.strip ? ", strip" : "")
                     << ", depth " << c.depth << ", border " << c.border << ", bounds "
                     << c.bounds.xmax - c.bounds.xmin << " x " << c.bounds.ymax - c.bounds.ymin);
        w = WeightedTree();
        w.t->add_column(colour = new column_of<float>("color"));
        build(c.sorted);
        auto* drawer = new FastDrawer(*w.t, colour, 1u << 16);
        // Colour values written as they are (no ramp, no GL).
        drawer->colorScale = 1;
        drawer->maxDepth = c.depth;
        drawer->setValue(c.border);
        const LayoutInput in = testing_support::inputFor(w, c.bounds, c.strip);
        QuadList passing, asking;
        PartDrawer passer(*drawer, passing);
        AskingDrawer asker(*drawer, asking);
        const int passed = layoutSquarified<false>(in, passer, true);
        const int asked = layoutSquarified<false>(in, asker, true);
        EXPECT_EQ(passed, asked);
        const std::vector<float> a = floatsOf(passing), b = floatsOf(asking);
        EXPECT_GT(b.size(), 16u * 24);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    }
}

}  // namespace
}  // namespace lumara
