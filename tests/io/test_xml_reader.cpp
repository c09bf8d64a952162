#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <locale>
#include <string>
#include <vector>

#include "io/memory_guard.h"
#include "io/report.h"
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

// The reader, then a check of the tree it left (whatever it read).
int read_checked(const std::string& path, tree& t) {
    const int result = read_xml_tree(path, t);
    EXPECT_EQ(t.validate(), "") << path;
    return result;
}
int read_checked(const std::string& path, tree& t, const memory_guard& guard) {
    const int result = read_xml_tree(path, t, guard);
    EXPECT_EQ(t.validate(), "") << path;
    return result;
}

// The figures of now with `mb` MB available (half of it the loading's budget).
memory_figures figures_available(uint64_t mb) {
    memory_figures f = read_memory_figures();
    f.available = mb << 20;
    f.address_limit = 0;
    return f;
}

struct Load {
    tree t;
    int result = 0;
    std::string err;
    explicit Load(const std::string& path) {
        err = capture_stderr([&] { result = read_checked(path, t); });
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
        read_checked(d.write("x.xml", "<r name='root' count='7'><a name='leaf' count='9'/></r>"),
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
        read_checked(d.write("x.xml",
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
    capture_stderr([&] { read_checked(d.write("y.xml", "<r><a type='4'/><a type='x'/></r>"), u); });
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

// A gzip stream of the parts of a document, each part ending at a full
// flush: the bytes of the parts before a point of damage inflate exactly.
struct Packed {
    std::string bytes;
    std::vector<size_t> ends;  // where each part's compressed bytes end
};

Packed gzip_parts(const std::vector<std::string>& parts) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Packed p;
    std::vector<char> out(1 << 16);
    for (size_t i = 0; i < parts.size(); ++i) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(parts[i].data()));
        z.avail_in = static_cast<uInt>(parts[i].size());
        const int flush = i + 1 == parts.size() ? Z_FINISH : Z_FULL_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            p.bytes.append(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
        p.ends.push_back(p.bytes.size());
    }
    deflateEnd(&z);
    return p;
}

// `<r>` and `lines` elements, one a line, cut into two parts at a line.
std::vector<std::string> numbered_document(int lines) {
    std::string head = "<r>\n", tail;
    for (int i = 0; i < lines; ++i) {
        const std::string n = std::to_string(i);
        (i < lines / 2 ? head : tail) += "<e i=\"" + n + "\" name=\"file" + n + ".txt\"/>\n";
    }
    tail += "</r>\n";
    return {head, tail};
}

// The nodes a reader must keep from the bytes of a document that reach it:
// the root and every element whose start tag is complete.
int nodes_in(const std::string& prefix) {
    int n = 1;
    for (size_t at = prefix.find('<'); at != std::string::npos; at = prefix.find('<', at + 1))
        if (prefix[at + 1] != '/' && prefix.find('>', at) != std::string::npos) ++n;
    return n;
}

TEST(XmlReader, DamagedGzipKeepsEverythingThatInflates) {
    TempDir d;
    const std::vector<std::string> small = numbered_document(3000), one = numbered_document(1000),
                                   large = numbered_document(50000);
    const Packed small_packed = gzip_parts(small), one_packed = gzip_parts(one),
                 large_packed = gzip_parts(large);
    ASSERT_GT(large[0].size() + large[1].size(), 1500000u);
    auto whole = [](const std::vector<std::string>& doc) { return doc[0] + doc[1]; };
    auto flipped = [](std::string bytes, size_t at, char mask) {
        bytes[at] ^= mask;
        return bytes;
    };
    std::string damaged_block = large_packed.bytes;
    // A block that starts right after the flush, marked final and of the
    // reserved type 3.
    damaged_block[large_packed.ends[0]] = 0x07;
    const Packed first = gzip_parts({small[0]}), second = gzip_parts({small[1]});
    struct Case {
        std::string name, bytes, inflated, message;
    } cases[] = {
        {"trailer cut", small_packed.bytes.substr(0, small_packed.bytes.size() - 4), whole(small),
         "unexpected end of file"},
        {"cut after a flush", small_packed.bytes.substr(0, small_packed.ends[0]), small[0],
         "unexpected end of file"},
        {"cut in the header", small_packed.bytes.substr(0, 5), "", "unexpected end of file"},
        {"check sum", flipped(one_packed.bytes, one_packed.bytes.size() - 8, 0x01), whole(one),
         "incorrect data check"},
        {"length", flipped(one_packed.bytes, one_packed.bytes.size() - 1, 0x40), whole(one),
         "incorrect length check"},
        {"bad block", damaged_block, large[0], "invalid block type"},
        {"two members", first.bytes + second.bytes, whole(small), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = d.write("case.xml.gz", c.bytes);
        Load l(path);
        EXPECT_EQ(l.result, nodes_in(c.inflated));
        EXPECT_EQ(l.err, c.message.empty()
                             ? ""
                             : path + ": cannot read the compressed data: " + c.message + "\n");
    }
}

// A damaged stream whose garbage the parser meets first is still named.
TEST(XmlReader, ParseErrorInDamagedGzipNamesTheDamage) {
    TempDir d;
    std::string doc = "<r>";
    for (int i = 0; i < 20000; ++i) doc += "<f size='" + std::to_string(i) + "'/>";
    doc += "</r>";
    write_gzip(d / "full.gz", doc);
    std::string flipped = testing_support::read_file(d / "full.gz");
    flipped[flipped.size() / 2] ^= 0x55;
    Load f(d.write("flipped.gz", flipped));
    EXPECT_NE(f.err.find("cannot read the compressed data"), std::string::npos) << f.err;
}

// Every column as text, the root's tag (the path read) left out.
std::vector<std::vector<std::string>> table_text(const tree& t) {
    std::vector<std::vector<std::string>> columns;
    for (size_t c = 0; c < t.column_count(); ++c) {
        const column* col = t.get_column(c);
        std::vector<std::string> values{col->name};
        for (size_t row = col->name == "tag" ? 1 : 0; row < col->size(); ++row)
            values.push_back(col->get_value_string(row));
        columns.push_back(std::move(values));
    }
    return columns;
}

// The document inflated ahead of the parser on a thread of its own gives the
// plain file's tree and messages, wherever the pieces of 64 KiB end.
TEST(XmlReader, PlainAndGzipGiveTheSameTablesAndMessages) {
    TempDir d;
    std::string many = "<r>\n";
    for (int i = 0; i < 20000; ++i)
        many += "<f name='n" + std::to_string(i) + "' size='" + std::to_string(i * 7) + "'" +
                (i % 3 ? " kind='k'" : "") + "/>\n";
    const std::string half = many.substr(0, many.find('\n', many.size() / 2) + 1);
    const std::string broken = half + "<x></y>\n<after/>";
    const std::string broken_line = std::to_string(std::count(half.begin(), half.end(), '\n') + 1);
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    for (int i = 0; i < 100000; ++i) deep += "</a>";
    struct Case {
        std::string name, doc, message;
        int nodes;
    } cases[] = {
        {"many pieces", many + "</r>\n", "", 20002},
        {"error after several pieces", broken, "mismatched tag at line " + broken_line,
         nodes_in(half + "<x>")},
        {"unclosed at the end", many, "no element found at line 20002", 20002},
        {"values across pieces",
         "<r>\n<a v='" + std::string(300000, 'v') + "'/>\n<b w='" + std::string(70000, 'w') +
             "'/>\n</r>",
         "", 4},
        {"deep", deep, "", 100001},
        {"empty", "", "no element found at line 1", 1},
        {"not xml", "just words\n", "syntax error at line 1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load plain(d.write("doc.xml", c.doc));
        write_gzip(d / "doc.xml.gz", c.doc);
        Load packed(d / "doc.xml.gz");
        EXPECT_EQ(plain.result, c.nodes);
        EXPECT_EQ(plain.err, c.message.empty() ? "" : c.message + "\n");
        EXPECT_EQ(packed.result, plain.result);
        EXPECT_EQ(packed.err, plain.err);
        EXPECT_TRUE(table_text(packed.t) == table_text(plain.t));
    }
}

// A small file that inflates to far more than the memory budget: the
// reading stops with the budget's message, and the inflating thread stays a
// few pieces ahead of the parser instead of inflating the whole file.
TEST(XmlReader, GzipBombStopsAtTheMemoryBudget) {
    TempDir d;
    const std::string path = d / "bomb.xml.gz";
    {
        gzFile f = gzopen(path.c_str(), "wb9");
        ASSERT_NE(f, nullptr);
        gzputs(f, "<r>");
        std::string block;
        for (int i = 0; i < 1 << 16; ++i) block += "<a/>";
        for (int i = 0; i < 1000; ++i)  // 256 MB of elements
            ASSERT_EQ(gzwrite(f, block.data(), static_cast<unsigned>(block.size())),
                      static_cast<int>(block.size()));
        gzputs(f, "</r>");
        ASSERT_EQ(gzclose(f), Z_OK);
    }
    const std::string log = d / "log";
    rusage usage{};
    const int status = testing_support::run_in_child(
        [&] {
            const memory_figures small = figures_available(128);  // 64 MB more than in use now
            const memory_guard guard(small);
            tree t;
            int result = 0;
            const std::string err = capture_stderr([&] { result = read_xml_tree(path, t, guard); });
            FILE* f = std::fopen(log.c_str(), "w");
            if (!f) return 2;
            std::fprintf(f, "%d\n%llu\n%s", result,
                         static_cast<unsigned long long>(small.resident >> 20), err.c_str());
            std::fclose(f);
            return 0;
        },
        &usage);
    ASSERT_EQ(status, 0);
    const std::string text = testing_support::read_file(log);
    const size_t first = text.find('\n'), second = text.find('\n', first + 1);
    ASSERT_NE(second, std::string::npos) << text;
    const int nodes = std::stoi(text.substr(0, first));
    const long long resident_mb = std::stoll(text.substr(first + 1, second - first - 1));
    const std::string err = text.substr(second + 1);
    EXPECT_GT(nodes, 1000);
    EXPECT_LT(nodes, 1 << 26);
    EXPECT_TRUE(err.starts_with("Stopped reading " + path + " after ")) << err;
    EXPECT_NE(err.find("memory is running out"), std::string::npos) << err;
    // The budget and a little: nowhere near the 256 MB inflated.
    EXPECT_LT(usage.ru_maxrss / 1024 - resident_mb, 64 + 48);
}

// Only regular files are read as documents: a named pipe would block the
// open until a writer came.
TEST(XmlReader, NamedPipeIsNotRead) {
    TempDir d;
    const std::string fifo = d / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto reading = std::async(std::launch::async, [&] {
        tree t;
        return read_checked(fifo, t);
    });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the blocked reader go before failing.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        FAIL() << "reading a named pipe blocked";
    }
    EXPECT_EQ(reading.get(), 1);
}

// One value longer than the memory left stops the reading, by the memory
// guard's budget, with the file named; what came before stays.

TEST(XmlReader, OneHugeValueIsBoundedByTheMemoryBudget) {
    TempDir d;
    struct Case {
        std::string name, doc;
        int nodes;
        bool stopped;
    } cases[] = {
        {"attribute", "<r><a/>\n<b v='" + std::string(64 << 20, 'v') + "'/><c/></r>", 3, true},
        {"comment", "<r><a/>\n<!--" + std::string(64 << 20, 'c') + "--><c/></r>", 3, true},
        {"fits", "<r><a/>\n<b v='" + std::string(2 << 20, 'v') + "'/><c/></r>", 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_gzip(d / "big.xml.gz", c.doc);
        // A budget of 32 MB more than in use now.
        const memory_guard guard(figures_available(64));
        tree t;
        int result = 0;
        const std::string err =
            capture_stderr([&] { result = read_checked(d / "big.xml.gz", t, guard); });
        EXPECT_EQ(result, c.nodes);
        if (c.stopped) {
            EXPECT_TRUE(err.starts_with("Stopped reading " + d / "big.xml.gz" + " at line 2: "))
                << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

// On a terminal the share read shows while reading and a summary ends the
// load; through a pipe the reader writes nothing but complaints.
TEST(XmlReader, ProgressFollowsTheStyle) {
    TempDir d;
    const std::string path = d.write("p.xml", "<r><a/><b/></r>");
    set_progress_style(progress_style::status_line);
    Load status(path);
    EXPECT_TRUE(status.err.starts_with("Read 3 items, 15 B, in ")) << status.err;
    for (progress_style style : {progress_style::lines, progress_style::quiet}) {
        set_progress_style(style);
        Load plain(path);
        EXPECT_EQ(plain.err, "");
    }
    set_progress_style(default_progress_style());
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

// Values of many lengths, up to and past the size copied for the filling
// thread (1 MiB), and element names as long, with the attributes in
// changing orders: every value lands in its row and column.
TEST(XmlReader, ValuesOfAnyLengthInChangingOrders) {
    TempDir d;
    const size_t lengths[] = {
        1, 0, 15, 16, 4095, 4096, 4097, 70000, 300000, (1 << 20) - 1, 1 << 20, 3 << 19};
    std::string doc = "<r>";
    std::vector<std::string> values, names;
    for (size_t i = 0; i < std::size(lengths); ++i) {
        values.push_back(std::string(lengths[i], static_cast<char>('a' + i)));
        names.push_back("e" + std::string(i % 3 == 2 ? lengths[i] : 0, 'n'));
        const std::string a = " a='" + values.back() + "'", b = " b='" + std::to_string(i) + "'";
        doc += "<" + names.back() + (i % 2 ? b + a : a + b) + "/>";
    }
    doc += "</r>";
    Load l(d.write("lengths.xml", doc));
    EXPECT_EQ(l.err, "");
    ASSERT_EQ(l.result, static_cast<int>(2 + std::size(lengths)));
    auto* a = l.t.find_column_of<std::string>("a");
    auto* b = l.t.find_column_of<float>("b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (size_t i = 0; i < std::size(lengths); ++i) {
        EXPECT_EQ((*a)[2 + i], values[i]) << i;
        EXPECT_EQ((*b)[2 + i], static_cast<float>(i)) << i;
        EXPECT_EQ(l.tag()[2 + i], names[i]) << i;
    }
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

namespace lumara {
namespace {

// Documents of several megabytes are filled on a second thread, in pieces,
// into columns sized ahead from their first piece: every element lands in
// its row, plain or compressed, and no column keeps room far beyond its rows.
TEST(XmlReader, LargeDocumentsFillEveryRow) {
    TempDir d;
    // Folders of 99 files each; a file's size is its row.
    const int folders = 1500, files = 99;
    std::string doc = "<r>";
    for (int f = 0, row = 2; f < folders; ++f) {
        doc += "<d name='d" + std::to_string(f) + "'>";
        for (int k = 0; k < files; ++k) {
            ++row;
            doc += "<f name='file" + std::to_string(row) + "' size='" + std::to_string(row) + "'/>";
        }
        doc += "</d>";
        ++row;
    }
    doc += "</r>";
    ASSERT_GT(doc.size(), size_t{4} << 20);
    write_gzip(d / "big.xml.gz", doc);
    for (const std::string& path : {d.write("big.xml", doc), d / "big.xml.gz"}) {
        SCOPED_TRACE(path);
        Load l(path);
        EXPECT_EQ(l.err, "");
        const int rows = 2 + folders * (files + 1);
        ASSERT_EQ(l.result, rows);
        auto& size = *l.t.find_column_of<float>("size");
        auto& name = *l.t.find_column_of<std::string>("name");
        int wrong = 0;
        for (int row = 2; row < rows; ++row) {
            const int offset = (row - 2) % (files + 1);  // 0: the folder
            const unsigned parent = offset == 0 ? 1u : static_cast<unsigned>(row - offset);
            if (l.tag()[row] != (offset == 0 ? "d" : "f") || l.t.parent[row] != parent ||
                (offset != 0 && (size[row] != static_cast<float>(row) ||
                                 name[row] != "file" + std::to_string(row))))
                ++wrong;
        }
        EXPECT_EQ(wrong, 0);
        for (size_t i = 0; i < l.t.column_count(); ++i)
            EXPECT_LT(l.t.get_column(i)->capacity(), size_t{2} * rows) << l.t.get_column(i)->name;
    }
}

// A document whose start is far denser than the rest: the columns sized
// ahead from its start give back what stayed unused.
TEST(XmlReader, DenseStartLeavesNoColumnOversized) {
    TempDir d;
    std::string doc = "<r>";
    for (int i = 0; i < 80000; ++i) doc += "<a v='1'/>";
    const std::string text(4000, 't');
    for (int i = 0; i < 1200; ++i) doc += "<b v='2' t='" + text + "'/>";
    doc += "</r>";
    Load l(d.write("dense.xml", doc));
    ASSERT_EQ(l.result, 2 + 81200);
    auto& v = *l.t.find_column_of<float>("v");
    EXPECT_EQ(v[81201], 2.0f);
    for (size_t i = 0; i < l.t.column_count(); ++i)
        EXPECT_LT(l.t.get_column(i)->capacity(), size_t{2} * 81202) << l.t.get_column(i)->name;
}

// New attribute names all along: the columns are made between elements,
// and once they keep coming the rest is filled on the parser's thread;
// every value lands in its column and row either way.
TEST(XmlReader, EverNewAttributeNamesFillTheirRows) {
    TempDir d;
    const int elements = 2000;
    std::string doc = "<r>";
    for (int i = 0; i < elements; ++i)
        doc += "<e n='" + std::to_string(i) + "' a" + std::to_string(i / 2) + "='" +
               std::to_string(i) + "'/>";
    doc += "</r>";
    Load l(d.write("names.xml", doc));
    ASSERT_EQ(l.result, elements + 2);
    EXPECT_EQ(l.err, "");
    auto& n = *l.t.find_column_of<float>("n");
    int wrong = 0;
    for (int i = 0; i < elements; ++i) {
        const auto* a = l.t.find_column_of<float>("a" + std::to_string(i / 2));
        if (n[i + 2] != static_cast<float>(i) || !a || (*a)[i + 2] != static_cast<float>(i) ||
            !a->is_defined(i + 2) || a->is_defined(i % 2 ? i + 3 : i + 1))
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace lumara
