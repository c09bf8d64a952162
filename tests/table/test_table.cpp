/*
 * Exercises a table as an ordered list of column pointers: lookup by index and by name, padding of
 * short columns with undefined rows, copying, text output and lifetime under the Boehm collector.
 * Two helpers build columns of consecutive floats and read back the column order. Tests often keep
 * the raw pointers they add, since the table holds the same objects and changes show on both
 * sides. The collector test leaves columns reachable through a table alone, churns the heap, and
 * reads a static count of destructor runs to see that none was lost.
 */
#include <gc/gc.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "table/table.h"

namespace lumara {
namespace {

float_column* float_rows(const std::string& name, size_t rows, float first = 0) {
    auto* c = new float_column(name);
    // Setting a row past the end grows the column, so it ends with exactly rows defined values:
    // rows 2 and first 5 give 5 and 6.
    for (size_t i = 0; i < rows; ++i) c->set(i) = first + static_cast<float>(i);
    return c;
}

std::vector<std::string> names(const table& t) {
    std::vector<std::string> out;
    for (size_t i = 0; i < t.column_count(); ++i) out.push_back(t.get_column(i)->name);
    return out;
}

TEST(Table, EmptyTable) {
    table t;
    EXPECT_EQ(t.column_count(), 0u);
    EXPECT_EQ(t.row_count(), 0u);
    EXPECT_EQ(t.get_column(0), nullptr);
    EXPECT_EQ(t.find_column("x"), nullptr);
    EXPECT_EQ(t.index_of_column("x"), -1);
    // With no columns there is nothing that could be undefined, so row 0 passes although the table
    // has no rows.
    EXPECT_TRUE(t.is_row_defined(0));
}

TEST(Table, AddColumnResizesOnlyTheNewColumn) {
    table t;
    t.add_column(float_rows("a", 3));
    t.add_column(float_rows("b", 5));
    EXPECT_EQ(t.row_count(), 5u);
    EXPECT_EQ(t.get_column(0)->size(), 3u);  // a longer newcomer leaves the others alone

    auto* longest = float_rows("c", 7);
    t.add_column(longest);
    // The 10 is not a row count: the column arrives without rows and add_column pads it to the
    // table's 7. Padded rows are undefined yet still read as the default, 42.
    auto* empty = new unsigned_column("d", 10, 42);
    t.add_column(empty);
    ASSERT_EQ(empty->size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_FALSE(empty->is_defined(i));
        EXPECT_EQ((*empty)[i], 42u);
    }
    EXPECT_EQ(longest->size(), 7u);
}

TEST(Table, SetColumnChecksTheIndex) {
    table t;
    t.add_column(float_rows("a", 1));
    auto* b = float_rows("b", 1);
    try {
        // Index 1 equals the column count, so it is already out of range: set_column replaces a
        // column and does not append one. The throw must leave the list as it was.
        t.set_column(1, b);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "column out of range");
    }
    EXPECT_EQ(t.column_count(), 1u);
    t.set_column(0, b);
    EXPECT_EQ(t.get_column(0), b);
    EXPECT_EQ(t.get_column(1), nullptr);
}

TEST(Table, RemoveColumnKeepsOrderAndTheColumn) {
    table t;
    for (const char* n : {"a", "b", "c", "d"}) t.add_column(float_rows(n, 2));
    column* b = t.get_column(1);
    t.remove_column(1);
    EXPECT_EQ(names(t), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(b->get_value_string(1), "1");  // not destroyed
    // Three columns are left, so 3 is the first index past the end.
    EXPECT_THROW(t.remove_column(3), std::out_of_range);
}

TEST(Table, LookupIsExactAndFirstMatchWins) {
    table t;
    auto* first = float_rows("size", 1);
    t.add_column(new string_column("name"));
    t.add_column(first);
    t.add_column(float_rows("size", 1, 100));
    EXPECT_EQ(t.index_of_column("size"), 1);
    EXPECT_EQ(t.find_column("size"), first);
    EXPECT_EQ(t.find_column("Size"), nullptr);
    EXPECT_EQ(t.find_column("siz"), nullptr);
    EXPECT_EQ(t.find_column("size "), nullptr);
    EXPECT_EQ(t.find_column_of<float>("size"), first);
    EXPECT_EQ(t.find_column_of<float>("name"), nullptr);  // wrong type
    EXPECT_NE(t.find_column_of<std::string>("name"), nullptr);
}

// '#' is 0x23, '$' 0x24, 'N' 0x4e and 'n' 0x6e, and a prefix such as "na" goes before "name". The
// last name starts with byte 0xc3, which a comparison of signed chars would put first.
TEST(Table, SortColumnsByBytes) {
    table t;
    for (const char* n : {"name", "\xc3\xa9t\xc3\xa9", "Name", "$filter", "na", "#child"})
        t.add_column(new float_column(n));
    t.sort_columns();
    EXPECT_EQ(names(t), (std::vector<std::string>{"#child", "$filter", "Name", "na", "name",
                                                  "\xc3\xa9t\xc3\xa9"}));
}

TEST(Table, RowIsDefinedWhenEveryColumnIsDefined) {
    table t;
    auto* a = float_rows("a", 3);
    auto* b = float_rows("b", 2);
    t.add_column(a);
    t.add_column(b);
    EXPECT_TRUE(t.is_row_defined(0));
    EXPECT_FALSE(t.is_row_defined(2));  // b's row 2 was added undefined
    a->undefine(1);
    EXPECT_FALSE(t.is_row_defined(1));
    // Row 3 lies past the end of both columns and counts as undefined, unlike a row of a table
    // without columns.
    EXPECT_FALSE(t.is_row_defined(3));
}

TEST(Table, ResizeReserveAndClearActOnAllColumns) {
    table t;
    auto* a = float_rows("a", 2);
    auto* b = new string_column("b");
    t.add_column(a);
    t.add_column(b);
    t.reserve(1000);
    EXPECT_GE(a->capacity(), 1000u);
    EXPECT_GE(b->capacity(), 1000u);
    t.resize(4);
    EXPECT_EQ(a->size(), 4u);
    EXPECT_EQ(b->size(), 4u);
    t.resize(1);
    EXPECT_EQ(t.row_count(), 1u);
    t.clear();
    EXPECT_EQ(t.column_count(), 0u);
    EXPECT_EQ(a->size(), 1u);  // dropped from the list, not destroyed
}

TEST(TableText, PrintWritesHeaderAndRows) {
    table t;
    auto* a = float_rows("a", 3, 1);
    a->undefine(1);
    // One row shorter than a, so add_column pads it. An undefined cell prints as nothing while its
    // separator stays, which gives "; y" for row 1 and "3; " for row 2.
    auto* b = new string_column("b");
    b->add_value_string("x");
    b->add_value_string("y");
    t.add_column(a);
    t.add_column(b);
    std::ostringstream out;
    t.print(out);
    EXPECT_EQ(out.str(), "a; b\n1; x\n; y\n3; \n");
}

TEST(TableText, EmptyColumnsStillGiveOneRow) {
    table t;
    t.add_column(new float_column("a"));
    t.add_column(new float_column("b"));
    t.add_column(new float_column("c"));
    std::ostringstream out;
    t.print(out);
    EXPECT_EQ(out.str(), "a; b; c\n; ; \n");
}

TEST(Table, CopyClonesEveryColumn) {
    table t;
    auto* a = float_rows("a", 2, 5);
    a->add_property(meta::aggregate, meta::sum);
    auto* s = new string_column("s");
    s->add_value_string("w");
    t.add_column(a);
    t.add_column(s);

    table copy(t);
    ASSERT_EQ(names(copy), names(t));
    auto* ca = copy.find_column_of<float>("a");
    ASSERT_NE(ca, nullptr);
    EXPECT_NE(ca, a);
    EXPECT_EQ(ca->values, a->values);
    // A property set on the original does not come along with the copy.
    EXPECT_EQ(ca->get_property(meta::aggregate), "");
    auto* cs = copy.find_column_of<std::string>("s");
    ASSERT_NE(cs, nullptr);
    // s held one value and was padded to two rows when it joined t. The copy keeps that row and
    // its undefined flag.
    EXPECT_EQ(cs->size(), 2u);
    EXPECT_FALSE(cs->is_defined(1));
    ca->set(0) = -1;
    EXPECT_EQ((*a)[0], 5.0f);
}

// A column that counts how many of its kind the collector has finalised.
struct counted_column : float_column {
    using float_column::float_column;
    ~counted_column() override { ++destroyed; }
    static int destroyed;
};
int counted_column::destroyed = 0;

// Built in a frame of its own so that no stale pointer to a column is left
// on the part of the stack the collector scans later.
__attribute__((noinline)) table* table_of_counted_columns(int columns, int rows) {
    auto* t = new table;
    for (int k = 0; k < columns; ++k) {
        auto* c = new counted_column("column " + std::to_string(k) + " with a long name");
        // Values differ by column and row, so a column whose memory was reused would show: column
        // 3 holds 3000 to 3049.
        for (int i = 0; i < rows; ++i) c->set(static_cast<size_t>(i)) = k * 1000.0f + i;
        t->add_column(c);
    }
    return t;
}

__attribute__((noinline)) void churn_and_collect() {
    for (int round = 0; round < 3; ++round) {
        // Garbage of the columns' size, so that freed columns would be reused.
        for (int i = 0; i < 20000; ++i) std::memset(GC_MALLOC(sizeof(counted_column)), 0xab, 64);
        // Collecting only finds the unreachable objects; their finalisers run in the next call,
        // and that is when the counter would move. Several rounds are needed because an object
        // reachable from another finalisable one has to wait for a later collection.
        GC_gcollect();
        GC_invoke_finalizers();
    }
}

TEST(TableCollector, ColumnsReachableOnlyThroughTheTableSurvive) {
    counted_column::destroyed = 0;
    table* t = table_of_counted_columns(200, 50);
    churn_and_collect();
    EXPECT_EQ(counted_column::destroyed, 0);
    ASSERT_EQ(t->column_count(), 200u);
    for (int k = 0; k < 200; ++k) {
        auto* c = dynamic_cast<float_column*>(t->get_column(static_cast<size_t>(k)));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->name, "column " + std::to_string(k) + " with a long name");
        ASSERT_EQ(c->size(), 50u);
        EXPECT_EQ((*c)[49], k * 1000.0f + 49);
        EXPECT_EQ(c->get_min(), k * 1000.0f);
    }
}

}  // namespace
}  // namespace lumara
