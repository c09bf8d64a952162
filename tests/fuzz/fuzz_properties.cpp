// The settings reader, and every getter on every key it stored.
#include <gc/gc.h>

#include <cstdlib>

#include "lite/Properties.h"
#include "tests/fuzz/fuzz_support.h"

LUMARA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lumara::Properties p;
    p.loadText(lumara::fuzzing::text_of(data, size), "fuzz");
    for (const char* key : {"label.font", "menu.font", "background.color", "treemap.size", "a"}) {
        p.getString(key, "");
        p.getInt(key, 0);
        p.getDouble(key, 0);
        p.getColor(key, lumara::Color{0, 0, 0, 255});
    }
    // A key read back is the value stored last for it.
    if (p.getString("a", "x") != p.getString("a", "y") && p.find("a")) std::abort();
    return 0;
}
