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
