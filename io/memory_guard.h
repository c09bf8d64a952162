// Keeps a loader from running the machine out of memory.
//
// Linux overcommits: a growing process rarely sees malloc fail; it is killed
// by the kernel instead. A loader therefore checks, every few thousand nodes,
// how much memory the process uses against a budget fixed when loading
// starts, and stops reading with a clear message once the budget is spent.
// The budget leaves room for the columns derived after loading and for the
// views. When the process has an address-space limit (ulimit -v), the budget
// also keeps the address space well inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumara {

struct memory_figures {
    uint64_t resident = 0;       // bytes in memory now
    uint64_t address_space = 0;  // bytes of address space in use now
    uint64_t available = 0;      // bytes the system could still give (MemAvailable)
    uint64_t address_limit = 0;  // RLIMIT_AS, 0 when unlimited
};

// Reads the figures of this process and system (zeros where unknown).
memory_figures read_memory_figures();

// Memory for the columns a step after loading adds (one number and one
// defined flag a row each) can be warmed by a reader that warms its own
// columns, while the second core has time to spare: the reader notes for
// how many rows it warmed them (see warm_blocks in table/storage.h), and the
// later step takes that figure once (0 when nothing was warmed) and reserves
// that many rows in each column it makes, taking the warm blocks. The
// figure is for the whole process, as the batch of warm blocks is.
void note_rows_warmed_ahead(size_t rows);
size_t take_rows_warmed_ahead();

class memory_guard {
  public:
    // Share of the memory available at start that loading may take.
    static constexpr double loading_share = 0.5;
    // Address space kept back, under an address-space limit, for the window
    // that opens after loading: the OpenGL driver maps several hundred
    // megabytes of it (about 600 MB with the software renderer).
    static constexpr uint64_t window_reserve = uint64_t{768} << 20;

    memory_guard();
    explicit memory_guard(const memory_figures& at_start);

    // True when the process has gone past its budget.
    bool exceeded() const;
    bool exceeded(const memory_figures& now) const;

    // A call counter for the readers: true on every `period`-th call, when
    // exceeded() is worth asking.
    bool due() { return ++calls_ % period == 0; }
    static constexpr unsigned period = 16384;

    // The bytes the process may still take before it goes past its budget
    // (UINT64_MAX when no budget is known).
    uint64_t room(const memory_figures& now) const;

    // "N MB in use" style text for messages.
    std::string describe() const;

    uint64_t resident_budget() const { return resident_budget_; }
    uint64_t address_budget() const { return address_budget_; }

  private:
    uint64_t resident_budget_ = 0;  // 0: no limit known
    uint64_t address_budget_ = 0;
    unsigned calls_ = 0;
};

}  // namespace lumara
