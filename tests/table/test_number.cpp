/*
 * Runs the helpers of table/number.h over tables of inputs and expected results. Each parse_double
 * row is checked twice, against the value and length written in the table and against strtod_l in
 * a "C" locale, so a wrong row shows up as well. The other tests cover whole-text checks,
 * six-digit float output, stream-like reading and the escaping done by printable, which also
 * labels the parse rows in failure messages.
 */
#include <gtest/gtest.h>
#include <locale.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "table/number.h"

namespace lumara {
namespace {

// Same double, NaN equal to NaN and -0 different from +0.
bool same_double(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // Comparing bytes tells -0.0 from 0.0, which == calls equal; with == the "-0" row would accept
    // a lost sign.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct ParseCase {
    std::string text;
    double value;
    // Counts from the start of the text, skipped white space included, and is 0 when no number is
    // found. For "  \t\n-1.5e3xyz" that is 4 white-space characters plus 6 for the number, 10 in
    // all.
    size_t consumed;
};

const double inf = std::numeric_limits<double>::infinity();
const double nan_ = std::numeric_limits<double>::quiet_NaN();

// A broken tail costs only the tail: "1e+" yields 1 from one character and "0x" yields 0 from its
// leading zero. Out-of-range numbers are still consumed whole, with an infinite or zero result, as
// in "1e400" with 5 characters.
const ParseCase parse_cases[] = {
    {"", 0, 0},
    {"   ", 0, 0},
    {"abc", 0, 0},
    {"42", 42, 2},
    {"  \t\n-1.5e3xyz", -1500, 10},
    {"+.5", 0.5, 3},
    {".", 0, 0},
    {"-", 0, 0},
    {"+-1", 0, 0},
    {"-0", -0.0, 2},
    {"1e", 1, 1},
    {"1e+", 1, 1},
    {"1.e2", 100, 4},
    {"1,5", 1, 1},
    {"\xa0"
     "1",
     0, 0},  // a no-break space is not white space in "C"
    {"0.1", 0.1, 3},
    {"9007199254740993", 9007199254740992.0, 16},  // ties round to even
    {"0x1.8p1", 3, 7},
    {"-0X1P-2", -0.25, 7},
    {"0x.8", 0.5, 4},
    {"0x1p", 1, 3},
    {"0x", 0, 1},
    {"-0x", -0.0, 2},
    {"0xg", 0, 1},
    {"0x-1", 0, 1},
    {"inf", inf, 3},
    {"-Infinity", -inf, 9},
    {"infinit", inf, 3},
    {"nan", nan_, 3},
    {"NaN(12)x", nan_, 7},
    {"1e400", HUGE_VAL, 5},
    {" -1e400!", -HUGE_VAL, 7},
    {"1e-400", 0, 6},
    {"0x1p-1080", 0, 9},
    {"4.9e-324", std::numeric_limits<double>::denorm_min(), 8},
    // Hexadecimal edge forms that strtod reads as their leading "0" or "0x1".
    {"0xnan", 0, 1},
    {"0xinf", 0, 1},
    {"-0xinfinity", -0.0, 2},
    {"0x1p+-3", 1, 3},
    {"0x1p", 1, 3},
    {"0x.8p1", 1, 6},
    {"0x1.8", 1.5, 5},
    // A long decimal below the range of a double.
    {"0." + std::string(400, '0') + "1", 0, 403},
};

TEST(ParseDouble, MatchesTheCLibraryInTheCLocale) {
    // strtod_l takes this locale as an argument, so the reference result does not depend on the
    // locale the process is running in.
    locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    ASSERT_NE(c, locale_t(0));
    for (const ParseCase& pc : parse_cases) {
        SCOPED_TRACE("text \"" + printable(pc.text) + "\"");
        // No row expects -7, so a parse that leaves v untouched fails even where nothing is
        // consumed.
        double v = -7;
        size_t n = parse_double(pc.text, v);
        EXPECT_EQ(n, pc.consumed);
        EXPECT_TRUE(same_double(v, pc.value)) << v;

        char* end = nullptr;
        double ref = strtod_l(pc.text.c_str(), &end, c);
        EXPECT_EQ(n, static_cast<size_t>(end - pc.text.c_str()));
        EXPECT_TRUE(same_double(v, ref)) << v << " vs " << ref;
    }
    freelocale(c);
}

TEST(ParseDouble, StopsAtTheEndOfTheView) {
    // The views below are not terminated where they end; nothing past the end
    // may be read into the number.
    const std::string text = "0x1p4 1e4000 123";
    double v;
    // The next character in the text is '4'; reading it would give 16 from 5 characters.
    EXPECT_EQ(parse_double(std::string_view(text).substr(0, 4), v), 3u);  // "0x1p"
    EXPECT_EQ(v, 1);
    EXPECT_EQ(parse_double(std::string_view(text).substr(6, 2), v), 1u);  // "1e"
    EXPECT_EQ(v, 1);
    EXPECT_EQ(parse_double(std::string_view(text).substr(6, 4), v), 4u);  // "1e40"
    EXPECT_EQ(v, 1e40);
    EXPECT_EQ(parse_double(std::string_view(text).substr(13, 2), v), 2u);  // "12"
    EXPECT_EQ(v, 12);
}

// Leading white space is accepted but anything left after the number is not, so "1.5 " fails, and
// "1e" fails although parse_double reads a 1 from it.
TEST(IsNumber, WholeTextMustBeNumeric) {
    struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"1.5", true}, {"  -2", true},  {"1e3", true},   {"0x1A", true}, {"inf", true},
        {"nan", true}, {"1.5 ", false}, {"", false},     {" ", false},   {"abc", false},
        {"1e", false}, {"0x", false},   {"12px", false}, {"-", false},   {"1,5", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_number(c.text), c.expected) << "\"" << c.text << "\"";
}

// %g switches to exponent form when the decimal exponent is below -4 or at least 6: 0.0001 and
// 100000 stay plain, 1e-5 and 1e6 do not. 16777217 has no float of its own and is stored as
// 16777216.
TEST(FormatFloat, SixSignificantDigitsLikePercentG) {
    struct {
        float value;
        const char* expected;
    } cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.0f, "1"},
        {0.5f, "0.5"},
        {0.1f, "0.1"},
        {100000.0f, "100000"},
        {1e6f, "1e+06"},
        {1234567.0f, "1.23457e+06"},
        {0.0001f, "0.0001"},
        {1e-5f, "1e-05"},
        {3.14159265f, "3.14159"},
        {-2.5e-10f, "-2.5e-10"},
        {FLT_MAX, "3.40282e+38"},
        {16777217.0f, "1.67772e+07"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_float(c.value), c.expected) << c.value;
}

TEST(FormatFloat, AgreesWithPrintfOnEdgeValues) {
    // The last two lie next to rounding steps that change the notation: at six digits 999999.5 is
    // halfway between 999999 and 1e+06, and 9.999995e-5 is close to rounding up to 0.0001.
    const float values[] = {std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::denorm_min(),
                            FLT_MIN,
                            999999.5f,
                            9.999995e-5f};
    for (float f : values) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
        EXPECT_EQ(format_float(f), buf);
    }
}

TEST(StreamParse, ReadsLikeStreamExtraction) {
    EXPECT_EQ(stream_parse_float("  2.5xyz"), 2.5f);
    EXPECT_EQ(stream_parse_float("junk"), 0.0f);
    EXPECT_EQ(stream_parse_float(""), 0.0f);
    EXPECT_EQ(stream_parse_unsigned("17 18"), 17u);
    EXPECT_EQ(stream_parse_unsigned("x"), 0u);
    EXPECT_EQ(stream_parse_word("  hello world"), "hello");
    EXPECT_EQ(stream_parse_word("   "), "");
}

TEST(Printable, EscapesControlsAndBrokenUtf8) {
    struct {
        // A std::string rather than a pointer, so that the row built with an explicit length of 3
        // keeps its NUL byte and what follows.
        std::string text;
        std::string expected;
    } cases[] = {
        {"plain text/é", "plain text/é"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {"del\x7f", "del\\x7f"},
        {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80"},  // euro, emoji
        {"\xc2\xa0", "\xc2\xa0"},  // no-break space is printable
        {"\xff", "\\xff"},
        {"end\xc3", "end\\xc3"},                       // truncated sequence
        {"\xc3(", "\\xc3("},                           // bad continuation
        {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong '/'
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},           // overlong, three bytes
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // UTF-16 surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
        {"\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
        {"\x80", "\\x80"},  // lone continuation byte
        // C1 controls are control characters too; U+0085 would end the line
        // on some consoles and U+009B starts an escape sequence.
        {"a\xc2\x85"
         "b",
         "a\\xc2\\x85b"},
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"},
    };
    for (const auto& c : cases) EXPECT_EQ(printable(c.text), c.expected) << printable(c.expected);
}

}  // namespace
}  // namespace lumara
