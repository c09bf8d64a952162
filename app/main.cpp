#include <gc/gc.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/help.h"

int main(int argc, char** argv) {
    GC_INIT();
    const std::vector<std::string> args(argv, argv + argc);
    // Answered before the windowing library starts: no display is needed.
    if (int status = 0; lumara::answer_info_option(args, std::cout, status)) return status;
    return lumara::run_entry(args);
}
