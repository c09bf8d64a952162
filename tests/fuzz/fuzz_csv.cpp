// The CSV reader on any bytes, plain or gzip-compressed, read whole and two
// levels deep. Oracle: the tree it leaves is whole, no summed value is NaN,
// and with the limit no node lies deeper than two levels.
#include <gc/gc.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "io/csv_reader.h"
#include "io/report.h"
#include "table/units.h"
#include "tests/fuzz/fuzz_support.h"

LUMARA_FUZZ_INIT

namespace {

void check(const lumara::tree& t, int nodes, unsigned depth) {
    if (nodes != static_cast<int>(t.node_count())) std::abort();
    if (!t.validate().empty()) std::abort();
    for (size_t i = 0; i < t.column_count(); ++i) {
        const auto* c = dynamic_cast<const lumara::column_of<float>*>(t.get_column(i));
        if (!c || c->get_property(lumara::meta::aggregate) != lumara::meta::sum) continue;
        for (unsigned n = 0; n < t.node_count(); ++n)
            if (std::isnan((*c)[n])) std::abort();
    }
    if (depth == 0) return;
    std::vector<unsigned> level(t.node_count(), 0);
    for (unsigned n = 1; n < t.node_count(); ++n)
        if ((level[n] = level[t.parent[n]] + 1) > depth) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lumara::set_progress_style(lumara::progress_style::quiet);
    lumara::fuzzing::MemoryFile file(data, size);
    for (unsigned depth : {0u, 2u}) {
        auto* t = new lumara::tree(10);
        const int nodes = lumara::read_csv_tree(file.path(), *t, depth);
        check(*t, nodes, depth);
    }
    return 0;
}
