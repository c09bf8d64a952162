// Test objects the collector scans.
//
// The collector scans its own heap, the stacks and the data segments, but not
// memory from malloc: GoogleTest creates every fixture with `new`, so the
// columns, trees and components a fixture holds would be collected under it,
// and so would those of any helper object a test makes with `new`. Every
// fixture derives from `RootedTest`, and a helper made with `new` that holds
// pointers to collected objects derives from `Rooted`: their `new` takes
// uncollectable memory from the collector, which it scans at every collection
// and never frees by itself; `delete` gives it back. Collected objects held in
// a standard container need a `gc_vector` / `gc_map` instead
// (table/collected.h).
//
// scripts/test runs the tests once more with GC_FREE_SPACE_DIVISOR=1000000,
// which makes the collector run at nearly every allocation, so that a pointer
// kept where the collector does not look shows up as a crash.
#pragma once

#include <gc/gc.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <new>

namespace lumara::testing_support {

struct Rooted {
    static void* operator new(std::size_t bytes) {
        if (void* p = GC_MALLOC_UNCOLLECTABLE(bytes ? bytes : 1)) return p;
        throw std::bad_alloc();
    }
    static void* operator new[](std::size_t bytes) { return operator new(bytes); }
    static void operator delete(void* p) noexcept { GC_FREE(p); }
    static void operator delete[](void* p) noexcept { GC_FREE(p); }
};

class RootedTest : public ::testing::Test, public Rooted {};

}  // namespace lumara::testing_support
