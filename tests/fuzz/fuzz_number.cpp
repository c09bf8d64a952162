// The number parser against strtod in the "C" locale: the same characters
// consumed and the same value (NaN for NaN).
#include <gc/gc.h>
#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "table/number.h"
#include "tests/fuzz/fuzz_support.h"

LUMARA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // strtod stops at a NUL byte; so does the comparison.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::strlen(text.c_str()));
    double value = 0;
    const size_t consumed = lumara::parse_double(text, value);
    char* end = nullptr;
    const double expected = strtod_l(text.c_str(), &end, c);
    if (consumed != static_cast<size_t>(end - text.c_str())) std::abort();
    if (std::isnan(expected) ? !std::isnan(value)
                             : std::memcmp(&expected, &value, sizeof value) != 0)
        std::abort();
    if (lumara::is_number(text) != (consumed > 0 && consumed == text.size())) std::abort();
    return 0;
}
