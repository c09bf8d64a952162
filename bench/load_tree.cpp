// The program's loading on its own, for timing whole-process scans (the
// program itself goes on to open its window and waits for the user): read the
// tree and prepare it as the program does, then print the number of nodes.
//
//     load_tree [--times] [PATH]
//
// --times adds the wall-clock time of reading and of preparing, and the CPU
// time of the whole process so far, split in user and kernel mode.
#include <gc/gc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/entry.h"
#include "table/observable_tree.h"

namespace {

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void print_cpu(const char* stage) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("  CPU after %s: user %.0f ms, kernel %.0f ms\n", stage,
                usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3,
                usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    GC_INIT();
    bool times = false;
    lumara::program_options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--times") == 0) {
            times = true;
        } else {
            options.has_path = true;
            options.path = argv[i];
        }
    }
    lumara::ObservableTree t(10);
    lumara::ensure_name_column(t);
    const auto start = std::chrono::steady_clock::now();
    lumara::types_while_loading types(t);
    const std::string path = lumara::load_hierarchy(options, t, types.rows_read());
    const double read_ms = since(start);
    if (times) print_cpu("reading");
    const auto prepare_start = std::chrono::steady_clock::now();
    lumara::prepared_tree prepared;
    if (!lumara::prepare_tree(t, path, prepared, types)) return 1;
    const double prepare_ms = since(prepare_start);
    std::printf("%zu nodes\n", static_cast<size_t>(t.node_count()));
    if (times) {
        print_cpu("preparing");
        std::printf("  read %.1f ms, prepare %.1f ms\n", read_ms, prepare_ms);
    }
    return 0;
}
