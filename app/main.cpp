#include <gc/gc.h>

#include <string>
#include <vector>

#include "app/entry.h"

int main(int argc, char** argv) {
    GC_INIT();
    return lumara::run_entry(std::vector<std::string>(argv, argv + argc));
}
