// Values shown to a person: byte sizes in binary units, counts with
// thousands separators, times as dates. Every place that prints a column's
// value (hover details, sliders, the top strip, the legend) goes through
// here so that one column reads the same everywhere.
#pragma once

#include <cstdint>
#include <string>

namespace lumara {

class column;

namespace meta {
// Column property naming the unit of its values; "bytes" for sizes.
inline const std::string unit = "unit";
inline const std::string bytes = "bytes";
// Column property of a categorical column: the names of its categories, one
// a line, the line's index being the category's value ("other\nfolder\n...").
inline const std::string category_names = "category_names";
}  // namespace meta

enum class value_unit {
    plain,  // a number as it is
    bytes,  // a size in bytes
    time,   // seconds since 1970
    count,  // a whole number of things
};

// The unit a column's values are in: its "unit" property ("bytes"), its
// "user_type" ("unix_time"), else the names the readers give byte sizes
// ("size", "asize", "dsize") and counts ("degree", "depth"); plain otherwise.
value_unit unit_of(const column& c);

// "0 B", "512 B", "1.5 KiB", "2.7 GiB": base 1024, one decimal above bytes.
std::string format_bytes(double bytes);

// "1,234,567": a whole number with a comma every three digits; values that
// are not whole (or too big to be exact) fall back to format_number.
std::string format_count(double value);

// "2026-12-15 10:55" in local time.
std::string format_date(double seconds_since_epoch);

// A plain number: whole numbers as counts, others with four significant
// digits ("0.1235", "1.235e+10").
std::string format_number(double value);

// A value in the given unit; NaN reads "-".
std::string format_value(value_unit unit, double value);

// The name of category `value` of a categorical column (its
// "category_names" property), else the number itself.
std::string category_name(const column& c, double value);

}  // namespace lumara
