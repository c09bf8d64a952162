// The program's loading on its own, for timing whole-process scans (the
// program itself goes on to open its window and waits for the user): read the
// tree and prepare it as the program does, then print the number of nodes.
#include <gc/gc.h>

#include <cstdio>
#include <string>

#include "app/entry.h"
#include "table/observable_tree.h"

int main(int argc, char** argv) {
    GC_INIT();
    lumara::ObservableTree t(10);
    lumara::ensure_name_column(t);
    lumara::program_options options;
    if (argc > 1) {
        options.has_path = true;
        options.path = argv[1];
    }
    const std::string path = lumara::load_hierarchy(options, t);
    lumara::prepared_tree prepared;
    if (!lumara::prepare_tree(t, path, prepared)) return 1;
    std::printf("%zu nodes\n", static_cast<size_t>(t.node_count()));
    return 0;
}
