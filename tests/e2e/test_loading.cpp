// Paths that hold nothing the program can read: it says so on its summary
// line, names the reason, and still opens its window (on the single box of
// the root) instead of hanging or pretending it loaded something.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/e2e/app_driver.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::AppDriver;
using testing_support::Launch;

// An export needs no display: it loads, writes the file and ends; the file
// then opens in the window as the folder did, with the same items.
TEST(Loading, ExportRunsWithoutADisplayAndOpensAgain) {
    testing_support::TempDir d;
    d.mkdir("data");
    d.mkdir("data/sub");
    d.write("data/sub/b&<odd>.txt", std::string(300, 'b'));
    d.write("data/a.txt", "abc");
    const auto exported =
        testing_support::run({"env", "-u", "DISPLAY", testing_support::lumara_binary(), "--export",
                              "out.xml.gz", "data"},
                             d.path(), {}, 60);
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out,
              "Trying to load data as an xml file\nNot XML, trying as a directory\nLoaded\n");
    EXPECT_EQ(exported.err.find("display"), std::string::npos) << exported.err;
    ASSERT_EQ(testing_support::read_file(d / "out.xml.gz").substr(0, 2), "\x1f\x8b");

    const std::string file = d / "out.xml.gz";
    AppDriver app(Launch{{"-f", "-w", "400", "-h", "300", file}});
    ASSERT_TRUE(app.find_window(20000)) << app.error() << "\n" << app.out() << app.err();
    EXPECT_EQ(app.escape(), 0);
    EXPECT_EQ(app.out(), "Trying to load " + file + " as an xml file\nLoaded\n");
}

TEST(Loading, NothingReadIsSaidOnTheSummaryLine) {
    testing_support::TempDir d;
    const std::string fifo = d / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string passwd = "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1::/:/bin/false\n";
    struct Case {
        std::string path, reason;
    } cases[] = {
        {"/nonexistent", "cannot read /nonexistent: No such file or directory"},
        {"passwd", "cannot read passwd: not XML and not a directory"},
        // A named pipe is never opened for reading: nobody writes to it.
        {fifo, "cannot read " + fifo + ": a named pipe, not a file or a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        AppDriver app(Launch{{"-f", "-w", "400", "-h", "300", c.path}, {}, {{"passwd", passwd}}});
        ASSERT_TRUE(app.find_window(20000)) << app.error() << "\n" << app.out() << app.err();
        EXPECT_EQ(app.escape(), 0);
        EXPECT_EQ(app.out(), "Trying to load " + c.path +
                                 " as an xml file\nNot XML, trying as a directory\n"
                                 "Loaded nothing: " +
                                 c.reason + "\n");
        EXPECT_NE(app.err().find("Cannot read directory " + c.path + "/: "), std::string::npos)
            << app.err();
    }
}

}  // namespace
}  // namespace lumara
