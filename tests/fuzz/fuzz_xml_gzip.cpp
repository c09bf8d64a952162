// The XML reader through its gzip path: the input is compressed, then cut
// short by as many bytes as its first byte says. Whatever inflates is read;
// a whole stream of a well-formed document gives one node per element.
#include <gc/gc.h>
#include <zlib.h>

#include <cstdlib>
#include <string>

#include "io/report.h"
#include "io/xml_reader.h"
#include "tests/fuzz/fuzz_support.h"

LUMARA_FUZZ_INIT

namespace {

std::string gzip(const uint8_t* data, size_t size) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    std::string out(deflateBound(&z, size) + 32, '\0');
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    lumara::set_progress_style(lumara::progress_style::quiet);
    const size_t cut = data[0] % 16;
    std::string compressed = gzip(data + 1, size - 1);
    compressed.resize(compressed.size() > cut ? compressed.size() - cut : 0);
    lumara::fuzzing::MemoryFile file(reinterpret_cast<const uint8_t*>(compressed.data()),
                                     compressed.size());
    lumara::tree* t = new lumara::tree(10);
    const int nodes = lumara::read_xml_tree(file.path(), *t);
    if (nodes != static_cast<int>(t->node_count())) std::abort();
    return 0;
}
