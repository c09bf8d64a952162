#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "table/parallel.h"

namespace lumara {
namespace {

// Both halves run (on two threads when there are two), and a failure of
// either reaches the caller only after both have finished.
TEST(RunInParallel, BothRunAndFailuresComeBackAfterBoth) {
    std::atomic<int> done{0};
    std::thread::id here_thread, other_thread;
    run_in_parallel(
        [&] {
            other_thread = std::this_thread::get_id();
            ++done;
        },
        [&] {
            here_thread = std::this_thread::get_id();
            ++done;
        });
    EXPECT_EQ(done, 2);
    EXPECT_EQ(here_thread, std::this_thread::get_id());
    EXPECT_NE(other_thread, here_thread);

    done = 0;
    EXPECT_THROW(run_in_parallel([&] { throw std::runtime_error("other"); }, [&] { ++done; }),
                 std::runtime_error);
    EXPECT_EQ(done, 1);

    done = 0;
    try {
        run_in_parallel(
            [&] {
                ++done;
                throw std::logic_error("other");
            },
            [&] { throw std::runtime_error("here"); });
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "here");  // this thread's failure first
    }
    EXPECT_EQ(done, 1);
}

}  // namespace
}  // namespace lumara
