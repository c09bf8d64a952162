#include "table/storage.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace lumara::storage_detail {

namespace {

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

void make_writable(void* from, size_t bytes) {
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    static bool supported = true;
    if (!supported || bytes == 0) return;
    const uintptr_t page = 4096;
    uintptr_t begin = reinterpret_cast<uintptr_t>(from) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(from) + bytes + page - 1) & ~(page - 1);
    // Older kernels do not know the advice; then pages simply fault on use.
    if (madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) != 0 &&
        errno == EINVAL)
        supported = false;
}

void free_block(void* block, size_t bytes) {
    if (!block) return;
    if (bytes >= mapped_from) munmap(block, bytes);
    else std::free(block);
}

}  // namespace lumara::storage_detail
