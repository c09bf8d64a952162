// The program as a user starts it: what it says while loading, how it treats
// bad input, and how it ends. Each run opens the window and is ended with
// Escape.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/e2e/app_driver.h"
#include "tests/e2e/sample_data.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::AppDriver;
using testing_support::Launch;

const std::vector<std::string> windowed = {"-f", "-w", "640", "-h", "480"};

std::vector<std::string> with(std::vector<std::string> options, const std::string& path) {
    options.push_back(path);
    return options;
}

// gzip-compressed bytes of `repeat` copies of `chunk` between `head` and
// `tail`.
std::string gzip(const std::string& head, const std::string& chunk, int repeat,
                 const std::string& tail) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out;
    char buf[1 << 16];
    auto feed = [&](const std::string& in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            out.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    for (int i = 0; i < repeat; ++i) feed(chunk, Z_NO_FLUSH);
    feed(tail, Z_FINISH);
    deflateEnd(&z);
    return out;
}

struct Ended {
    int status = -1;
    std::string out, err;
};

// Starts the program, waits for its window, presses Escape.
Ended run_to_escape(const Launch& launch, int window_timeout_ms = 20000) {
    AppDriver app(launch);
    Ended e;
    if (!app.find_window(window_timeout_ms)) {
        ADD_FAILURE() << app.error();
        e.status = app.wait_exit(0);
    } else {
        e.status = app.escape();
        EXPECT_NE(e.status, -1) << "Escape did not end the program";
    }
    e.out = app.out();
    e.err = app.err();
    return e;
}

TEST(Program, LoadsAndReports) {
    const std::string xml = testing_support::sample_xml();
    const testing_support::Files files = {{"tree.xml", xml}, {"tree.xml.gz", gzip(xml, "", 0, "")}};

    testing_support::Files folder = testing_support::sample_folder("folder");
    Ended dir = run_to_escape({with(windowed, "folder"), {}, folder});
    EXPECT_EQ(dir.status, 0) << dir.err;
    // The "Prepared" line is gone: the window follows the loading.
    EXPECT_EQ(dir.out,
              "Trying to load folder as an xml file\nNot XML, trying as a directory\nLoaded\n");
    EXPECT_NE(dir.err.find("Reading dir folder/src/io/"), std::string::npos) << dir.err;

    for (const char* name : {"tree.xml", "tree.xml.gz"}) {
        SCOPED_TRACE(name);
        Ended r = run_to_escape({with(windowed, name), {}, files});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Trying to load " + std::string(name) + " as an xml file\nLoaded\n");
        EXPECT_EQ(r.err, "");
    }

    // No path: the working folder.
    Ended here = run_to_escape({windowed, {}, folder});
    EXPECT_EQ(here.status, 0) << here.err;
    EXPECT_EQ(here.out, "Loading current directory\nLoaded\n");
    EXPECT_NE(here.err.find("Reading dir ./folder/src/"), std::string::npos) << here.err;
}

TEST(Program, BadInputEndsWithAMessage) {
    testing_support::TempDir d;
    const std::string bin = testing_support::lumara_binary();
    // Wrong options end the program before any window opens.
    for (const char* bad : {"-x", "-"}) {
        SCOPED_TRACE(bad);
        auto r = testing_support::run({bin, bad, d.path()}, d.path(), {}, 30);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "syntax: " + bin + "[-f] [-w <width>] [-h height] [-d] [-c] dir-or-xml-file\n");
    }

    // Input that cannot be read is reported, and the window still opens on
    // whatever was read.
    struct Case {
        std::string name, content, message, last_line;
    };
    const std::string not_xml = "Loaded nothing: cannot read ";
    const Case cases[] = {
        {"empty.xml", "", "Not a directory", not_xml + "empty.xml: not XML and not a directory\n"},
        {"picture.png", std::string("\x89PNG\r\n\x1a\n", 8), "not well-formed",
         not_xml + "picture.png: not XML and not a directory\n"},
        {"broken.xml", "<r s='1'><a s='2'/><b></r>", "mismatched tag at line 1", "\nLoaded\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ended r = run_to_escape({with(windowed, c.name), {}, {{c.name, c.content}}});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.ends_with(c.last_line)) << r.out;
    }
    Ended missing = run_to_escape({with(windowed, "missing")});
    EXPECT_EQ(missing.status, 0);
    EXPECT_NE(missing.err.find("Cannot read directory missing/: No such file"), std::string::npos)
        << missing.err;
    EXPECT_EQ(missing.out,
              "Trying to load missing as an xml file\nNot XML, trying as a directory\n"
              "Loaded nothing: cannot read missing: No such file or directory\n");
}

// The program on a document, with 1.5 GB of address space: far less than
// the documents below need.
Launch with_little_memory(const std::string& name, const std::string& content) {
    return {with(windowed, name),
            {},
            {{name, content}},
            {"/bin/sh", "-c", "ulimit -v 1500000 && exec \"$0\" \"$@\""}};
}

// A compressed document that expands to a gigabyte of elements: reading must
// stop with a message while memory lasts, and the program carries on with
// what it read.
TEST(Program, GzipBombStopsWhileMemoryLasts) {
#ifdef LUMARA_SANITIZED
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
    std::string chunk;
    for (int i = 0; i < (1 << 17); ++i) chunk += "<a s='1'/>";  // 1.25 MiB
    Ended r =
        run_to_escape(with_little_memory("bomb.xml.gz", gzip("<r>", chunk, 1024, "")), 200000);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Stopped reading bomb.xml.gz after "), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.ends_with("Loaded\n")) << r.out;
}

// One attribute value of a gigabyte, compressed into a small file: the
// reader gives it up while memory lasts, names the file, and the program
// carries on with the elements before it.
TEST(Program, HugeValueStopsWhileMemoryLasts) {
#ifdef LUMARA_SANITIZED
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
    const std::string value(1 << 20, 'v');
    Ended r = run_to_escape(with_little_memory("huge.xml.gz", gzip("<r><a s='1'/><b s='2' text='",
                                                                   value, 1024, "'/></r>")),
                            200000);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(
        r.err.starts_with("Stopped reading huge.xml.gz at line 1: a single value of more than "))
        << r.err;
    EXPECT_TRUE(r.out.ends_with("\nLoaded\n")) << r.out;
}

}  // namespace
}  // namespace lumara
