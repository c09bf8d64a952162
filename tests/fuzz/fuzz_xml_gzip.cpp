// The XML reader through its gzip path: the input is compressed, then cut
// short by as many bytes as its first byte says. Oracle: every element whose
// start tag inflated whole is read, as expat finds them in everything that
// inflates from the cut stream at once (a document to its end only when the
// stream is whole).
#include <expat.h>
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

// What inflates from a (possibly cut) gzip stream in one go, and whether
// the stream was whole.
std::string inflated(const std::string& packed, bool& whole) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) std::abort();
    std::string out;
    char buf[1 << 14];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    int status = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    } while (status == Z_OK && z.avail_out == 0);
    inflateEnd(&z);
    whole = status == Z_STREAM_END;
    return out;
}

void count_element(void* count, const XML_Char*, const XML_Char**) {
    ++*static_cast<long*>(count);
}

// Elements expat reports from `text` before it stops.
long elements_in(const std::string& text, bool final) {
    XML_Parser p = XML_ParserCreate(nullptr);
    long count = 0;
    XML_SetUserData(p, &count);
    XML_SetStartElementHandler(p, count_element);
    XML_Parse(p, text.data(), static_cast<int>(text.size()), final);
    XML_ParserFree(p);
    return count;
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
    bool whole = false;
    const std::string text = inflated(compressed, whole);
    if (nodes != elements_in(text, whole) + 1) std::abort();
    return 0;
}
