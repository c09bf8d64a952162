// Record files. Oracle: a file the recorder saved reads back to items that
// save to the very same text.
#include <gc/gc.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "lite/Recorder.h"
#include "tests/fuzz/fuzz_support.h"

LUMARA_FUZZ_INIT

namespace {

std::string saved(const lumara::Recorder& r, const std::string& path) {
    if (!r.save(path)) std::abort();
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lumara::fuzzing::MemoryFile file(data, size);
    auto* first = new lumara::Recorder;
    first->load(file.path());
    const std::string out = "/dev/shm/lumara-fuzz-record-" + std::to_string(::getpid());
    const std::string once = saved(*first, out);
    auto* second = new lumara::Recorder;
    if (!second->load(out)) std::abort();
    if (second->count() != first->count()) std::abort();
    if (saved(*second, out) != once) std::abort();
    return 0;
}
