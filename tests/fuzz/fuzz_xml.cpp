// The XML reader on any bytes, plain or gzip-compressed. Oracle: when expat
// itself finds the bytes a well-formed plain document, the tree holds one
// node per element below its root (an export's document element is the
// root itself).
#include <expat.h>
#include <gc/gc.h>

#include <cstdlib>

#include "io/report.h"
#include "io/tree_export.h"
#include "io/xml_reader.h"
#include "tests/fuzz/fuzz_support.h"

LUMARA_FUZZ_INIT

namespace {

struct counts {
    long elements = 0;
    bool exported = false;  // declared so before the document element
};

void count_element(void* data, const XML_Char*, const XML_Char**) {
    ++static_cast<counts*>(data)->elements;
}

void note_instruction(void* data, const XML_Char* target, const XML_Char*) {
    auto& c = *static_cast<counts*>(data);
    if (c.elements == 0 && target == lumara::export_target) c.exported = true;
}

// The nodes below the root that a well-formed document gives, or -1.
long nodes_below_root(const uint8_t* data, size_t size) {
    XML_Parser p = XML_ParserCreate(nullptr);
    counts c;
    XML_SetUserData(p, &c);
    XML_SetStartElementHandler(p, count_element);
    XML_SetProcessingInstructionHandler(p, note_instruction);
    const bool ok = XML_Parse(p, reinterpret_cast<const char*>(data), static_cast<int>(size), 1) ==
                    XML_STATUS_OK;
    XML_ParserFree(p);
    return ok ? c.elements - (c.exported ? 1 : 0) : -1;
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
        const long below = nodes_below_root(data, size);
        if (below >= 0 && nodes != below + 1) std::abort();
    }
    return 0;
}
