/*
 * Turns column values into display text. A column is first classified by unit_of, and format_value
 * then sends the number to the formatter for that unit. Category columns go through category_name
 * instead, which falls back to the plain number when it finds no name. The formatters keep no
 * state, and each returns "-" for NaN.
 */
#include "table/units.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "table/column.h"

namespace lumara {

value_unit unit_of(const column& c) {
    // Properties are tested before names, so a column named "depth" whose unit is "bytes" still
    // reads as bytes.
    if (c.get_property(meta::unit) == meta::bytes) return value_unit::bytes;
    if (c.get_property(meta::user_type) == meta::unix_time) return value_unit::time;
    if (c.name == "size" || c.name == "asize" || c.name == "dsize") return value_unit::bytes;
    if (c.name == "degree" || c.name == "depth") return value_unit::count;
    return value_unit::plain;
}

std::string format_bytes(double bytes) {
    if (std::isnan(bytes)) return "-";
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    const double magnitude = std::fabs(bytes);
    if (magnitude < 1024) return format_count(std::round(bytes)) + " B";
    int u = 0;
    double v = magnitude;
    // 3221225472 is divided three times, giving 3.0 and "GiB". Stopping at index 6 keeps larger
    // sizes in EiB and the index inside the array.
    while (v >= 1024 && u < 6) {
        v /= 1024;
        ++u;
    }
    // 1023.96 KiB would print as "1024.0 KiB": carry it to the next unit.
    if (std::round(v * 10) >= 10240 && u < 6) {
        v /= 1024;
        ++u;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%.1f %s", bytes < 0 ? "-" : "", v, units[u]);
    return buffer;
}

std::string format_count(double value) {
    if (std::isnan(value)) return "-";
    // This test and the one in format_number are complementary, so the two functions can call each
    // other without looping. Below 9.0e15 whole doubles are exact and fit the 64-bit cast.
    if (value != std::floor(value) || std::fabs(value) >= 9.0e15) return format_number(value);
    const bool negative = value < 0;
    auto whole = static_cast<std::uint64_t>(std::fabs(value));
    std::string digits = std::to_string(whole);
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        // A comma goes in wherever a multiple of three digits remains: for 1234567, before indexes
        // 1 and 4.
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

std::string format_date(double seconds) {
    if (!std::isfinite(seconds)) return "-";
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // A time whose year cannot be represented yields null and is shown as a number.
    if (!localtime_r(&t, &local)) return format_number(seconds);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &local);
    return buffer;
}

std::string format_number(double value) {
    if (std::isnan(value)) return "-";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (value == std::floor(value) && std::fabs(value) < 9.0e15) return format_count(value);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4g", value);
    return buffer;
}

std::string format_value(value_unit unit, double value) {
    switch (unit) {
        case value_unit::bytes:
            return format_bytes(value);
        case value_unit::time:
            return format_date(value);
        case value_unit::count:
            return format_count(value);
        case value_unit::plain:
            break;
    }
    return format_number(value);
}

std::string category_name(const column& c, double value) {
    const std::string& names = c.get_property(meta::category_names);
    if (!names.empty() && value >= 0 && value == std::floor(value)) {
        size_t index = static_cast<size_t>(value), start = 0;
        // Each pass skips one line: for value 2 in "other\nfolder\ntext", start goes 0, 6, 13.
        // Running out of lines leaves npos, which ends the loop.
        for (; index > 0 && start != std::string::npos; --index) {
            start = names.find('\n', start);
            if (start != std::string::npos) ++start;
        }
        // A trailing newline can leave start at the very end, where no name follows.
        if (start != std::string::npos && start < names.size()) {
            const size_t end = names.find('\n', start);
            std::string name = names.substr(start, end == std::string::npos ? end : end - start);
            if (!name.empty()) return name;
        }
    }
    return format_number(value);
}

}  // namespace lumara
