/*
 * Turns memory readings from /proc and getrlimit into up to two ceilings, one on resident memory
 * and one on address space, and tests later readings against them. The constructor computes both
 * ceilings once from a starting snapshot; exceeded() and room() then compare a newer snapshot with
 * them. A ceiling of 0 switches its test off, so a figure that could not be read never stops a
 * load.
 */
#include "io/memory_guard.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace lumara {

memory_figures read_memory_figures() {
    memory_figures f;
    // statm counts in pages, so both of its figures are scaled to bytes.
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        unsigned long long size = 0, resident = 0;
        if (std::fscanf(statm, "%llu %llu", &size, &resident) == 2) {
            f.address_space = size * page;
            f.resident = resident * page;
        }
        std::fclose(statm);
    }
    if (FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, meminfo)) {
            unsigned long long kb = 0;
            // Other lines fail to match the literal text and give 0 conversions, so the loop goes
            // on.
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                f.available = kb * 1024;
                break;
            }
        }
        std::fclose(meminfo);
    }
    rlimit as{};
    if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
        f.address_limit = static_cast<uint64_t>(as.rlim_cur);
    return f;
}

namespace {
std::atomic<size_t> rows_warmed_ahead{0};
}  // namespace

void note_rows_warmed_ahead(size_t rows) {
    rows_warmed_ahead = rows;
}

size_t take_rows_warmed_ahead() {
    // Reading and clearing are one atomic step, so two callers cannot both get the same count.
    return rows_warmed_ahead.exchange(0);
}

memory_guard::memory_guard() : memory_guard(read_memory_figures()) {}

memory_guard::memory_guard(const memory_figures& s) {
    if (s.available > 0)
        resident_budget_ = s.resident + static_cast<uint64_t>(s.available * loading_share);
    if (s.address_limit > s.address_space) {
        const uint64_t left = s.address_limit - s.address_space;
        // With 4000 MB left, 3232 are usable and loading may take 1616 more; with 1000 left, 500
        // are usable and it may take 250. At twice the reserve both formulas agree, so the budget
        // does not jump.
        const uint64_t usable = left > 2 * window_reserve ? left - window_reserve : left / 2;
        address_budget_ = s.address_space + static_cast<uint64_t>(usable * loading_share);
    } else if (s.address_limit > 0)
        address_budget_ = s.address_limit;
}

bool memory_guard::exceeded(const memory_figures& now) const {
    if (resident_budget_ && now.resident > resident_budget_) return true;
    if (address_budget_ && now.address_space > address_budget_) return true;
    return false;
}

uint64_t memory_guard::room(const memory_figures& now) const {
    uint64_t left = UINT64_MAX;
    auto limit = [&left](uint64_t budget, uint64_t used) {
        // Past the budget the room is 0, as the unsigned subtraction would wrap to a huge value.
        if (budget) left = std::min(left, budget > used ? budget - used : 0);
    };
    limit(resident_budget_, now.resident);
    limit(address_budget_, now.address_space);
    return left;
}

bool memory_guard::exceeded() const {
    return exceeded(read_memory_figures());
}

std::string memory_guard::describe() const {
    memory_figures now = read_memory_figures();
    char buf[200];
    if (address_budget_ && now.address_space > address_budget_) {
        std::snprintf(buf, sizeof buf, "%llu MB of address space in use, %llu MB allowed",
                      static_cast<unsigned long long>(now.address_space >> 20),
                      static_cast<unsigned long long>(now.address_limit >> 20));
    } else {
        std::snprintf(buf, sizeof buf, "%llu MB in use, %llu MB still available",
                      static_cast<unsigned long long>(now.resident >> 20),
                      static_cast<unsigned long long>(now.available >> 20));
    }
    return buf;
}

}  // namespace lumara
