#include "table/storage.h"

#include <sys/mman.h>

#include <cstdlib>

namespace lumara::storage_detail {

namespace {
// Blocks from this size on get mappings of their own.
constexpr size_t mapped_from = size_t(1) << 20;

void* map(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}
}  // namespace

void* resize_block(void* block, size_t old_bytes, size_t new_bytes, size_t used_bytes) {
    if (new_bytes < mapped_from) {
        void* p = std::realloc(block, new_bytes);
        if (!p) throw std::bad_alloc();
        return p;
    }
    if (old_bytes >= mapped_from) {
        void* p = mremap(block, old_bytes, new_bytes, MREMAP_MAYMOVE);
        if (p == MAP_FAILED) throw std::bad_alloc();
        madvise(p, new_bytes, MADV_HUGEPAGE);
        return p;
    }
    void* p = map(new_bytes);
    if (used_bytes) std::memcpy(p, block, used_bytes);
    std::free(block);
    return p;
}

void free_block(void* block, size_t bytes) {
    if (!block) return;
    if (bytes >= mapped_from) munmap(block, bytes);
    else std::free(block);
}

}  // namespace lumara::storage_detail
