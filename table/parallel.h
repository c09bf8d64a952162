// Two pieces of work at once on a machine with more than one core.
//
// For work on plain memory only: the second thread is not known to the
// collector, so `other` must not allocate collected objects or hold the only
// reference to one.
#pragma once

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace lumara {

// Runs `other` on a second thread and `here` on this one, and returns when
// both are done; an exception of either is thrown here afterwards (the one
// of `here` first). Without a second thread both run here, `other` first.
template <class Other, class Here>
void run_in_parallel(Other&& other, Here&& here) {
    std::exception_ptr failed;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                other();
            } catch (...) {
                failed = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        other();
        here();
        return;
    }
    std::exception_ptr mine;
    try {
        here();
    } catch (...) {
        mine = std::current_exception();
    }
    worker.join();
    if (mine) std::rethrow_exception(mine);
    if (failed) std::rethrow_exception(failed);
}

}  // namespace lumara
