// The export and the XML reader's reading of it, on trees built from any
// bytes. Oracle: the export reads back to the same shape and the same values
// in every column, whatever bytes the names and values hold.
#include <gc/gc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/report.h"
#include "io/tree_export.h"
#include "io/xml_reader.h"
#include "tests/fuzz/fuzz_support.h"

LUMARA_FUZZ_INIT

namespace {

// Bytes as steps: a child below the current node, a step up, a text value
// (its length in the next byte), a float value (the next four bytes).
void build(const uint8_t* data, size_t size, lumara::tree& t, lumara::column_of<std::string>& text,
           lumara::column_of<float>& number) {
    unsigned at = 0;
    for (size_t i = 0; i < size;) {
        const uint8_t step = data[i++];
        switch (step % 4) {
            case 0:
                at = t.add_node(at);
                break;
            case 1:
                if (at != 0) at = t.parent[at];
                break;
            case 2: {
                size_t n = 0;
                if (i < size) {
                    n = data[i++];
                    n = std::min(n, size - i);
                }
                text.set(at) = std::string(reinterpret_cast<const char*>(data + i), n);
                i += n;
                break;
            }
            default: {
                float v = 0;
                if (i + 4 <= size) std::memcpy(&v, data + i, 4);
                i += 4;
                number.set(at) = v;
            }
        }
    }
}

std::vector<unsigned> preorder_levels(const lumara::tree& t, std::vector<unsigned>& nodes) {
    std::vector<unsigned> levels;
    t.walk(0, [&](unsigned n, unsigned level) {
        nodes.push_back(n);
        levels.push_back(level);
    });
    return levels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lumara::set_progress_style(lumara::progress_style::quiet);
    auto* t = new lumara::tree(10);
    auto* text = new lumara::column_of<std::string>("text", 10, std::string());
    auto* number = new lumara::column_of<float>("value", 10, 0.0f);
    t->add_column(text);
    t->add_column(number);
    build(data, size, *t, *text, *number);
    // Without a node below the root the file reads as nothing: not compared.
    if (t->node_count() < 2) return 0;

    const std::string path = "/dev/shm/lumara-fuzz-export-" + std::to_string(::getpid()) + ".xml";
    std::string error;
    if (!lumara::export_tree(*t, path, error)) std::abort();
    auto* back = new lumara::tree(10);
    lumara::read_xml_tree(path, *back);
    if (!back->validate().empty() || back->node_count() != t->node_count()) std::abort();
    auto* text_back = back->find_column_of<std::string>("text");
    auto* number_back = back->find_column_of<float>("value");
    if (!text_back || !number_back) std::abort();
    std::vector<unsigned> a, b;
    if (preorder_levels(*t, a) != preorder_levels(*back, b)) std::abort();
    for (size_t i = 0; i < a.size(); ++i) {
        if (text->is_defined(a[i]) != text_back->is_defined(b[i])) std::abort();
        if (text->is_defined(a[i]) && (*text)[a[i]] != (*text_back)[b[i]]) std::abort();
        if (number->is_defined(a[i]) != number_back->is_defined(b[i])) std::abort();
        const float x = (*number)[a[i]], y = (*number_back)[b[i]];
        if (number->is_defined(a[i]) && !(x == y || (std::isnan(x) && std::isnan(y)))) std::abort();
    }
    return 0;
}
