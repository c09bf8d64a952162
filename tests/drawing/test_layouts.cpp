/*
 * Checks where the treemap layouts put boxes, which nodes they count and record, and what picking
 * finds. The direct tests build a small WeightedTree, turn it into a LayoutInput and pass both
 * through run(), which chooses the layout template; a RecordingDrawer then holds the boxes to
 * compare. The fixture tests go through LiteTreemap, layoutFor() and computeBoxList() or pick(),
 * so they also cover the border inset, the display root and the strip flag kept on the treemap.
 * The tree and its sizes must be complete before a layout runs, and blended runs also read the
 * previous sizes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "drawing/FastDrawer.h"
#include "drawing/LayoutAlgorithms.h"
#include "drawing/LayoutScatterPlot.h"
#include "drawing/LayoutVisu.h"
#include "drawing/Layouts.h"
#include "drawing/LiteTreemap.h"
#include "lite/Recorder.h"
#include "tests/drawing/drawing_fixtures.h"
#include "tests/support/gl_context.h"
#include "tests/support/rooted.h"

namespace lumara {
namespace {

using testing_support::inputFor;
using testing_support::RecordingDrawer;
using testing_support::sameBox;
using testing_support::WeightedTree;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

enum class Kind { squarified, strip, slice };

// Squarified and strip call the same template: what tells them apart is the strip flag that
// callers put in the LayoutInput, so kind and flag must agree. In the same way blended must match
// a nonzero blend in the input, since it picks the template instance. The result is the layout's
// count of nodes, and -1 is left for a value that is no Kind.
int run(Kind kind, const LayoutInput& in, RecordingDrawer& d, bool blended) {
    switch (kind) {
        case Kind::squarified:
        case Kind::strip:
            return blended ? layoutSquarified<true>(in, d, true)
                           : layoutSquarified<false>(in, d, true);
        case Kind::slice:
            return blended ? layoutSliceAndDice<true>(in, d, true)
                           : layoutSliceAndDice<false>(in, d, true);
    }
    return -1;
}

// The root weight is given apart from the children because it need not be their sum: the
// slice-and-dice example gives 10 to a root whose children weigh 2 and 3. The last three fields
// have defaults, so an unblended row stops after the expected boxes.
struct LayoutCase {
    const char* name;
    Kind kind;
    box bounds;
    float rootWeight;
    std::vector<float> weights;
    std::vector<box> expected;  // one per child, in chain order
    float blend = 0;
    float rootPrevious = 0;
    std::vector<float> previous = {};
};

// The first column holds 6 + 6 = 12 of 24 and takes half the 6 by 4 box, leaving one 3 wide. The
// weights 4 and 3 then need an area of 7 across that width, so their band is 7/3 high and the 4
// takes 4/7 of 3 = 12/7 of it.
const float r = 7.0f / 3;   // top of the second squarified row
// Weight equals area here, as 24 fills 6 by 4. The first band holds 12 and is 2 high; the second
// holds 4 + 3 + 2 + 2 = 11 across a width of 6, so 11/6. The last weight, 1, gets the remaining
// 1/6 of height.
const float s = 11.0f / 6;  // height of the second strip row

// In the blended rows each size counts as a share of its own parent size. Half way, the first
// child has 1/2 now and 3/4 before, so 0.625 of a width of 4 gives the edge at 2.5. Mixing the raw
// weights first would give 2 of 3 and an edge near 2.67.
const LayoutCase cases[] = {
    {"squarified: column of the 6s, band of 4 and 3, then single rows",
     Kind::squarified,
     {0, 0, 6, 4},
     24,
     {6, 6, 4, 3, 2, 2, 1},
     {{0, 0, 3, 2},
      {0, 2, 3, 4},
      {3, 0, 3 + 12.0f / 7, r},
      {3 + 12.0f / 7, 0, 6, r},
      {3, r, 4.2f, 4},
      {4.2f, r, 5.4f, 4},
      {5.4f, r, 6, 4}}},
    {"strip: bands filled left to right from the bottom",
     Kind::strip,
     {0, 0, 6, 4},
     24,
     {6, 6, 4, 3, 2, 2, 1},
     {{0, 0, 3, 2},
      {3, 0, 6, 2},
      {0, 2, 24.0f / 11, 2 + s},
      {24.0f / 11, 2, 42.0f / 11, 2 + s},
      {42.0f / 11, 2, 54.0f / 11, 2 + s},
      {54.0f / 11, 2, 6, 2 + s},
      {0, 2 + s, 6, 4}}},
    {"two equal children in a wide box are a column each",
     Kind::squarified,
     {0, 0, 4, 2},
     2,
     {1, 1},
     {{0, 0, 2, 2}, {2, 0, 4, 2}}},
    {"strip in a tall box: bands from the bottom, each filled from the left",
     Kind::strip,
     {0, 0, 4, 8},
     4,
     {1, 1, 1, 1},
     {{0, 0, 2, 4}, {2, 0, 4, 4}, {0, 4, 2, 8}, {2, 4, 4, 8}}},
    {"strip in a wide box: one band",
     Kind::strip,
     {0, 0, 8, 2},
     4,
     {1, 1, 2},
     {{0, 0, 2, 2}, {2, 0, 4, 2}, {4, 0, 8, 2}}},
    {"zero-weight children inside a row get zero-length boxes",
     Kind::strip,
     {0, 0, 4, 1},
     4,
     {2, 0, 2},
     {{0, 0, 2, 1}, {2, 0, 2, 1}, {2, 0, 4, 1}}},
    {"slice-and-dice at the root: side by side, area of the parent's weight",
     Kind::slice,
     {0, 0, 10, 4},
     10,
     {2, 3},
     {{0, 0, 2, 4}, {2, 0, 5, 4}}},
    {"blended fully to the previous sizes: rows of A, geometry of B",
     Kind::squarified,
     {0, 0, 4, 2},
     2,
     {1, 1},
     {{0, 0, 3, 2}, {3, 0, 4, 2}},
     1,
     4,
     {3, 1}},
    {"blended half way",
     Kind::squarified,
     {0, 0, 4, 2},
     2,
     {1, 1},
     {{0, 0, 2.5f, 2}, {2.5f, 0, 4, 2}},
     0.5f,
     4,
     {3, 1}},
    {"blended slice-and-dice",
     Kind::slice,
     {0, 0, 8, 2},
     2,
     {1, 1},
     {{0, 0, 6, 2}, {6, 0, 8, 2}},
     1,
     4,
     {3, 1}},
};

// Runs each row of the table and checks the boxes, the count and the order in which the leaves
// were drawn.
TEST(Layouts, WorkedExamples) {
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        WeightedTree w;
        // The fan is made without children so that nodes holds just the ones added next, in the
        // order of the weights. The expected boxes and the previous sizes are looked up by
        // position in this list.
        std::vector<unsigned> nodes = w.fan(c.rootWeight, {});
        for (float weight : c.weights) nodes.push_back(w.add(0, weight));
        // Previous sizes matter only to blended rows, and the root's must be set with its
        // children's because it is what their shares are taken of.
        if (c.blend != 0) {
            w.previous->set(0) = c.rootPrevious;
            for (size_t i = 0; i < c.previous.size(); ++i)
                w.previous->set(nodes[i]) = c.previous[i];
        }
        RecordingDrawer d(*w.t);
        const int count =
            run(c.kind, inputFor(w, c.bounds, c.kind == Kind::strip, c.blend), d, c.blend != 0);
        // The extra one is the root, which the layouts count as a node too.
        EXPECT_EQ(count, static_cast<int>(c.weights.size()) + 1);
        for (size_t i = 0; i < nodes.size(); ++i) {
            // The presence test has to come first and stop the test: indexing the map with a
            // missing node would add a default box and hide that the child was never laid out.
            ASSERT_TRUE(d.boxes.count(nodes[i])) << "child " << i;
            EXPECT_TRUE(sameBox(d.boxes[nodes[i]], c.expected[i])) << "child " << i;
        }
        // Only the leaves are in drawn, so the root is counted but not listed here. Comparing
        // whole vectors also fixes the order, which is that of the child chain even where
        // squarified rows turn from columns to bands.
        EXPECT_EQ(d.drawn, nodes);
    }
}

// With no weight at all there are no proportions to divide the box by, so only the root is counted
// and recorded. The bool also serves as the blend, so true means a blend of 1.
TEST(Layouts, ChildrenOfNoWeightAreNotLaidOut) {
    for (Kind kind : {Kind::squarified, Kind::strip}) {
        for (bool blended : {false, true}) {
            WeightedTree w;
            w.fan(0, {0, 0, 0});
            RecordingDrawer d(*w.t);
            EXPECT_EQ(
                run(kind, inputFor(w, {0, 0, 100, 100}, kind == Kind::strip, blended), d, blended),
                1);
            EXPECT_EQ(d.boxes.size(), 1u);
        }
    }
}

// The root at depth 0 sets its children side by side and odd depths stack them. Starting the
// layout at a, of depth 1, shows that the depth is taken from the tree and not from the starting
// node: otherwise a1 would be {0, 0, 5, 10} rather than {0, 0, 10, 5}.
TEST(Layouts, SliceAndDiceDirectionFollowsTheDepthInTheWholeTree) {
    WeightedTree w;
    w.size->set(0) = 2;
    const unsigned a = w.add(0, 2);  // depth 1
    const unsigned b = w.add(0, 0);
    const unsigned a1 = w.add(a, 1);
    const unsigned a2 = w.add(a, 1);
    const unsigned g = w.add(a1, 1);  // a1's only child, depth 3
    LayoutInput in = inputFor(w, {0, 0, 10, 10}, false);
    in.root = a;  // odd depth: stacked vertically
    RecordingDrawer d(*w.t);
    // The four are a, a1, a2 and g; b lies outside the subtree that is laid out.
    EXPECT_EQ(layoutSliceAndDice<false>(in, d, true), 4);
    EXPECT_TRUE(sameBox(d.boxes[a1], {0, 0, 10, 5}));
    EXPECT_TRUE(sameBox(d.boxes[a2], {0, 5, 10, 10}));
    // An only child gets the whole of its parent's box, whichever way that level is divided.
    EXPECT_TRUE(sameBox(d.boxes[g], {0, 0, 10, 5}));
    EXPECT_EQ(d.boxes.count(b), 0u);
}

// Children whose boxes could not be finite are left out; their siblings keep
// the places they have without them.
TEST(Layouts, NoNonFiniteCoordinateReachesTheDrawer) {
    // Each row has two answers because slice-and-dice may place children that the squarified kinds
    // refuse; strip shares the squarified answer.
    struct Case {
        const char* name;
        float root;
        std::vector<float> weights;
        float blend;
        float rootPrevious;
        std::vector<bool> placedSquarified;
        std::vector<bool> placedSlice;
    };
    // The good children of the first two rows weigh 2 + 2, exactly the root's 4, so they can fill
    // the box without the bad one. In the third row a weight of 2 has no finite share of a parent
    // of 0, and in the last the same holds for the previous sizes, which is why that row is
    // blended.
    const Case nonFinite[] = {
        {"NaN weight", 4, {2, nan, 2}, 0, 4, {true, false, true}, {true, false, true}},
        {"infinite weight", 4, {2, inf, 2}, 0, 4, {true, false, true}, {true, false, true}},
        {"parent of weight 0, heavier children", 0, {2, 2}, 0, 0, {false, false}, {false, false}},
        // Slice-and-dice gives such children boxes of no width, which are finite.
        {"infinite parent weight", inf, {2, 2}, 0, inf, {false, false}, {true, true}},
        {"previous size 0 at the root", 4, {2, 2}, 0.5f, 0, {false, false}, {false, false}},
    };
    for (const Case& c : nonFinite) {
        for (Kind kind : {Kind::squarified, Kind::strip, Kind::slice}) {
            SCOPED_TRACE(std::string(c.name) + ", kind " + std::to_string(static_cast<int>(kind)));
            WeightedTree w;
            std::vector<unsigned> nodes;
            w.size->set(0) = c.root;
            for (float x : c.weights) nodes.push_back(w.add(0, x));
            w.previous->set(0) = c.rootPrevious;
            RecordingDrawer d(*w.t);
            const int count = run(kind, inputFor(w, {0, 0, 40, 10}, kind == Kind::strip, c.blend),
                                  d, c.blend != 0);
            // A child that is left out must not be counted either, so the count has to equal the
            // number of boxes recorded.
            EXPECT_EQ(count, static_cast<int>(d.boxes.size()));
            EXPECT_TRUE(d.allFinite);
            const std::vector<bool>& placed =
                kind == Kind::slice ? c.placedSlice : c.placedSquarified;
            for (size_t i = 0; i < nodes.size(); ++i)
                EXPECT_EQ(d.boxes.count(nodes[i]) == 1, placed[i]) << "child " << i;
            // Only the first two rows have three children; the size is tested before placed[2] is
            // read, since the other rows hold two. Each sibling weighs 2 of 4 and so gets half of
            // the width of 40, which puts the common edge at 20.
            if (placed[0] && placed.size() == 3 && placed[2] && c.root == 4) {
                // The siblings of the bad child fill the box as if it weighed 0.
                EXPECT_TRUE(sameBox(d.boxes[nodes[0]], {0, 0, 20, 10}));
                EXPECT_TRUE(sameBox(d.boxes[nodes[2]], {20, 0, 40, 10}));
            }
        }
    }
}

// Every child box lies within its parent's (the recording drawer insets
// nothing), is the right way round, in every layout, with and without
// blending.
void expectChildrenInsideParents(WeightedTree& w, box bounds) {
    for (Kind kind : {Kind::squarified, Kind::strip, Kind::slice}) {
        for (float blend : {0.0f, 0.5f}) {
            SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + ", blend " +
                         std::to_string(blend));
            RecordingDrawer d(*w.t);
            run(kind, inputFor(w, bounds, kind == Kind::strip, blend), d, blend != 0);
            // Every stray box is counted, but only the first three are printed, so that a failure
            // in a large tree stays readable.
            int outside = 0;
            for (const auto& [node, b] : d.boxes) {
                // Node 0 is the root and has no parent to be compared with.
                if (node == 0) continue;
                // The lookup throws if the parent has no box, so a child recorded without its
                // parent also fails the test.
                const box& p = d.boxes.at(w.t->parent[node]);
                // The slack allows for float rounding where a child meets its parent's edge. The
                // check that a box is the right way round has no slack, though a box of zero width
                // or height passes it.
                const float slack = 1e-3f;
                if (b.xmin > b.xmax || b.ymin > b.ymax || b.xmin < p.xmin - slack ||
                    b.ymin < p.ymin - slack || b.xmax > p.xmax + slack || b.ymax > p.ymax + slack)
                    if (++outside <= 3)
                        ADD_FAILURE() << "node " << node << " {" << b.xmin << ", " << b.ymin << ", "
                                      << b.xmax << ", " << b.ymax << "} in {" << p.xmin << ", "
                                      << p.ymin << ", " << p.xmax << ", " << p.ymax << "}";
            }
            EXPECT_EQ(outside, 0);
        }
    }
}

TEST(Layouts, NoBoxLeavesItsParent) {
    {
        SCOPED_TRACE("a huge file beside a tiny one, lost in the float sum");
        WeightedTree w;
        // Floats of this size are 128 apart, so adding 64 is a tie that rounds back to 1189411072.
        // The root then weighs as much as the big file alone, and the tiny one begins where the
        // parent's box is already full.
        w.fan(1189411072.0f + 64.0f, {1189411072.0f, 64.0f});
        expectChildrenInsideParents(w, {0, 0, 720, 480});
    }
    {
        SCOPED_TRACE("negative weights");
        WeightedTree w;
        // The sum is 4, yet the two children of 3 would take 3/4 of the parent each if they were
        // placed by plain shares. The test asks only that nothing sticks out, not where the child
        // of -2 goes.
        w.fan(4, {3, -2, 3});
        expectChildrenInsideParents(w, {0, 0, 40, 10});
    }
    {
        SCOPED_TRACE("heavy-tailed sizes in nested folders");
        WeightedTree w;
        std::mt19937 rng(11);
        // A draw of 0 makes the quotient below infinite, and the minimum turns it into 4e10, so
        // leaf sizes stay finite, between 64 and 4e10.
        std::uniform_real_distribution<double> u(0, 1);
        // The parent is drawn from the nodes already there, up to a quarter of the way along: the
        // last node, 19999, can hang from 4999 at the most. So at least the 15000 nodes from 5000
        // on are leaves, and the folders are well filled.
        for (unsigned n = 1; n < 20000; ++n)
            w.add(std::uniform_int_distribution<unsigned>(0, (n - 1) / 4)(rng), 0);
        for (unsigned n = 0; n < w.t->node_count(); ++n)
            if (w.t->is_leaf(n))  // Pareto with a tail heavy enough for 1e10 : 1
                w.size->set(n) = static_cast<float>(std::min(64.0 / std::pow(u(rng), 2.5), 4e10));
        w.t->aggregate_sum(0, *w.size);
        // This has to follow the summing, so that folders get previous sizes as well as leaves.
        for (unsigned n = 0; n < w.t->node_count(); ++n) w.previous->set(n) = (*w.size)[n] * 0.5f;
        expectChildrenInsideParents(w, {0, 0, 720, 480});
    }
}

// A tree in which every node's weight is the sum of its children's, with a
// few single children.
WeightedTree randomTree(unsigned nodes, unsigned seed) {
    // The seed fixes the generator's numbers, but how the distributions use them is up to the
    // standard library. Tests should therefore rely on properties of the tree and not on its exact
    // shape.
    WeightedTree w;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<unsigned> weight(1, 1000);
    for (unsigned n = 1; n < nodes; ++n)
        w.add(std::uniform_int_distribution<unsigned>(0, n - 1)(rng), 0);
    // Only leaves get a weight of their own, from 1 to 1000; the folders' zeros are replaced by
    // the sums below. The previous sizes are copied last, so they equal the current ones at every
    // node.
    for (unsigned n = 0; n < nodes; ++n)
        if (w.t->is_leaf(n)) w.size->set(n) = static_cast<float>(weight(rng));
    w.t->aggregate_sum(0, *w.size);
    for (unsigned n = 0; n < nodes; ++n) w.previous->set(n) = (*w.size)[n];
    return w;
}

// The members are initialised in the order they are declared, and each uses the ones before it:
// the tree must come first, then the drawer, then the treemap.
struct TreemapFixture : testing_support::RootedTest {
    WeightedTree w = randomTree(400, 7);
    FastDrawer* drawer = new FastDrawer(*w.t, w.size, 32768);
    LiteTreemap* treemap =
        new LiteTreemap({0, 0, 640, 480}, drawer, *w.t, "name", "size", "previous", "size");

    // The list is indexed by node and starts out with empty boxes, so a box that is still empty
    // afterwards means the node was not recorded. Whether the squarified layout runs as strip is
    // not decided here: callers set it on the treemap first.
    std::vector<box> boxList(LayoutKind layout, float blend, unsigned depth) {
        std::vector<box> list(w.t->node_count());
        layoutFor(layout, treemap)->computeBoxList(blend, list, depth);
        return list;
    }
};

TEST_F(TreemapFixture, BlendingIdenticalSizesLaysOutTheSameBoxes) {
    for (LayoutKind layout :
         {LayoutKind::Squarified, LayoutKind::Strip, LayoutKind::SliceAndDice}) {
        SCOPED_TRACE(layoutNumber(layout));
        // Squarified and Strip get the same layout object from layoutFor(), so the flag on the
        // treemap is what makes the two runs differ.
        treemap->setStrip(layout == LayoutKind::Strip);
        for (unsigned depth : {1u, 3u, UINT_MAX}) {
            const std::vector<box> plain = boxList(layout, 0, depth);
            const std::vector<box> blended = boxList(layout, 1, depth);
            const std::vector<box> half = boxList(layout, 0.5f, depth);
            // Two empty lists would compare as equal, so the recorded boxes are counted to show
            // that there was something to compare.
            unsigned recorded = 0;
            for (unsigned n = 0; n < plain.size(); ++n) {
                EXPECT_TRUE(sameBox(blended[n], plain[n])) << "node " << n;
                EXPECT_TRUE(sameBox(half[n], plain[n])) << "node " << n;
                recorded += !plain[n].empty();
            }
            EXPECT_GT(recorded, 3u);
        }
    }
}

// Depth 1 records the root's children, inset where they have children; their
// own children fill those inset boxes.
TEST_F(TreemapFixture, BoxListStopsAtTheRecordedDepth) {
    // Depth 0 records the root alone. The inset moves xmin up by 1 and ymax down by 1 and leaves
    // the other two edges, so 640 by 480 becomes {1, 0, 640, 479}.
    const std::vector<box> root = boxList(LayoutKind::Squarified, 0, 0);
    EXPECT_TRUE(sameBox(root[0], {1, 0, 640, 479}));  // inset: the root has children
    for (unsigned n = 1; n < root.size(); ++n) EXPECT_TRUE(root[n].empty()) << n;

    const std::vector<box> one = boxList(LayoutKind::Squarified, 0, 1);
    const std::vector<box> two = boxList(LayoutKind::Squarified, 0, 2);
    EXPECT_TRUE(one[0].empty());  // an interior node above the recorded depth
    unsigned interior = 0;
    for (unsigned n = 1; n < one.size(); ++n) {
        if (w.t->depth(n) != 1) {
            EXPECT_TRUE(one[n].empty()) << n;
            continue;
        }
        ASSERT_FALSE(one[n].empty()) << n;
        // A leaf ends its branch, so it is recorded with the same box when the recorded depth lies
        // below it.
        if (w.t->is_leaf(n)) {
            EXPECT_TRUE(sameBox(two[n], one[n])) << n;
            continue;
        }
        ++interior;
        // The hull starts inside out, so that the first child sets all four sides.
        box hull{1e9f, 1e9f, -1e9f, -1e9f};
        for (unsigned c : w.t->children(n)) {
            hull.xmin = std::min(hull.xmin, two[c].xmin);
            hull.ymin = std::min(hull.ymin, two[c].ymin);
            hull.xmax = std::max(hull.xmax, two[c].xmax);
            hull.ymax = std::max(hull.ymax, two[c].ymax);
        }
        // Interior children are inset themselves (xmin and ymax move).
        EXPECT_TRUE(sameBox({one[n].xmin, hull.ymin, hull.xmax, one[n].ymax}, one[n])) << n;
        // At the left and at ymax the hull meets the parent's edge when the child there is a leaf,
        // and falls short by 1 when that child has children and is inset itself. Hence a range of
        // one unit rather than equality.
        EXPECT_GE(hull.xmin, one[n].xmin) << n;
        EXPECT_LE(hull.xmin, one[n].xmin + 1) << n;
        EXPECT_LE(hull.ymax, one[n].ymax) << n;
        EXPECT_GE(hull.ymax, one[n].ymax - 1) << n;
    }
    // Without a single folder at depth 1 the hull checks would have passed by never running.
    EXPECT_GT(interior, 0u);
}

TEST_F(TreemapFixture, DisplayRootIsLaidOutInTheBounds) {
    // Takes the first child of the root that has children itself. The loop has no end test, so it
    // relies on the tree having such a child.
    unsigned node = w.t->first_child(0);
    while (w.t->is_leaf(node)) node = w.t->next_sibling(node);
    treemap->setRoot(static_cast<int>(node));
    EXPECT_EQ(treemap->getRoot(), node);
    const std::vector<box> list = boxList(LayoutKind::SliceAndDice, 0, 0);
    // The node is at depth 1 in the tree but is recorded at depth 0, so the recorded depth counts
    // from the display root. It gets the full bounds, inset as the tree's root would be.
    EXPECT_TRUE(sameBox(list[node], {1, 0, 640, 479}));
    EXPECT_TRUE(list[0].empty());
    // Both numbers lie just outside the valid range, 0 to node_count() - 1, and are ignored: the
    // earlier display root stays.
    treemap->setRoot(-1);
    treemap->setRoot(static_cast<int>(w.t->node_count()));
    EXPECT_EQ(treemap->getRoot(), node);
}

TEST_F(TreemapFixture, SetSizeKeepsThePreviousNameAndCreatesMissingColumns) {
    // Setting the column that is already in use must not shift the names, or "size" would become
    // its own previous column. A real change, as in the next call, makes the old size column the
    // previous one.
    treemap->setSizeColumn("size");
    EXPECT_EQ(treemap->getPreviousSizeName(), "previous");
    treemap->setSizeColumn("depth");
    EXPECT_EQ(treemap->getSizeName(), "depth");
    EXPECT_EQ(treemap->getPreviousSizeName(), "size");
    ASSERT_NE(w.t->find_column_of<float>("depth"), nullptr);
    // An empty size column: only the root box.
    const std::vector<box> list = boxList(LayoutKind::Squarified, 0, 1);
    // The root's box is empty in this list as well, because the root has children and lies above
    // the recorded depth of 1. The list of depth 0 below shows that it is still laid out.
    for (unsigned n = 0; n < list.size(); ++n) EXPECT_TRUE(list[n].empty());
    EXPECT_FALSE(boxList(LayoutKind::Squarified, 0, 0)[0].empty());
}

TEST(Layouts, TheTableNamesEachKindOnceUnderItsStoredNumber) {
    // The numbers are in recorded view states: each keeps its name in
    // record files, and reads back as the same kind.
    const struct {
        LayoutKind kind;
        int number;
        const char* label;
        const char* recordName;
    } expected[] = {{LayoutKind::Squarified, 0, "squarified", "squarified"},
                    {LayoutKind::Strip, 1, "strip", "strip"},
                    {LayoutKind::SliceAndDice, 2, "slice&dice", "slice_and_dice"},
                    {LayoutKind::ScatterPlot, 3, "scatter plot", "scatter_plot"}};
    const auto table = layoutTable();
    // Stops the test on a different length, since the loop uses one index for both tables.
    ASSERT_EQ(table.size(), std::size(expected));
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& e = expected[i];
        SCOPED_TRACE(e.label);
        EXPECT_EQ(table[i].kind, e.kind) << "menu order";
        EXPECT_STREQ(table[i].label, e.label);
        EXPECT_EQ(layoutNumber(e.kind), e.number);
        EXPECT_EQ(layoutKindOf(e.number), e.kind);
        // Compares addresses: findLayout() must point into the same storage that layoutTable()
        // shows, not at a copy of the entry.
        EXPECT_EQ(findLayout(e.kind), &table[i]);
        EXPECT_STREQ(recordLayoutName(e.number), e.recordName);
        ASSERT_NE(layoutFor(e.kind, nullptr), nullptr);
    }
    // These are the numbers just below and just above the valid ones, and one far off.
    for (int number : {-1, 4, 1000}) {
        EXPECT_EQ(layoutKindOf(number), std::nullopt) << number;
        EXPECT_EQ(findLayout(static_cast<LayoutKind>(number)), nullptr) << number;
    }
    // The strip flag: set by the two squarified kinds, left alone by the
    // others, which do not read it.
    EXPECT_EQ(findLayout(LayoutKind::Squarified)->strip, false);
    EXPECT_EQ(findLayout(LayoutKind::Strip)->strip, true);
    EXPECT_EQ(findLayout(LayoutKind::SliceAndDice)->strip, std::nullopt);
    EXPECT_EQ(findLayout(LayoutKind::ScatterPlot)->strip, std::nullopt);
    EXPECT_NE(dynamic_cast<LayoutVisuScatterPlot*>(layoutFor(LayoutKind::ScatterPlot, nullptr)),
              nullptr);
}

// One object serves both squarified kinds, so the strip choice cannot be told from the pointer. A
// null treemap is enough here because the objects are only compared and never asked to lay
// anything out.
TEST(Layouts, LayoutForGivesTheSharedInstances) {
    EXPECT_EQ(layoutFor(LayoutKind::Squarified, nullptr), layoutFor(LayoutKind::Strip, nullptr));
    EXPECT_NE(layoutFor(LayoutKind::Squarified, nullptr),
              layoutFor(LayoutKind::SliceAndDice, nullptr));
    EXPECT_NE(dynamic_cast<LayoutVisuSliceAndDice*>(layoutFor(LayoutKind::SliceAndDice, nullptr)),
              nullptr);
    EXPECT_EQ(layoutFor(static_cast<LayoutKind>(4), nullptr), nullptr);
    EXPECT_EQ(layoutFor(static_cast<LayoutKind>(-1), nullptr), nullptr);
}

// All three nodes are counted, yet only the leaf is drawn: the folders on the way contribute a box
// and no drawing.
TEST(Layouts, SingleChildrenAreDescendedIntoInEveryVariant) {
    WeightedTree w;
    w.size->set(0) = 5;
    w.previous->set(0) = 5;
    unsigned n = w.add(0, 5);
    const unsigned leaf = w.add(n, 5);
    for (Kind kind : {Kind::squarified, Kind::strip, Kind::slice}) {
        for (bool blended : {false, true}) {
            RecordingDrawer d(*w.t);
            EXPECT_EQ(
                run(kind, inputFor(w, {0, 0, 50, 20}, kind == Kind::strip, blended), d, blended),
                3);
            EXPECT_EQ(d.drawn, std::vector<unsigned>{leaf});
        }
    }
}

// The walk is iterative: a chain a million deep lays out completely.
TEST(Layouts, MillionDeepChain) {
    constexpr unsigned depth = 1000000;
    WeightedTree w;
    w.size->set(0) = 1;
    w.previous->set(0) = 1;
    unsigned n = 0;
    for (unsigned i = 0; i < depth; ++i) n = w.add(n, 1);
    for (Kind kind : {Kind::squarified, Kind::slice}) {
        for (bool blended : {false, true}) {
            // A fresh list for each variant, so that the box of the bottom leaf cannot be left
            // over from the run before.
            std::vector<box> list(w.t->node_count());
            BorderDrawer border(*w.t);
            BoxListRecorder recorder(border, list, UINT_MAX);
            LayoutInput in = inputFor(w, {0, 0, 1920, 1080}, false, blended ? 0.5f : 0);
            const int count = kind == Kind::slice
                                  ? (blended ? layoutSliceAndDice<true>(in, recorder, false)
                                             : layoutSliceAndDice<false>(in, recorder, false))
                                  : (blended ? layoutSquarified<true>(in, recorder, false)
                                             : layoutSquarified<false>(in, recorder, false));
            EXPECT_EQ(count, static_cast<int>(depth) + 1);
            // If every level took a border of one unit, the height of 1080 would be gone after
            // 1080 levels. The box at the bottom must nevertheless not be empty.
            EXPECT_FALSE(list[n].empty());  // the leaf at the bottom
        }
    }
}

// Picking through the layouts of a treemap: root A (children A1, A2) and B,
// in a treemap of 41 x 21 whose inset root box is {1, 0, 41, 20}.
struct PickFixture : testing_support::RootedTest {
    WeightedTree w;
    FastDrawer* drawer = nullptr;
    LiteTreemap* treemap = nullptr;
    unsigned a = 0, a2 = 0;

    // The window comes first, and if it fails the pointers stay null and the test body is not run.
    // The ids of A1 and B are not kept, since no check needs them.
    void SetUp() override {
        ASSERT_TRUE(testing_support::use_gl_window(64, 64));
        w.size->set(0) = w.previous->set(0) = 4;
        a = w.add(0, 2);
        w.add(a, 1);
        a2 = w.add(a, 1);
        w.add(0, 2);
        drawer = new FastDrawer(*w.t, w.size, 1024);
        treemap = new LiteTreemap({0, 0, 41, 21}, drawer, *w.t, "name", "size", "previous", "size");
    }
};

TEST_F(PickFixture, PickPathRunsFromTheRootToTheNodeUnderThePointer) {
    // Squarified: A {1, 0, 21, 20} and B {21, 0, 41, 20}; inside A's border
    // A1 {2, 0, 11.5, 19} and A2 {11.5, 0, 21, 19}. Slice-and-dice: A and B
    // the same, A1 and A2 stacked: A2 {2, 9.5, 21, 19}.
    const struct {
        LayoutKind layout;
        box a2Box;
    } cases[] = {{LayoutKind::Squarified, {11.5f, 0, 21, 19}},
                 {LayoutKind::SliceAndDice, {2, 9.5f, 21, 19}}};
    // The point (15, 10) is chosen to hit A2 in both layouts: it lies right of 11.5, where
    // squarified parts A1 from A2, and beyond 9.5, where slice-and-dice does.
    for (const auto& c : cases) {
        SCOPED_TRACE(layoutNumber(c.layout));
        PickCollector& collector = treemap->getCollector();
        collector.setPickPoint(15, 10);
        collector.setClipBox({0, 0, 5, 5});  // replaced by the (empty) selection
        LayoutVisu* layout = layoutFor(c.layout, treemap);
        EXPECT_EQ(layout->pick(0), 3);  // the root, A and A2; A1 and B are refused
        EXPECT_EQ(collector.getPicked(), a2);
        ASSERT_EQ(collector.getPath().size(), 3u);
        // The path holds the boxes before their own inset: the root's is the full {0, 0, 41, 21},
        // and A's starts at x = 1 although its children start at 2.
        EXPECT_TRUE(sameBox(collector.getPath()[0], {0, 0, 41, 21}));
        EXPECT_TRUE(sameBox(collector.getPath()[1], {1, 0, 21, 20}));
        EXPECT_TRUE(sameBox(collector.getPath()[2], c.a2Box));
        // A has children and gets a label; B, a leaf, does not.
        EXPECT_EQ(collector.getLabelNodes(), std::vector<unsigned>{a});
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        // Blended with identical sizes: the same path.
        EXPECT_EQ(layout->pick(0.5f), 3);
        // The collector is used again without being reset, so a length of 3 rather than 6 shows
        // that each pick starts a new path.
        ASSERT_EQ(collector.getPath().size(), 3u);
        EXPECT_TRUE(sameBox(collector.getPath()[2], c.a2Box));

        // The pointer outside the treemap: nothing picked, no path.
        collector.setPickPoint(50, 30);
        // The root is counted even though the point misses it. The picked node is then 0, which is
        // also the root's number, so the empty path is what tells a miss from a hit on the root.
        EXPECT_EQ(layout->pick(0), 1);
        EXPECT_EQ(collector.getPicked(), 0u);
        EXPECT_TRUE(collector.getPath().empty());
    }
}

}  // namespace
}  // namespace lumara
