#include <gtest/gtest.h>

#include <map>
#include <string>

#include "io/listing_reader.h"
#include "io/tree_reader.h"
#include "table/units.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::capture_stderr;
using testing_support::TempDir;

struct Listing {
    tree t;
    int result = 0;
    std::string err;
    explicit Listing(const std::string& path) {
        err = capture_stderr([&] { result = read_listing_tree(path, t); });
        EXPECT_EQ(t.validate(), "");
    }
    // Every node as "path size", the path made of the names from the root.
    std::map<std::string, float> sizes() const {
        std::map<std::string, float> out;
        auto& name = *t.find_column_of<std::string>("name");
        auto& size = *t.find_column_of<float>("size");
        for (unsigned n = 0; n < t.node_count(); ++n) {
            std::string path;
            for (unsigned k = n; k != 0; k = t.parent[k]) path = std::string(name[k]) + path;
            out[path] = size[n];
        }
        return out;
    }
};

// A small tree listed by the real tools: du's totals, find's own sizes, NUL
// separated records and a compressed file all give the same tree and sums.
TEST(ListingReader, RealToolsGiveTheSameTree) {
    TempDir d;
    d.mkdir("tree");
    d.mkdir("tree/a");
    d.mkdir("tree/a/b");
    d.write("tree/a/b/y", "ab");
    d.write("tree/a/x.txt", "hello");
    d.write("tree/z", "1234567");
    d.write("tree/a/tab\tand space", "123");
    auto shell = [&](const std::string& command) {
        const auto r = testing_support::run({"sh", "-c", command}, d / "tree");
        ASSERT_EQ(r.status, 0) << r.err;
    };
    shell(
        "du -ab > ../du.txt && du -ab0 > ../du0.txt && find . -printf '%s\\t%p\\n' > ../find.txt"
        " && find . -printf '%s\\t%p\\0' > ../find0.txt && gzip -c ../du.txt > ../du.txt.gz");
    Listing du(d / "du.txt");
    EXPECT_EQ(du.err, "");
    ASSERT_EQ(du.result, 7);
    const auto expected = du.sizes();
    EXPECT_EQ(expected.at("a/b/y"), 2.0f);
    EXPECT_EQ(expected.at("a/tab\tand space"), 3.0f);
    // A folder's size as du gives it (its own block included), the root's too.
    const float folder = expected.at("a/b/") - 2.0f;
    EXPECT_GT(folder, 0.0f);
    EXPECT_EQ(expected.at(""), 17.0f + 3 * folder);
    EXPECT_EQ(du.t.find_column_of<float>("size")->get_property(meta::aggregate), meta::sum);
    EXPECT_EQ(du.t.find_column_of<float>("size")->get_property(meta::unit), meta::bytes);
    for (const char* other : {"du0.txt", "find.txt", "find0.txt", "du.txt.gz"}) {
        SCOPED_TRACE(other);
        Listing l(d / other);
        EXPECT_EQ(l.err, "");
        EXPECT_EQ(l.sizes(), expected);
    }
    // Found by its first bytes, ahead of XML and directories.
    ASSERT_FALSE(readers_for(d / "du.txt.gz").empty());
    EXPECT_EQ(readers_for(d / "du.txt.gz")[0]->format(), "size listing");
    EXPECT_EQ(readers_for(d / "tree").size(), 2u);
}

// Bad records are named by file and line and skipped; everything else
// stays. Folders without a size of their own hold their contents' sum.
TEST(ListingReader, BadRecordsAreNamedAndSkipped) {
    TempDir d;
    const std::string path = d.write("bad.du",
                                     "10\t/abs/p/q\n"
                                     "no tab here\n"
                                     "5\t\n"
                                     "7\ta/../b\n"
                                     "x1\ta\n"
                                     "-3\ta\n"
                                     "inf\ta\n"
                                     "4\tabs//p/./r\r\n"
                                     "\n"
                                     "99\t/abs/p/q\n"
                                     "6\tlast, unended");
    Listing l(path);
    EXPECT_EQ(l.err, path + ":2: no tab between the size and the path\n" + path +
                         ":3: an empty path\n" + path + ":4: \"..\" in the path a/../b\n" + path +
                         ":5: the size \"x1\" is not a number of bytes\n" + path +
                         ":6: the size \"-3\" is not a number of bytes\n" + path +
                         ":7: the size \"inf\" is not a number of bytes\n" + path +
                         ":8: a relative path among absolute ones: abs//p/./r; both are read "
                         "from the same root\n" +
                         path +
                         ":10: /abs/p/q is listed again (first on line 1); the first size stays\n");
    const std::map<std::string, float> expected{{"", 20.0f},       {"abs/", 14.0f},
                                                {"abs/p/", 14.0f}, {"abs/p/q", 10.0f},
                                                {"abs/p/r", 4.0f}, {"last, unended", 6.0f}};
    EXPECT_EQ(l.sizes(), expected);

    // Past twenty complaints the rest are counted.
    std::string many;
    for (int i = 0; i < 25; ++i) many += "bad\n";
    Listing flood(d.write("many.du", many + "1\tok\n"));
    EXPECT_NE(flood.err.find(":20: no tab"), std::string::npos);
    EXPECT_EQ(flood.err.find(":21: no tab"), std::string::npos);
    EXPECT_NE(flood.err.find("many.du: 5 more records skipped\n"), std::string::npos);
    EXPECT_EQ(flood.result, 2);

    Listing missing(d / "missing.du");
    EXPECT_EQ(missing.err, "Cannot read " + d / "missing.du" + ": No such file or directory\n");
    EXPECT_EQ(missing.result, 1);
}

// Records out of tree order (sorted by size, or reversed) come back to
// folders left long before: the same tree and sums as in tree order.
TEST(ListingReader, RecordsInAnyOrderGiveTheSameTree) {
    TempDir d;
    std::string files;
    for (int i = 0; i < 300; ++i)
        files += std::to_string(i * 7 % 101) + "\tr/d" + std::to_string(i % 3) + "/e" +
                 std::to_string(i % 7) + "/f" + std::to_string(i) + "\n";
    files += "5\tr/d0/e0/f0\n";  // listed again, whatever the order
    const std::string in_order = d.write("in_order.du", files);
    const auto r = testing_support::run(
        {"sh", "-c", "sort -n in_order.du > by_size.du && tac in_order.du > reversed.du"},
        d.path());
    ASSERT_EQ(r.status, 0) << r.err;
    Listing first(in_order);
    EXPECT_NE(first.err.find("r/d0/e0/f0 is listed again"), std::string::npos);
    ASSERT_EQ(first.result, 1 + 1 + 3 + 21 + 300);
    for (const char* other : {"by_size.du", "reversed.du"}) {
        SCOPED_TRACE(other);
        Listing l(d / other);
        EXPECT_NE(l.err.find("r/d0/e0/f0 is listed again"), std::string::npos);
        EXPECT_EQ(l.result, first.result);
        auto sizes = l.sizes(), expected = first.sizes();
        // The copy listed first keeps its size: 0 in tree order, 5 reversed.
        sizes.erase("r/d0/e0/f0");
        expected.erase("r/d0/e0/f0");
        for (const std::string folder : {"", "r/", "r/d0/", "r/d0/e0/"}) {
            sizes.erase(folder);
            expected.erase(folder);
        }
        EXPECT_EQ(sizes, expected);
    }
}

// A plain file is read with room made ahead for as many nodes as its first
// piece suggests; whether that guess is far too high or far too low, the tree
// is the one read from the same listing compressed (read without a guess).
TEST(ListingReader, BigListingsReadTheSameWhateverTheirFirstLinesSuggest) {
    TempDir d;
    const std::string long_name(120, 'x');
    struct shape {
        const char* name;
        bool short_first;  // short lines first: a guess far too high
    };
    for (const shape s : {shape{"short_first.du", true}, shape{"long_first.du", false}}) {
        SCOPED_TRACE(s.name);
        std::string text;
        const int files = 300000, first_part = 2000;
        for (int i = 0; i < files; ++i) {
            const bool early = i < first_part;
            const bool short_line = early == s.short_first;
            text += std::to_string(i % 1000) + "\td" + std::to_string(i / 1000) + "/" +
                    (short_line ? "f" : long_name) + std::to_string(i) + "\n";
        }
        const std::string plain = d.write(s.name, text);
        const auto r = testing_support::run({"gzip", "-k", s.name}, d.path());
        ASSERT_EQ(r.status, 0) << r.err;
        Listing guessed(plain), unguessed(plain + ".gz");
        EXPECT_EQ(guessed.err, "");
        ASSERT_EQ(guessed.result, 1 + files / 1000 + files);
        EXPECT_EQ(guessed.result, unguessed.result);
        EXPECT_EQ(guessed.sizes(), unguessed.sizes());
    }
}

TEST(ListingReader, FirstBytes) {
    EXPECT_TRUE(looks_like_listing("0\t."));
    EXPECT_TRUE(looks_like_listing("4096\t./a\n"));
    EXPECT_FALSE(looks_like_listing("\t."));
    EXPECT_FALSE(looks_like_listing("12 ./a"));
    EXPECT_FALSE(looks_like_listing("123"));
    EXPECT_FALSE(looks_like_listing("<r/>"));
}

}  // namespace
}  // namespace lumara
