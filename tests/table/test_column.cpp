/*
 * Checks that a column keeps its values, its defined flags and its cached range in step. Rows are
 * written by index or as text and read back as values, strings or bounds. The range is computed
 * when asked for and then reused, so some tests call get_min or get_max early to fill the cache,
 * and invalidate_range after changing rows directly. The last group takes columns through their
 * text form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "table/column.h"

namespace lumara {
namespace {

const float nanf_ = std::numeric_limits<float>::quiet_NaN();

// A float column with rows 0..n-1 holding the given values, all defined.
float_column* floats(std::initializer_list<float> values, float default_value = 0) {
    auto* c = new float_column("f", 10, default_value);
    size_t i = 0;
    // Writing at an index equal to the size grows the column by one defined row.
    for (float v : values) c->set(i++) = v;
    return c;
}

TEST(Column, FreshColumnIsEmpty) {
    float_column c("size", 10, 7.5f);
    EXPECT_EQ(c.name, "size");
    EXPECT_EQ(c.size(), 0u);
    EXPECT_GE(c.capacity(), 10u);
    EXPECT_TRUE(c.properties.empty());
    EXPECT_FALSE(c.range_valid());
    EXPECT_FALSE(c.is_defined(0));
    EXPECT_EQ(c.get_value_string(0), "");
}

TEST(Column, ValueStringIsEmptyForUndefinedOrMissingRows) {
    float_column* c = floats({1.5f, 2, 3});
    c->undefine(1);
    EXPECT_EQ(c->get_value_string(0), "1.5");
    EXPECT_EQ(c->get_value_string(1), "");
    // Row 3 is the first one past the end and row 1000 lies far outside; both read as empty text
    // instead of failing.
    EXPECT_EQ(c->get_value_string(3), "");
    EXPECT_EQ(c->get_value_string(1000), "");
    c->undefine(1000);  // beyond the flags: ignored
    EXPECT_EQ(c->size(), 3u);
}

TEST(Column, SetValueStringAppendsOnlyAtTheEnd) {
    unsigned_column c("n");
    // The index may be at most the size: on an empty column 1 is ignored, while 0 and then 1
    // append.
    c.set_value_string(1, "9");  // size + 1: nothing
    EXPECT_EQ(c.size(), 0u);
    c.set_value_string(0, "4");  // size: appends
    c.set_value_string(1, "6");
    ASSERT_EQ(c.size(), 2u);
    EXPECT_TRUE(c.is_defined(1));
    EXPECT_EQ(c[0], 4u);
    EXPECT_EQ(c[1], 6u);
    c.set_value_string(3, "1");
    EXPECT_EQ(c.size(), 2u);

    // Replacing a row defines it and the range follows.
    EXPECT_EQ(c.get_max(), 6u);
    // The cached range is 4 to 6. Once the 4 gives way to 10, the minimum must rise to 6, so
    // widening the old range would not be enough.
    c.undefine(0);
    c.set_value_string(0, "10");
    EXPECT_TRUE(c.is_defined(0));
    EXPECT_EQ(c.get_max(), 10u);
    EXPECT_EQ(c.get_min(), 6u);
}

TEST(Column, UnparsableTextStoresZeroAndDefinesTheRow) {
    float_column c("f");
    // Text that is no number still makes a row, which keeps later rows at their index.
    c.add_value_string("abc");
    c.add_value_string("");
    c.set_value_string(2, "x1");
    ASSERT_EQ(c.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(c.is_defined(i));
        EXPECT_EQ(c[i], 0.0f);
    }
}

TEST(Column, ResizeAddsUndefinedDefaultRows) {
    // The default of 9 is larger than both values, so a range that counted undefined rows would
    // show it.
    float_column* c = floats({1, 2}, 9.0f);
    EXPECT_EQ(c->get_max(), 2.0f);
    c->resize(5);
    ASSERT_EQ(c->size(), 5u);
    for (size_t i = 2; i < 5; ++i) {
        EXPECT_FALSE(c->is_defined(i));
        EXPECT_EQ((*c)[i], 9.0f);
    }
    EXPECT_TRUE(c->range_valid());  // resize leaves the cache alone
    c->resize(1);
    EXPECT_EQ(c->size(), 1u);
    EXPECT_EQ(c->defined.size(), 1u);
    // Row 1 held 2 before the shrink; grown again, it must hold the default 9 and not the old
    // value.
    c->resize(3);
    EXPECT_FALSE(c->is_defined(1));
    EXPECT_EQ((*c)[1], 9.0f);
}

TEST(Column, ClearKeepsFlagsButRowsGrownAgainAreUndefined) {
    float_column* c = floats({1, 2, 3});
    c->get_min();
    c->clear();
    EXPECT_EQ(c->size(), 0u);
    EXPECT_FALSE(c->range_valid());
    EXPECT_EQ(c->get_value_string(0), "");
    c->resize(2);  // the rows are new: undefined, whatever the old flags said
    EXPECT_FALSE(c->is_defined(0));
    EXPECT_FALSE(c->is_defined(1));
    // The append lands on row 2, after the two undefined rows, and the range is 5 to 5 because
    // their default of 0 does not count.
    c->add_value_string("5");
    EXPECT_TRUE(c->is_defined(2));
    EXPECT_EQ(c->get_min(), 5.0f);
    EXPECT_EQ(c->get_max(), 5.0f);
}

TEST(Column, AssignmentCopiesNameAndFlagsOnly) {
    // Assigning through the base class leaves column a with four values but the single flag of b.
    // The columns differ in length so that this state, fewer flags than values, is really reached.
    float_column* a = floats({1, 2, 3, 4});
    a->add_property("k", "a");
    float_column* b = floats({7});
    b->name = "other";
    b->add_property("k", "b");
    *static_cast<column*>(a) = *b;
    EXPECT_EQ(a->name, "other");
    EXPECT_EQ(a->defined.size(), 1u);
    EXPECT_EQ(a->size(), 4u);
    EXPECT_EQ((*a)[3], 4.0f);
    EXPECT_EQ(a->get_property("k"), "a");

    // The values outlive the flags; writing or defining such a row must keep
    // every value.
    a->set(2) = 30;
    // Writing row 2 stretches the flags from one to three. Row 1 is skipped over and stays
    // undefined, yet its value 2 is still there when define reaches it.
    EXPECT_EQ(a->size(), 4u);
    EXPECT_TRUE(a->is_defined(2));
    EXPECT_FALSE(a->is_defined(1));
    a->define(1);
    EXPECT_EQ(a->size(), 4u);
    EXPECT_EQ((*a)[1], 2.0f);
    EXPECT_EQ((*a)[3], 4.0f);
    EXPECT_EQ(a->get_value_string(2), "30");
}

TEST(Column, CloneCopiesValuesButNotPropertiesOrRange) {
    // Setting row 2 right after row 0 leaves row 1 as a gap that holds the default "none" and is
    // undefined, so the clone has a gap to copy as well.
    auto* c = new string_column("name", 10, "none");
    c->set(0) = "b, in the slot at first";
    c->set(0) = "b";  // set again
    c->set(2) = "a";
    c->add_property(meta::type, meta::nominal);
    EXPECT_EQ(c->get_min(), "a");

    column* k = c->clone();
    auto* copy = dynamic_cast<string_column*>(k);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "name");
    EXPECT_EQ(copy->values, c->values);
    EXPECT_EQ(copy->defined, c->defined);
    EXPECT_EQ(copy->default_value, "none");
    EXPECT_TRUE(copy->properties.empty());
    EXPECT_FALSE(copy->range_valid());

    // Writes to the clone, one that adds a row and one that replaces a text, must leave the source
    // at three rows with "b" in front.
    copy->set(3) = "z";
    copy->set(0) = "changed in the copy, longer than a slot";
    EXPECT_EQ(c->size(), 3u);
    EXPECT_EQ((*c)[0], "b");
    EXPECT_EQ((*copy)[1], "none");
    EXPECT_EQ(copy->get_max(), "z");
}

TEST(Column, PropertiesAreNotReplaced) {
    float_column c("w");
    EXPECT_EQ(c.get_property(meta::aggregate), "");
    // The first value given for a key wins; the later "max" is dropped and adds no second entry.
    c.add_property(meta::aggregate, meta::sum);
    c.add_property(meta::aggregate, "max");
    EXPECT_EQ(c.get_property(meta::aggregate), "sum");
    EXPECT_EQ(c.properties.size(), 1u);
}

TEST(ColumnRange, CoversDefinedRowsOnly) {
    // Without -5 and 10, the smallest and the largest, rows 3, -1 and 2 remain and give -1 to 3.
    float_column* c = floats({3, -5, -1, 2, 10});
    c->undefine(1);
    c->undefine(4);
    EXPECT_EQ(c->get_min(), -1.0f);
    EXPECT_EQ(c->get_max(), 3.0f);
    EXPECT_EQ(c->min_value_string(), "-1");
    EXPECT_EQ(c->max_value_string(), "3");
}

TEST(ColumnRange, WithoutDefinedRowsStaysInvalidAndKeepsOldBounds) {
    float_column* c = floats({4, 8});
    EXPECT_EQ(c->get_max(), 8.0f);
    c->undefine(0);
    c->undefine(1);
    c->invalidate_range();
    // With nothing defined the bounds are still the old 4 and 8, so a caller has to ask
    // range_valid before relying on them.
    EXPECT_EQ(c->get_min(), 4.0f);
    EXPECT_EQ(c->get_max(), 8.0f);
    EXPECT_FALSE(c->range_valid());

    float_column empty("e");
    EXPECT_EQ(empty.get_min(), 0.0f);
    EXPECT_EQ(empty.max_value_string(), "0");
    EXPECT_FALSE(empty.range_valid());
}

TEST(ColumnRange, IgnoresNaN) {
    // NaN first, in the middle and added while the cache is valid; the
    // range tells it left out a defined NaN, and none when the NaN rows are
    // undefined.
    float_column* c = floats({nanf_, 2, nanf_, -3, 1});
    EXPECT_EQ(c->get_min(), -3.0f);
    EXPECT_EQ(c->get_max(), 2.0f);
    EXPECT_TRUE(c->has_unordered());
    c->set(5) = nanf_;
    c->invalidate_range();
    EXPECT_EQ(c->get_min(), -3.0f);
    EXPECT_EQ(c->get_max(), 2.0f);
    for (size_t r : {0, 2, 5}) c->undefine(r);
    c->invalidate_range();
    EXPECT_FALSE(c->has_unordered());
    c->set(6) = nanf_;
    c->invalidate_range();
    EXPECT_TRUE(c->has_unordered());
    EXPECT_EQ(c->get_max(), 2.0f);

    // A column of nothing but NaN has no range, but has_unordered still tells it apart from one
    // without defined rows.
    float_column* only_nan = floats({nanf_, nanf_});
    only_nan->get_min();
    EXPECT_FALSE(only_nan->range_valid());
    EXPECT_TRUE(only_nan->has_unordered());
}

TEST(ColumnRange, AddValueStringExtendsAValidCache) {
    float_column* c = floats({5});
    // This call fills the cache. The appends then have to widen it in place: 1 lowers the minimum,
    // 9 raises the maximum and 7 changes neither.
    EXPECT_EQ(c->get_min(), 5.0f);
    c->add_value_string("1");
    c->add_value_string("9");
    c->add_value_string("7");
    EXPECT_TRUE(c->range_valid());
    EXPECT_EQ(c->get_min(), 1.0f);
    EXPECT_EQ(c->get_max(), 9.0f);
}

TEST(ColumnRange, TextComparesInByteOrder) {
    string_column c("s");
    // The first bytes run from 0x42 for "B" over 0x61 for "a" to 0xc3. Comparing them as signed
    // chars would put 0xc3 first.
    for (const char* s : {"b", "\xc3\xa9", "B", "ab", "a"}) c.add_value_string(s);
    EXPECT_EQ(c.get_min(), "B");
    EXPECT_EQ(c.get_max(), "\xc3\xa9");  // high bytes sort after ASCII
}

TEST(ColumnText, PrintWritesOneLinePerRow) {
    float_column* f = floats({1.5f, 0, 1234567});
    f->name = "size";
    // An undefined row still prints its empty line, which keeps line and row numbers matched.
    // Floats print with six digits, so 1234567 comes out as 1.23457e+06 and loses its last digit.
    f->undefine(1);
    std::ostringstream out;
    f->print(out);
    EXPECT_EQ(out.str(), "size={\n1.5\n\n1.23457e+06\n}\n");

    unsigned_column u("#child");
    // The value is beyond the range of a signed 32-bit int, so printing through one would show a
    // negative number.
    u.set(0) = 4000000000u;
    std::ostringstream out2;
    u.print(out2);
    EXPECT_EQ(out2.str(), "#child={\n4000000000\n}\n");
}

TEST(ColumnText, ReadParsesTheTextForm) {
    float_column c("old");
    std::istringstream in("a={\n1\n2.5\n}\nrest\n");
    ASSERT_TRUE(c.read(in));
    EXPECT_EQ(c.name, "a");
    ASSERT_EQ(c.size(), 2u);
    EXPECT_TRUE(c.is_defined(0) && c.is_defined(1));
    EXPECT_EQ(c[1], 2.5f);
    std::string next;
    std::getline(in, next);
    EXPECT_EQ(next, "rest");  // reading stops after the closing line
}

TEST(ColumnText, ReadWithoutHeaderReadsNothingMore) {
    string_column c("keep");
    // The header lacks its equals sign. That line is used up all the same, so the next getline
    // returns "x", while name and rows stay as they were.
    std::istringstream in("a{\nx\n}\n");
    EXPECT_FALSE(c.read(in));
    EXPECT_EQ(c.name, "keep");
    EXPECT_EQ(c.size(), 0u);
    std::string next;
    std::getline(in, next);
    EXPECT_EQ(next, "x");

    std::istringstream empty("");
    EXPECT_FALSE(c.read(empty));
}

TEST(ColumnText, ReadUntilEndOfStreamAndEmptyLines) {
    float_column f("f");
    // The line "}x" ends the column although more text follows the brace and no newline comes
    // after it; taken as a row it would make the size 3.
    std::istringstream in("n={\n3\n\n}x");
    ASSERT_TRUE(f.read(in));
    ASSERT_EQ(f.size(), 2u);  // the empty line is a row that does not parse
    EXPECT_EQ(f[1], 0.0f);
    EXPECT_TRUE(f.is_defined(1));

    string_column s("s");
    // No closing line follows, so the end of the stream ends the column. A string row takes one
    // word: "hello world" gives "hello", and leading blanks are skipped.
    std::istringstream words("names={\nhello world\n  two\n");
    ASSERT_TRUE(s.read(words));
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], "hello");
    EXPECT_EQ(s[1], "two");
}

TEST(ColumnText, StringColumnRoundTrips) {
    string_column a("names");
    // The empty text has to come back as a row of its own, or "z" would move up by one.
    for (const char* v : {"x", "y.txt", "a-name-longer-than-a-slot", "", "z"})
        a.add_value_string(v);
    std::stringstream io;
    a.print(io);
    string_column b("");
    ASSERT_TRUE(b.read(io));
    EXPECT_EQ(b.name, "names");
    EXPECT_EQ(b.values, a.values);
    EXPECT_EQ(b.defined, a.defined);
}

}  // namespace
}  // namespace lumara
