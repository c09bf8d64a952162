#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "io/directory_reader.h"
#include "io/tree_export.h"
#include "io/xml_reader.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::capture_stderr;
using testing_support::TempDir;

// The nodes in depth-first order with their levels: equal lists mean the
// same tree shape.
std::vector<std::pair<unsigned, unsigned>> walk_of(const tree& t) {
    std::vector<std::pair<unsigned, unsigned>> nodes;
    t.walk(0, [&](unsigned n, unsigned level) { nodes.emplace_back(n, level); });
    return nodes;
}

bool is_link(const tree& t, const column* c) {
    return c == &t.child || c == &t.next || c == &t.last || c == &t.parent;
}

// Same shape, and every column of `a` in `b` in the same place, of the same
// kind and properties, with the same defined values at the nodes that
// correspond.
void expect_same(const tree& a, const tree& b) {
    EXPECT_EQ(b.validate(), "");
    ASSERT_EQ(a.node_count(), b.node_count());
    const auto wa = walk_of(a), wb = walk_of(b);
    ASSERT_EQ(wa.size(), wb.size());
    for (size_t i = 0; i < wa.size(); ++i) ASSERT_EQ(wa[i].second, wb[i].second) << "node " << i;
    ASSERT_EQ(a.column_count(), b.column_count());
    for (size_t k = 0; k < a.column_count(); ++k) {
        const column* ca = a.get_column(k);
        const column* cb = b.get_column(k);
        if (is_link(a, ca)) continue;
        SCOPED_TRACE(ca->name);
        ASSERT_EQ(ca->name, cb->name);
        EXPECT_EQ(ca->properties, cb->properties);
        EXPECT_EQ(dynamic_cast<const column_of<float>*>(ca) != nullptr,
                  dynamic_cast<const column_of<float>*>(cb) != nullptr);
        auto* ta = dynamic_cast<const column_of<std::string>*>(ca);
        auto* tb = dynamic_cast<const column_of<std::string>*>(cb);
        auto* fa = dynamic_cast<const column_of<float>*>(ca);
        auto* fb = dynamic_cast<const column_of<float>*>(cb);
        for (size_t i = 0; i < wa.size(); ++i) {
            const unsigned na = wa[i].first, nb = wb[i].first;
            ASSERT_EQ(ca->is_defined(na), cb->is_defined(nb)) << "node " << i;
            if (!ca->is_defined(na)) continue;
            if (ta && tb) {
                EXPECT_EQ((*ta)[na], (*tb)[nb]) << "node " << i;
            } else if (fa && fb) {
                EXPECT_EQ((*fa)[na], (*fb)[nb]) << "node " << i;
            }
        }
    }
}

// Writes `t`, reads it back into a fresh tree.
void round_trip(const tree& t, const std::string& path, tree& back) {
    std::string error;
    ASSERT_TRUE(export_tree(t, path, error)) << error;
    std::string err = capture_stderr([&] { read_xml_tree(path, back); });
    EXPECT_EQ(err, "");
}

// Names with any bytes: XML specials, blanks, a backslash, control
// characters, bytes that are not UTF-8, characters XML 1.0 forbids though
// they are valid UTF-8 (U+FFFE, a surrogate's encoding), and real UTF-8.
TEST(TreeExport, DirectoryReadsBackTheSame) {
    TempDir d;
    const std::vector<std::string> names{"plain.txt",
                                         "a&b<c>\"d'e",
                                         "back\\slash\\x41",
                                         "tab\tline\nret\r",
                                         "ctl\x01\x1f\x7f",
                                         "bad\xff\xfe\xc3",
                                         "\xef\xbf\xbe\xed\xa0\x80",
                                         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\xb3",
                                         "123"};
    d.mkdir("sub");
    d.mkdir("sub/deeper");
    for (size_t i = 0; i < names.size(); ++i)
        d.write((i % 2 ? "sub/" : "sub/deeper/") + names[i], std::string(i * 7 + 1, 'x'));
    d.write("top", "");  // a value 0
    tree a;
    capture_stderr([&] { read_directory_tree(d.path(), a); });
    ASSERT_EQ(a.node_count(), names.size() + 4);
    tree b;
    round_trip(a, d / "export.xml", b);
    expect_same(a, b);
    // The escape stays inside the file: the names read back are the bytes.
    auto* name = b.find_column_of<std::string>("name");
    ASSERT_NE(name, nullptr);
    for (const std::string& n : names)
        EXPECT_NE(std::find(name->values.begin(), name->values.end(), n), name->values.end())
            << printable(n);
    // A "type" column stays "type"; no column "tag" appears.
    EXPECT_NE(b.find_column_of<float>("type"), nullptr);
    EXPECT_EQ(b.find_column("tag"), nullptr);
}

// A document's columns keep their kinds, their names ("type_attr"), their undefined values,
// and exact float values; a compressed export reads the same.
TEST(TreeExport, DocumentReadsBackTheSameAlsoCompressed) {
    TempDir d;
    const std::string doc =
        "<r id='x7' type='dir' w='16777217'>"
        "<a id='007' v='0.1' t='1e-30'/><b w='3.4028235e38' v='-2.5'><c id='' type='9'/></b>"
        "<e/></r>";
    tree a;
    capture_stderr([&] { read_xml_tree(d.write("doc.xml", doc), a); });
    ASSERT_EQ(a.node_count(), 6u);
    ASSERT_NE(a.find_column_of<std::string>("id"), nullptr);
    for (const char* file : {"e.xml", "e.xml.gz"}) {
        SCOPED_TRACE(file);
        tree b;
        round_trip(a, d / file, b);
        expect_same(a, b);
    }
    EXPECT_EQ(testing_support::read_file(d / "e.xml.gz").substr(0, 2), "\x1f\x8b");
}

// Columns that are no plain XML names go under attributes of their own; a
// float that is NaN or infinite stays one; a text column keeps its kind
// though its first value written looks like a number.
TEST(TreeExport, OddColumnNamesAndValues) {
    tree a;
    auto* odd = new column_of<float>("$size with blanks=\"x\"", 10, 0.0f);
    auto* colon = new column_of<std::string>("1st", 10, std::string());
    a.add_column(odd);
    a.add_column(colon);
    odd->add_property("key with blank", "value \"quoted\" > \\");
    const unsigned k1 = a.add_node(0), k2 = a.add_node(k1);
    odd->set(0) = std::numeric_limits<float>::infinity();
    odd->set(k1) = std::numeric_limits<float>::quiet_NaN();
    odd->set(k2) = -0.0f;
    colon->set(k1) = "12";
    colon->set(k2) = "?>";
    TempDir d;
    tree b;
    round_trip(a, d / "odd.xml", b);
    ASSERT_NE(b.find_column_of<float>(odd->name), nullptr);
    auto& back = *b.find_column_of<float>(odd->name);
    EXPECT_EQ(back.properties, odd->properties);
    EXPECT_TRUE(std::isinf(back[0]));
    EXPECT_TRUE(std::isnan(back[1]));
    EXPECT_TRUE(std::signbit(back[2]));
    ASSERT_NE(b.find_column_of<std::string>("1st"), nullptr);
    EXPECT_EQ((*b.find_column_of<std::string>("1st"))[1], "12");
    EXPECT_EQ((*b.find_column_of<std::string>("1st"))[2], "?>");
}

// A chain deeper than any call stack is written and read back.
TEST(TreeExport, DeepChain) {
    tree a;
    auto* v = new column_of<float>("v", 10, 0.0f);
    a.add_column(v);
    const unsigned depth = 300000;
    for (unsigned n = 0; n < depth; ++n) v->set(a.add_node(n)) = static_cast<float>(n);
    TempDir d;
    tree b;
    round_trip(a, d / "deep.xml.gz", b);
    ASSERT_EQ(b.node_count(), depth + 1);
    EXPECT_EQ(b.parent[depth], depth - 1);
    EXPECT_EQ((*b.find_column_of<float>("v"))[depth], static_cast<float>(depth - 1));
}

TEST(TreeExport, UnwritableFileIsNamed) {
    tree a;
    std::string error;
    EXPECT_FALSE(export_tree(a, "/nonexistent/dir/x.xml", error));
    EXPECT_EQ(error, "cannot write /nonexistent/dir/x.xml: No such file or directory");
    EXPECT_FALSE(export_tree(a, "/dev/full", error));
    EXPECT_EQ(error, "cannot write /dev/full: No space left on device");
}

// The declarations count only before the document element, and only after
// the export's own: an ordinary document that holds them elsewhere reads as
// it always did.
TEST(TreeExport, DeclarationsElsewhereAreIgnored) {
    TempDir d;
    tree t;
    capture_stderr([&] {
        read_xml_tree(d.write("x.xml",
                              "<?lumara-column name='x' kind='text'?>"
                              "<r type='a\\x41'><?lumara-export version=\"1\"?><c/></r>"),
                      t);
    });
    EXPECT_EQ(t.node_count(), 3u);
    EXPECT_EQ((*t.find_column_of<std::string>("tag"))[1], "r");
    EXPECT_EQ((*t.find_column_of<std::string>("type_attr"))[1], "a\\x41");
    EXPECT_EQ(t.find_column("x"), nullptr);
}

// Every byte, alone and in a run of all of them, reads back from a text
// value; a declaration's escape leaves nothing that would end its value.
TEST(TreeExport, EscapeOfEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    tree a;
    auto* text = new column_of<std::string>("text", 10, std::string());
    a.add_column(text);
    text->set(0) = all + all;
    for (int b = 0; b < 256; ++b) text->set(a.add_node(0)) = std::string(1, static_cast<char>(b));
    TempDir d;
    tree back;
    round_trip(a, d / "bytes.xml", back);
    expect_same(a, back);

    const std::string escaped = escape_export_text(all, true);
    EXPECT_EQ(unescape_export_text(escaped), all);
    EXPECT_EQ(escaped.find_first_of(std::string(" =\">\0\n", 6)), std::string::npos);
    EXPECT_EQ(unescape_export_text("a\\q\\x4g\\"), "a\\q\\x4g\\");  // no escapes: kept
}

}  // namespace
}  // namespace lumara
