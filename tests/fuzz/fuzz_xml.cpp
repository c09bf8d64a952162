// The XML reader on any bytes, plain or gzip-compressed. Oracle: when expat
// itself finds the bytes a well-formed plain document, the tree holds one
// node per element below its root.
#include <expat.h>
#include <gc/gc.h>

#include <cstdlib>

#include "io/report.h"
#include "io/xml_reader.h"
#include "tests/fuzz/fuzz_support.h"

LUMARA_FUZZ_INIT

namespace {

void count_element(void* count, const XML_Char*, const XML_Char**) {
    ++*static_cast<long*>(count);
}

// Elements of a well-formed document, or -1.
long elements_of(const uint8_t* data, size_t size) {
    XML_Parser p = XML_ParserCreate(nullptr);
    long count = 0;
    XML_SetUserData(p, &count);
    XML_SetStartElementHandler(p, count_element);
    const bool ok = XML_Parse(p, reinterpret_cast<const char*>(data), static_cast<int>(size), 1) ==
                    XML_STATUS_OK;
    XML_ParserFree(p);
    return ok ? count : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lumara::set_progress_style(lumara::progress_style::quiet);
    lumara::fuzzing::MemoryFile file(data, size);
    lumara::tree* t = new lumara::tree(10);
    const int nodes = lumara::read_xml_tree(file.path(), *t);
    if (nodes != static_cast<int>(t->node_count())) std::abort();
    const bool gzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
    if (!gzip) {
        const long elements = elements_of(data, size);
        if (elements >= 0 && nodes != elements + 1) std::abort();
    }
    return 0;
}
