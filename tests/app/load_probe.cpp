// The program's loading alone, as its entry does it (the options, then the
// load with its messages), without a window: for tests that run it on a
// terminal or through a pipe.
#include <gc/gc.h>

#include <string>
#include <vector>

#include "app/entry.h"
#include "table/observable_tree.h"

int main(int argc, char** argv) {
    GC_INIT();
    lumara::ObservableTree t(10);
    lumara::ensure_name_column(t);
    lumara::program_options options;
    if (!lumara::parse_options(std::vector<std::string>(argv + 1, argv + argc), options)) return 1;
    lumara::load_hierarchy(options, t);
    return 0;
}
