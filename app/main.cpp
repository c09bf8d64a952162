#include <gc/gc.h>
#include <malloc.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/help.h"

int main(int argc, char** argv) {
    // Freed memory stays in the process, as in the benchmarks: frames of a
    // big tree take and free large blocks, and giving them back to the
    // kernel after every frame costs a page fault per page on the next one.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    GC_INIT();
    const std::vector<std::string> args(argv, argv + argc);
    // Answered before the windowing library starts: no display is needed.
    if (int status = 0; lumara::answer_info_option(args, std::cout, status)) return status;
    return lumara::run_entry(args);
}
