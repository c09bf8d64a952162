#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "io/tree_reader.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::capture_stderr;
using testing_support::TempDir;

std::vector<std::string> formats_for(const std::string& path) {
    std::vector<std::string> formats;
    for (const tree_reader* r : readers_for(path)) formats.push_back(r->format());
    return formats;
}

// The first bytes come inflated from a gzip file, as they are from a plain
// one, and not at all from what is no regular file (a named pipe would
// block).
TEST(TreeReader, HeadOfPlainCompressedAndOtherPaths) {
    TempDir d;
    const std::string text = "<r><a/></r>\n" + std::string(2000, 'x');
    d.write("plain.xml", text);
    gzFile f = gzopen((d / "packed.xml.gz").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
    gzclose(f);
    ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(read_head(d / "plain.xml"), text.substr(0, 512));
    EXPECT_EQ(read_head(d / "packed.xml.gz", 20), text.substr(0, 20));
    EXPECT_EQ(read_head(d / "pipe"), "");
    EXPECT_EQ(read_head(d.path()), "");
    EXPECT_EQ(read_head(d / "missing"), "");
}

// XML is tried before directories on any path, as loading always did.
TEST(TreeReader, XmlThenDirectoryOnAnyPath) {
    TempDir d;
    d.write("doc.xml", "<r/>");
    d.write("notes.txt", "plain text\n");
    const std::vector<std::string> both{"XML", "directory"};
    for (const std::string& path : {d / "doc.xml", d / "notes.txt", d.path(), d / "missing"})
        EXPECT_EQ(formats_for(path), both) << path;
    ASSERT_NE(find_tree_reader("XML"), nullptr);
    EXPECT_EQ(find_tree_reader("XML")->tried_as(), "an xml file");
    EXPECT_EQ(find_tree_reader("nothing"), nullptr);

    // Each registration reads its own kind and nothing of the other.
    tree xml, dir;
    capture_stderr([&] {
        EXPECT_EQ(find_tree_reader("XML")->read(d / "doc.xml", xml), 2);
        EXPECT_EQ(find_tree_reader("XML")->read(d.path(), dir), 1);
        EXPECT_EQ(find_tree_reader("directory")->read(d.path(), dir), 3);
    });
}

}  // namespace
}  // namespace lumara
