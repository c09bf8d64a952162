// Values of columns set from text (as the readers and the panel set them):
// a float, an unsigned and a text column take each line of the input.
// Oracle: a value's text, set again, gives the same text.
#include <gc/gc.h>

#include <cstdlib>
#include <string>

#include "table/column.h"
#include "tests/fuzz/fuzz_support.h"

LUMARA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = lumara::fuzzing::text_of(data, size);
    auto* f = new lumara::column_of<float>("f");
    auto* u = new lumara::column_of<unsigned>("u");
    auto* s = new lumara::column_of<std::string>("s");
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string line(text.substr(start, end - start));
        for (lumara::column* c : {static_cast<lumara::column*>(f), static_cast<lumara::column*>(u),
                                  static_cast<lumara::column*>(s)}) {
            c->add_value_string(line);
            const size_t row = c->size() - 1;
            const std::string once = c->get_value_string(row);
            c->set_value_string(row, once);
            if (c->get_value_string(row) != once) std::abort();
            c->min_value_string();
            c->max_value_string();
        }
        start = end + 1;
    }
    return 0;
}
