/*
 * Checks the text of the progress line and what a directory load sends to stderr. The first test
 * passes fixed figures straight to the formatter, while the second reads a small temporary tree
 * under three styles in turn. The style is process-wide state, so each one is set before its read
 * and the default is put back last.
 */
#include <gtest/gtest.h>

#include <string>

#include "io/directory_reader.h"
#include "io/report.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::capture_stderr;
using testing_support::TempDir;

TEST(Progress, StatusTextShowsCountsThenAsMuchOfThePathAsFits) {
    // A negative fraction selects the folders/s form; 0.42 gives "42% read" and the speed is left
    // out.
    struct {
        unsigned long long items;
        double bytes, speed, fraction;
        std::string where;
        unsigned width;
        std::string expected;
    } cases[] = {
        {1234567, 3.5 * 1024 * 1024 * 1024, 812.4, -1, "/usr/share/doc/", 80,
         "1,234,567 items, 3.5 GiB, 812 folders/s  /usr/share/doc/"},
        {10, 2048, 5, -1, "/usr/share/doc/some/long/folder/", 50,
         "10 items, 2.0 KiB, 5 folders/s  ...e/long/folder/"},
        {5, 100, 0, 0.42, "big.xml", 80, "5 items, 100 B, 42% read  big.xml"},
        // Too narrow for the path: the counts alone, cut to the width.
        {5, 100, 0, -1, "/a/b", 20, "5 items, 100 B, 0 f"},
        // A name with a line break is printed safely.
        {1, 1, 0, -1, "/a\nb/", 80, "1 items, 1 B, 0 folders/s  /a\\nb/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string text =
            progress_status_text(c.items, c.bytes, c.speed, c.fraction, c.where, c.width);
        EXPECT_EQ(text, c.expected);
        // Strictly less: at width 50 the shortened path ends the text at 49 characters, and at
        // width 20 the counts stop at 19.
        EXPECT_LT(text.size(), c.width);
    }
}

TEST(Progress, StylesDecideWhatTheDirectoryReaderWrites) {
    TempDir d;
    d.write("tree/a/x", "12345");
    d.write("tree/b", "1");
    // One tree for each read, so no load adds to the nodes of an earlier one.
    tree t1(10), t2(10), t3(10);
    set_progress_style(progress_style::lines);
    const std::string lines = capture_stderr([&] { read_directory_tree(d / "tree", t1); });
    EXPECT_NE(lines.find("Reading dir " + d.path() + "/tree/a/\n"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Read 3 items"), std::string::npos);

    set_progress_style(progress_style::status_line);
    const std::string status = capture_stderr([&] { read_directory_tree(d / "tree", t2); });
    // The items are a, a/x and b, the folders are tree and a, and 5 + 1 bytes give 6 B.
    EXPECT_EQ(status.find("Reading dir"), std::string::npos) << status;
    // The summary ends the load: items, folders, the root's total size.
    EXPECT_NE(status.find("Read 3 items in 2 folders, 6 B, in "), std::string::npos) << status;

    set_progress_style(progress_style::quiet);
    const std::string quiet = capture_stderr([&] { read_directory_tree(d / "nowhere", t3); });
    // Complaints still go out.
    EXPECT_EQ(quiet.find("Reading dir"), std::string::npos);
    EXPECT_NE(quiet.find("Cannot read directory"), std::string::npos);
    // The checks above are EXPECTs, so a failed one still reaches this reset.
    set_progress_style(default_progress_style());
}

}  // namespace
}  // namespace lumara
