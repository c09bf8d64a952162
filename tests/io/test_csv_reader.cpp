#include <gtest/gtest.h>

#include <map>
#include <string>

#include "io/csv_reader.h"
#include "io/tree_reader.h"
#include "table/units.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::capture_stderr;
using testing_support::TempDir;

struct Table {
    tree t;
    int result = 0;
    std::string err;
    explicit Table(const std::string& path, unsigned depth = 0) {
        err = capture_stderr([&] { result = read_csv_tree(path, t, depth); });
        EXPECT_EQ(t.validate(), "");
    }
    std::string path_of(unsigned n) const {
        auto& name = *t.find_column_of<std::string>("name");
        std::string path;
        for (unsigned k = n; k != 0; k = t.parent[k]) path = std::string(name[k]) + path;
        return path;
    }
    // Every node's value in a float column by its path.
    std::map<std::string, float> numbers(const std::string& column) const {
        std::map<std::string, float> out;
        auto* c = t.find_column_of<float>(column);
        EXPECT_NE(c, nullptr) << column;
        for (unsigned n = 0; c && n < t.node_count(); ++n) out[path_of(n)] = (*c)[n];
        return out;
    }
    // The defined values of a text column by path.
    std::map<std::string, std::string> texts(const std::string& column) const {
        std::map<std::string, std::string> out;
        auto* c = t.find_column_of<std::string>(column);
        EXPECT_NE(c, nullptr) << column;
        for (unsigned n = 0; c && n < t.node_count(); ++n)
            if (c->is_defined(n)) out[path_of(n)] = (*c)[n];
        return out;
    }
};

// What an engine's export looks like: a header naming the path column among
// others, numbers and text, RFC 4180 quoting. Every separator and the
// compressed file give the same tree.
TEST(CsvReader, ColumnsQuotingAndSeparators) {
    TempDir d;
    const std::string csv =
        "owner,path,bytes,files\r\n"
        "ann,data/a.txt,100,1\r\n"
        "bob,\"data/with, comma\",20,1\r\n"
        "\"say \"\"hi\"\"\",\"data/two\nlines\",3,\r\n"
        "\r\n"
        "ann,data/sub,1000,\r\n"  // a folder given before its contents: its own size
        "cy,data/sub/deep/x,7,5\r\n"
        "dee,other/y,\"5\",2";  // unended last record, a quoted number
    const std::string path = d.write("t.csv", csv);
    Table t(path);
    EXPECT_EQ(t.err, "");
    ASSERT_EQ(t.result, 10);
    const std::map<std::string, float> bytes{{"", 1135},
                                             {"data/", 1130},
                                             {"data/a.txt", 100},
                                             {"data/with, comma", 20},
                                             {"data/two\nlines", 3},
                                             {"data/sub/", 1007},
                                             {"data/sub/deep/", 7},
                                             {"data/sub/deep/x", 7},
                                             {"other/", 5},
                                             {"other/y", 5}};
    EXPECT_EQ(t.numbers("bytes"), bytes);
    // An empty cell gives nothing: the folder holds the sum of its contents.
    EXPECT_EQ(t.numbers("files").at("data/sub/"), 5.0f);
    EXPECT_EQ(t.numbers("files").at(""), 9.0f);
    const std::map<std::string, std::string> owners{
        {"data/a.txt", "ann"}, {"data/with, comma", "bob"}, {"data/two\nlines", "say \"hi\""},
        {"data/sub/", "ann"},  {"data/sub/deep/x", "cy"},   {"other/y", "dee"}};
    EXPECT_EQ(t.texts("owner"), owners);
    EXPECT_EQ(t.t.find_column_of<float>("bytes")->get_property(meta::unit), meta::bytes);
    EXPECT_EQ(t.t.find_column_of<float>("bytes")->get_property(meta::aggregate), meta::sum);
    EXPECT_EQ(t.t.find_column_of<float>("files")->get_property(meta::unit), "");

    auto with = [&](char sep) {
        std::string s = csv;
        for (char& c : s)
            if (c == ',') c = sep;
        // The field holding a comma keeps it.
        const size_t at = s.find(std::string("with") + sep);
        s[at + 4] = ',';
        return s;
    };
    const std::string tsv = d.write("t.tsv", with('\t'));
    const std::string semicolons = d.write("t.txt", with(';'));
    ASSERT_EQ(testing_support::run({"gzip", "-k", path}).status, 0);
    for (const std::string& other : {tsv, semicolons, path + ".gz"}) {
        SCOPED_TRACE(other);
        Table o(other);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.numbers("bytes"), bytes);
        EXPECT_EQ(o.texts("owner"), owners);
    }
    // Found by the header, whatever the name, and by the extension.
    EXPECT_EQ(readers_for(semicolons).at(0)->format(), "CSV");
    EXPECT_EQ(readers_for(path + ".gz").at(0)->format(), "CSV");
    const std::string headless = d.write("h.tsv", "");
    EXPECT_EQ(readers_for(headless).at(0)->format(), "CSV");
}

// Folder sums of whole numbers (summed in one pass over the rows), of
// fractions and of magnitudes past 2^53 (summed child by child) follow the
// same rules: a folder's total given after its contents stays, one given
// before is its own and its contents add to it, an empty cell gives nothing.
TEST(CsvReader, FolderSumsOfWholeNumbersAndFractionsFollowTheSameRules) {
    TempDir d;
    const std::string path = d.write("sums.csv",
                                     "path,w,f,big\n"
                                     "a/x,3,0.5,9007199254740992\n"
                                     "a/y,-0,0.25,1\n"
                                     "a,10,1.5,\n"
                                     "b/z,,2,1\n"
                                     "b,-7,,\n"
                                     "c/,5,0.5,2\n"
                                     "c/q,4,0.125,3\n");
    Table t(path);
    EXPECT_EQ(t.err, "");
    const std::map<std::string, float> w{{"", 12},   {"a/", 10}, {"a/x", 3}, {"a/y", 0},
                                         {"b/", -7}, {"b/z", 0}, {"c/", 9},  {"c/q", 4}};
    const std::map<std::string, float> f{{"", 4.125f},   {"a/", 1.5f},   {"a/x", 0.5f},
                                         {"a/y", 0.25f}, {"b/", 2},      {"b/z", 2},
                                         {"c/", 0.625f}, {"c/q", 0.125f}};
    EXPECT_EQ(t.numbers("w"), w);
    EXPECT_EQ(t.numbers("f"), f);
    const auto big = t.numbers("big");
    EXPECT_EQ(big.at(""), static_cast<float>(9007199254740992.0 + 1 + 1 + 5));
    EXPECT_EQ(big.at("c/"), 5.0f);
    EXPECT_EQ(big.at("b/"), 1.0f);
}

// Reserved and repeated names stay apart; the preferred path column wins.
TEST(CsvReader, ColumnNames) {
    TempDir d;
    Table t(d.write("names.csv",
                    "name,type,PATH,size,size,depth,,$filter\n"
                    "n1,t1,a/b,1,2,3,4,5\n"));
    EXPECT_EQ(t.err, "");
    ASSERT_EQ(t.result, 3);
    EXPECT_EQ(t.texts("name_attr").at("a/b"), "n1");
    EXPECT_EQ(t.texts("type_attr").at("a/b"), "t1");
    EXPECT_EQ(t.numbers("size").at("a/b"), 1.0f);
    EXPECT_EQ(t.numbers("size_attr").at("a/b"), 2.0f);
    EXPECT_EQ(t.numbers("depth_attr").at("a/b"), 3.0f);
    EXPECT_EQ(t.numbers("column 7").at("a/"), 4.0f);
    EXPECT_EQ(t.numbers("_$filter").at("a/b"), 5.0f);
    EXPECT_EQ(t.t.find_column_of<float>("type"), nullptr);
}

// Each bad record is named by file and line and what was expected, and
// skipped; what was read stays.
TEST(CsvReader, BadInputsAreNamedAndReadingGoesOn) {
    TempDir d;
    const std::string path = d.write("bad.csv",
                                     "path,size,note\n"
                                     "a/x,1,fine\n"
                                     "a/y,2\n"
                                     "a/z,3,one,two\n"
                                     ",4,empty path\n"
                                     "a/../etc,5,climbs\n"
                                     "a/x,6,again\n"
                                     "a/w,lots,text in a number\n"
                                     "/abs/v,7,absolute\n"
                                     "a/u,1e300,too big\n"
                                     "\"a/\"\"q\"\"\",8,\"quoted\n"
                                     "over two lines\"\n"
                                     "b/last,9,\"never closed\n"
                                     "b/lost,10,x\n");
    Table t(path);
    const std::string f = path + ":";
    EXPECT_EQ(t.err, f + "3: 2 fields where the header names 3; skipped\n" + f +
                         "4: 4 fields where the header names 3; skipped\n" + f +
                         "5: an empty path\n" + f + "6: \"..\" in the path a/../etc\n" + f +
                         "7: a/x is listed again (first on line 2); the first size stays\n" + f +
                         "8: \"lots\" in the column size is not a number; left empty\n" + f +
                         "9: an absolute path among relative ones: /abs/v; both are read from "
                         "the same root\n" +
                         f + "10: 1e300 in the column size is out of range; left empty\n" + f +
                         "13: a quoted field is not closed at the end of the file; the record "
                         "is skipped\n");
    const std::map<std::string, float> sizes{{"", 16},    {"a/", 9},    {"a/x", 1}, {"a/w", 0},
                                             {"abs/", 7}, {"abs/v", 7}, {"a/u", 0}, {"a/\"q\"", 8}};
    EXPECT_EQ(t.numbers("size"), sizes);
    EXPECT_EQ(t.texts("note").at("a/\"q\""), "quoted\nover two lines");
    EXPECT_EQ(t.texts("note").at("a/x"), "fine");

    // Without a path column nothing is read, and the message says which
    // names would do.
    Table no_path(d.write("np.csv", "size,owner\n1,ann\n"));
    EXPECT_EQ(no_path.result, 1);
    EXPECT_EQ(no_path.err, d / "np.csv" +
                               ":1: the header names no path column (expected one of path, "
                               "file, filename, prefix, key, name); nothing is read\n");

    // A line of 10 MB (a quote opened and never closed, or no line ends at
    // all) is skipped up to the next line end; the lines after it are read.
    std::string huge = "path,size\nbefore,1\nx,\"";
    huge.append(size_t{10} << 20, 'y');
    huge += "\nafter,2\n";
    Table big(d.write("big.csv", huge));
    EXPECT_EQ(big.err, d / "big.csv" +
                           ":3: a record longer than 1 MiB (a quote never closed?); skipped up "
                           "to the next line end\n");
    const std::map<std::string, float> kept{{"", 3}, {"before", 1}, {"after", 2}};
    EXPECT_EQ(big.numbers("size"), kept);

    Table missing(d / "missing.csv");
    EXPECT_EQ(missing.err, "Cannot read " + d / "missing.csv" + ": No such file or directory\n");
    EXPECT_EQ(missing.result, 1);
}

// The README's example of a cluster file system: the engine's aggregate by
// path prefix and the scanner's listing of every file read three levels
// deep give the same tree and the same sums.
TEST(CsvReader, AggregateOfAClusterListingMatchesTheListing) {
    const std::string dir = std::string(LUMARA_TEST_DATA) + "/cluster/";
    Table aggregate(dir + "by_prefix.csv");
    Table files(dir + "files.csv", 3);
    EXPECT_EQ(aggregate.err, "");
    EXPECT_EQ(files.err, "");
    ASSERT_EQ(aggregate.result, 1 + 1 + 4 + 16);
    EXPECT_EQ(aggregate.numbers("bytes"), files.numbers("size"));
    EXPECT_EQ(aggregate.numbers("files"), files.numbers("items"));
    EXPECT_EQ(files.numbers("items").at(""), 400.0f);
    EXPECT_EQ(readers_for(dir + "by_prefix.csv").at(0)->format(), "CSV");
}

TEST(CsvReader, FirstBytes) {
    EXPECT_TRUE(looks_like_csv("path,size\n"));
    EXPECT_TRUE(looks_like_csv("size\t\"Path\"\r\n1\ta"));
    EXPECT_TRUE(looks_like_csv("bytes;prefix"));
    EXPECT_FALSE(looks_like_csv("path\n"));              // no separator
    EXPECT_FALSE(looks_like_csv("size,owner\npath,1"));  // no path column in the first line
    EXPECT_FALSE(looks_like_csv("4096\t./path\n"));
    EXPECT_FALSE(looks_like_csv("{\"name\": \"path\", \"x\": 1}"));
}

}  // namespace
}  // namespace lumara
