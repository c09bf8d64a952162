#include "table/storage.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace lumara::storage_detail {

namespace {

constexpr uintptr_t page = 4096;
constexpr uintptr_t huge_page = uintptr_t(2) << 20;

uintptr_t round_up(uintptr_t v, uintptr_t to) {
    return (v + to - 1) & ~(to - 1);
}

// A fresh mapping aligned to a huge page, so that the kernel can back it
// with huge pages: a tenth of the page faults of ordinary pages and far
// fewer entries for the processor to translate.
void* map(size_t bytes) {
    const size_t length = round_up(bytes, page);
    void* p = mmap(nullptr, length + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = round_up(start, huge_page);
    if (aligned > start) munmap(p, aligned - start);
    const uintptr_t end = start + length + huge_page;
    if (end > aligned + length)
        munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}
}  // namespace

void* resize_block(void* block, size_t old_bytes, size_t new_bytes, size_t used_bytes) {
    if (new_bytes < mapped_from) {
        void* p = std::realloc(block, new_bytes);
        if (!p) throw std::bad_alloc();
        return p;
    }
    if (old_bytes >= mapped_from) {
        // Grow in place when the addresses after the block are free; else
        // move the pages (without copying them) to a fresh aligned mapping.
        void* p = mremap(block, old_bytes, new_bytes, 0);
        if (p != MAP_FAILED) {
            madvise(p, new_bytes, MADV_HUGEPAGE);
            return p;
        }
        void* target = map(new_bytes);
        p = mremap(block, old_bytes, new_bytes, MREMAP_MAYMOVE | MREMAP_FIXED, target);
        if (p == MAP_FAILED) {
            munmap(target, new_bytes);
            throw std::bad_alloc();
        }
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
    uintptr_t begin = reinterpret_cast<uintptr_t>(from) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(from) + bytes + page - 1) & ~(page - 1);
    // Older kernels do not know the advice; then pages simply fault on use.
    if (madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) != 0 &&
        errno == EINVAL)
        supported = false;
}

void free_block(void* block, size_t bytes) {
    if (!block) return;
    if (bytes >= mapped_from)
        munmap(block, bytes);
    else
        std::free(block);
}

}  // namespace lumara::storage_detail
