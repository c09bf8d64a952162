/*
 * Exercises a tree stored as a table: each node is a row, and its links are four unsigned columns
 * that are members of the tree and also stand in its column list. Node 0 is the root; a child,
 * next or last link of 0 means none. Tests build trees with add_node, then check what sums, sorts,
 * walks, clearing, printing and validation leave in links, defined flags and cached ranges.
 * Several compare a bulk operation with its step-by-step counterpart on equal data. Others run the
 * collector to see which trees are finalised.
 */
#include <gc/gc.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "table/tree.h"
#include "tests/support/rooted.h"

namespace lumara {
namespace {

// Follows the sibling chain, so the result is in link order, which after a sort need not be row
// order.
std::vector<unsigned> kids(const tree& t, unsigned n) {
    std::vector<unsigned> out;
    for (unsigned c : t.children(n)) out.push_back(c);
    return out;
}

TEST(Tree, FreshTreeHasTheRootOnly) {
    tree t;
    EXPECT_EQ(t.node_count(), 1u);
    ASSERT_EQ(t.column_count(), 4u);
    const char* expected[] = {"#child", "#next", "#last", "#parent"};
    for (size_t i = 0; i < 4; ++i) {
        auto* c = dynamic_cast<unsigned_column*>(t.get_column(i));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->name, expected[i]);
        ASSERT_EQ(c->size(), 1u);
        EXPECT_EQ((*c)[0], 0u);
        // The flag tells a link never set from one set to 0, a difference the value alone cannot
        // show.
        EXPECT_FALSE(c->is_defined(0));
    }
    // The list holds the member's own address, so a write through t.child is seen by lookups by
    // name.
    EXPECT_EQ(t.find_column("#child"), &t.child);
    EXPECT_TRUE(t.is_leaf(0));
    EXPECT_TRUE(kids(t, 0).empty());
}

TEST(Tree, AddNodeLinksChildrenInOrder) {
    tree t;
    EXPECT_EQ(t.add_node(0), 1u);
    EXPECT_EQ(t.child[0], 1u);
    EXPECT_EQ(t.last[0], 1u);
    // Parent 0 is a real link to the root, so it is defined, while the equally zero next of node 1
    // is not.
    EXPECT_EQ(t.parent[1], 0u);
    EXPECT_TRUE(t.parent.is_defined(1));
    EXPECT_EQ(t.next[1], 0u);
    EXPECT_FALSE(t.next.is_defined(1));
    EXPECT_FALSE(t.child.is_defined(1));
    EXPECT_FALSE(t.last.is_defined(1));

    EXPECT_EQ(t.add_node(0), 2u);
    EXPECT_EQ(t.add_node(0), 3u);
    // Node numbers follow creation, not position: 4 goes under 2 and the root's chain 1, 2, 3
    // stays as it is.
    EXPECT_EQ(t.add_node(2), 4u);
    EXPECT_EQ(t.next[1], 2u);
    EXPECT_EQ(t.next[2], 3u);
    EXPECT_TRUE(t.next.is_defined(2));
    EXPECT_EQ(t.last[0], 3u);
    EXPECT_EQ(t.child[0], 1u);
    EXPECT_EQ(kids(t, 0), (std::vector<unsigned>{1, 2, 3}));
    EXPECT_EQ(kids(t, 2), (std::vector<unsigned>{4}));
    EXPECT_EQ(t.parent[4], 2u);
    EXPECT_EQ(t.node_count(), 5u);
}

TEST(Tree, AddNodeRejectsAParentOutsideTheTree) {
    tree t;
    auto* w = new float_column("w");
    t.add_column(w);
    for (int i = 0; i < 4; ++i) t.add_node(0);
    // The tree has nodes 0 to 4, so 5 is the smallest bad parent. UINT_MAX would wrap to 0 in any
    // check that adds one first.
    for (unsigned bad : {5u, 6u, UINT_MAX}) {
        try {
            t.add_node(bad);
            FAIL() << "no exception for " << bad;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "tree::add_node");
        }
    }
    // A rejected call must not have grown anything: had one column gained its row before the
    // throw, the columns would disagree on the node count.
    EXPECT_EQ(t.node_count(), 5u);
    for (size_t i = 0; i < t.column_count(); ++i) EXPECT_EQ(t.get_column(i)->size(), 5u);
    EXPECT_EQ(t.last[0], 4u);
}

TEST(Tree, AddNodeGrowsDataColumnsWithUndefinedRows) {
    tree t;
    // The 10 does not add rows; after two add_node calls the column has three, and the added ones
    // read as the default, -1.
    auto* w = new float_column("w", 10, -1.0f);
    auto* name = new string_column("name");
    t.add_column(w);
    t.add_column(name);
    w->set(0) = 10;
    name->set(0) = "root";
    unsigned a = t.add_node(0);
    unsigned b = t.add_node(a);
    EXPECT_EQ(w->size(), 3u);
    EXPECT_EQ(name->size(), 3u);
    EXPECT_FALSE(w->is_defined(b));
    EXPECT_FALSE(name->is_defined(a));
    EXPECT_EQ((*w)[b], -1.0f);
    EXPECT_TRUE(w->is_defined(0));
    EXPECT_FALSE(t.is_row_defined(b));
}

TEST(Tree, AddNodeStillLinksWhenALinkColumnLeftTheList) {
    tree t;
    // This takes the column out of the list only. t.next is still a member, so add_node has to
    // grow it itself, not merely through the list.
    t.remove_column(static_cast<size_t>(t.index_of_column("#next")));
    const unsigned a = t.add_node(0);
    const unsigned b = t.add_node(0);
    EXPECT_EQ(t.next.size(), 3u);
    EXPECT_EQ(t.next[a], b);
    EXPECT_EQ(t.child[0], a);
    EXPECT_EQ(t.last[0], b);
}

// Nodes appended to the links alone, the other columns grown afterwards,
// make the tree add_node makes: links, defined flags, defaults, ranges.
TEST(Tree, AppendChildThenGrowColumnsMatchesAddNode) {
    // Entry i is the parent of node i + 1: the last entry, at index 9, puts node 10 under node 6.
    // No entry names a node that does not exist yet.
    const std::vector<unsigned> parents = {0, 0, 1, 1, 2, 0, 3, 3, 3, 6};
    tree by_node, appended;
    for (tree* t : {&by_node, &appended}) {
        t->add_column(new float_column("w", 10, -1.0f));
        t->add_column(new string_column("name"));
    }
    for (unsigned p : parents) by_node.add_node(p);
    for (size_t i = 0; i < parents.size(); ++i) {
        const unsigned n = appended.append_child(parents[i]);
        EXPECT_EQ(n, i + 1);
        // Here n is 5, so the write stretches w from one row to six while "name" keeps one. Rows 1
        // to 4 are skipped and must still read -1 and be undefined, as add_node would have left
        // them.
        if (i == 4) appended.find_column_of<float>("w")->set(n) = 2.5f;  // set while short
    }
    EXPECT_EQ(appended.find_column("name")->size(), 1u);
    appended.grow_columns();
    // The same value goes into the reference tree, this time with the column already at full
    // length.
    by_node.find_column_of<float>("w")->set(5) = 2.5f;
    EXPECT_EQ(appended.validate(), "");
    for (size_t i = 0; i < by_node.column_count(); ++i) {
        const column& a = *by_node.get_column(i);
        const column& b = *appended.get_column(i);
        ASSERT_EQ(a.size(), b.size()) << a.name;
        EXPECT_TRUE(a.defined == b.defined) << a.name;
        for (size_t r = 0; r < a.size(); ++r)
            EXPECT_EQ(a.get_value_string(r), b.get_value_string(r)) << a.name << " " << r;
    }
    EXPECT_EQ((*appended.find_column_of<float>("w"))[3], -1.0f);
    EXPECT_EQ(appended.child.get_max(), by_node.child.get_max());
    EXPECT_EQ(appended.last.get_min(), by_node.last.get_min());
    // A link column out of line with the others takes the slow way.
    appended.remove_column(static_cast<size_t>(appended.index_of_column("#next")));
    // The second call has to write next[a] although "#next" is no longer in the list. The resize
    // below then brings next to the node count and must not lose that link.
    const unsigned a = appended.append_child(0);
    const unsigned b = appended.append_child(0);
    appended.next.resize(appended.node_count());
    EXPECT_EQ(appended.next[a], b);
    EXPECT_EQ(appended.last[0], b);
}

TEST(Tree, LinkRangesFollowNewNodes) {
    tree t;
    unsigned a = t.add_node(0);
    EXPECT_EQ(t.parent.get_max(), 0u);
    EXPECT_EQ(t.child.get_max(), a);
    unsigned b = t.add_node(a);
    unsigned c = t.add_node(b);
    // The parents are now 0, 1 and 2, so the maximum has to move up from the 0 that was read, and
    // possibly cached, before.
    EXPECT_EQ(t.parent.get_max(), b);
    EXPECT_EQ(t.child.get_max(), c);
    // The defined values are 1, 2 and 3. The newest node's last is an undefined 0 and must not
    // pull the minimum down.
    EXPECT_EQ(t.last.get_min(), a);
}

TEST(Tree, Depth) {
    tree t;
    unsigned a = t.add_node(0);
    unsigned b = t.add_node(a);
    unsigned c = t.add_node(b);
    unsigned d = t.add_node(0);
    EXPECT_EQ(t.depth(0), 0u);
    EXPECT_EQ(t.depth(a), 1u);
    // Three steps along the parent links: 3 to 2, 2 to 1, 1 to 0.
    EXPECT_EQ(t.depth(c), 3u);
    EXPECT_EQ(t.depth(d), 1u);
}

TEST(Tree, WalkVisitsTheSubtreeDepthFirst) {
    //      0
    //    / | \.
    //   1  2  5
    //     / \.
    //    3   4
    //    |
    //    6
    tree t;
    t.add_node(0);
    t.add_node(0);
    t.add_node(2);
    t.add_node(2);
    // Node 5 is created after 3 and 4 yet is a child of the root, so depth-first order differs
    // from row order: 6 comes before 4, and 5 comes last.
    t.add_node(0);
    t.add_node(3);
    std::vector<std::pair<unsigned, unsigned>> seen;
    t.walk(0, [&](unsigned n, unsigned level) { seen.emplace_back(n, level); });
    EXPECT_EQ(seen, (std::vector<std::pair<unsigned, unsigned>>{
                        {0, 0}, {1, 1}, {2, 1}, {3, 2}, {6, 3}, {4, 2}, {5, 1}}));
    // A subtree stops at its own root: no sibling of 2 appears.
    EXPECT_EQ(t.preorder(2), (std::vector<unsigned>{2, 3, 6, 4}));
    EXPECT_EQ(t.preorder(5), (std::vector<unsigned>{5}));
}

// Root with leaves 1 (2) and 2 (3) and an interior child 3 holding leaves
// 4 (4) and 5 (5).
struct SumTree : testing_support::RootedTest {
    tree t;
    float_column* w = new float_column("w");
    void SetUp() override {
        t.add_column(w);
        t.add_node(0);
        t.add_node(0);
        t.add_node(0);
        t.add_node(3);
        t.add_node(3);
        // A stale value that the sum must replace, not add to. It is also larger than the sum, so
        // a cached maximum that was not renewed would show.
        w->set(0) = 100;
        w->set(1) = 2;
        w->set(2) = 3;
        w->set(4) = 4;
        w->set(5) = 5;
    }
};

TEST_F(SumTree, InteriorNodesGetTheSumOfTheirChildren) {
    EXPECT_EQ(w->get_max(), 100.0f);
    t.aggregate_sum(0, *w);
    // Node 3 gets 4 + 5 = 9, and then the root gets 2 + 3 + 9 = 14. Children must be finished
    // before their parent, or the root would miss the 9.
    EXPECT_EQ((*w)[3], 9.0f);
    EXPECT_TRUE(w->is_defined(3));
    EXPECT_EQ((*w)[0], 14.0f);
    EXPECT_EQ((*w)[1], 2.0f);
    EXPECT_EQ((*w)[5], 5.0f);
    EXPECT_EQ(w->get_max(), 14.0f);  // the cached range does not keep the old root
}

TEST_F(SumTree, SubtreeOnlyTouchesItsOwnNodes) {
    t.aggregate_sum(3, *w);
    EXPECT_EQ((*w)[3], 9.0f);
    EXPECT_EQ((*w)[0], 100.0f);
}

TEST_F(SumTree, ShortColumnGrowsAndUndefinedLeavesCountTheirValue) {
    float_column other("o");  // not in the table: still only three rows long
    // The highest row set is 2, so leaves 4 and 5 have no rows yet. They count as the default 0,
    // node 3 becomes a defined 0, and the root gets 1 + 2 + 0 = 3.
    other.set(1) = 1;
    other.set(2) = 2;
    t.aggregate_sum(0, other);
    ASSERT_GE(other.size(), 6u);
    EXPECT_EQ(other[3], 0.0f);
    EXPECT_TRUE(other.is_defined(3));
    EXPECT_EQ(other[0], 3.0f);
}

TEST(TreeSum, SumsInDoubleAndRoundsOnce) {
    tree t;
    float_column w("w");
    t.add_column(&w);
    // add_node runs first and returns the row to fill. 16777216 is 2^24, above which floats are 2
    // apart: adding 1 in float rounds back to the same number, while the double total 16777218
    // fits a float exactly.
    for (float v : {16777216.0f, 1.0f, 1.0f}) w.set(t.add_node(0)) = v;
    t.aggregate_sum(0, w);
    EXPECT_EQ(w[0], 16777218.0f);  // float steps would stop at 16777216
}

// Several columns summed in one pass, over a pre-order or over the rows,
// give what summing each alone gives, on a tree of uneven shape.
TEST(TreeSum, SeveralColumnsAtOnceMatchOneByOne) {
    tree t;
    std::vector<float_column*> together, alone;
    for (int c = 0; c < 6; ++c) {
        together.push_back(new float_column("t" + std::to_string(c)));
        alone.push_back(new float_column("a" + std::to_string(c)));
        t.add_column(together.back());
        t.add_column(alone.back());
    }
    unsigned seed = 12345;
    // A linear congruential generator with a fixed seed, so that each run builds the same tree.
    // The comma expression steps the seed, then yields 16 of its higher bits, as the low bits of
    // such generators repeat quickly.
    auto random = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffff; };
    for (unsigned i = 1; i < 2000; ++i) {
        // The remainder is below i, so the parent is a node that already exists and has a smaller
        // row than its child.
        const unsigned node = t.add_node(random() % i);
        for (int c = 0; c < 6; ++c) {
            // Dividing by the column number plus one gives fractions, which make rounding visible,
            // and the shift by 3000 lets the last column go negative. Interior nodes get values
            // too, which the sums have to overwrite.
            const float v = static_cast<float>(random()) / (c + 1.0f) - (c == 5 ? 3000 : 0);
            together[c]->set(node) = v;
            alone[c]->set(node) = v;
        }
    }
    // Sorted first, so that the children are no longer in row order.
    t.sort_all_children(*together[0], true);
    // A pass over the rows can finish children before parents only if each child has the larger
    // row. Sorting changes the links but no row numbers, so this still holds.
    ASSERT_TRUE(t.rows_in_tree_order());
    t.aggregate_sums(t.preorder(0), {together[0], together[1], together[2]});
    t.aggregate_sums_by_rows({together[3], together[4], together[5]});
    for (int c = 0; c < 6; ++c) t.aggregate_sum(0, *alone[c]);
    for (int c = 0; c < 6; ++c)
        for (unsigned n = 0; n < t.node_count(); ++n) {
            // Compared without a tolerance: the bulk sums must give the same floats as the single
            // ones, not merely close ones.
            ASSERT_EQ((*together[c])[n], (*alone[c])[n]) << c << " " << n;
            ASSERT_EQ(together[c]->is_defined(n), alone[c]->is_defined(n)) << c << " " << n;
        }
    EXPECT_TRUE(together[0]->is_defined(0));
}

// Rows are in tree order when every node but the root is the child of
// exactly one node of a smaller row: trees built by adding nodes, sorted or
// not; not once links point back, loop, or leave a node out.
TEST(Tree, RowsInTreeOrder) {
    auto three = [] {  // root with children 1 and 2
        auto* t = new tree;
        t->add_node(0);
        t->add_node(0);
        return t;
    };
    EXPECT_TRUE(tree().rows_in_tree_order());
    EXPECT_TRUE(three()->rows_in_tree_order());

    // The links form a sound tree, 0 to 2 to 1, but child 1 now has a smaller row than its parent
    // 2.
    tree* back = three();  // 1 moved under 2
    back->child.set(0) = 2;
    back->last.set(0) = 2;
    back->child.set(2) = 1;
    back->last.set(2) = 1;
    back->next.set(1) = 0;
    back->parent.set(1) = 2;
    EXPECT_FALSE(back->rows_in_tree_order());

    tree* loop = three();  // 2 followed by 1 again
    loop->next.set(2) = 1;
    EXPECT_FALSE(loop->rows_in_tree_order());

    tree* orphan = three();  // 2 no longer in any list
    orphan->next.set(1) = 0;
    // Keeps the root's last in step with its shortened chain, so the unreached node 2 is the only
    // thing wrong.
    orphan->last.set(0) = 1;
    EXPECT_FALSE(orphan->rows_in_tree_order());
}

// Children 2, 5 and 7 of node 1 holding 3, 1 and 2.
struct SortTree : testing_support::RootedTest {
    tree t;
    float_column* v = new float_column("v");
    void SetUp() override {
        t.add_column(v);
        t.add_node(0);                                              // 1
        // Entry i is the parent of node i + 2, which gives node 1 the children 2, 5 and 7 and the
        // root 1, 3, 4 and 6. The gaps let a sort by row number be told from one by position.
        for (unsigned p : {1u, 0u, 0u, 1u, 0u, 1u}) t.add_node(p);  // 2..7
        v->set(2) = 3;
        v->set(5) = 1;
        v->set(7) = 2;
        v->undefine(7);  // sorting reads stored values regardless of the flag
    }
    // Checks the chain together with the first and last links its parent keeps, as a sort has to
    // rewrite these too. The new final child must have next set to a defined 0, or the chain would
    // run on into its old sibling. The root's own list must not change.
    void expect_order(const std::vector<unsigned>& order) {
        EXPECT_EQ(kids(t, 1), order);
        EXPECT_EQ(t.child[1], order.front());
        EXPECT_EQ(t.last[1], order.back());
        EXPECT_EQ(t.next[order.back()], 0u);
        EXPECT_TRUE(t.next.is_defined(order.back()));
        EXPECT_EQ(kids(t, 0), (std::vector<unsigned>{1, 3, 4, 6}));
    }
};

TEST_F(SortTree, ByValueThenBackByRowNumber) {
    ASSERT_EQ(kids(t, 1), (std::vector<unsigned>{2, 5, 7}));
    // The keys are 3, 1 and 2 for nodes 2, 5 and 7, so increasing order is 5, 7, 2. The call
    // without a key column goes by row number and restores the original order.
    t.sort_children_increasing(1, *v);
    expect_order({5, 7, 2});
    t.sort_children(1);
    expect_order({2, 5, 7});
    t.sort_children_decreasing(1, *v);
    expect_order({2, 7, 5});
}

TEST_F(SortTree, LeafIsLeftAlone) {
    t.sort_children(2);
    t.sort_children_increasing(2, *v);
    t.sort_children_decreasing(2, *v);
    // A leaf has no list to relink, so its links must keep the undefined state they were created
    // with.
    EXPECT_FALSE(t.child.is_defined(2));
    EXPECT_FALSE(t.last.is_defined(2));
    EXPECT_EQ(t.child[2], 0u);
}

TEST(TreeSort, NaNKeysDoNotBreakTheSort) {
    tree t;
    float_column v("v");
    t.add_column(&v);
    const unsigned n = 300;
    for (unsigned i = 1; i <= n; ++i) {
        t.add_node(0);
        // Each fifth child gets NaN, 60 of 300, and the other keys repeat within 0 to 100. Plain <
        // is no valid ordering once NaN is present, and std::sort has undefined behaviour with
        // such a comparison.
        v.set(i) = i % 5 == 0 ? std::numeric_limits<float>::quiet_NaN()
                              : static_cast<float>((i * 7919u) % 101u);
    }
    // The second pass starts from the order the first one left. NaN goes last in both directions,
    // so decreasing is not increasing reversed.
    for (bool increasing : {true, false}) {
        if (increasing)
            t.sort_children_increasing(0, v);
        else
            t.sort_children_decreasing(0, v);
        std::vector<unsigned> order = kids(t, 0);
        ASSERT_EQ(order.size(), n);
        std::vector<unsigned> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        // Sorted by number, the children must be exactly 1 to 300, so none was lost or linked
        // twice.
        for (unsigned i = 0; i < n; ++i) ASSERT_EQ(sorted[i], i + 1);
        EXPECT_EQ(t.last[0], order.back());
        // Numbers first, in order; every NaN after them.
        size_t numbers = 0;
        while (numbers < n && !std::isnan(v[order[numbers]])) ++numbers;
        EXPECT_EQ(numbers, n - n / 5);
        for (size_t i = numbers; i < n; ++i) EXPECT_TRUE(std::isnan(v[order[i]]));
        for (size_t i = 1; i < numbers; ++i) {
            if (increasing)
                EXPECT_LE(v[order[i - 1]], v[order[i]]);
            else
                EXPECT_GE(v[order[i - 1]], v[order[i]]);
        }
    }
}

// The whole tree sorted at once (its nodes split between two threads) ends
// as sorting node by node does; a key column shorter than the tree changes
// nothing.
TEST(TreeSort, AllChildrenAtOnceMatchNodeByNode) {
    struct Built {
        tree t;
        float_column v{"v"};
    };
    auto build = [](Built& b) {
        b.t.add_column(&b.v);
        unsigned seed = 99;
        auto random = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
        for (unsigned i = 1; i < 20000; ++i) {
            // About a third of the nodes hang under the one just made, which gives depth; the
            // others go under a random earlier node. The tree thus has lists of very different
            // lengths.
            b.t.add_node(random() % 3 == 0 ? i - 1 : random() % i);
            // Roughly one key in seven is NaN and the rest are whole numbers from 0 to 49, so ties
            // are frequent and both ways of sorting must settle them alike.
            b.v.set(i) = random() % 7 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                           : static_cast<float>(random() % 50);
        }
    };
    for (bool increasing : {true, false}) {
        Built all, one;
        build(all);
        build(one);
        all.t.sort_all_children(all.v, increasing);
        for (unsigned n = 0; n < one.t.node_count(); ++n) {
            if (increasing)
                one.t.sort_children_increasing(n, one.v);
            else
                one.t.sort_children_decreasing(n, one.v);
        }
        size_t moved = 0;
        for (unsigned n = 0; n < one.t.node_count(); ++n) {
            ASSERT_EQ(kids(all.t, n), kids(one.t, n)) << n;
            ASSERT_EQ(all.t.last[n], one.t.last[n]) << n;
            ASSERT_EQ(all.t.child.is_defined(n), one.t.child.is_defined(n)) << n;
            ASSERT_EQ(all.t.next.is_defined(n), one.t.next.is_defined(n)) << n;
            // In a plain chain the first child is the next row, so this counts nodes where it is
            // not. The check after the loop makes sure the match was not found on a trivial tree.
            if (all.t.child[n] != 0 && all.t.child[n] != n + 1) ++moved;
        }
        EXPECT_GT(moved, 1000u);
    }

    Built short_keys;
    build(short_keys);
    // Only 100 rows for 20000 nodes: the sort must leave the lists alone and not read keys past
    // the end of the column.
    short_keys.v.resize(100);
    const std::vector<unsigned> before = kids(short_keys.t, 0);
    short_keys.t.sort_all_children(short_keys.v, true);
    EXPECT_EQ(kids(short_keys.t, 0), before);
}

// Folders whose children come in a few sorted runs end in the order
// std::sort gives them, as any other folder: with distinct keys that is the
// one sorted order, and with equal keys (zeros, -0 beside 0, NaN) std::sort's
// own order, which for long lists is not the stable one.
TEST(TreeSort, FoldersInSortedRunsEndAsStdSortLeavesThem) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto keys = [](unsigned n, auto f) {
        std::vector<float> k;
        for (unsigned i = 0; i < n; ++i) k.push_back(static_cast<float>(f(i)));
        return k;
    };
    auto with = [](std::vector<float> k, std::initializer_list<std::pair<unsigned, float>> at) {
        for (auto [i, v] : at) k[i] = v;
        return k;
    };
    // The keys climb by 31 and wrap at 9000, first at i = 291, where 8998 is followed by 29. That
    // makes four rising runs in 1000 keys. Since 31 and 9000 share no factor, no key repeats, and
    // adding 1 keeps zero out.
    const std::vector<float> sawtooth =
        keys(1000, [](unsigned i) { return (7 + 31 * i) % 9000 + 1; });
    const std::vector<std::vector<float>> folders = {
        sawtooth,                                              // four runs
        keys(1000, [](unsigned i) { return 999 - i % 250; }),  // runs the other way
        keys(1000, [](unsigned i) { return i % 250; }),        // equal keys across runs
        with(sawtooth, {{10, 32}}),                            // one pair equal
        with(sawtooth, {{100, 0}, {101, 0}}),                  // equal neighbours
        with(keys(400, [](unsigned i) { return i % 200; }), {{0, -0.0f}}),  // -0 and 0
        with(sawtooth, {{500, nan}}),                                       // one NaN
        with(sawtooth, {{299, nan}, {700, nan}}),                           // NaNs
        keys(1000, [](unsigned i) { return i % 3 == 0 ? 0 : i % 400; }),    // zeros
        keys(1000, [](unsigned i) { return (i * 7919u) % 1009u; }),         // no runs
        keys(40, [](unsigned i) { return i % 20; }),                        // short
        keys(1000, [](unsigned i) { return i; }),                           // sorted
    };
    tree t;
    float_column v("v");
    t.add_column(&v);
    std::vector<unsigned> folder_nodes;
    for (const std::vector<float>& k : folders) {
        const unsigned folder = t.add_node(0);
        // The row number is kept because the root's own list is sorted too, so a folder's place
        // among its siblings is no lasting handle.
        folder_nodes.push_back(folder);
        for (float key : k) v.set(t.add_node(folder)) = key;
    }
    // What sorting did before runs were merged: std::sort unless in order.
    auto expected = [&](unsigned folder, bool increasing, bool stable) {
        std::vector<std::pair<float, unsigned>> list;
        for (unsigned c : t.children(folder)) list.push_back({v[c], c});
        // NaN goes after each number in both directions and two NaNs are equivalent, which keeps
        // this a valid ordering. -0 and 0 are equivalent as well.
        auto less = [&](const auto& a, const auto& b) {
            return !std::isnan(a.first) &&
                   (std::isnan(b.first) || (increasing ? a.first < b.first : a.first > b.first));
        };
        if (stable)
            std::stable_sort(list.begin(), list.end(), less);
        else if (!std::is_sorted(list.begin(), list.end(), less))
            std::sort(list.begin(), list.end(), less);
        std::vector<unsigned> order;
        for (const auto& [key, node] : list) order.push_back(node);
        return order;
    };
    size_t unstable = 0;
    // The third round sorts upwards again, but from the order the decreasing round left, so ties
    // meet in another arrangement than in the first.
    for (bool increasing : {true, false, true}) {
        std::vector<std::vector<unsigned>> want, stable;
        for (unsigned f : folder_nodes) {
            want.push_back(expected(f, increasing, false));
            stable.push_back(expected(f, increasing, true));
        }
        t.sort_all_children(v, increasing);
        for (size_t i = 0; i < folder_nodes.size(); ++i) {
            const unsigned f = folder_nodes[i];
            ASSERT_EQ(kids(t, f), want[i]) << "folder " << i << (increasing ? " <" : " >");
            EXPECT_EQ(t.last[f], want[i].back());
            EXPECT_EQ(t.next[want[i].back()], 0u);
            if (want[i] != stable[i]) ++unstable;
        }
    }
    // Equal keys did meet an order a merge would not give.
    EXPECT_GT(unstable, 0u);
}

TEST(Tree, ClearDropsDataColumnsAndKeepsTheRoot) {
    tree t;
    auto* w = new float_column("w");
    t.add_column(w);
    t.add_node(0);
    w->set(1) = 5;
    t.add_node(1);
    t.clear();
    ASSERT_EQ(t.column_count(), 4u);
    EXPECT_EQ(t.find_column("w"), nullptr);
    EXPECT_EQ(t.node_count(), 1u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(t.get_column(i)->size(), 1u);
    EXPECT_EQ(t.child[0], 0u);
    EXPECT_EQ(t.last[0], 0u);
    EXPECT_EQ((*w)[1], 5.0f);  // dropped, not destroyed

    EXPECT_EQ(t.add_node(0), 1u);
    EXPECT_EQ(kids(t, 0), (std::vector<unsigned>{1}));
    // Before clear the largest child link was 2. A cached range that outlived clear would still
    // report it here.
    EXPECT_EQ(t.child.get_max(), 1u);
}

TEST(TreeText, PrintIsDepthFirstWithDefinedColumns) {
    tree t;
    auto* name = new string_column("name");
    t.add_column(name);
    name->set(0) = "root";
    unsigned a = t.add_node(0);
    unsigned b = t.add_node(a);
    name->set(b) = "leaf";
    t.add_node(0);
    std::ostringstream out;
    t.print(out);
    // Indentation is one space per level and undefined cells are left out. So the root shows no
    // #parent, while node 1 prints its defined #parent of 0, and node 3 comes after the whole
    // subtree of node 1.
    EXPECT_EQ(out.str(),
              "0\n"
              " : #child = 1\n"
              " : #last = 3\n"
              " : name = root\n"
              " 1\n"
              "  : #child = 2\n"
              "  : #next = 3\n"
              "  : #last = 2\n"
              "  : #parent = 0\n"
              "  2\n"
              "   : #parent = 1\n"
              "   : name = leaf\n"
              " 3\n"
              "  : #parent = 0\n");
}

// A million nodes, each the only child of the one before: every walk must be
// iterative.
TEST(TreeDeep, LongChainDoesNotExhaustTheStack) {
    const unsigned n = 1000000;
    tree t(n);
    auto* w = new float_column("w");
    t.add_column(w);
    unsigned last = 0;
    for (unsigned i = 1; i < n; ++i) last = t.add_node(last);
    ASSERT_EQ(last, n - 1);
    // Only the deepest node gets a value, so each of its ancestors can have 3 only if the sum was
    // carried up the whole chain.
    w->set(last) = 3;

    t.aggregate_sum(0, *w);
    EXPECT_EQ((*w)[0], 3.0f);
    EXPECT_EQ((*w)[n / 2], 3.0f);
    EXPECT_TRUE(w->is_defined(1));

    EXPECT_EQ(t.depth(last), n - 1);

    std::vector<unsigned> order = t.preorder(0);
    ASSERT_EQ(order.size(), n);
    EXPECT_EQ(order[n / 2], n / 2);
    EXPECT_EQ(order.back(), last);

    unsigned max_level = 0;
    size_t visits = 0;
    // Levels count from the starting node, not from the root: 500000 nodes are visited and the
    // deepest is at level 499999.
    t.walk(n / 2, [&](unsigned, unsigned level) {
        max_level = std::max(max_level, level);
        ++visits;
    });
    EXPECT_EQ(visits, n - n / 2);
    EXPECT_EQ(max_level, n - 1 - n / 2);

    t.sort_children(0);
    t.sort_children_decreasing(n / 2, *w);

    std::ostream null(nullptr);  // discards everything
    t.print(null);
}

// A tree on the collected heap refers to itself through its column list
// (the link columns are members): it must still be finalised, or every tree
// a program drops keeps its columns' memory for good.
struct CountedTree : tree {
    ~CountedTree() override { ++destroyed; }
    static int destroyed;
};
int CountedTree::destroyed = 0;

// Kept out of line so that the tree pointers die with this frame. Inlined, they could linger in
// the caller's frame, where the conservative collector would take them for live references.
__attribute__((noinline)) void drop_trees(int n) {
    for (int i = 0; i < n; ++i) {
        auto* t = new CountedTree;
        t->add_column(new column_of<float>("w", 10, 0.0f));
        for (int k = 0; k < 20; ++k) t->add_node(0);
    }
}

TEST(TreeCollector, UnreachableTreesAreFinalised) {
    CountedTree::destroyed = 0;
    drop_trees(200);
    for (int round = 0; round < 3; ++round) {
        GC_gcollect();
        GC_invoke_finalizers();
    }
    // Not all 200 are demanded: a conservative collector may take a leftover word on the stack for
    // a pointer and keep a few trees.
    EXPECT_GT(CountedTree::destroyed, 180);
}

// GoogleTest makes its fixtures with `new`: one that holds the only pointers
// to collected trees keeps them through collections, as long as it lives.
struct KeptTree : tree {
    ~KeptTree() override { ++destroyed; }
    static int destroyed;
};
int KeptTree::destroyed = 0;

struct RootedFixture : testing_support::RootedTest {
    // Apart from the trees' references to themselves, this array is the only place that holds
    // their addresses, so they live only if the collector scans the fixture's memory.
    KeptTree* trees[50];
    RootedFixture() { make(); }
    // Out of line for the same reason as drop_trees: a stray pointer in a live frame would keep a
    // tree and hide a fixture that is not scanned.
    __attribute__((noinline)) void make() {
        for (KeptTree*& t : trees) {
            t = new KeptTree;
            t->add_column(new column_of<float>("w", 10, 1.0f));
            for (int k = 0; k < 20; ++k) t->add_node(0);
        }
    }
};

TEST_F(RootedFixture, KeepsWhatItHoldsThroughCollections) {
    KeptTree::destroyed = 0;
    for (int round = 0; round < 3; ++round) {
        GC_gcollect();
        GC_invoke_finalizers();
    }
    EXPECT_EQ(KeptTree::destroyed, 0);
    // Each tree still has its root and the 20 nodes added to it, which also reads the memory after
    // the collections.
    for (KeptTree* t : trees) EXPECT_EQ(t->node_count(), 21u);
}

}  // namespace
}  // namespace lumara

namespace lumara {
namespace {

TEST(TreeValidate, SoundTreesPassAndEachBrokenLinkIsNamed) {
    auto build = [] {
        auto* t = new tree(10);
        t->add_column(new column_of<float>("size"));
        const unsigned a = t->add_node(0);
        t->add_node(a);
        t->add_node(a);
        t->add_node(0);
        return t;  // 0: a(1) {2, 3}, 4
    };
    EXPECT_EQ(build()->validate(), "");
    EXPECT_EQ((new tree(10))->validate(), "");

    // Each case pairs one change to a sound tree with the full message expected for it, so both
    // the kind of fault and the node numbers in the text are checked.
    struct Case {
        const char* expected;
        std::function<void(tree&)> damage;
    } cases[] = {
        {"column \"size\" has 4 rows for 5 nodes",
         [](tree& t) { t.find_column_of<float>("size")->resize(4); }},
        {"the root has a parent or a sibling", [](tree& t) { t.next.set(0) = 4; }},
        {"node 3 has parent 0 but is a child of 1", [](tree& t) { t.parent.set(3) = 0; }},
        {"node 1 has last child 2 but its chain ends at 3", [](tree& t) { t.last.set(1) = 2; }},
        {"node 2 is reached twice", [](tree& t) { t.next.set(3) = 2; }},  // a cycle
        {"the children of node 0 link to 9", [](tree& t) { t.next.set(1) = 9; }},
        {"1 nodes are not reached from the root",
         [](tree& t) {
             t.next.set(1) = 0;
             // Ends the root's list properly at node 1. Without this the chain would disagree with
             // last, and that would be a second fault beside the lost node 4.
             t.last.set(0) = 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // A new tree for each case, so that the damage of one does not carry over into the next.
        tree* t = build();
        c.damage(*t);
        EXPECT_EQ(t->validate(), c.expected);
    }
}

}  // namespace
}  // namespace lumara
