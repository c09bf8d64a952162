// The JSON hierarchy reader on any bytes, plain or gzip-compressed.
// Oracle: the tree it leaves is whole and no number read is NaN.
#include <gc/gc.h>

#include <cstdlib>

#include "io/json_reader.h"
#include "io/report.h"
#include "tests/fuzz/fuzz_support.h"

LUMARA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lumara::set_progress_style(lumara::progress_style::quiet);
    lumara::fuzzing::MemoryFile file(data, size);
    auto* t = new lumara::tree(10);
    const int nodes = lumara::read_json_hierarchy(file.path(), *t);
    if (nodes != static_cast<int>(t->node_count())) std::abort();
    if (!t->validate().empty()) std::abort();
    for (size_t i = 0; i < t->column_count(); ++i)
        if (const auto* c = dynamic_cast<const lumara::column_of<float>*>(t->get_column(i)))
            for (unsigned n = 0; n < t->node_count(); ++n)
                if ((*c)[n] != (*c)[n]) std::abort();
    return 0;
}
