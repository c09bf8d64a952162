#include "table/storage.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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

// The warm blocks of the current batch.
struct warm_block {
    enum state_t { waiting, faulting, ready, taken };
    void* block;
    size_t length;
    state_t state;
};

struct warm_pool {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<warm_block> blocks;
    bool stop = false;
    std::thread worker;
};

warm_pool& pool() {
    static warm_pool* p = new warm_pool;  // never destroyed: no teardown order
    return *p;
}

// Faults in the pages from begin to end (page-aligned) with the kernel's
// populate advice, a huge page per call: the kernel holds the process's
// mapping lock for the whole of a call, and a thread that maps or grows its
// heap meanwhile (the reading thread, all the time) waits for it, so one
// call over tens of megabytes stalls it for tens of milliseconds. False
// when the kernel does not know the advice.
bool populate(uintptr_t begin, uintptr_t end) {
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    while (begin < end) {
        const uintptr_t step = std::min(end, (begin + huge_page) & ~(huge_page - 1));
        if (madvise(reinterpret_cast<void*>(begin), step - begin, MADV_POPULATE_WRITE) != 0 &&
            errno == EINVAL)
            return false;
        begin = step;
    }
    return true;
}

// Faults in every page of a block: with the populate advice where the
// kernel has it, else a write to each page (the block is fresh, its zeros
// stay zeros).
void fault_in(void* block, size_t length) {
    const auto begin = reinterpret_cast<uintptr_t>(block);
    if (populate(begin, begin + length)) return;
    auto* bytes = static_cast<volatile unsigned char*>(block);
    for (size_t at = 0; at < length; at += page) bytes[at] = 0;
}

void warm_up() {
    warm_pool& p = pool();
    std::unique_lock<std::mutex> lock(p.mutex);
    for (size_t i = 0; i < p.blocks.size() && !p.stop; ++i) {
        warm_block& b = p.blocks[i];
        if (b.state != warm_block::waiting) continue;
        b.state = warm_block::faulting;
        void* block = b.block;
        const size_t length = b.length;
        lock.unlock();
        fault_in(block, length);
        lock.lock();
        p.blocks[i].state = warm_block::ready;
        p.changed.notify_all();
    }
}

// A block of the batch of exactly that length, or null. Waits when the only
// one is being faulted in; takes one still waiting (the caller faults it).
void* take_warm(size_t length) {
    warm_pool& p = pool();
    std::unique_lock<std::mutex> lock(p.mutex);
    for (;;) {
        warm_block* waiting = nullptr;
        warm_block* faulting = nullptr;
        for (warm_block& b : p.blocks) {
            if (b.length != length) continue;
            if (b.state == warm_block::ready) {
                b.state = warm_block::taken;
                return b.block;
            }
            if (b.state == warm_block::waiting && !waiting) waiting = &b;
            if (b.state == warm_block::faulting && !faulting) faulting = &b;
        }
        if (faulting) {
            p.changed.wait(lock);
            continue;
        }
        if (waiting) {
            waiting->state = warm_block::taken;
            return waiting->block;
        }
        return nullptr;
    }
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
    void* p = take_warm(round_up(new_bytes, page));
    if (!p) p = map(new_bytes);
    if (used_bytes) std::memcpy(p, block, used_bytes);
    std::free(block);
    return p;
}

void make_writable(void* from, size_t bytes) {
    static std::atomic<bool> supported{true};  // page_warmer calls this on its own thread
    if (!supported.load(std::memory_order_relaxed) || bytes == 0) return;
    uintptr_t begin = reinterpret_cast<uintptr_t>(from) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(from) + bytes + page - 1) & ~(page - 1);
    // Older kernels do not know the advice; then pages simply fault on use.
    if (!populate(begin, end)) supported = false;
}

void release_pages(void* from, size_t bytes) {
    const uintptr_t begin = round_up(reinterpret_cast<uintptr_t>(from), page);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(from) + bytes) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

void free_block(void* block, size_t bytes) {
    if (!block) return;
    if (bytes >= mapped_from)
        munmap(block, bytes);
    else
        std::free(block);
}

}  // namespace lumara::storage_detail

namespace lumara {

void warm_blocks(const std::vector<size_t>& sizes) {
    using namespace storage_detail;
    release_warm_blocks();
    std::vector<warm_block> blocks;
    try {
        for (size_t bytes : sizes)
            if (bytes >= mapped_from)
                blocks.push_back({map(bytes), round_up(bytes, page), warm_block::waiting});
    } catch (const std::bad_alloc&) {
        // Warming is only a help: without the address space, go without.
        for (const warm_block& b : blocks) munmap(b.block, b.length);
        return;
    }
    if (blocks.empty()) return;
    warm_pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.blocks = std::move(blocks);
    p.stop = false;
    try {
        p.worker = std::thread(warm_up);
    } catch (const std::system_error&) {
        // No thread: the blocks are taken cold.
    }
}

void release_warm_blocks() {
    using namespace storage_detail;
    warm_pool& p = pool();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.stop = true;
    }
    if (p.worker.joinable()) p.worker.join();
    std::lock_guard<std::mutex> lock(p.mutex);
    for (const warm_block& b : p.blocks)
        if (b.state != warm_block::taken) munmap(b.block, b.length);
    p.blocks.clear();
}

void page_warmer::start(std::vector<block> blocks) {
    stop();
    std::erase_if(blocks, [](const block& b) {
        return b.bytes < storage_detail::mapped_from || b.rows == 0;
    });
    if (blocks.empty()) return;
    stop_ = false;
    auto warm = [this, blocks = std::move(blocks)] {
        // A slice of rows at a time, in every block holding some of them:
        // the arrays are written row by row together.
        constexpr size_t slice = size_t(1) << 15;
        size_t end = 0;
        for (const block& b : blocks) end = std::max(end, b.first_row + b.rows);
        for (size_t from = 0; from < end && !stop_.load(std::memory_order_relaxed); from += slice) {
            const size_t to = from + slice;
            for (const block& b : blocks) {
                const size_t lo = std::max(from, b.first_row);
                const size_t hi = std::min(to, b.first_row + b.rows);
                if (lo >= hi) continue;
                // Rows of whole bytes, or several rows a byte (bits).
                auto offset = [&b](size_t row) {
                    const size_t k = row - b.first_row;
                    return b.bytes >= b.rows ? k * (b.bytes / b.rows) : k / (b.rows / b.bytes);
                };
                const size_t begin = offset(lo);
                const size_t end = hi == b.first_row + b.rows ? b.bytes : offset(hi) + 1;
                storage_detail::make_writable(static_cast<char*>(b.data) + begin, end - begin);
            }
        }
    };
    try {
        worker_ = std::thread(std::move(warm));
    } catch (const std::system_error&) {
        // No thread: pages fault in as they are written.
    }
}

void page_warmer::stop() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

}  // namespace lumara
