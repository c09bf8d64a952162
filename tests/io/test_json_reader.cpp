/*
 * Runs the readers of disk-usage exports and of JSON hierarchies over small, huge, damaged, very
 * deep and compressed documents, and checks the tree, the node count and the messages they leave.
 * A test writes its text to a temporary folder and loads it through Loaded, which captures stderr
 * and validates the tree. Expected results are either worked out while the text is built or come
 * from a second route: the compressed copy, the other parsing mode, the compact text or the JSON
 * library itself. Where two loads must agree in full, everything() turns both trees into text for
 * comparison.
 */
#include <gtest/gtest.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "io/json_reader.h"
#include "io/memory_guard.h"
#include "io/tree_reader.h"
#include "table/units.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::capture_stderr;
using testing_support::TempDir;

// One finished load: the tree, the number the reader returned and what it wrote to stderr. The
// work is done in the constructor, so a Loaded can be inspected at once.
struct Loaded {
    tree t;
    int result = 0;
    std::string err;
    Loaded(const std::function<int(tree&)>& read) {
        err = capture_stderr([&] { result = read(t); });
        // Holds for damaged input too: a load that stops early must still leave a consistent tree.
        EXPECT_EQ(t.validate(), "");
    }
    // Every node's value in `column` by its path of names from the root.
    std::map<std::string, float> values(const std::string& column) const {
        std::map<std::string, float> out;
        auto& name = *t.find_column_of<std::string>("name");
        auto* c = t.find_column_of<float>(column);
        EXPECT_NE(c, nullptr) << column;
        // EXPECT_NE lets the test go on, so a missing column must return here before it is
        // dereferenced.
        if (!c) return out;
        for (unsigned n = 0; n < t.node_count(); ++n) {
            std::string path;
            // Climbs from the node to the root, putting each name in front of what was gathered.
            for (unsigned k = n; k != 0; k = t.parent[k]) path = std::string(name[k]) + path;
            out[path] = (*c)[n];
        }
        return out;
    }
    // Gives the first node with this name in node order. When there is none the test is marked as
    // failed and 0 comes back, so callers can still index a column with it.
    unsigned node_named(const std::string& name) const {
        auto& c = *t.find_column_of<std::string>("name");
        for (unsigned n = 0; n < t.node_count(); ++n)
            if (c[n] == name) return n;
        ADD_FAILURE() << "no node " << name;
        return 0;
    }
};

// Loads an export with the options at their defaults apart from the hard-link setting.
Loaded ncdu(const std::string& path, bool hardlinks_once = true) {
    return Loaded([&](tree& t) { return read_ncdu_tree(path, t, {hardlinks_once}); });
}
Loaded hierarchy(const std::string& path) {
    return Loaded([&](tree& t) { return read_json_hierarchy(path, t); });
}

// A scan of /data: a file hard-linked twice in one folder and once more on
// another device (same inode number), an unreadable folder, an excluded one.
const char* const export_text =
    R"([1, 2, {"progname": "ncdu", "progver": "1.18", "timestamp": 1700000000},
[{"name": "/data", "asize": 4096, "dsize": 4096, "dev": 7, "ino": 1, "mtime": 1600000000},
  {"name": "a.txt", "asize": 100, "dsize": 4096, "ino": 2, "mtime": 1650000000},
  {"name": "link1", "asize": 1000, "dsize": 4096, "ino": 9, "hlnkc": true, "nlink": 3},
  [{"name": "sub", "asize": 10, "dsize": 0, "ino": 3},
    {"name": "link2", "asize": 1000, "dsize": 4096, "ino": 9, "hlnkc": true, "nlink": 3},
    {"name": "fifo", "notreg": true, "ino": 4}],
  [{"name": "other", "dev": 8, "ino": 1, "asize": 1},
    {"name": "link3", "asize": 1000, "dsize": 4096, "ino": 9, "hlnkc": true}],
  [{"name": "locked", "asize": 5, "read_error": true, "ino": 5}],
  {"name": "mnt", "excluded": "otherfs"},
  {"name": "cache", "excluded": "pattern", "asize": 0}
]]
)";

// The same export is read plain and compressed and must give the same eleven nodes. Device numbers
// are inherited from the enclosing folder: link1 and link2 are both inode 9 on device 7, so the
// second counts 0, while link3 lies under device 8 and counts in full.
TEST(NcduReader, ReadsAnExportCountingHardLinksOnce) {
    TempDir d;
    const std::string path = d.write("scan.ncdu", export_text);
    // The -k keeps the plain file, which is needed for the first pass and again after the loop.
    ASSERT_TRUE(testing_support::run({"gzip", "-k", path}).status == 0);
    for (const std::string& file : {path, path + ".gz"}) {
        SCOPED_TRACE(file);
        Loaded l = ncdu(file);
        EXPECT_EQ(l.err, "");
        ASSERT_EQ(l.result, 11);
        // Folder values are sums over what lies below them plus their own size: "other/" is 1 +
        // 1000, and the root adds up to 6212.
        const std::map<std::string, float> sizes{{"", 4096 + 100 + 1000 + 10 + 1 + 1000 + 5},
                                                 {"a.txt", 100},
                                                 {"link1", 1000},
                                                 {"sub/", 10},
                                                 {"sub/link2", 0},
                                                 {"sub/fifo", 0},
                                                 {"other/", 1001},
                                                 {"other/link3", 1000},
                                                 {"locked/", 5},
                                                 {"mnt", 0},
                                                 {"cache", 0}};
        EXPECT_EQ(l.values("size"), sizes);
        // Four entries count towards the root: /data itself, a.txt, link1 and link3. link2 is the
        // repeated link, which also leaves "sub/" at 0.
        EXPECT_EQ(l.values("dsize").at(""), 4096.0f * 4);
        EXPECT_EQ(l.values("dsize").at("sub/"), 0.0f);
        // A folder's name gets a slash appended, the root's included.
        EXPECT_EQ((*l.t.find_column_of<std::string>("name"))[0], "/data/");
        for (const char* c : {"size", "dsize"}) {
            EXPECT_EQ(l.t.find_column_of<float>(c)->get_property(meta::unit), meta::bytes);
            EXPECT_EQ(l.t.find_column_of<float>(c)->get_property(meta::aggregate), meta::sum);
        }
        auto* mtime = l.t.find_column_of<float>("mtime");
        ASSERT_NE(mtime, nullptr);
        EXPECT_EQ(mtime->get_property(meta::user_type), meta::unix_time);
        // Floats of this size are 128 apart, and 1650000000 is a multiple of 128, so the time is
        // held exactly.
        EXPECT_EQ((*mtime)[l.node_named("a.txt")], 1650000000.0f);

        // Excluded entries are noted in the same way as the unreadable folder, which makes three.
        ASSERT_EQ(l.t.read_error_count(), 3u);
        EXPECT_EQ(*l.t.read_error(l.node_named("locked/")), "cannot read: read error in the scan");
        EXPECT_EQ(*l.t.read_error(l.node_named("mnt")), "excluded: otherfs");
        EXPECT_EQ(*l.t.read_error(l.node_named("cache")), "excluded: pattern");
    }
    // With the setting off every link counts.
    EXPECT_EQ(ncdu(path, false).values("size").at("sub/link2"), 1000.0f);
    // Found by its first bytes, compressed or not, ahead of the other readers.
    EXPECT_EQ(readers_for(path + ".gz").at(0)->format(), "disk-usage export");
    EXPECT_EQ(readers_for(path).at(0)->format(), "disk-usage export");
}

// A large export whose first entries are longer than the rest, so that
// more rows come than the first piece suggests: every row keeps its values
// through the reading's change of memory and the growth past it.
TEST(NcduReader, ReadsALargeExportWithLongEntriesFirst) {
    constexpr unsigned folders = 600, files = 1000;
    // The root is node 0; every folder is followed directly by its files, so sizes and mtimes can
    // be indexed by node number.
    std::string text = R"([1,2,{"progname":"x"},[{"name":"/r","asize":1})";
    std::vector<double> sizes{0};  // by node, as read: own sizes summed below
    // -1 stands for a node without an mtime, whose cell must be undefined in the column.
    std::vector<float> mtimes{-1};
    for (unsigned f = 0; f < folders; ++f) {
        // The folder's node number, taken before its own size is pushed, so that its files can be
        // added to it below.
        const unsigned folder = static_cast<unsigned>(sizes.size());
        text += R"(,[{"name":"d)" + std::to_string(f) + R"(","asize":4096})";
        sizes.push_back(4096);
        mtimes.push_back(-1);
        for (unsigned k = 0; k < files; ++k) {
            const double size = (f * files + k) % 100003;
            // The first folder's names are long.
            const std::string name = (f == 0 ? std::string(20, 'x') : "f") + std::to_string(k);
            text += R"(,{"name":")" + name + R"(","asize":)" + std::to_string(size);
            // Two files in three go without an mtime, so defined and undefined cells alternate
            // through the whole column.
            if (k % 3 == 0) text += R"(,"mtime":)" + std::to_string(k);
            text += "}";
            sizes.push_back(size);
            sizes[folder] += size;
            mtimes.push_back(k % 3 == 0 ? static_cast<float>(k) : -1);
        }
        // Done after the folder's last file, when its sum is complete.
        sizes[0] += sizes[folder];
        text += "]";
    }
    text += "]]";
    TempDir d;
    Loaded l = ncdu(d.write("large.ncdu", text));
    EXPECT_EQ(l.err, "");
    // Must be an ASSERT: the loop below indexes the columns up to sizes.size().
    ASSERT_EQ(l.result, static_cast<int>(sizes.size()));
    const auto& size = *l.t.find_column_of<float>("size");
    const auto& mtime = *l.t.find_column_of<float>("mtime");
    const auto& name = *l.t.find_column_of<std::string>("name");
    unsigned wrong = 0;
    for (unsigned n = 0; n < sizes.size(); ++n) {
        // Sums are gathered in doubles, which hold these whole numbers exactly, and are rounded to
        // float once for the comparison.
        const bool ok = size[n] == static_cast<float>(sizes[n]) &&
                        mtime.is_defined(n) == (mtimes[n] >= 0) &&
                        (mtimes[n] < 0 || mtime[n] == mtimes[n]) && name.is_defined(n);
        // Counts each wrong node but reports the first four, so a general failure does not flood
        // the log.
        if (!ok && ++wrong < 5) ADD_FAILURE() << "node " << n << " " << name[n];
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(name[sizes.size() - 1], "f999");
    // Node 0 is the root, 1 is d0 and 2 to 1001 are its files, so d1 is node 1002.
    EXPECT_EQ(name[files + 2], "d1/");
}

// A large export of names mostly too long for a text's slot, several
// megabytes of them: read from the plain file (memory made ready ahead from
// the first piece's names) and from its compressed copy (no estimate), the
// trees are the same and every name is whole.
TEST(NcduReader, LongNamesAcrossManyMegabytes) {
    constexpr unsigned files = 300000;
    std::string text = R"([1,2,{"progname":"x"},[{"name":"/r","asize":1},[{"name":"d","asize":2})";
    std::vector<std::string> names;
    for (unsigned k = 0; k < files; ++k) {
        // 1 to 40 bytes, short ones now and then.
        std::string name = "n" + std::to_string(k);
        // resize cuts or pads: k = 5 gives "n5ffff" (6 bytes), k = 1 gives "n1bbbbbbb" (9 bytes).
        // Every fifth name has 1 to 7 bytes, the others 8 to 40. Cut names may repeat, so the
        // check goes by node number and not by name.
        name.resize(k % 5 == 0 ? 1 + k % 7 : 8 + k % 33, static_cast<char>('a' + k % 26));
        names.push_back(name);
        text += R"(,{"name":")" + name + R"(","asize":)" + std::to_string(k % 1000) + "}";
    }
    text += "],{\"name\":\"last\",\"asize\":3}]]";
    TempDir d;
    const std::string path = d.write("long.ncdu", text);
    ASSERT_TRUE(testing_support::run({"gzip", "-k", path}).status == 0);
    Loaded plain = ncdu(path), packed = ncdu(path + ".gz");
    for (const Loaded* l : {&plain, &packed}) {
        EXPECT_EQ(l->err, "");
        // The files, and besides them the root, the folder "d" and the entry "last".
        ASSERT_EQ(l->result, static_cast<int>(files) + 3);
        const auto& name = *l->t.find_column_of<std::string>("name");
        unsigned wrong = 0;
        // Nodes 0 and 1 are the root and the folder, so file k is node k + 2.
        for (unsigned k = 0; k < files; ++k)
            if (name[k + 2] != names[k] && ++wrong < 5)
                ADD_FAILURE() << "node " << k + 2 << ": " << name[k + 2];
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(name[1], "d/");
        EXPECT_EQ(name[files + 2], "last");
    }
    const auto& a = plain.t.find_column_of<float>("size")->values;
    const auto& b = packed.t.find_column_of<float>("size")->values;
    // Compared as a bool, since printing both columns of 300003 values would bury the failure.
    EXPECT_TRUE(a == b);
    // The folder: its own 2 and 300 times 0 + 1 + ... + 999.
    EXPECT_EQ(a[1], static_cast<float>(2.0 + 300.0 * 499500.0));
}

// Bad inputs stop the reading at a byte offset named in the message, keep
// what was read before, and never crash.
TEST(JsonReaders, BadInputsKeepWhatWasRead) {
    // These are 58 bytes, the base of the offsets below. With "," added the text ends at byte 59;
    // with the start of the entry "g" added, its value begins at byte 79.
    const std::string head = R"([1,0,{"progname":"x"},[{"name":"r"},{"name":"f","asize":3})";
    struct Case {
        const char* what;
        bool export_format;
        std::string text;
        std::string message;  // after "FILE: byte "
        int nodes;
    };
    const std::vector<Case> cases{
        {"truncated", true, head + ",", "59: the JSON ends early (the file is cut short)\n", 2},
        {"NaN", true, head + R"(,{"name":"g","asize":NaN}]])",
         "79: not a JSON value (NaN and infinities are not read)\n", 3},
        {"infinity", true, head + R"(,{"name":"g","dsize":-Infinity}]])",
         "80: not a JSON value (NaN and infinities are not read)\n", 3},
        {"too big for a double", true, head + R"(,{"name":"g","asize":1e400}]])",
         "79: Number too big to be stored in double.\n", 3},
        {"too big for the column", false, R"({"name":"r","value":1e300,"children":[{"w":2}]})",
         "25: \"value\" 1.0000000000000001e+300 is out of range\n", 2},
        {"negative size", true, head + R"(,{"name":"g","asize":-4}]])",
         "81: \"asize\" -4 is out of range\n", 3},
        {"another major version", true, R"([2,0,{"progname":"x"},[{"name":"r"}]])",
         "2: major version 2 of the disk-usage export is not read (only 1)\n", 1},
        {"an object for an export", true, R"({"name":"r"})",
         "0: not a disk-usage export: it does not start with an array\n", 1},
        {"a number for an export", true, "5",
         "1: not a disk-usage export: it does not start with an array\n", 1},
        {"an array for a hierarchy", false, R"([{"name":"r"}])",
         "0: not a hierarchy: it does not start with an object\n", 1},
        {"scalar children", false, R"({"name":"r","children":[1,{"name":"c"}]})",
         "25: a child that is not an object; skipped\n", 2},
        {"text after numbers", false, R"({"children":[{"k":1},{"k":"x"}]})",
         "29: \"k\" holds both numbers and text; the value is skipped\n", 3},
        {"trailing bytes", false, R"({"name":"r"} x)",
         "13: more after the end of the JSON value; not read\n", 1},
    };
    TempDir d;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = d.write("bad.json", c.text);
        Loaded l = c.export_format ? ncdu(path) : hierarchy(path);
        // The whole of stderr is compared, so a second message would fail the case as well.
        EXPECT_EQ(l.err, path + ": byte " + c.message);
        EXPECT_EQ(l.result, c.nodes);
    }
    // The size read before the damage stays and is summed.
    Loaded cut = ncdu(d.write("cut.json", head + ","));
    // The root gives no size of its own, so its 3 is the sum over the one file read before the
    // cut.
    EXPECT_EQ(cut.values("size").at(""), 3.0f);
}

// A million levels deep: read without recursion, cut short or closed.
TEST(JsonReaders, AMillionLevelsDeep) {
    constexpr int depth = 1000000;
    TempDir d;
    std::string deep = R"([1,0,{"progname":"x"},)";
    // Each folder opens an array that is not closed, so a million of them are still open when the
    // text ends and have to be wound up by the reader.
    for (int i = 0; i < depth; ++i) deep += R"([{"name":"d","asize":1},)";
    deep += R"({"name":"f","asize":1})";
    const std::string cut_path = d.write("deep.ncdu", deep);
    Loaded cut = ncdu(cut_path);
    EXPECT_EQ(cut.result, depth + 1);
    // Each of the million folders and the file has size 1, and the root must hold the full sum
    // although the input was cut.
    EXPECT_EQ((*cut.t.find_column_of<float>("size"))[0], depth + 1.0f);
    // Checks the file and the offset, which is the text's full length; the wording after it is
    // left open.
    EXPECT_NE(cut.err.find(cut_path + ": byte " + std::to_string(deep.size()) + ": "),
              std::string::npos);

    std::string objects;
    for (int i = 0; i < depth; ++i) objects += R"({"value":1,"children":[)";
    // Closing the innermost object first gives an empty "children" array at the bottom, which adds
    // no node, so there are exactly as many nodes as objects.
    for (int i = 0; i < depth; ++i) objects += "]}";
    Loaded closed = hierarchy(d.write("deep.json", objects));
    EXPECT_EQ(closed.err, "");
    EXPECT_EQ(closed.result, depth);
}

// Everything a load leaves: the links, every column's values (floats by
// their bits) and defined flags, the notes of read errors.
std::string everything(const tree& t) {
    std::string out = std::to_string(t.node_count()) + " nodes\n";
    for (unsigned n = 0; n < t.node_count(); ++n) {
        // Parent, first child and next sibling together fix the shape and the order of the tree.
        out += std::to_string(t.parent[n]) + " " + std::to_string(t.first_child(n)) + " " +
               std::to_string(t.next_sibling(n));
        if (const std::string* why = t.read_error(n)) out += " " + *why;
        out += "\n";
    }
    // Columns are written in index order with their names, so two trees with the same columns in
    // another order differ.
    for (size_t i = 0; i < t.column_count(); ++i) {
        const column* c = t.get_column(i);
        out += c->name + ":";
        for (unsigned n = 0; n < t.node_count(); ++n) {
            // The value follows even when the cell is marked undefined, so leftovers in such cells
            // have to agree too.
            out += c->is_defined(n) ? " " : " -";
            if (auto* f = dynamic_cast<const column_of<float>*>(c)) {
                // The bit pattern tells apart values that print alike or compare equal, such as 0
                // and -0, and matches a NaN with itself.
                uint32_t bits;
                std::memcpy(&bits, &f->values[n], 4);
                out += std::to_string(bits);
            } else {
                out += c->get_value_string(n);
            }
        }
        out += "\n";
    }
    return out;
}

// Parsed on a second thread or on the reading one, an export loads the same
// tree with the same messages at the same byte offsets: sound, damaged,
// stopped by what it holds, a million levels deep, and large enough to cross
// many of the batches the parse hands over, with complaints spread through
// it, a name longer than a batch and a compressed copy damaged in the
// middle.
TEST(NcduReader, ParsedBesideOrInLineTheSame) {
    // The same opening as in the bad-input test, so each small case fails or complains after two
    // entries have been read.
    const std::string head = R"([1,0,{"progname":"x"},[{"name":"r"},{"name":"f","asize":3})";
    std::vector<std::pair<std::string, std::string>> cases{
        {"sound", export_text},
        {"cut", head + ","},
        {"NaN", head + R"(,{"name":"g","asize":NaN}]])"},
        {"too big", head + R"(,{"name":"g","asize":1e400}]])"},
        {"out of range", head + R"(,{"name":"g","asize":-4,"mtime":1e39,"ino":1.5}]])"},
        {"another version", R"([2,0,{"progname":"x"},[{"name":"r"}]])"},
        {"an object", R"({"name":"r"})"},
        {"misplaced values", head + R"(,3,"s",null,true,[[1]],{"name":"d","excluded":true}]])"},
        {"no folder", R"([1,0,{"progname":"x"}])"},
        {"trailing", head + "]] x"},
    };
    // 200 folders of 500 files, with one extra file of a very long name in folder 100. Inode
    // numbers are repeated in each folder and devices go by f % 3, so the hard links of folder 0
    // turn up again in folders 3, 6 and so on. File 250 of each folder has the mtime -1.
    std::string big = R"([1,2,{"progname":"x"},[{"name":"/r","asize":1})";
    for (unsigned f = 0; f < 200; ++f) {
        big += R"(,[{"name":"d)" + std::to_string(f) + R"(","asize":4096,"dev":)" +
               std::to_string(f % 3) + "}";
        for (unsigned k = 0; k < 500; ++k) {
            big += R"(,{"name":"f)" + std::to_string(k) + R"(","asize":)" +
                   std::to_string(k * 7 % 1000) + R"(,"dsize":)" + std::to_string(k % 5 * 4096) +
                   R"(,"ino":)" + std::to_string(k) + (k % 7 == 0 ? R"(,"hlnkc":true)" : "") +
                   R"(,"mtime":)" + (k == 250 ? std::string("-1") : std::to_string(k)) + "}";
        }
        if (f == 100) big += R"(,{"name":")" + std::string(300000, 'n') + R"(","asize":2.5})";
        big += "]";
    }
    cases.emplace_back("large", big + "]]");
    // Without the closing brackets: the same volume of events, but ending in an error.
    cases.emplace_back("large, cut", big);
    std::string deep = R"([1,0,{"progname":"x"},)";
    for (int i = 0; i < 1000000; ++i) deep += R"([{"name":"d","asize":1},)";
    cases.emplace_back("a million levels deep, cut", deep + R"({"name":"f","asize":-1})");
    TempDir d;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        const std::string path = d.write("e" + std::to_string(i) + ".json", cases[i].second);
        // Depth 0 sets no limit. Depth 2 keeps the root and two levels below it, which leaves 3 of
        // the 1000001 nodes of the deep export.
        for (unsigned depth : {0u, 2u}) {
            ncdu_options beside, here;
            // The two option sets differ in parse_beside alone, so a difference between the trees
            // can be put down to where the parsing ran.
            beside.depth = here.depth = depth;
            beside.parse_beside = true;
            here.parse_beside = false;
            Loaded a([&](tree& t) { return read_ncdu_tree(path, t, beside); });
            Loaded b([&](tree& t) { return read_ncdu_tree(path, t, here); });
            EXPECT_EQ(a.err, b.err);
            EXPECT_EQ(a.result, b.result);
            EXPECT_TRUE(everything(a.t) == everything(b.t));
            if (cases[i].first == "large") {
                // Two loads that both stopped at the start would also be equal; the count shows
                // that the large export was really read.
                EXPECT_GT(a.result, depth ? 200 : 100000);
            }
            if (cases[i].first.starts_with("a million")) {
                EXPECT_EQ(a.result, depth ? 3 : 1000001);
            }
        }
    }
    // The compressed export damaged in its middle: the stream's failure
    // comes between events.
    const std::string whole = d.write("big.json", big + "]]");
    ASSERT_TRUE(testing_support::run({"gzip", "-k", whole}).status == 0);
    std::string packed;
    {
        std::ifstream in(whole + ".gz", std::ios::binary);
        packed.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The middle breaks the compressed data itself. Six bytes from the end is the trailer's check
    // sum, so there the failure comes after the whole text has been decoded.
    for (size_t at : {packed.size() / 2, packed.size() - 6}) {
        std::string damaged = packed;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x55);
        const std::string path = d.write("damaged.json.gz", damaged);
        ncdu_options beside, here;
        beside.parse_beside = true;
        here.parse_beside = false;
        Loaded a([&](tree& t) { return read_ncdu_tree(path, t, beside); });
        Loaded b([&](tree& t) { return read_ncdu_tree(path, t, here); });
        // Without this, two loads that both missed the damage would pass the comparisons below.
        EXPECT_NE(a.err, "");
        EXPECT_EQ(a.err, b.err);
        EXPECT_TRUE(everything(a.t) == everything(b.t));
    }
}

// Blanks anywhere between tokens, in runs of every length (one longer than
// the reader's pieces, one filling a piece to its last byte) and of all four
// kinds, plain and compressed: the same tree as the compact text, and a
// complaint at the end names the same byte as in the spread text.
TEST(JsonReaders, BlanksBetweenTokensReadAsCompact) {
    std::string entries;
    for (unsigned k = 0; k < 3000; ++k)
        entries += R"(,{"name":"f)" + std::to_string(k) + R"(","asize":)" + std::to_string(k) + "}";
    // The one faulty value stands in the last entry, so its offset is right only if the reader
    // counted each blank before it.
    const std::string compact_export =
        R"([1,2,{"progname":"x"},[{"name":"/r","asize":1},[{"name":"d"})" + entries +
        R"(],{"name":"g","asize":-4}]])";
    std::string children;
    for (unsigned k = 0; k < 3000; ++k)
        children +=
            R"({"name":"c)" + std::to_string(k) + R"(","value":)" + std::to_string(k) + "},";
    const std::string compact_hierarchy =
        R"({"name":"r","children":[)" + children + R"({"name":"last","value":1e300}]})";

    // After every '[', '{', ',' and ':' outside strings, a run of blanks.
    constexpr size_t piece = size_t{64} << 10;
    // Returns the text with blanks put in after its separators. Strings are left alone, and
    // numbers stay in one piece because no blank goes inside them. The first character is a
    // bracket or a brace, so looking at text[i - 1] for a quote is within bounds.
    auto spread = [&](const std::string& text) {
        std::string out;
        bool in_string = false;
        unsigned run = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            out += c;
            if (c == '"' && text[i - 1] != '\\') in_string = !in_string;
            if (in_string || (c != '[' && c != '{' && c != ',' && c != ':')) continue;
            ++run;
            // Runs of 0 to 6 blanks by turns, apart from the two special ones.
            size_t blanks = run % 7;
            if (run == 500) blanks = piece + 100;
            // Pads the output to exactly two pieces, so that the next token starts on a piece
            // boundary. The size test keeps the subtraction from wrapping around.
            if (run == 900 && out.size() < 2 * piece)
                blanks = 2 * piece - out.size();  // up to a piece's last byte
            // The starting kind moves with run: the fifth run is newline, carriage return, tab,
            // space, newline.
            for (size_t b = 0; b < blanks; ++b) out += " \n\r\t"[(b + run) % 4];
        }
        return out;
    };
    TempDir d;
    for (bool is_export : {true, false}) {
        SCOPED_TRACE(is_export ? "export" : "hierarchy");
        const std::string compact = is_export ? compact_export : compact_hierarchy;
        const std::string wide = spread(compact);
        // Makes sure the spread text is long enough to cross the reader's pieces at all.
        ASSERT_GT(wide.size(), 2 * piece);
        auto read = [&](const std::string& path) {
            return is_export ? ncdu(path) : hierarchy(path);
        };
        const std::string kind = is_export ? "export" : "hierarchy";
        const std::string compact_path = d.write(kind + "-compact.json", compact);
        const std::string wide_path = d.write(kind + "-wide.json", wide);
        ASSERT_TRUE(testing_support::run({"gzip", "-k", wide_path}).status == 0);
        Loaded a = read(compact_path), b = read(wide_path), c = read(wide_path + ".gz");
        // The export has the root, "d", 3000 files and "g"; the hierarchy has its root, 3000
        // children and "last".
        EXPECT_EQ(a.result, is_export ? 3003 : 3002);
        const std::string last = is_export ? "-4" : "1e300";
        // The complaint names the byte after the number, so the expected offset is found by
        // searching from the end of the text.
        const size_t after = wide.rfind(last) + last.size();
        const std::string message = is_export
                                        ? R"("asize" -4 is out of range)"
                                        : R"("value" 1.0000000000000001e+300 is out of range)";
        EXPECT_EQ(a.err, compact_path + ": byte " +
                             std::to_string(compact.rfind(last) + last.size()) + ": " + message +
                             "\n");
        EXPECT_EQ(b.err, wide_path + ": byte " + std::to_string(after) + ": " + message + "\n");
        // Offsets count bytes of the decompressed text, so the compressed copy must name the same
        // byte as the plain one.
        EXPECT_EQ(c.err, wide_path + ".gz: byte " + std::to_string(after) + ": " + message + "\n");
        EXPECT_TRUE(everything(a.t) == everything(b.t));
        EXPECT_TRUE(everything(a.t) == everything(c.t));
    }
}

// Names with escapes at every place, short and long, many times over so that
// they cross the reader's pieces anywhere: read as the JSON library reads
// them from memory. A control byte in one stops the reading where the
// library stops, keeping the entries before it.
TEST(NcduReader, EscapedNamesReadAsTheLibraryReadsThem) {
    // Collects, in document order, the strings that follow a "name" key, with their escapes
    // resolved by the library. The header's "progname" is a different key and is passed over, so
    // the list lines up with the nodes.
    struct name_collector : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, name_collector> {
        std::vector<std::string> names;
        bool name_next = false;
        bool Key(const char* k, rapidjson::SizeType n, bool) {
            name_next = std::string_view(k, n) == "name";
            return true;
        }
        bool String(const char* s, rapidjson::SizeType n, bool) {
            if (name_next) names.emplace_back(s, n);
            // Cleared after any string, so a later value under another key is not taken for a
            // name.
            name_next = false;
            return true;
        }
    };
    const std::vector<std::string> escapes{R"(\")", R"(\\)",     R"(\/)",          R"(\n)",
                                           R"(\t)", R"(\u00e9)", R"(\ud83d\ude00)"};
    std::string sound = R"([1,0,{"progname":"x"},[{"name":"r"})", damaged = sound;
    for (unsigned k = 0; k < 300; ++k) {
        // Lengths on and around 8, 16 and 32 put the escape at the edges of such blocks; 0 puts it
        // first in the name.
        for (size_t at : {0, 1, 7, 8, 15, 16, 17, 31, 33, 60}) {
            // k + at picks the escape, so over the 300 rounds every position meets each of the
            // seven. For k = 1 and at = 7 that is the second one, an escaped backslash.
            const std::string name = std::string(at, static_cast<char>('a' + k % 26)) +
                                     escapes[(k + at) % escapes.size()] + "z" + std::to_string(k);
            sound += R"(,{"name":")" + name + R"(","asize":1})";
            // The two texts differ in a single name, halfway through, which holds a raw control
            // byte after twenty letters.
            damaged += R"(,{"name":")" +
                       (k == 150 && at == 31 ? std::string(20, 'c') + '\x01' : name) +
                       R"(","asize":1})";
        }
    }
    sound += "]]";
    damaged += "]]";
    TempDir d;
    for (const std::string* text : {&sound, &damaged}) {
        SCOPED_TRACE(text == &sound ? "sound" : "damaged");
        // This stream ends at a zero byte; the text holds none, its control byte being 1.
        rapidjson::StringStream in(text->c_str());
        name_collector expected;
        const rapidjson::ParseResult parsed = rapidjson::Reader().Parse(in, expected);
        const std::string path = d.write(text == &sound ? "sound.json" : "damaged.json", *text);
        Loaded l = ncdu(path);
        if (text == &sound) {
            ASSERT_FALSE(parsed.IsError());
            EXPECT_EQ(l.err, "");
            ASSERT_EQ(l.result, static_cast<int>(expected.names.size()));
        } else {
            ASSERT_TRUE(parsed.IsError());
            // Offset and wording are taken from the library's own result, so the reader must stop
            // at the same byte for the same reason.
            EXPECT_EQ(l.err, path + ": byte " + std::to_string(parsed.Offset()) + ": " +
                                 rapidjson::GetParseError_En(parsed.Code()) + "\n");
            // The entry being named when it stopped has a node, unnamed.
            ASSERT_EQ(l.result, static_cast<int>(expected.names.size()) + 1);
        }
        const auto& name = *l.t.find_column_of<std::string>("name");
        EXPECT_EQ(name[0], "r/");
        unsigned wrong = 0;
        // Starts at 1 because the root's name has a slash appended and was checked on its own. The
        // unnamed node of the damaged text lies past the end of this list.
        for (size_t n = 1; n < expected.names.size(); ++n)
            if (name[n] != expected.names[n] && ++wrong < 5)
                ADD_FAILURE() << "node " << n << ": " << name[n];
        EXPECT_EQ(wrong, 0u);
    }
}

// A compressed document of 256 MB of entries stops, by the memory guard's
// budget, with the file named and the entries before kept: an export parsed
// in line or beside, and a hierarchy of objects.
TEST(JsonReaders, CompressedBombStopsAtTheMemoryBudget) {
    // A document described by its opening, one entry repeated many times and its closing, with the
    // reader to run on it.
    struct bomb {
        const char* name;
        const char* head;
        const char* entry;
        const char* tail;
        const char* counted;  // what the message counts
        std::function<int(const std::string&, tree&, const memory_guard&)> read;
    };
    // Hides the helper of the same name: these loads need a guard of their own and a tree made
    // inside the child.
    auto ncdu = [](bool beside) {
        return [beside](const std::string& path, tree& t, const memory_guard& guard) {
            ncdu_options options;
            options.parse_beside = beside;
            return read_ncdu_tree(path, t, options, guard);
        };
    };
    const bomb bombs[] = {
        {"export in line", R"([1,0,{"progname":"x"},[{"name":"r"})", R"(,{"name":"f","asize":1})",
         "]]", " entries", ncdu(false)},
        {"export beside", R"([1,0,{"progname":"x"},[{"name":"r"})", R"(,{"name":"f","asize":1})",
         "]]", " entries", ncdu(true)},
        {"hierarchy", R"({"name":"r","children":[{"name":"f","value":1})",
         R"(,{"name":"f","value":1})", "]}", " objects",
         [](const std::string& path, tree& t, const memory_guard& guard) {
             return read_json_hierarchy(path, t, guard);
         }},
    };
    TempDir d;
    for (const bomb& b : bombs) {
        SCOPED_TRACE(b.name);
        const std::string path = d / "bomb.json.gz";
        {
            gzFile f = gzopen(path.c_str(), "wb9");
            ASSERT_NE(f, nullptr);
            gzputs(f, b.head);
            std::string block;
            // 16384 entries of 23 bytes, about 368 kilobytes for each write.
            for (int i = 0; i < 1 << 14; ++i) block += b.entry;
            // gztell counts bytes before compression, so this stops at 256 MB of text, more than
            // 11 million entries.
            while (gztell(f) < (z_off_t{256} << 20))
                ASSERT_EQ(gzwrite(f, block.data(), static_cast<unsigned>(block.size())),
                          static_cast<int>(block.size()));
            gzputs(f, b.tail);
            ASSERT_EQ(gzclose(f), Z_OK);
        }
        // The child tells what it found wrong by its status, and writes the
        // messages of the load when something was.
        const int status = testing_support::run_in_child([&] {
            // Starts from the real figures and then replaces some of them, so the budget does not
            // depend on how much memory the machine has free.
            memory_figures small = read_memory_figures();
            small.available = 128 << 20;  // 64 MB more than in use now
            small.address_limit = 0;
            const memory_guard guard(small);
            tree t;
            int result = 0;
            const std::string err = capture_stderr([&] { result = b.read(path, t, guard); });
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            const std::string running_out = std::string(b.counted) + ": memory is running out";
            // The first check that fails gives the status. 3: too few nodes kept, or so many that
            // the reading was not stopped. 4 and 5: the message lacks its beginning or its reason.
            // 6: the peak rose by 112 MB or more; ru_maxrss is in kilobytes, hence the division.
            const int wrong =
                result <= 1000 || result >= 10000000                      ? 3
                : !err.starts_with("Stopped reading " + path + " after ") ? 4
                : err.find(running_out) == std::string::npos              ? 5
                // The budget and a little: nowhere near what the entries take.
                : usage.ru_maxrss / 1024 - static_cast<long>(small.resident >> 20) >= 64 + 48 ? 6
                                                                                              : 0;
            if (wrong) std::fprintf(stderr, "%d nodes, %s", result, err.c_str());
            return wrong;
        });
        EXPECT_EQ(status, 0);
    }
}

// Objects under "children" become nodes, six here. The object in "extra" does not, and its value
// 99 stays out of the sums: b is 4.5 + 1 and the root 3 + 5.5 + 0.
TEST(JsonHierarchy, ObjectsBecomeNodesAndFieldsColumns) {
    TempDir d;
    const std::string path = d.write("h.json", R"({"name": "flare", "children": [
        {"name": "a", "value": 3, "kind": "x", "flag": true},
        {"name": "b", "children": [{"name": "c", "value": 4.5, "kind": "y"},
                                   {"name": "d", "value": 1, "extra": {"value": 99}}]},
        {"name": "e", "children": []}]})");
    Loaded l = hierarchy(path);
    EXPECT_EQ(l.err, "");
    ASSERT_EQ(l.result, 6);
    const std::map<std::string, float> values{{"", 8.5f},   {"a", 3},  {"b", 5.5f},
                                              {"bc", 4.5f}, {"bd", 1}, {"e", 0}};
    EXPECT_EQ(l.values("value"), values);
    EXPECT_EQ(l.t.find_column_of<float>("value")->get_property(meta::aggregate), meta::sum);
    auto* kind = l.t.find_column_of<std::string>("kind");
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ((*kind)[l.node_named("c")], "y");
    // A field that holds true or false makes no column.
    EXPECT_EQ(l.t.find_column("flag"), nullptr);

    // Folders that give a value keep it; nothing is summed.
    Loaded given =
        hierarchy(d.write("g.json", R"({"value": 100, "children": [{"value": 1}, {"value": 2}]})"));
    EXPECT_EQ((*given.t.find_column_of<float>("value"))[0], 100.0f);
    // The root's 100 is not 1 + 2, so the column must not be marked as a sum.
    EXPECT_EQ(given.t.find_column_of<float>("value")->get_property(meta::aggregate), "");

    // Found by the first bytes, or by the extension when they do not tell.
    EXPECT_EQ(readers_for(path).at(0)->format(), "JSON");
    // Neither "name" nor "children" appears in the first bytes, so the extension has to decide.
    const std::string odd = d.write("odd.json", "  {\"size\": 1}");
    EXPECT_EQ(readers_for(odd).at(0)->format(), "JSON");
}

// The checks work on the beginning of a file, so most of the accepted texts here break off in the
// middle of the JSON. An export needs an array, major version 1 and "progname" in the header, at
// any place and with any blanks; a hierarchy needs an object with "name" or "children".
TEST(JsonReaders, FirstBytes) {
    EXPECT_TRUE(looks_like_ncdu(R"([1,1,{"progname":"ncdu")"));
    EXPECT_TRUE(looks_like_ncdu("\n [ 1 , 2 ,\n {\"timestamp\":1,\"progname\""));
    EXPECT_FALSE(looks_like_ncdu(R"([1,1,{"x":1}])"));
    EXPECT_FALSE(looks_like_ncdu(R"([2,1,{"progname":"ncdu")"));
    EXPECT_FALSE(looks_like_ncdu(R"({"name":"x"})"));
    EXPECT_TRUE(looks_like_json_hierarchy(" {\"children\": []}"));
    EXPECT_TRUE(looks_like_json_hierarchy("{\"name\": \"r\"}"));
    EXPECT_FALSE(looks_like_json_hierarchy("{\"size\": 1}"));
    EXPECT_FALSE(looks_like_json_hierarchy("[{\"name\": 1}]"));
}

}  // namespace
}  // namespace lumara
