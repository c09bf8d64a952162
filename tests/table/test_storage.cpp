#include <gtest/gtest.h>

#include <string>

#include "table/storage.h"

namespace lumara {
namespace {

// Grows past the size where blocks get mappings of their own and past many
// doublings (each one a move of the mapping), checking every value survives.
TEST(PodArray, GrowsThroughMappingsKeepingValues) {
    pod_array<unsigned> a;
    const unsigned n = 3'000'000;  // 12 MB: several moves of a mapped block
    for (unsigned i = 0; i < n; ++i) a.push_back(i * 7);
    ASSERT_EQ(a.size(), n);
    EXPECT_GE(a.capacity(), n);
    for (unsigned i = 0; i < n; i += 9973) ASSERT_EQ(a[i], i * 7) << i;
    EXPECT_EQ(a[n - 1], (n - 1) * 7);

    pod_array<unsigned> copy(a);
    EXPECT_TRUE(copy == a);
    copy[5] = 1;
    EXPECT_FALSE(copy == a);

    a.resize(10);
    a.resize(20, 9u);
    EXPECT_EQ(a[9], 63u);
    EXPECT_EQ(a[10], 9u);
    EXPECT_EQ(a[19], 9u);
    pod_array<unsigned> moved(std::move(a));
    EXPECT_EQ(moved.size(), 20u);
    EXPECT_EQ(a.size(), 0u);
    a = moved;
    EXPECT_TRUE(a == moved);

    // A jump straight to a mapped size, then more appends.
    pod_array<float> big;
    big.resize(1 << 20, 1.5f);
    big.push_back(2.5f);
    EXPECT_EQ(big[0], 1.5f);
    EXPECT_EQ(big[1 << 20], 2.5f);
}

// Arrays that take warm blocks hold what they are given like any other, keep
// their blocks when the batch is given back, and the sizes nobody asked for
// go cold.
TEST(WarmBlocks, ArraysTakeThemAndKeepThemAfterRelease) {
    const size_t n = 1 << 20;  // 4 MB of floats, 1 MB of flags
    warm_blocks({n * sizeof(float), n, n * sizeof(float), 100});
    pod_array<float> a, b, c;
    pod_array<unsigned char> flags;
    a.resize(n, 2.0f);
    flags.resize(n, 1);
    b.resize(n);        // the second block of that size, still zero
    c.resize(n, 3.0f);  // none left: a mapping of its own
    release_warm_blocks();
    for (size_t i = 0; i < n; i += 4093) {
        ASSERT_EQ(a[i], 2.0f) << i;
        ASSERT_EQ(b[i], 0.0f) << i;
        ASSERT_EQ(c[i], 3.0f) << i;
        ASSERT_EQ(flags[i], 1) << i;
    }
    // Still theirs after the release: written and grown further.
    a[n - 1] = 5.0f;
    b.push_back(7.0f);
    flags[n - 1] = 0;
    EXPECT_EQ(a[n - 1], 5.0f);
    EXPECT_EQ(b[n], 7.0f);
    EXPECT_EQ(flags[n - 1], 0);

    // A batch given back unused, a second release, and a new batch that
    // replaces an old one.
    warm_blocks({n * sizeof(float)});
    release_warm_blocks();
    release_warm_blocks();
    warm_blocks({n * sizeof(float)});
    warm_blocks({n});
    pod_array<float> d;
    d.resize(n, 4.0f);
    release_warm_blocks();
    EXPECT_EQ(d[n / 2], 4.0f);
}

TEST(ChunkedArray, ElementsNeverMoveOnceTheFirstChunkIsFull) {
    chunked_array<std::string> a;
    const size_t chunk = chunked_array<std::string>::chunk_size;
    for (size_t i = 0; i < chunk; ++i) a.push_back(std::to_string(i));
    const std::string* first = &a[0];
    const std::string* last = &a[chunk - 1];
    for (size_t i = chunk; i < 3 * chunk + 5; ++i)
        a.push_back("long enough to leave the inline buffer " + std::to_string(i));
    EXPECT_EQ(&a[0], first);
    EXPECT_EQ(&a[chunk - 1], last);
    EXPECT_EQ(a[chunk - 1], std::to_string(chunk - 1));
    EXPECT_EQ(a[3 * chunk + 4],
              "long enough to leave the inline buffer " + std::to_string(3 * chunk + 4));

    chunked_array<std::string> copy(a);
    EXPECT_TRUE(copy == a);
    a.resize(3);
    EXPECT_EQ(a.size(), 3u);
    a.resize(6, "x");
    EXPECT_EQ(a[2], "2");
    EXPECT_EQ(a[5], "x");
    size_t count = 0;
    for (const std::string& s : a) count += !s.empty();
    EXPECT_EQ(count, 6u);
    a = copy;
    EXPECT_EQ(a.size(), 3 * chunk + 5);
    a.clear();
    EXPECT_TRUE(a.empty());
    a.push_back("again");
    EXPECT_EQ(a[0], "again");
}

}  // namespace
}  // namespace lumara
