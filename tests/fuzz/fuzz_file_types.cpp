// The file type table and the shared MIME globs file, each read from the
// input, then asked to classify a few names.
#include <gc/gc.h>

#include <string>

#include "app/file_types.h"
#include "tests/fuzz/fuzz_support.h"

LUMARA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = lumara::fuzzing::text_of(data, size);
    lumara::file_type_table table;
    table.load_text(text, "fuzz");
    lumara::mime_globs globs;
    globs.load_text(text);
    lumara::name_scratch scratch;
    for (std::string_view name : {"a.tar.gz", "README", "x.", ".hidden", "dir/", "a.b.c.gz", ""}) {
        table.classify(name);
        globs.media_type(name);
        globs.category(name, scratch);
    }
    return 0;
}
