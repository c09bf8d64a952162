// What a desktop user expects of any program: --help and --version without a
// display, what `cmake --install` puts under a prefix, and saved frames that
// never overwrite the files of an earlier run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/e2e/app_driver.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::lumara_binary;
using testing_support::run;
using testing_support::TempDir;

// Runs the program directly, without AppDriver, since no window is involved.
TEST(Conventions, HelpAndVersionNeedNoDisplay) {
    TempDir dir;
    // DISPLAY is left empty: the windowing library would fail to start.
    const std::vector<std::string> no_display = {"DISPLAY="};
    auto help = run({lumara_binary(), "--help"}, dir.path(), no_display);
    EXPECT_EQ(help.status, 0) << help.err;
    // Each text is checked on its own, so a failure names the one that is missing from the help.
    for (const char* expected :
         {"lumara [-f] [-w <width>] [-h height] [-d] [-c]", "--size NAME", "--color NAME",
          "--version", "Escape", "right button", "Enter", "file_types.txt", ".properties"})
        EXPECT_NE(help.out.find(expected), std::string::npos) << expected;
    EXPECT_EQ(help.err, "");

    // The option before it shows that --version is honoured after other words too.
    auto version = run({lumara_binary(), "-w", "10", "--version"}, dir.path(), no_display);
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 tests for a prefix.
    EXPECT_EQ(version.out.rfind("lumara ", 0), 0u) << version.out;
    // The first newline being the last character means exactly one line of output.
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << version.out;
    // Longer than the bare name, blank and newline, so something must stand where the version
    // belongs.
    EXPECT_GT(version.out.size(), std::string("lumara \n").size());

    // Any other word keeps the usual parsing: "--helpme" is a usage error.
    auto other = run({lumara_binary(), "--helpme"}, dir.path());
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("syntax: "), std::string::npos) << other.err;
}

// True only for a regular file with content, so an empty file or a folder of that name does not
// pass as installed.
bool is_file(const std::string& path) {
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode) && s.st_size > 0;
}

TEST(Conventions, InstallPutsBinaryManualPageDesktopEntryAndIcon) {
    // The program is <build>/app/lumara.
    const std::string binary = lumara_binary();
    // Cuts the path at its last "/app/": /b/app/lumara gives /b, the build folder that cmake
    // --install needs.
    const std::string build = binary.substr(0, binary.rfind("/app/"));
    TempDir prefix;
    auto install = run({"cmake", "--install", build, "--prefix", prefix.path()}, ".");
    // Stops here on failure, as everything below reads files from the prefix.
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    for (const char* file :
         {"bin/lumara", "share/man/man1/lumara.1", "share/applications/lumara.desktop",
          "share/icons/hicolor/scalable/apps/lumara.svg"})
        EXPECT_TRUE(is_file(prefix / file)) << file << "\n" << install.out;

    // The installed binary runs, and the manual page says what --help says.
    auto version = run({prefix / "bin/lumara", "--version"}, prefix.path(), {"DISPLAY="});
    EXPECT_EQ(version.status, 0);
    const std::string page = testing_support::read_file(prefix / "share/man/man1/lumara.1");
    EXPECT_EQ(page.rfind(".TH LUMARA 1", 0), 0u);
    EXPECT_NE(page.find(".SH KEYS AND MOUSE"), std::string::npos);
    EXPECT_NE(page.find("--size NAME"), std::string::npos);
    const std::string desktop =
        testing_support::read_file(prefix / "share/applications/lumara.desktop");
    EXPECT_NE(desktop.find("Exec=lumara"), std::string::npos);
    EXPECT_NE(desktop.find("inode/directory"), std::string::npos);
}

TEST(Conventions, SavedFramesContinueAfterTheFramesOfAnEarlierRun) {
    testing_support::Launch launch;
    launch.args = {"-f", "-w", "400", "-h", "300", "."};
    // Written before the program starts, so it finds numbers 0 and 1 taken. Their content is plain
    // text, which lets the check below tell whether they were overwritten.
    launch.files = {{"save0000.png", "an earlier run"},
                    {"save0001.png", "an earlier run"},
                    {"data/a", std::string(3000, 'a')}};
    testing_support::AppDriver app(launch);
    ASSERT_TRUE(app.find_window()) << app.error();
    ASSERT_TRUE(app.start_saving());
    testing_support::Frame frame;
    // Index 2 is the first free number. Waiting for 0 would time out, because that file is no PNG.
    ASSERT_TRUE(app.wait_frame(2, frame)) << app.error();
    ASSERT_TRUE(app.stop_saving());
    EXPECT_EQ(frame.width, 400);
    // Taken after stop_saving(), when the count is final. The two planted files count too: with
    // six files in all, last is 5.
    const int last = app.frame_count() - 1;
    // The program must have ended before its output is read below, so that the closing message
    // with the range is in the file.
    EXPECT_EQ(app.escape(), 0);
    for (const char* earlier : {"save0000.png", "save0001.png"})
        EXPECT_EQ(testing_support::read_file(app.workdir() + "/" + earlier), "an earlier run");
    const std::string out = app.out();
    EXPECT_NE(out.find("Saving frames to " + app.workdir() + "/save0002.png onwards\n"),
              std::string::npos)
        << out;
    char range[64];
    // Builds the expected message from the last index found: 5 gives "save0002.png to
    // save0005.png".
    std::snprintf(range, sizeof range, "Saved frames save0002.png to save%04d.png\n", last);
    EXPECT_NE(out.find(range), std::string::npos) << out;
}

}  // namespace
}  // namespace lumara
