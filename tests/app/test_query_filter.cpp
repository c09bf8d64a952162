// The queries' filter on its own, over small trees: no window, no panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/QueryFilter.h"
#include "table/tree.h"

namespace lumara {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
using Values = std::vector<std::optional<float>>;  // nullopt: undefined

// A column `name` of the tree holding `values`, cut or stretched to their
// count.
column_of<float>* addValues(tree& t, const std::string& name, const Values& values) {
    auto* c = new column_of<float>(name);
    t.add_column(c);
    for (size_t r = 0; r < values.size(); ++r)
        if (values[r]) c->set(r) = *values[r];
    for (size_t r = 0; r < values.size() && r < c->size(); ++r)
        if (!values[r]) c->undefine(r);
    c->resize(values.size());
    return c;
}

// A root and `nodes - 1` children.
tree* withNodes(unsigned nodes) {
    auto* t = new tree;
    for (unsigned n = 1; n < nodes; ++n) t->add_node(0);
    return t;
}

std::vector<unsigned> words(const QueryFilter& f) {
    const column_of<unsigned>* c = f.getFilterColumn();
    return {c->values.begin(), c->values.end()};
}

TEST(QueryFilter, QueriesTheNumericColumnsOverTheirRanges) {
    tree* t = withNodes(3);
    addValues(*t, "size", {4, 1, 9});
    t->add_column(new column_of<std::string>("name"));
    addValues(*t, "degree", {2, 0, 0});
    t->add_column(new column_of<unsigned>("count", 10, 0));
    addValues(*t, "$own", {1, 2, 3});
    addValues(*t, "time", {-5, 5, std::nullopt});

    QueryFilter f(*t);
    struct Want {
        const char* column;
        float value, extent;
    };
    // "degree" starts at its minimum alone.
    const Want wants[] = {{"size", 1, 8}, {"degree", 0, 0}, {"time", -5, 10}};
    ASSERT_EQ(f.count(), 3);
    for (int i = 0; i < f.count(); ++i) {
        SCOPED_TRACE(wants[i].column);
        EXPECT_EQ(f.getColumn(i)->name, wants[i].column);
        EXPECT_EQ(f.getModel(i)->getValue(), wants[i].value);
        EXPECT_EQ(f.getModel(i)->getExtent(), wants[i].extent);
        EXPECT_EQ(f.find(f.getModel(i)), i);
    }
    EXPECT_EQ(f.getColumn(3), nullptr);
    EXPECT_EQ(f.getModel(-1), nullptr);
    EXPECT_EQ(f.find(new DefaultBoundedRangeObservable(0, 1, 0, 1)), -1);
    float lo = 0, hi = 0;
    EXPECT_FALSE(f.bounds(3, lo, hi));
    f.apply(3);  // no such query: nothing happens
    // Its "$filter" is added to the tree, and nothing is applied yet.
    EXPECT_EQ(t->find_column("$filter"), f.getFilterColumn());
    EXPECT_EQ(words(f), std::vector<unsigned>(3, 0));
}

TEST(QueryFilter, FilterColumnOfTheTreeOrOfItsOwn) {
    tree* t = withNodes(2);
    auto* existing = new column_of<unsigned>("$filter", 10, 0);
    t->add_column(existing);
    addValues(*t, "v", {1, 2});
    EXPECT_EQ(QueryFilter(*t).getFilterColumn(), existing);

    // A "$filter" of numbers is not the filter's to change: it writes
    // elsewhere, and is no query either.
    tree* other = withNodes(2);
    column_of<float>* foreign = addValues(*other, "$filter", {7, 7});
    addValues(*other, "v", {1, 2});
    QueryFilter f(*other);
    ASSERT_NE(f.getFilterColumn(), nullptr);
    EXPECT_NE(static_cast<column*>(f.getFilterColumn()), static_cast<column*>(foreign));
    EXPECT_EQ(f.count(), 1);
    f.getModel(0)->setValueAndExtent(2, 0);
    f.apply(0);
    EXPECT_EQ(words(f), (std::vector<unsigned>{1, 0}));
    EXPECT_EQ((*foreign)[0], 7.0f);
}

// One query over a five-node tree: the rows it leaves out get its bit.
TEST(QueryFilter, RowsOutsideTheRangeOrWithoutAValueGetTheBit) {
    struct Case {
        const char* what;
        Values values;
        float lo, hi;
        std::vector<unsigned> want;
    };
    const Case cases[] = {
        {"bounds kept", {1, 2, 3, 4, 5}, 2, 4, {1, 0, 0, 0, 1}},
        {"one value", {3, 2, 3, 4, 3}, 3, 3, {0, 1, 0, 1, 0}},
        {"undefined and NaN", {1, std::nullopt, nan, 3, 2}, 1, 3, {0, 1, 1, 0, 0}},
        {"negative values", {-1, -2.5f, 0, -0.0f, 2}, -2.5f, 0, {0, 0, 0, 0, 1}},
        {"column shorter than the tree", {1, 2}, 1, 2, {0, 0, 1, 1, 1}},
        {"empty column", {}, 0, 10, {1, 1, 1, 1, 1}},
        {"column longer than the tree", {1, 1, 1, 1, 1, 9, 1}, 1, 5, {0, 0, 0, 0, 0, 1, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        tree* t = withNodes(5);
        addValues(*t, "v", k.values);
        QueryFilter f(*t);
        ASSERT_EQ(f.count(), 1);
        f.getModel(0)->setValueAndExtent(k.lo, k.hi - k.lo);
        // Reapplied after the words were all set: the bit follows the rows
        // alone.
        for (int pass = 0; pass < 2; ++pass) {
            f.apply(0);
            EXPECT_EQ(words(f), k.want) << "pass " << pass;
            for (unsigned& w : f.getFilterColumn()->values) w = 1;
        }
    }
}

// Query i owns bit i % 32: the others' bits stay, and the thirty-third query
// decides the first one's bit when it comes later.
TEST(QueryFilter, EachQueryItsOwnBitTheThirtyThirdSharingTheFirst) {
    tree* t = withNodes(2);
    for (int i = 0; i < 33; ++i) addValues(*t, "c" + std::to_string(100 + i), {0, 1});
    QueryFilter f(*t);
    ASSERT_EQ(f.count(), 33);
    f.getFilterColumn()->set(1) = 1u << 31 | 1u << 5;
    f.getModel(5)->setValueAndExtent(1, 0);
    f.apply(5);
    EXPECT_EQ(words(f), (std::vector<unsigned>{1u << 5, 1u << 31}));
    f.getModel(32)->setValueAndExtent(0, 0);
    f.apply(0);  // keeps both rows
    f.apply(32);
    EXPECT_EQ(words(f), (std::vector<unsigned>{1u << 5, 1u << 31 | 1u}));
}

// Whether every leaf passes, after a query moves: the rows with children
// may be left out (as "degree" leaves them out from the start) without
// changing it, a leaf left out anywhere (also the last of a tree of several
// blocks of rows, or one the column does not reach) clears it, and putting
// the range back sets it again. Unknown before the queries are applied.
TEST(QueryFilter, TellsWhetherEveryLeafPasses) {
    // Root 0 with folders 1 and 2 of leaves, then leaves of the root up to
    // 9000 rows; "size" is the row number, "degree" 1 on the folders' rows.
    tree* t = withNodes(1);
    Values size, degree;
    for (unsigned r = 1; r < 9000; ++r) t->add_node(r <= 2 ? 0 : r <= 6 ? 1 + (r % 2) : 0);
    for (unsigned r = 0; r < 9000; ++r) {
        size.push_back(static_cast<float>(r));
        degree.push_back(t->child[r] != 0 ? 1.0f : 0.0f);
    }
    addValues(*t, "size", size);
    addValues(*t, "degree", degree);
    QueryFilter f(*t);
    ASSERT_EQ(f.count(), 2);
    EXPECT_FALSE(f.leavesPass());
    const auto leafOut = [&] {
        const std::vector<unsigned> w = words(f);
        for (unsigned r = 0; r < t->node_count(); ++r)
            if (t->child[r] == 0 && w[r] != 0) return true;
        return false;
    };
    f.applyAll();
    EXPECT_TRUE(f.leavesPass());
    ASSERT_NE(words(f)[1], 0u);  // the degree query leaves the folders out

    struct Move {
        const char* what;
        float lo, hi;
        bool pass;
    };
    const Move moves[] = {
        {"folders' rows left out", 3, 8999, true},
        {"a leaf near the start left out", 4, 8999, false},
        {"the whole range again", 0, 8999, true},
        {"the last leaf left out", 0, 8998, false},
        {"all but the root's and folders' rows", 3, 8999, true},
        {"every row left out", 3.25f, 3.75f, false},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        f.getModel(0)->setValueAndExtent(m.lo, m.hi - m.lo);
        f.apply(0);
        EXPECT_EQ(f.leavesPass(), m.pass);
        EXPECT_EQ(f.leavesPass(), !leafOut());
        f.applyAll();
        EXPECT_EQ(f.leavesPass(), m.pass);
    }

    // A leaf the size column does not reach.
    f.getModel(0)->setValueAndExtent(0, 8999);
    t->add_node(0);
    f.apply(0);
    EXPECT_FALSE(f.leavesPass());
    EXPECT_TRUE(leafOut());
}

// The words after applying every query of `f` over a tree of `nodes` nodes
// in turn, row by row as the queries are defined, from the words the filter
// holds now.
std::vector<unsigned> byDefinition(const QueryFilter& f, size_t nodes) {
    const column_of<unsigned>* words = f.getFilterColumn();
    std::vector<unsigned> out(words->values.begin(), words->values.end());
    for (int i = 0; i < f.count(); ++i) {
        const column_of<float>* c = f.getColumn(i);
        float lo = 0, hi = 0;
        f.bounds(i, lo, hi);
        const unsigned bit = 1u << (i % 32);
        const size_t reach = std::max(c->size(), nodes);
        if (out.size() < reach) out.resize(reach, 0);
        for (size_t r = 0; r < reach; ++r) {
            const bool in = r < c->size() && c->is_defined(r) && lo <= (*c)[r] && (*c)[r] <= hi;
            out[r] = in ? out[r] & ~bit : out[r] | bit;
        }
    }
    return out;
}

// All queries in one pass over the rows give the words of applying them one
// at a time, on trees spanning several blocks of rows, with undefined rows,
// NaN, columns shorter and longer than the tree and words already set.
TEST(QueryFilter, AllAtOnceMatchesOneAtATime) {
    const unsigned sizes[] = {1, 7, 4096, 4097, 9000};
    for (unsigned nodes : sizes) {
        SCOPED_TRACE(nodes);
        auto build = [nodes] {
            tree* t = withNodes(nodes);
            for (int i = 0; i < 35; ++i) {
                const size_t length = i == 3 ? nodes / 2 : i == 4 ? nodes + 70 : nodes;
                Values v(length);
                for (size_t r = 0; r < length; ++r) {
                    if ((r * 7 + static_cast<size_t>(i)) % 11 == 0) continue;  // undefined
                    v[r] = (r + static_cast<size_t>(i)) % 13 == 0
                               ? nan
                               : static_cast<float>((r * static_cast<size_t>(i + 3)) % 17);
                }
                addValues(*t, "c" + std::to_string(i), v);
            }
            auto* f = new QueryFilter(*t);
            for (size_t r = 0; r < nodes + 80; r += 3) f->getFilterColumn()->set(r) = 0x9249249u;
            for (int i = 0; i < f->count(); ++i)
                f->getModel(i)->setValueAndExtent(static_cast<float>(i % 5),
                                                  static_cast<float>(i % 9));
            return f;
        };
        QueryFilter* fused = build();
        QueryFilter* single = build();
        const std::vector<unsigned> want = byDefinition(*single, nodes);
        fused->applyAll();
        for (int i = 0; i < single->count(); ++i) single->apply(i);
        const column_of<unsigned>* a = fused->getFilterColumn();
        const column_of<unsigned>* b = single->getFilterColumn();
        ASSERT_EQ(a->size(), b->size());
        ASSERT_EQ(b->size(), want.size());
        size_t differences = 0, wrong = 0, undefined = 0;
        for (size_t r = 0; r < a->size(); ++r) {
            differences += a->values[r] != b->values[r] || a->is_defined(r) != b->is_defined(r);
            wrong += b->values[r] != want[r];
            undefined += !b->is_defined(r) && r < nodes + 70;
        }
        EXPECT_EQ(differences, 0u);
        EXPECT_EQ(wrong, 0u);
        // Every row a query reaches is written.
        EXPECT_EQ(undefined, 0u);
    }
}

// Queries over their columns' whole ranges, as the window starts with them,
// where the defined flags alone decide: the words equal those of the
// definition, for flags set and cleared on whole words and parts of words,
// columns shorter and longer than the tree, a NaN among the values, a range
// whose rounding leaves out the largest value, and values changed after the
// queries were made.
TEST(QueryFilter, WholeRangesFollowTheDefinition) {
    const unsigned nodes = 4096 + 700;
    auto build = [&] {
        tree* t = withNodes(nodes);
        auto column = [&](const std::string& name, size_t length, auto value) {
            Values v(length);
            for (size_t r = 0; r < length; ++r) v[r] = value(r);
            return addValues(*t, name, v);
        };
        using V = std::optional<float>;
        // Undefined on every 1000th row (interior rows), on whole words, or
        // on none.
        column("sparse", nodes, [](size_t r) { return r % 1000 == 0 ? V() : V(r % 77); });
        column("words", nodes, [](size_t r) { return r / 64 % 3 == 1 ? V() : V(-float(r)); });
        column("all", nodes, [](size_t r) { return V(float(r % 5)); });
        column("short", nodes - 1000, [](size_t r) { return V(float(r & 1)); });
        column("long", nodes + 90, [&](size_t r) { return r == nodes + 3 ? V() : V(1); });
        column("nan", nodes, [](size_t r) { return r == 4000 ? V(nan) : V(float(r % 9)); });
        // The lowest value plus the extent rounds below the highest.
        column("rounded", nodes, [](size_t r) { return V(r % 2 ? 211 / 7.0f : 368 / 3.0f); });
        column("changed", nodes, [](size_t r) { return V(float(r % 4)); });
        auto* f = new QueryFilter(*t);
        for (size_t r = 0; r < nodes + 90; r += 5) f->getFilterColumn()->set(r) = ~0u;
        column_of<float>* changed = f->getColumn(f->count() - 1);
        changed->set(70) = 100;
        changed->invalidate_range();
        return f;
    };
    QueryFilter* fused = build();
    QueryFilter* single = build();
    ASSERT_EQ(fused->count(), 8);
    float lo = 0, hi = 0;
    ASSERT_TRUE(fused->bounds(6, lo, hi));
    ASSERT_LT(hi, 368 / 3.0f);
    const std::vector<unsigned> want = byDefinition(*single, nodes);
    fused->applyAll();
    for (int i = 0; i < single->count(); ++i) single->apply(i);
    ASSERT_EQ(words(*fused), want);
    ASSERT_EQ(words(*single), want);
    // The largest rounded value and the changed row are left out, every
    // row the columns reach is written.
    EXPECT_EQ(want[0] & 1u << 6, 1u << 6);
    EXPECT_EQ(want[70] & 1u << 7, 1u << 7);
    for (size_t r = 0; r < want.size(); ++r) ASSERT_TRUE(fused->getFilterColumn()->is_defined(r));
}

}  // namespace
}  // namespace lumara
