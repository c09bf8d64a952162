/*
 * Pins down the exact text that table values are shown as: byte sizes, counts, plain numbers,
 * dates and category names. It also checks how a column's name and properties select the unit that
 * format_value then applies. Cases use literal strings, so a change in rounding or separators
 * fails here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "table/column.h"
#include "table/units.h"

namespace lumara {
namespace {

TEST(Units, FormatsBytesInBinaryUnits) {
    struct {
        double in;
        const char* out;
    } cases[] = {
        {0, "0 B"},
        {1023, "1,023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {1048575, "1.0 MiB"},  // 1023.999 KiB rounds up into the next unit
        {26.0 * 1024 * 1024, "26.0 MiB"},
        {1189411072.0, "1.1 GiB"},
        {2.7 * 1024 * 1024 * 1024, "2.7 GiB"},
        {-2048, "-2.0 KiB"},
        {NAN, "-"},
    };
    for (const auto& c : cases) {
        // Adds the input value to a failure message, since the loop reports the same line for each
        // case.
        SCOPED_TRACE(c.in);
        EXPECT_EQ(format_bytes(c.in), c.out);
    }
}

TEST(Units, FormatsCountsWithSeparatorsAndOtherNumbersShort) {
    EXPECT_EQ(format_count(0), "0");
    EXPECT_EQ(format_count(999), "999");
    EXPECT_EQ(format_count(1000), "1,000");
    EXPECT_EQ(format_count(1234567), "1,234,567");
    EXPECT_EQ(format_count(-1000000), "-1,000,000");
    EXPECT_EQ(format_count(2.5), "2.5");
    EXPECT_EQ(format_number(0.123456), "0.1235");
    EXPECT_EQ(format_number(1.5e20), "1.5e+20");
    EXPECT_EQ(format_number(INFINITY), "inf");
}

TEST(Units, DatesInLocalTime) {
    const char* old = std::getenv("TZ");
    // Copied because the setenv call below may invalidate the pointer getenv returned.
    std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(format_date(0), "1970-01-01 00:00");
    EXPECT_EQ(format_value(value_unit::time, 1797330900), "2026-12-15 10:35");
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // Makes the C library reread TZ, so later tests in this process see the restored zone.
    tzset();
}

TEST(Units, ColumnsTellTheirUnit) {
    auto& size = *new column_of<float>("size");
    auto& other = *new column_of<float>("weight");
    auto& mtime = *new column_of<float>("mtime");
    auto& depth = *new column_of<float>("depth");
    mtime.add_property(meta::user_type, meta::unix_time);
    // Neither size nor depth has a property set, so their units can only come from the column
    // name.
    EXPECT_EQ(unit_of(size), value_unit::bytes);
    EXPECT_EQ(unit_of(other), value_unit::plain);
    EXPECT_EQ(unit_of(mtime), value_unit::time);
    EXPECT_EQ(unit_of(depth), value_unit::count);
    // The same column was plain above, so the unit must follow properties added after an earlier
    // lookup.
    other.add_property(meta::unit, meta::bytes);
    EXPECT_EQ(unit_of(other), value_unit::bytes);
    EXPECT_EQ(format_value(value_unit::bytes, 3 * 1024.0 * 1024), "3.0 MiB");
}

TEST(Units, CategoryNamesComeFromTheColumn) {
    auto& type = *new column_of<float>("type");
    EXPECT_EQ(category_name(type, 2), "2");
    // Names are matched by line position, counting from 0. The empty third line still takes index
    // 2, which keeps image at 3; index 4 and the fractional 1.5 match no line and fall back to the
    // number.
    type.add_property(meta::category_names, "other\nfolder\n\nimage");
    EXPECT_EQ(category_name(type, 0), "other");
    EXPECT_EQ(category_name(type, 1), "folder");
    EXPECT_EQ(category_name(type, 2), "2");  // an empty line has no name
    EXPECT_EQ(category_name(type, 3), "image");
    EXPECT_EQ(category_name(type, 4), "4");
    EXPECT_EQ(category_name(type, 1.5), "1.5");
}

}  // namespace
}  // namespace lumara
