#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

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

    // An element of the array itself appended while growing moves the array
    // (small blocks reallocated, mapped ones remapped elsewhere).
    pod_array<uint64_t> own{7};
    for (size_t i = 0; i < 2'000'000; ++i) own.push_back(own[i]);
    EXPECT_EQ(std::count(own.begin(), own.end(), 7u), 2'000'001);

    // Elements appended to be written in place, the last dropped, and room
    // added unwritten: what was written stays.
    pod_array<unsigned> w;
    for (unsigned i = 0; i < 300'000; ++i) w.append() = i;
    w.pop_back();
    ASSERT_EQ(w.size(), 299'999u);
    EXPECT_EQ(w.back(), 299'998u);
    w.resize_unwritten(400'000);
    EXPECT_EQ(w.size(), 400'000u);
    for (unsigned i = 0; i < 299'999; i += 997) ASSERT_EQ(w[i], i);
    EXPECT_EQ(w[299'998], 299'998u);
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

// Arrays moved into blocks of their own keep every element, whether they
// were empty, small or grown through mappings, and whether the block is
// warmed, fresh or asked for fewer rows than they hold; they grow on after.
TEST(PodArray, MovedToAFreshBlockKeepsItsElements) {
    const size_t n = 1 << 20;
    struct move_case {
        size_t size, room;
        bool warmed;
    };
    for (const move_case& m : std::vector<move_case>{{0, n, false},
                                                     {1000, 10, false},
                                                     {n - 3, n, true},
                                                     {n - 3, n, false},
                                                     {3 * n, n, false}}) {
        SCOPED_TRACE(::testing::Message() << m.size << " into " << m.room);
        pod_array<float> a;
        for (size_t i = 0; i < m.size; ++i) a.push_back(static_cast<float>(i));
        bit_array flags;
        for (size_t i = 0; i < m.size; ++i) flags.push_back(i % 3 == 0);
        if (m.warmed) warm_blocks({m.room * sizeof(float), bit_array::bytes_for(m.room)});
        a.move_to_fresh_block(m.room);
        flags.move_to_fresh_block(m.room);
        release_warm_blocks();
        ASSERT_EQ(a.size(), m.size);
        ASSERT_EQ(flags.size(), m.size);
        EXPECT_GE(a.capacity(), std::max(m.size, m.room));
        for (size_t i = 0; i < m.size; ++i) {
            ASSERT_EQ(a[i], static_cast<float>(i)) << i;
            ASSERT_EQ(flags[i], i % 3 == 0) << i;
        }
        for (size_t i = 0; i < 5; ++i) {
            a.push_back(-1.0f);
            flags.push_back(true);
        }
        EXPECT_EQ(a[m.size + 4], -1.0f);
        EXPECT_TRUE(flags[m.size + 4]);
        if (m.size) {
            EXPECT_EQ(a[m.size - 1], static_cast<float>(m.size - 1));
        }
    }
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

// The bits of a, row by row.
std::vector<bool> bits_of(const bit_array& a) {
    std::vector<bool> v;
    for (size_t i = 0; i < a.size(); ++i) v.push_back(a[i]);
    return v;
}

TEST(BitArray, RowsAcrossWordsAndTheTailPastTheLastRow) {
    bit_array a;
    std::vector<bool> expect;
    for (size_t i = 0; i < 200; ++i) {
        a.push_back(i % 3 == 0);
        expect.push_back(i % 3 == 0);
    }
    EXPECT_EQ(bits_of(a), expect);
    ASSERT_EQ(a.word_count(), 4u);
    EXPECT_EQ(a.words()[1] & 1, (64 % 3 == 0) ? 1u : 0u);

    // Shrunk to a row inside a word, then grown: the new rows are what the
    // growth says, never the bits that were there before.
    a.resize(70);
    a.resize(130, false);
    for (size_t i = 70; i < 130; ++i) ASSERT_FALSE(a[i]) << i;
    a.resize(65);
    a.resize(140, true);
    for (size_t i = 65; i < 140; ++i) ASSERT_TRUE(a[i]) << i;
    EXPECT_TRUE(a[63]);  // 63 % 3 == 0, kept
    EXPECT_FALSE(a[64]);
    a.resize(129);
    EXPECT_EQ(a.words()[2] >> 1, 0u);  // nothing past row 128

    // Equal contents compare equal however they were reached.
    bit_array b;
    for (size_t i = 0; i < 129; ++i) b.push_back(a[i]);
    EXPECT_TRUE(a == b);
    b.reset(128);
    EXPECT_FALSE(a == b);
    b[128] = true;
    EXPECT_TRUE(a == b);
    b[127] = b[64];  // a row's bit, not the reference
    EXPECT_FALSE(b[127]);

    // Ranges within a word, across words and to the very end.
    bit_array f;
    f.resize(300);
    struct range {
        size_t from, to;
        bool value;
    };
    std::vector<bool> model(300, false);
    for (range r :
         {range{3, 9, true}, range{60, 200, true}, range{64, 128, false}, range{250, 300, true},
          range{5, 5, false}, range{0, 300, true}, range{1, 299, false}}) {
        f.fill(r.from, r.to, r.value);
        for (size_t i = r.from; i < r.to; ++i) model[i] = r.value;
        ASSERT_EQ(bits_of(f), model) << r.from << ".." << r.to;
    }

    bit_array copy(f);
    EXPECT_TRUE(copy == f);
    f.clear();
    EXPECT_TRUE(f.empty());
    f.push_back(true);
    EXPECT_EQ(f.word_count(), 1u);
    EXPECT_EQ(f.words()[0], 1u);
}

// Two threads setting bits of the same words lose none of them.
TEST(BitArray, SharedSettingLosesNoBit) {
    bit_array a;
    const size_t n = 1 << 16;
    a.resize(n);
    auto half = [&a](size_t parity) {
        for (size_t i = parity; i < n; i += 2) a.set_shared(i);
    };
    std::thread other(half, 1);
    half(0);
    other.join();
    for (size_t w = 0; w < a.word_count(); ++w) ASSERT_EQ(a.words()[w], ~uint64_t(0)) << w;
}

// A reservation warmed by a page_warmer (several rows a byte) holds what is
// then written, and what is left unused is given back.
TEST(BitArray, WarmedReservation) {
    bit_array a;
    const size_t n = 20'000'000;  // 2.5 MB of words
    a.reserve(n);
    std::vector<page_warmer::block> blocks;
    a.add_blocks(blocks);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_GE(blocks[0].rows, n);
    page_warmer warmer;
    warmer.start(blocks);
    for (size_t i = 0; i < n / 2; ++i) a.push_back(i % 5 == 0);
    warmer.stop();
    a.release_unused();
    for (size_t i = 0; i < n / 2; i += 4999) ASSERT_EQ(a[i], i % 5 == 0) << i;
    a.push_back(true);
    EXPECT_TRUE(a[n / 2]);
}

// Texts at the edges of the slot and the arena: empty, 7 and 8 bytes,
// embedded NUL bytes, long ones, and those whose length does not fit in the
// slot.
TEST(StringStore, HoldsEveryTextExactly) {
    const size_t too_long = (size_t(1) << 20) - 1;  // the first length kept in the arena
    const std::vector<std::string> texts = {
        "",
        "a",
        "1234567",
        "12345678",
        std::string("a\0b", 3),
        std::string(7, '\0'),
        std::string("\0\0\0\0\0\0\0\0x", 9),
        std::string(300, 'L'),
        std::string(too_long - 1, 'm'),
        std::string(too_long, 'n'),
        std::string(3 << 20, 'o'),  // larger than an arena chunk
        "after the big ones",
    };
    string_store s;
    for (const std::string& t : texts) s.push_back(t);
    ASSERT_EQ(s.size(), texts.size());
    const string_store& read = s;
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(read[i].size(), texts[i].size()) << i;
        EXPECT_TRUE(read[i] == texts[i]) << i;
    }
    string_store copy(s);
    EXPECT_TRUE(copy == s);
}

TEST(StringStore, RowsSetAgainAndFromTheStoreItself) {
    string_store s;
    s.resize(4);
    EXPECT_EQ(s[3], "");
    const std::string long_text = "a text longer than its slot";
    // Each row through short, long, short, long.
    for (const std::string& t :
         {std::string("short"), long_text, std::string("tiny"), long_text + "!"})
        for (size_t i = 0; i < 4; ++i) {
            s[i] = t;
            ASSERT_EQ(s[i], t);
        }
    s[0] = "x";
    EXPECT_EQ(s[1], long_text + "!");
    // From its own rows: the same row, another long row, a short one.
    s[1] = s[1];
    s.set(2, s[1]);
    s[3] = s[0];
    s[0] = std::string_view(s[0]);
    EXPECT_EQ(s[0], "x");
    EXPECT_EQ(s[1], long_text + "!");
    EXPECT_EQ(s[2], long_text + "!");
    EXPECT_EQ(s[3], "x");
    // The ways of writing a row.
    s[0] += "/";
    EXPECT_EQ(s[0], "x/");
    s[0] += "folder name";
    EXPECT_EQ(s[0], "x/folder name");
    s[1].assign("abcdef", 3);
    EXPECT_EQ(s[1], "abc");
    const char* literal = "literal";
    s[2] = literal;
    EXPECT_EQ(s[2], "literal");
}

// Views into the store outlive its growth over many chunks, and every row
// keeps its text.
TEST(StringStore, ViewsStayValidWhileItGrows) {
    string_store s;
    s.push_back("short");
    s.push_back("a longer text in the arena");
    const std::string_view a = s[0], b = s[1];
    const size_t n = 1'500'000;  // slot chunks up to mapped ones, many arena chunks
    auto text = [](size_t i) {
        return i % 2 ? std::to_string(i) : "row number " + std::to_string(i);
    };
    for (size_t i = 2; i < n; ++i) s.push_back(text(i));
    EXPECT_EQ(a, "short");
    EXPECT_EQ(a.data(), std::as_const(s)[0].data());
    EXPECT_EQ(b, "a longer text in the arena");
    EXPECT_EQ(b.data(), std::as_const(s)[1].data());
    for (size_t i = 2; i < n; ++i) ASSERT_EQ(s[i], text(i)) << i;

    s.resize(10);
    s.resize(20, "a fill longer than a slot");
    s.resize(25, "fill");
    EXPECT_EQ(s[9], text(9));
    EXPECT_EQ(s[10], "a fill longer than a slot");
    EXPECT_EQ(s[19], "a fill longer than a slot");
    EXPECT_EQ(s[24], "fill");

    string_store copy;
    copy = s;
    EXPECT_TRUE(copy == s);
    copy[3] = "other";
    EXPECT_FALSE(copy == s);
    string_store moved(std::move(copy));
    EXPECT_EQ(moved.size(), 25u);
    EXPECT_EQ(moved[3], "other");
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.capacity(), 0u);
    s.push_back("again, and long");
    EXPECT_EQ(s[0], "again, and long");
}

// A reservation warmed by a page_warmer, then given back past the last row.
TEST(StringStore, WarmedReservationGivesBackTheRest) {
    string_store s;
    const size_t n = 3'000'000;
    std::vector<size_t> sizes;
    s.chunks_to_reserve(n, sizes);
    s.reserve(n);
    EXPECT_GE(s.capacity(), n);
    std::vector<page_warmer::block> blocks;
    s.add_blocks(blocks);
    ASSERT_EQ(blocks.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(blocks[i].bytes, sizes[i]) << i;
    page_warmer warmer;
    warmer.start(blocks);
    for (size_t i = 0; i < 100'000; ++i) s.push_back(std::to_string(i * 13));
    warmer.stop();
    s.release_unused();
    EXPECT_LT(s.capacity(), n);
    for (size_t i = 0; i < 100'000; i += 997) ASSERT_EQ(s[i], std::to_string(i * 13)) << i;
    s.push_back("more");
    EXPECT_EQ(s[100'000], "more");
}

// Arena chunks mapped ahead and warmed: texts fill them across their ends,
// a text as long as a chunk still gets one of its own, short and empty texts
// stay in their slots, and what was not used goes back.
TEST(StringStore, ReservedArenaChunksAreFilledInOrder) {
    string_store s;
    s.push_back("first text, in the arena");
    const size_t chunk = size_t(1) << 21;
    s.reserve_arena(3 * chunk, 300'000);
    EXPECT_EQ(s.arena_bytes(), 256 + 3 * chunk);  // the first small chunk and three spares
    std::vector<page_warmer::block> blocks;
    s.add_blocks(blocks);
    ASSERT_GE(blocks.size(), 3u);
    EXPECT_EQ(blocks.back().bytes, chunk);
    EXPECT_GT(blocks.back().first_row, blocks[blocks.size() - 2].first_row);
    page_warmer warmer;
    warmer.start(blocks);
    // Texts of 5 to 27 bytes: empty, 7 and 8 bytes among them.
    auto text = [](size_t i) {
        if (i % 101 == 0) return std::string();
        return std::string(i % 23 + 5, static_cast<char>('a' + i % 26));
    };
    const size_t n = 400'000;
    size_t used = s.arena_used();
    for (size_t i = 1; i < n; ++i) {
        const std::string t = text(i);
        s.push_back(t);
        if (t.size() > string_store::inline_bytes) used += t.size();
    }
    s.push_back(std::string(chunk - 8, 'z'));  // with its length before it, a chunk alone
    warmer.stop();
    EXPECT_EQ(s.arena_used(), used + chunk);
    EXPECT_GT(s.arena_bytes(), 3 * chunk);
    const string_store& read = s;
    EXPECT_EQ(read[0], "first text, in the arena");
    for (size_t i = 1; i < n; ++i) ASSERT_EQ(read[i], text(i)) << i;
    EXPECT_EQ(read[n], std::string(chunk - 8, 'z'));
    // Reserved again past what is needed: the spares go back.
    s.reserve_arena(4 * chunk, 1000);
    const size_t with_spares = s.arena_bytes();
    s.push_back("one more long text");
    s.release_unused();
    EXPECT_EQ(s.arena_bytes(), with_spares - 4 * chunk + chunk);  // one was taken
    EXPECT_EQ(read[n + 1], "one more long text");
    for (size_t i = 1; i < n; i += 777) ASSERT_EQ(read[i], text(i)) << i;
    s.push_back("and after giving back");
    EXPECT_EQ(read[n + 2], "and after giving back");
}

}  // namespace
}  // namespace lumara
