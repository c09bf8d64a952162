// Loading with a depth limit: no node below the limit, and every node that
// is made holds exactly what the whole tree holds there.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "io/csv_reader.h"
#include "io/json_reader.h"
#include "io/listing_reader.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::capture_stderr;
using testing_support::TempDir;

struct Level {
    float value;
    unsigned nodes;  // in the subtree, itself included
};

// Every node down to `depth` levels by its path: its value in `column` and
// the size of its subtree.
std::map<std::string, Level> top_levels(const tree& t, const std::string& column, unsigned depth) {
    auto& name = *t.find_column_of<std::string>("name");
    auto& value = *t.find_column_of<float>(column);
    std::vector<unsigned> level(t.node_count(), 0), nodes(t.node_count(), 1);
    for (unsigned n = 1; n < t.node_count(); ++n) level[n] = level[t.parent[n]] + 1;
    for (unsigned n = t.node_count(); n-- > 1;) nodes[t.parent[n]] += nodes[n];
    std::map<std::string, Level> out;
    for (unsigned n = 0; n < t.node_count(); ++n) {
        if (level[n] > depth) continue;
        std::string path;
        for (unsigned k = n; k != 0; k = t.parent[k]) path = std::string(name[k]) + path;
        out[path] = {value[n], nodes[n]};
    }
    return out;
}

using reader = int (*)(const std::string&, tree&, unsigned);

// Reads path whole and at depths 1 to 3: the limited tree has the whole
// tree's nodes down to the limit and no more, the same values there, and
// "items" counts the records each node stands for.
void expect_same_top(reader read, const std::string& path, const std::string& column,
                     unsigned records) {
    tree whole;
    EXPECT_EQ(capture_stderr([&] { read(path, whole, 0); }), "");
    EXPECT_EQ(whole.find_column_of<float>("items"), nullptr);
    for (unsigned depth = 1; depth <= 3; ++depth) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        tree limited;
        EXPECT_EQ(capture_stderr([&] { read(path, limited, depth); }), "");
        EXPECT_EQ(limited.validate(), "");
        const auto expected = top_levels(whole, column, depth);
        const auto got = top_levels(limited, column, depth);
        EXPECT_EQ(limited.node_count(), got.size());
        ASSERT_EQ(got.size(), expected.size());
        for (const auto& [p, level] : expected) {
            SCOPED_TRACE(p);
            ASSERT_EQ(got.count(p), 1u);
            EXPECT_EQ(got.at(p).value, level.value);
        }
        // Records below a node: a folder at the limit counts its contents.
        auto& items = *limited.find_column_of<float>("items");
        EXPECT_EQ(items[0], static_cast<float>(records));
        for (const auto& [p, level] : expected) {
            if (level.nodes > 1 && got.at(p).nodes == 1) {
                EXPECT_EQ(top_levels(limited, "items", depth).at(p).value,
                          static_cast<float>(level.nodes))
                    << p;
            }
        }
    }
}

// A tree four levels deep, listed by du (folder totals after their
// contents) and find (folders' own sizes before them), then as a CSV.
TEST(DepthLimit, ListingsAndCsvKeepExactSums) {
    TempDir d;
    for (const char* folder : {"t", "t/a", "t/a/b", "t/a/b/c", "t/a/e", "t/f", "t/empty"})
        d.mkdir(folder);
    unsigned size = 1;
    for (const char* file :
         {"t/a/b/c/1", "t/a/b/c/2", "t/a/b/3", "t/a/4", "t/a/e/5", "t/6", "t/f/7", "t/a/b/c/8"})
        d.write(file, std::string(size *= 3, 'x'));
    const auto r =
        testing_support::run({"sh", "-c",
                              "du -ab > ../du.txt && find . -printf '%s\\t%p\\n' > ../find.txt && "
                              "(echo 'size,path'; find . -printf '%s,%p\\n') > ../find.csv"},
                             d / "t");
    ASSERT_EQ(r.status, 0) << r.err;
    const unsigned records = 15;  // 7 folders counting ".", 8 files
    expect_same_top(read_listing_tree, d / "du.txt", "size", records);
    expect_same_top(read_listing_tree, d / "find.txt", "size", records);
    expect_same_top(read_csv_tree, d / "find.csv", "size", records);
}

TEST(DepthLimit, DiskUsageExports) {
    TempDir d;
    const std::string path = d.write("scan.ncdu", R"([1, 2, {"progname": "ncdu", "progver": "1.18"},
[{"name": "/r", "asize": 4096, "dsize": 4096, "ino": 1},
  {"name": "f", "asize": 10, "dsize": 4096, "ino": 2},
  [{"name": "a", "asize": 4096, "dsize": 4096, "ino": 3},
    {"name": "g", "asize": 20, "dsize": 4096, "ino": 4},
    {"name": "h", "asize": 1000, "dsize": 4096, "ino": 9, "hlnkc": true},
    [{"name": "b", "asize": 4096, "dsize": 4096, "ino": 5},
      [{"name": "c", "asize": 4096, "dsize": 4096, "ino": 6},
        {"name": "i", "asize": 30, "dsize": 4096, "ino": 7},
        {"name": "h2", "asize": 1000, "dsize": 4096, "ino": 9, "hlnkc": true}],
      {"name": "j", "asize": 40, "dsize": 8192, "ino": 8}]],
  [{"name": "empty", "asize": 4096, "dsize": 4096, "ino": 10}]
]])");
    auto read = [](const std::string& p, tree& t, unsigned depth) {
        return read_ncdu_tree(p, t, {true, depth});
    };
    expect_same_top(read, path, "size", 11);
    expect_same_top(read, path, "dsize", 11);
}

// A listing of a million files below ten thousand folders, read two levels
// deep: a node per folder at the limit and no more, sums exact.
TEST(DepthLimit, AMillionRecordsMakeOnlyTheTopLevels) {
    TempDir d;
    std::string text;
    text.reserve(32u << 20);
    for (unsigned i = 0; i < 1000000; ++i)
        text += std::to_string(i % 7 + 1) + "\td" + std::to_string(i % 100) + "/e" +
                std::to_string(i / 100 % 100) + "/f/" + std::to_string(i) + "\n";
    const std::string path = d.write("million.txt", text);
    tree t;
    EXPECT_EQ(capture_stderr([&] { read_listing_tree(path, t, 2); }), "");
    EXPECT_EQ(t.node_count(), 1u + 100 + 100 * 100);
    const auto top = top_levels(t, "size", 2);
    double expected_total = 0, expected_d7 = 0;
    for (unsigned i = 0; i < 1000000; ++i) {
        expected_total += i % 7 + 1;
        if (i % 100 == 7) expected_d7 += i % 7 + 1;
    }
    EXPECT_EQ(top.at("").value, static_cast<float>(expected_total));
    EXPECT_EQ(top.at("d7/").value, static_cast<float>(expected_d7));
    EXPECT_EQ(top_levels(t, "items", 2).at("d7/e3/").value, 100.0f);
}

}  // namespace
}  // namespace lumara
