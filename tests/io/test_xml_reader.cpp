#include <gtest/gtest.h>
#include <zlib.h>

#include <locale>
#include <string>

#include "io/xml_reader.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::capture_stderr;
using testing_support::TempDir;

void write_gzip(const std::string& path, const std::string& content) {
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(gzwrite(f, content.data(), static_cast<unsigned>(content.size())),
              static_cast<int>(content.size()));
    ASSERT_EQ(gzclose(f), Z_OK);
}

struct Load {
    tree t;
    int result = 0;
    std::string err;
    explicit Load(const std::string& path) {
        err = capture_stderr([&] { result = read_xml_tree(path, t); });
    }
    column_of<std::string>& tag() { return *t.find_column_of<std::string>("tag"); }
};

TEST(XmlReader, ElementsBecomeNodesAndAttributesColumns) {
    TempDir d;
    const std::string doc =
        "<?xml version='1.0'?>\n<r>\n  text is ignored <!-- and comments -->\n"
        "  <c size='10' label='first'/>\n  <c size='x'><d/></c>\n</r>\n";
    const std::string path = d.write("doc.xml", doc);
    Load l(path);
    EXPECT_EQ(l.result, 5);
    EXPECT_EQ(l.err, "");
    EXPECT_EQ(l.tag()[0], path);
    EXPECT_EQ(l.tag()[1], "r");
    EXPECT_EQ(l.tag()[2], "c");
    EXPECT_EQ(l.tag()[3], "c");
    EXPECT_EQ(l.tag()[4], "d");
    EXPECT_EQ(l.t.parent[4], 3u);
    EXPECT_EQ(l.t.next[2], 3u);
    auto* size = l.t.find_column_of<float>("size");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ((*size)[2], 10.0f);
    EXPECT_EQ((*size)[3], 0.0f);  // not a number: what strtod makes of it
    EXPECT_TRUE(size->is_defined(3));
    EXPECT_FALSE(size->is_defined(1));
    EXPECT_NE(l.t.find_column_of<std::string>("label"), nullptr);
    // New columns follow the existing ones in order of first appearance.
    EXPECT_EQ(l.t.get_column(4)->name, "tag");
    EXPECT_EQ(l.t.get_column(5)->name, "size");
    EXPECT_EQ(l.t.get_column(6)->name, "label");
    EXPECT_EQ(size->get_max(), 10.0f);  // the range was refreshed after reading
}

TEST(XmlReader, FirstValueDecidesTheColumnType) {
    struct Case {
        const char* doc;
        bool number;
        const char* second;  // text form of the second value
    };
    const Case cases[] = {
        {"<r><a v='big'/><a v='12'/></r>", false, "12"},
        {"<r><a v='3 '/><a v='4'/></r>", false, "4"},
        {"<r><a v=' 3'/><a v='4.5e1'/></r>", true, "45"},
        {"<r><a v='0x10'/><a v='7abc'/></r>", true, "7"},
        {"<r><a v='-2.5'/><a v=''/></r>", true, "0"},
    };
    TempDir d;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        Load l(d.write("case.xml", c.doc));
        column* v = l.t.find_column("v");
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(dynamic_cast<column_of<float>*>(v) != nullptr, c.number);
        EXPECT_EQ(v->get_value_string(3), c.second);
    }
}

TEST(XmlReader, ExistingColumnsAreFilledOrLeftAloneByType) {
    TempDir d;
    tree t;
    t.add_column(new column_of<std::string>("name", 10, ""));
    t.add_column(new column_of<unsigned>("count", 10, 0u));
    std::string err = capture_stderr([&] {
        read_xml_tree(d.write("x.xml", "<r name='root' count='7'><a name='leaf' count='9'/></r>"),
                      t);
    });
    EXPECT_EQ(err, "");
    EXPECT_EQ(t.node_count(), 3u);
    EXPECT_EQ((*t.find_column_of<std::string>("name"))[2], "leaf");
    auto* count = t.find_column_of<unsigned>("count");
    EXPECT_FALSE(count->is_defined(1));
    EXPECT_FALSE(count->is_defined(2));
    EXPECT_EQ(t.column_count(), 7u);  // links, name, count, tag: nothing new
}

// "type" belongs to the program's file categories: the document's own
// attribute keeps its values, in the column type its first value decides,
// under "type_attr"; a document's "type_attr" moves on in turn, so no two
// attributes share a column.
TEST(XmlReader, TypeAttributeKeepsItsValuesApart) {
    TempDir d;
    tree t;
    auto* existing = new column_of<float>("type", 10, 0.0f);
    t.add_column(existing);
    std::string err = capture_stderr([&] {
        read_xml_tree(d.write("x.xml",
                              "<r type='folder' kind='3'>"
                              "<a type='image' type_attr='2' types='x'/>"
                              "<b type='7' type_attr='5' typeattr='y'/></r>"),
                      t);
    });
    EXPECT_EQ(err, "");
    EXPECT_EQ(t.find_column("type"), existing);
    EXPECT_FALSE(existing->is_defined(1));
    auto* text = t.find_column_of<std::string>("type_attr");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ((*text)[1], "folder");
    EXPECT_EQ((*text)[2], "image");
    EXPECT_EQ((*text)[3], "7");
    auto* number = t.find_column_of<float>("type_attr_attr");
    ASSERT_NE(number, nullptr);
    EXPECT_EQ((*number)[2], 2.0f);
    EXPECT_EQ((*number)[3], 5.0f);
    EXPECT_NE(t.find_column_of<std::string>("types"), nullptr);
    EXPECT_NE(t.find_column_of<std::string>("typeattr"), nullptr);

    // A number first: a float column, as "type" itself would have been.
    tree u;
    capture_stderr(
        [&] { read_xml_tree(d.write("y.xml", "<r><a type='4'/><a type='x'/></r>"), u); });
    EXPECT_EQ(u.find_column("type"), nullptr);
    auto* numeric = u.find_column_of<float>("type_attr");
    ASSERT_NE(numeric, nullptr);
    EXPECT_EQ((*numeric)[2], 4.0f);
    EXPECT_TRUE(numeric->is_defined(3));
}

TEST(XmlReader, GzipGivesTheSameTree) {
    TempDir d;
    std::string doc = "<r>";
    for (int i = 0; i < 3000; ++i)
        doc += "<f name='n" + std::to_string(i) + "' size='" + std::to_string(i * 3) + "'/>";
    doc += "</r>";
    Load plain(d.write("doc.xml", doc));
    write_gzip(d / "doc.xml.gz", doc);
    Load packed(d / "doc.xml.gz");
    ASSERT_EQ(plain.result, 3002);
    ASSERT_EQ(packed.result, plain.result);
    EXPECT_EQ(packed.err, "");
    auto& a = *plain.t.find_column_of<float>("size");
    auto& b = *packed.t.find_column_of<float>("size");
    EXPECT_EQ(a.values, b.values);
    EXPECT_EQ((*packed.t.find_column_of<std::string>("name"))[3001], "n2999");
}

TEST(XmlReader, NotXmlGivesTheRootAlone) {
    TempDir d;
    struct Case {
        std::string name, content, message;
    };
    const Case cases[] = {
        {"empty", "", "no element found at line 1"},
        {"comment", "<!-- nothing -->\n", "no element found at line 2"},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0", 10),
         "not well-formed (invalid token) at line 1"},
        {"text", "just words\n", "syntax error at line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load l(d.write(c.name, c.content));
        EXPECT_EQ(l.result, 1);
        EXPECT_EQ(l.err, c.message + "\n");
    }
    Load missing(d / "missing.xml");
    EXPECT_EQ(missing.result, 1);
    Load folder(d.path());
    EXPECT_EQ(folder.result, 1);
    EXPECT_EQ(folder.err, "");
}

TEST(XmlReader, MalformedPartWayKeepsWhatWasRead) {
    TempDir d;
    Load l(d.write("bad.xml", "<r>\n<a/>\n<b>\n</c>\n<never/>"));
    EXPECT_EQ(l.result, 4);  // r, a and the unclosed b stay
    EXPECT_EQ(l.err, "mismatched tag at line 4\n");
    EXPECT_EQ(l.tag()[3], "b");
}

TEST(XmlReader, TruncatedGzipIsReported) {
    TempDir d;
    std::string doc = "<r>";
    for (int i = 0; i < 20000; ++i) doc += "<f size='" + std::to_string(i) + "'/>";
    doc += "</r>";
    write_gzip(d / "full.gz", doc);
    const std::string packed = testing_support::read_file(d / "full.gz");
    const std::string cut = d.write("cut.gz", packed.substr(0, packed.size() / 2));
    Load l(cut);
    EXPECT_GT(l.result, 100);
    EXPECT_LT(l.result, 20002);
    EXPECT_NE(l.err.find(cut + ": cannot read the compressed data: unexpected end of file"),
              std::string::npos)
        << l.err;

    // Damage inside the stream (a flipped byte) is caught too.
    std::string flipped = packed;
    flipped[flipped.size() / 2] ^= 0x55;
    Load f(d.write("flipped.gz", flipped));
    EXPECT_NE(f.err.find("cannot read the compressed data"), std::string::npos) << f.err;
}

TEST(XmlReader, DeepNestingDoesNotUseTheCallStack) {
    TempDir d;
    const int depth = 1000000;
    std::string doc;
    doc.reserve(depth * 7 + 16);
    for (int i = 0; i < depth; ++i) doc += "<a>";
    for (int i = 0; i < depth; ++i) doc += "</a>";
    Load l(d.write("deep.xml", doc));
    EXPECT_EQ(l.err, "");
    ASSERT_EQ(l.result, depth + 1);
    EXPECT_EQ(l.t.parent[depth], static_cast<unsigned>(depth - 1));
}

TEST(XmlReader, HugeValuesAndManyNamesAreReadQuickly) {
    TempDir d;
    // A 10 MB attribute value read in 1 KiB pieces.
    const std::string big(10 << 20, 'v');
    Load l(d.write("big.xml", "<r text='" + big + "'/>"));
    ASSERT_EQ(l.result, 2);
    EXPECT_EQ((*l.t.find_column_of<std::string>("text"))[1].size(), big.size());

    // 100,000 distinct attribute names: one column each, in document order.
    std::string doc = "<r";
    const int names = 100000;
    for (int i = 0; i < names; ++i)
        doc += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    doc += "><c a99999='5'/></r>";
    Load m(d.write("wide.xml", doc));
    ASSERT_EQ(m.result, 3);
    EXPECT_EQ(m.t.column_count(), 5u + names);
    auto* last = m.t.find_column_of<float>("a99999");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ((*last)[1], 99999.0f);
    EXPECT_EQ((*last)[2], 5.0f);
    EXPECT_EQ(last->size(), 3u);
}

// A decimal comma in the user's locale must not change how numbers read.
struct comma_numpunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(XmlReader, NumbersReadTheSameInAnyLocale) {
    TempDir d;
    const std::locale saved =
        std::locale::global(std::locale(std::locale::classic(), new comma_numpunct));
    Load l(d.write("n.xml", "<r v='1.5'><a v='2,5'/></r>"));
    std::locale::global(saved);
    auto* v = l.t.find_column_of<float>("v");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ((*v)[1], 1.5f);
    EXPECT_EQ((*v)[2], 2.0f);
    EXPECT_EQ(v->get_value_string(1), "1.5");
}

}  // namespace
}  // namespace lumara
