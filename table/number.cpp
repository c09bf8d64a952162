#include "table/number.h"

#include <locale.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <system_error>

namespace lumara {

namespace {

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

locale_t c_locale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

// Slow path for what from_chars declines to convert (overflow, underflow):
// strtod itself, pinned to the "C" locale.
size_t parse_with_strtod(std::string_view text, double& out) {
    std::string copy(text);
    char* end = nullptr;
    out = strtod_l(copy.c_str(), &end, c_locale());
    return static_cast<size_t>(end - copy.c_str());
}

}  // namespace

size_t parse_double(std::string_view t, double& out) {
    // Fast path for what data files mostly hold: a plain decimal integer
    // short enough to be exact in a double.
    if (!t.empty() && t.size() <= 15) {
        uint64_t v = 0;
        size_t i = 0;
        for (; i < t.size(); ++i) {
            const unsigned d = static_cast<unsigned char>(t[i]) - '0';
            if (d > 9) break;
            v = v * 10 + d;
        }
        if (i == t.size()) {
            out = static_cast<double>(v);
            return i;
        }
    }
    out = 0;
    size_t i = 0;
    while (i < t.size() && is_c_space(t[i])) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    const char* begin = t.data() + i;
    const char* end = t.data() + t.size();
    if (begin == end || *begin == '-' || *begin == '+') return 0;
    double v = 0;
    std::from_chars_result r{};
    if (end - begin >= 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        // Hexadecimal numbers are rare in data, and from_chars reads some of
        // their edge forms ("0xnan", "0x1p+-3") otherwise than strtod does:
        // strtod itself decides.
        return parse_with_strtod(t, out);
    }
    r = std::from_chars(begin, end, v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) return 0;
    if (r.ec == std::errc::result_out_of_range) return parse_with_strtod(t, out);
    out = negative ? -v : v;
    return static_cast<size_t>(r.ptr - t.data());
}

bool is_number(std::string_view text) {
    double v;
    size_t n = parse_double(text, v);
    return n > 0 && n == text.size();
}

std::string format_float(float value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

namespace {
template <class T>
T stream_parse(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    T value{};
    in >> value;
    return value;
}
}  // namespace

float stream_parse_float(const std::string& text) {
    return stream_parse<float>(text);
}
unsigned stream_parse_unsigned(const std::string& text) {
    return stream_parse<unsigned>(text);
}
std::string stream_parse_word(const std::string& text) {
    return stream_parse<std::string>(text);
}

std::string printable(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    auto escape = [&](unsigned char c) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    };
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c == '\n')
                out += "\\n";
            else if (c == '\t')
                out += "\\t";
            else if (c == '\r')
                out += "\\r";
            else if (c < 0x20 || c == 0x7f)
                escape(c);
            else
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A multi-byte UTF-8 sequence is copied when it is well formed.
        size_t len = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c <= 0xdf ? 2 : 0;
        bool ok = len > 0 && c < 0xf5 && i + len <= text.size();
        for (size_t k = 1; ok && k < len; ++k)
            ok = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
        if (ok && len == 3) {
            unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
            ok = !(c == 0xe0 && c1 < 0xa0) && !(c == 0xed && c1 >= 0xa0);
        }
        if (ok && len == 4) {
            unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
            ok = !(c == 0xf0 && c1 < 0x90) && !(c == 0xf4 && c1 >= 0x90);
        }
        // U+0080..U+009F are the C1 control characters (U+0085 ends a line on
        // some consoles, U+009B starts an escape sequence): escaped byte by byte.
        if (ok && len == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
            escape(c);
            escape(static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else if (ok) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            escape(c);
            ++i;
        }
    }
    return out;
}

}  // namespace lumara
