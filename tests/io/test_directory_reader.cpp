#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "io/directory_listing.h"
#include "io/directory_reader.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::capture_stderr;
using testing_support::TempDir;

struct Scan {
    tree t;
    int count = 0;
    std::string err;
    column_of<std::string>* name = nullptr;
    column_of<float>* size = nullptr;
    column_of<float>* type = nullptr;

    explicit Scan(const std::string& path) {
        err = capture_stderr([&] { count = read_directory_tree(path, t); });
        EXPECT_EQ(t.validate(), "");
        name = t.find_column_of<std::string>("name");
        size = t.find_column_of<float>("size");
        type = t.find_column_of<float>("type");
    }
    // The node whose name is n (0 when absent).
    unsigned node(const std::string& n) const {
        for (unsigned i = 0; i < t.node_count(); ++i)
            if ((*name)[i] == n) return i;
        return 0;
    }
    std::vector<std::string> reading_lines() const {
        std::vector<std::string> lines;
        size_t pos = 0;
        while ((pos = err.find("Reading dir ", pos)) != std::string::npos) {
            size_t end = err.find('\n', pos);
            lines.push_back(err.substr(pos + 12, end - pos - 12));
            pos = end;
        }
        return lines;
    }
};

TEST(DirectoryReader, ReadsEntriesSizesAndSums) {
    TempDir d;
    d.write("a", std::string(10, 'x'));
    d.write("b", std::string(5, 'x'));
    d.write("sub/c", std::string(7, 'x'));
    Scan s(d.path());

    ASSERT_EQ(s.count, 4);
    ASSERT_EQ(s.t.node_count(), 5u);
    // The root's entries first, in listing order, then the file inside sub.
    std::set<std::string_view> first{(*s.name)[1], (*s.name)[2], (*s.name)[3]};
    EXPECT_EQ(first, (std::set<std::string_view>{"a", "b", "sub/"}));
    EXPECT_EQ((*s.name)[4], "c");
    EXPECT_EQ(s.t.parent[4], s.node("sub/"));
    EXPECT_EQ((*s.size)[s.node("sub/")], 7.0f);
    EXPECT_EQ((*s.size)[0], 22.0f);
    EXPECT_EQ((*s.type)[s.node("sub/")], 1.0f);
    EXPECT_EQ((*s.type)[s.node("a")], 0.0f);
    EXPECT_EQ((*s.name)[0], d.path() + "/");

    EXPECT_EQ(s.size->get_property("aggregate"), "sum");
    EXPECT_EQ(s.size->get_property("type"), "ordinal");
    EXPECT_EQ(s.name->get_property("type"), "nominal");
    EXPECT_EQ(s.type->get_property("type"), "categorical");
    auto* mtime = s.t.find_column_of<float>("mtime");
    ASSERT_NE(mtime, nullptr);
    EXPECT_EQ(mtime->get_property("user_type"), "unix_time");
    EXPECT_GT((*mtime)[s.node("a")], 1.6e9f);
    // Columns in their fixed order after the links.
    std::vector<std::string> names;
    for (size_t i = 4; i < s.t.column_count(); ++i) names.push_back(s.t.get_column(i)->name);
    EXPECT_EQ(names, (std::vector<std::string>{"name", "size", "type", "mtime", "atime", "ctime"}));
}

// Columns the tree had before the scan grow with it, their new rows
// undefined, and a root without a status has no times.
TEST(DirectoryReader, ColumnsAlreadyInTheTreeGrowWithTheScan) {
    TempDir d;
    d.write("a", "x");
    d.write("sub/b", "yy");
    tree t;
    auto* note = new column_of<float>("note");
    t.add_column(note);
    note->set(0) = 5.0f;
    capture_stderr([&] { read_directory_tree(d.path(), t); });
    ASSERT_EQ(t.node_count(), 4u);
    EXPECT_EQ(t.validate(), "");
    ASSERT_EQ(note->size(), 4u);
    EXPECT_TRUE(note->is_defined(0));
    for (unsigned n = 1; n < 4; ++n) EXPECT_FALSE(note->is_defined(n)) << n;
    EXPECT_EQ((*t.find_column_of<float>("size"))[0], 3.0f);

    tree missing;
    capture_stderr([&] { read_directory_tree(d / "none", missing); });
    EXPECT_EQ(missing.validate(), "");
    EXPECT_FALSE(missing.find_column_of<float>("mtime")->is_defined(0));
}

TEST(DirectoryReader, WalksDepthFirstLastFoundFolderFirst) {
    TempDir d;
    d.write("x/one", "1");
    d.write("y/two", "2");
    d.write("y/z/three", "3");
    Scan s(d.path() + "/");  // a trailing slash is not doubled
    EXPECT_EQ((*s.name)[0], d.path() + "/");
    std::vector<std::string> lines = s.reading_lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], d.path() + "/");
    // The folder listed last among the root's entries is read next.
    const std::string second = s.t.next[s.node("x/")] == s.node("y/") ? "y/" : "x/";
    EXPECT_EQ(lines[1], d.path() + "/" + second);
    if (second == "y/") {
        EXPECT_EQ(lines[2], d.path() + "/y/z/");
        EXPECT_EQ(lines[3], d.path() + "/x/");
    } else {
        EXPECT_EQ(lines[2], d.path() + "/y/");
        EXPECT_EQ(lines[3], d.path() + "/y/z/");
    }
    EXPECT_EQ((*s.size)[0], 3.0f);
}

// A folder of more entries with long names than one read of the kernel
// takes: every 300th (from the 8th) a folder holding one file "insideN" of
// N bytes, the others files of N % 13 bytes, N being the entry's number.
const std::string wide_prefix(60, 'w');
constexpr int wide_count = 3000;
void make_wide_folder(const TempDir& d) {
    for (int i = 0; i < wide_count; ++i) {
        const std::string name = wide_prefix + std::to_string(i);
        if (i % 300 == 7)
            d.write(name + "/inside" + std::to_string(i), std::string(static_cast<size_t>(i), 'x'));
        else
            d.write(name, std::string(static_cast<size_t>(i % 13), 'x'));
    }
}

// A folder listed in several batches, subfolders spread over them: each
// subfolder's node gets that subfolder's own entries, with one thread or
// several.
TEST(DirectoryReader, SubfoldersOfAFolderListedInBatchesKeepTheirEntries) {
    TempDir d;
    make_wide_folder(d);
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        tree t(10);
        capture_stderr([&] { read_directory_tree(d.path(), t, threads); });
        ASSERT_EQ(t.validate(), "");
        auto* name = t.find_column_of<std::string>("name");
        auto* size = t.find_column_of<float>("size");
        int folders = 0;
        for (unsigned n : t.children(0)) {
            const std::string folder((*name)[n]);
            if (folder.back() != '/') continue;
            ++folders;
            const std::string number =
                folder.substr(wide_prefix.size(), folder.size() - wide_prefix.size() - 1);
            const unsigned inside = t.first_child(n);
            ASSERT_NE(inside, 0u) << folder;
            EXPECT_EQ(t.next_sibling(inside), 0u) << folder;
            EXPECT_EQ((*name)[inside], "inside" + number);
            EXPECT_EQ((*size)[inside], static_cast<float>(std::stoi(number)));
        }
        EXPECT_EQ(folders, 10);
    }
}

TEST(DirectoryReader, EmptyFolderHiddenEntriesAndLinks) {
    TempDir d;
    d.mkdir("empty");
    Scan empty(d / "empty");
    EXPECT_EQ(empty.t.node_count(), 1u);
    EXPECT_EQ(empty.reading_lines().size(), 1u);

    d.write("tree/.hidden", "123");
    d.write("tree/.git/config", "123");
    d.write("tree/seen", "12");
    // Links are entries, never followed: a loop cannot make the scan endless.
    ASSERT_EQ(symlink(".", (d / "tree/loop").c_str()), 0);
    ASSERT_EQ(symlink("..", (d / "tree/up").c_str()), 0);
    ASSERT_EQ(symlink("missing", (d / "tree/dangling").c_str()), 0);
    Scan s(d / "tree");
    EXPECT_EQ(s.count, 4);
    EXPECT_EQ(s.reading_lines().size(), 1u);
    EXPECT_EQ(s.node(".hidden"), 0u);
    EXPECT_NE(s.node("loop"), 0u);
    EXPECT_EQ((*s.type)[s.node("loop")], 0.0f);
    EXPECT_NE(s.node("dangling"), 0u);
}

TEST(DirectoryReader, MissingPathKeepsTheRootAndSaysWhy) {
    TempDir d;
    Scan s(d / "nowhere");
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.t.node_count(), 1u);
    ASSERT_NE(s.size, nullptr);
    EXPECT_TRUE(s.size->is_defined(0));
    EXPECT_NE(s.err.find("Reading dir " + d.path() + "/nowhere/"), std::string::npos);
    EXPECT_NE(s.err.find("Cannot read directory " + d.path() + "/nowhere/: No such file"),
              std::string::npos)
        << s.err;
    // The root carries the reason, for the window to show.
    ASSERT_NE(s.t.read_error(0), nullptr);
    EXPECT_EQ(*s.t.read_error(0),
              "cannot read " + d.path() + "/nowhere: No such file or directory");
    EXPECT_EQ(s.t.read_error_count(), 1u);

    // A file given as the directory: its own size, not a folder.
    d.write("file", "12345");
    Scan f(d / "file");
    EXPECT_EQ(f.t.node_count(), 1u);
    EXPECT_EQ((*f.size)[0], 5.0f);
    EXPECT_EQ((*f.type)[0], 0.0f);
    EXPECT_NE(f.err.find("Not a directory"), std::string::npos);
}

TEST(DirectoryReader, OddNamesAreKeptExactlyAndPrintedSafely) {
    TempDir d;
    const std::string newline = "line\nbreak";
    const std::string invalid = "bad\xff\xfe";
    d.write("top/" + newline, "1");
    d.write("top/" + invalid + "/inside", "22");
    d.write("top/\x1b[31mred", "333");
    Scan s(d / "top");
    EXPECT_EQ(s.count, 4);
    EXPECT_NE(s.node(newline), 0u);
    EXPECT_NE(s.node(invalid + "/"), 0u);
    EXPECT_NE(s.node("\x1b[31mred"), 0u);
    EXPECT_EQ((*s.size)[s.node(invalid + "/")], 2.0f);
    // Messages stay one line each and carry no raw control bytes.
    EXPECT_NE(s.err.find("bad\\xff\\xfe/"), std::string::npos) << s.err;
    EXPECT_EQ(s.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(s.err.find("\xff"), std::string::npos);
}

TEST(DirectoryReader, ChainDeeperThanPathMax) {
    TempDir d;
    const int depth = 3000;
    int fd = open(d.path().c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
        int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    int file = openat(fd, "leaf", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(file, "12345", 5), 5);
    close(file);
    close(fd);

    Scan s(d.path());
    EXPECT_EQ(s.count, depth + 1);
    EXPECT_EQ(s.t.node_count(), static_cast<unsigned>(depth + 2));
    EXPECT_EQ((*s.size)[0], 5.0f);
    EXPECT_EQ((*s.name)[depth + 1], "leaf");
    EXPECT_EQ(s.t.depth(depth + 1), static_cast<unsigned>(depth + 1));
    EXPECT_EQ(s.err.find("Cannot"), std::string::npos);
    // Megabytes of progress lines, every one written, in the walk's order.
    const std::vector<std::string> lines = s.reading_lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(depth + 1));
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].size(), d.path().size() + 1 + 2 * i) << i;
}

TEST(DirectoryReader, PseudoFileSystemsAreListedNotEntered) {
    // A folder of /proc: its entries are listed, none is entered.
    Scan proc("/proc/self");
    EXPECT_EQ(proc.reading_lines().size(), 1u);
    EXPECT_GT(proc.count, 10);
    EXPECT_NE(proc.err.find("Not entering /proc/self/fd/ (proc pseudo file system)"),
              std::string::npos);

    // A mount point of a pseudo file system inside an ordinary tree.
    struct stat pts {};
    if (stat("/dev/pts", &pts) == 0) {
        int fd = open("/dev/pts", O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        const char* kind = pseudo_file_system(fd);
        close(fd);
        ASSERT_NE(kind, nullptr);
        Scan dev("/dev");
        EXPECT_NE(dev.err.find("Not entering /dev/pts/ (devpts pseudo file system)"),
                  std::string::npos);
        for (const std::string& line : dev.reading_lines())
            EXPECT_EQ(line.rfind("/dev/pts/", 0), std::string::npos) << line;
    }
}

TEST(directory_listing, EntriesDeletedWhileListingAreReportedNotFatal) {
    TempDir d;
    for (int i = 0; i < 200; ++i) d.write("f" + std::to_string(i), "x");
    directory_listing listing;
    ASSERT_TRUE(listing.open(d.path()));
    directory_entry e;
    ASSERT_TRUE(listing.next(e));
    EXPECT_TRUE(e.status.ok);
    for (int i = 0; i < 200; ++i) unlink((d / ("f" + std::to_string(i))).c_str());
    int vanished = 0, seen = 1;
    while (listing.next(e)) {
        ++seen;
        if (!e.status.ok) {
            EXPECT_EQ(e.status.error, ENOENT);
            ++vanished;
        }
    }
    EXPECT_EQ(listing.error(), 0);
    // The kernel hands out entries in batches: those already fetched come
    // back with a failed status instead of stopping the listing.
    EXPECT_GT(vanished, 0);
    EXPECT_EQ(vanished, seen - 1);
}

// A folder whose names fill several reads of the kernel, listed entry by
// entry and in batches: the same entries in the same order, each with its
// own status, across the batch boundaries.
TEST(directory_listing, BatchesGiveWhatSingleEntriesGive) {
    TempDir d;
    make_wide_folder(d);
    d.write(".hidden", "123");
    ASSERT_EQ(symlink("nowhere", (d / "link").c_str()), 0);
    struct seen {
        std::string name;
        bool directory;
        uint64_t size;
        bool operator==(const seen&) const = default;
    };
    std::vector<seen> one_by_one, batched;
    directory_listing listing;
    listing.skip_hidden(true);
    ASSERT_TRUE(listing.open(d.path()));
    directory_entry e;
    while (listing.next(e)) {
        ASSERT_TRUE(e.status.ok) << e.name;
        one_by_one.push_back({e.name, e.is_directory, e.status.size});
    }
    EXPECT_EQ(listing.error(), 0);
    ASSERT_TRUE(listing.open(d.path()));
    listed_folder folder;
    int batches = 0;
    while (listing.next_batch(folder)) ++batches;
    EXPECT_EQ(listing.error(), 0);
    for (const listed_entry& entry : folder.entries) {
        EXPECT_EQ(folder.c_name(entry)[entry.name_length], 0);
        batched.push_back({std::string(folder.name(entry)), entry.is_directory, entry.status.size});
    }
    EXPECT_GT(batches, 2);
    EXPECT_EQ(one_by_one.size(), static_cast<size_t>(wide_count) + 1);
    EXPECT_TRUE(one_by_one == batched);
    const auto link = std::find_if(batched.begin(), batched.end(),
                                   [](const seen& s) { return s.name == "link"; });
    ASSERT_NE(link, batched.end());
    EXPECT_FALSE(link->directory);
    EXPECT_EQ(link->size, 7u);  // the link itself, not followed
}

TEST(DirectoryReader, UnreadableFolderIsNamedAndSkipped) {
    TempDir d;
    d.write("open/file", "1234");
    d.write("locked/secret", "12");
    chmod(d.path().c_str(), 0755);
    chmod((d / "locked").c_str(), 0);
    // As root nothing is denied: the reading runs in a child process that
    // gives up its privileges first.
    // Standard output and error go to one file, as `lumara DIR >log 2>&1`.
    const std::string log = d / "messages";
    const int status = testing_support::run_in_child([&] {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0 || dup2(fd, 2) < 0 || dup2(fd, 1) < 0) return 2;
        if (!testing_support::give_up_privileges()) return 3;
        tree t(10);
        std::cout << "Before" << std::endl;
        const int nodes = read_directory_tree(d.path(), t);
        std::cout << "After" << std::endl;
        if (nodes != 4) return 4;
        // The locked folder's node says why it looks empty; nothing else does.
        auto* names = t.find_column_of<std::string>("name");
        for (unsigned n = 0; n < t.node_count(); ++n) {
            const std::string* why = t.read_error(n);
            if (((*names)[n] == "locked/") != (why && *why == "cannot read: Permission denied"))
                return 5;
        }
        return t.read_error_count() == 1 ? 0 : 6;
    });
    // The rest of the tree is there: root, open/, file, locked/.
    EXPECT_EQ(status, 0);
    const std::string err = testing_support::read_file(log);
    // The complaint right after its folder's line, and every line of the
    // scan written before the scan returns.
    EXPECT_NE(err.find("Reading dir " + d.path() + "/locked/\nCannot read directory " + d.path() +
                       "/locked/: Permission denied\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.rfind("Before\nReading dir " + d.path() + "/\n", 0), 0u) << err;
    EXPECT_EQ(err.size() - err.rfind("\nAfter\n"), 7u) << err;
}

}  // namespace
}  // namespace lumara
