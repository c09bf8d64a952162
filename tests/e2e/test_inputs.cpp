// Inputs other tools make, as a user hands them to the program: a CSV table
// on standard input with a forced format and a depth limit, bad choices of
// format and depth, and the colours of a loaded table's boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/app_driver.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::AppDriver;
using testing_support::Launch;

const std::string usage_tail = "[-f] [-w <width>] [-h height] [-d] [-c] dir-or-xml-file\n";

// An unknown format or a depth that is no number ends the program before
// anything is loaded, with the reason and the usage, status 1 as for every
// bad option (with or without a window asked for).
TEST(Inputs, BadFormatOrDepthIsAUsageError) {
    testing_support::TempDir d;
    const std::string bin = testing_support::lumara_binary();
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"--format", "yaml", "x"},
         "Unknown format \"yaml\" for --format; the formats are listing, ncdu, json, csv, xml, "
         "directory"},
        {{"--format"},
         "--format needs a name; the formats are listing, ncdu, json, csv, xml, "
         "directory"},
        {{"--depth", "0", "x"}, "--depth needs a whole number of levels from 1 up, not \"0\""},
        {{"--depth=2x", "x"}, "--depth needs a whole number of levels from 1 up, not \"2x\""},
        {{"--export", "o.xml", "--depth", "-1", "x"},
         "--depth needs a whole number of levels from 1 up, not \"-1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> argv{bin};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = testing_support::run(argv, d.path(), {}, 30);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.reason + "\nsyntax: " + bin + usage_tail);
    }
}

// A table piped in: "--format csv -" reads standard input as CSV, the depth
// limit sums the deeper rows into their folders, and the export holds the
// nodes made and no others.
TEST(Inputs, CsvFromStandardInputWithADepthLimit) {
    testing_support::TempDir d;
    d.write("table.csv",
            "path,size,owner\n"
            "a/b/c/one.txt,100,ann\n"
            "a/b/c/two.png,20,bob\n"
            "a/b/three.txt,3,cy\n"
            "a/four.txt,4000,dee\n");
    const auto r = testing_support::run(
        {"sh", "-c", "exec \"$0\" --format csv --depth 2 --export out.xml - < table.csv",
         testing_support::lumara_binary()},
        d.path(), {"DISPLAY="}, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Trying to load - as a CSV table\nLoaded\n");
    EXPECT_EQ(r.err, "");
    const std::string xml = testing_support::read_file(d / "out.xml");
    for (const char* kept : {"name=\"a/\"", "name=\"b/\"", "name=\"four.txt\"", "size=\"123\"",
                             "size=\"4123\"", "items=\"3\"", "owner=\"dee\""})
        EXPECT_NE(xml.find(kept), std::string::npos) << kept << "\n" << xml;
    for (const char* gone : {"name=\"c/\"", "one.txt", "three.txt", "owner=\"ann\""})
        EXPECT_EQ(xml.find(gone), std::string::npos) << gone << "\n" << xml;
}

// The boxes of a table and of a listing take the file categories' colours
// as a scanned folder's do: the window of either shows several colours and
// hardly any black box.
TEST(Inputs, TablesAndListingsAreColouredByFileCategory) {
    std::string csv = "path,size\n", listing;
    const char* const extensions[] = {"txt", "png", "mp3", "cpp", "tar.gz", "pdf", "ttf", "so"};
    for (int i = 0; i < 64; ++i) {
        const std::string path =
            "d" + std::to_string(i % 4) + "/f" + std::to_string(i) + "." + extensions[i % 8];
        csv += path + "," + std::to_string(1000 + 37 * i) + "\n";
        listing += std::to_string(1000 + 37 * i) + "\t./" + path + "\n";
    }
    for (const char* file : {"table.csv", "files.du"}) {
        SCOPED_TRACE(file);
        AppDriver app(Launch{{"-f", "-w", "400", "-h", "300", file},
                             {},
                             {{"table.csv", csv}, {"files.du", listing}}});
        ASSERT_TRUE(app.find_window(20000)) << app.error() << "\n" << app.out() << app.err();
        ASSERT_TRUE(app.start_saving());
        testing_support::Frame frame;
        ASSERT_TRUE(app.settled_frame(0, frame));
        const auto s = testing_support::stats(frame, {0, 40, frame.width, frame.height});
        EXPECT_GE(s.major_colours, 4);
        EXPECT_LT(s.black, s.pixels / 10);
        EXPECT_EQ(app.escape(), 0);
    }
}

}  // namespace
}  // namespace lumara
