// Locale-independent number conversion.
//
// The C library's strtod and printf follow LC_NUMERIC, and the stream
// operators follow the global C++ locale; data files must read the same in
// every locale, so the readers and the columns use these instead.
#pragma once

#include <string>
#include <string_view>

namespace lumara {

// Parses a number the way strtod does in the "C" locale: leading white space,
// an optional sign, then a decimal or hexadecimal floating-point number,
// "inf"/"infinity" or "nan". Returns the number of characters consumed (0 when
// nothing is numeric, and then `out` is 0). Out-of-range values give +-HUGE_VAL
// or 0 as strtod does.
size_t parse_double(std::string_view text, double& out);

// True when `text` is a number in the sense of parse_double that ends exactly
// at the end of the text (no trailing characters, not even blanks).
bool is_number(std::string_view text);

// Formats like printf("%g") in the "C" locale: six significant digits.
std::string format_float(float value);

// Parses like `std::istream >> T` in the classic locale.
float stream_parse_float(const std::string& text);
unsigned stream_parse_unsigned(const std::string& text);
std::string stream_parse_word(const std::string& text);

// Makes a text safe for a one-line console message: control characters and
// bytes that are not valid UTF-8 become escapes such as \n or \xff.
std::string printable(std::string_view text);

}  // namespace lumara
