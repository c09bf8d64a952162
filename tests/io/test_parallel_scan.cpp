// The directory reader with several listing threads gives, node for node and
// message for message, what it gives with one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "io/directory_reader.h"
#include "io/memory_guard.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::capture_stderr;
using testing_support::TempDir;

// Everything a scan leaves: every column (the links included) as text, the
// notes on unreadable folders and what went to standard error.
struct Outcome {
    int count = -1;
    std::string problems;
    std::map<std::string, std::vector<std::string>> columns;
    std::vector<std::string> notes;
    std::string err;
};

Outcome scan(const std::string& path, unsigned threads) {
    Outcome o;
    tree t(10);
    o.err = capture_stderr([&] { o.count = read_directory_tree(path, t, threads); });
    o.problems = t.validate();
    for (size_t c = 0; c < t.column_count(); ++c) {
        const column* col = t.get_column(c);
        auto& values = o.columns[col->name];
        for (size_t row = 0; row < col->size(); ++row) values.push_back(col->get_value_string(row));
    }
    for (unsigned n = 0; n < t.node_count(); ++n)
        if (const std::string* why = t.read_error(n))
            o.notes.push_back(std::to_string(n) + ": " + *why);
    return o;
}

// Names of the first differing column and row, for a readable failure.
std::string first_difference(const Outcome& a, const Outcome& b) {
    for (auto& [name, values] : a.columns) {
        auto it = b.columns.find(name);
        if (it == b.columns.end()) return "column " + name + " missing";
        const auto& other = it->second;
        if (values.size() != other.size()) return "column " + name + " differs in length";
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i] != other[i])
                return "column " + name + " row " + std::to_string(i) + ": " + values[i] + " vs " +
                       other[i];
    }
    return a.columns.size() == b.columns.size() ? "" : "column counts differ";
}

void expect_same(const Outcome& alone, const Outcome& together, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(alone.problems, "");
    EXPECT_EQ(together.problems, "");
    EXPECT_EQ(together.count, alone.count);
    EXPECT_EQ(first_difference(alone, together), "");
    EXPECT_EQ(together.notes, alone.notes);
    EXPECT_EQ(together.err, alone.err);
}

int open_directory(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_DIRECTORY);
}

// A chain of `depth` folders "d" with a file at every 100th level.
void make_chain(const std::string& top, int depth) {
    int fd = open_directory(top);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
        if (i % 100 == 0) {
            int file = openat(fd, ("f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_EQ(write(file, "12345", 5), 5);
            close(file);
        }
        int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    close(fd);
}

struct Fixture {
    const char* name;
    std::function<void(const TempDir&)> make;
    std::string root = "";  // below the temporary folder
};

TEST(ParallelScan, GivesTheTreeAndMessagesOfOneThread) {
    const std::vector<Fixture> fixtures = {
        {"empty folder", [](const TempDir&) {}},
        {"files, folders, hidden entries, odd names",
         [](const TempDir& d) {
             d.write("a", std::string(10, 'x'));
             d.write("sub/c", "1234567");
             d.write("sub/deeper/e", "1");
             d.mkdir("sub/empty");
             d.write(".hidden/inside", "123");
             d.write("line\nbreak/\xff\xfe", "12");
         }},
        {"symbolic links are entries",
         [](const TempDir& d) {
             d.write("real/file", "123");
             ASSERT_EQ(symlink("real", (d / "to_real").c_str()), 0);
             ASSERT_EQ(symlink(".", (d / "real/loop").c_str()), 0);
             ASSERT_EQ(symlink("..", (d / "real/up").c_str()), 0);
             ASSERT_EQ(symlink("nowhere", (d / "dangling").c_str()), 0);
         }},
        {"many folders of many files",
         [](const TempDir& d) {
             for (int f = 0; f < 60; ++f)
                 for (int i = 0; i < 40; ++i)
                     d.write("g" + std::to_string(f % 7) + "/f" + std::to_string(f) + "/x" +
                                 std::to_string(i),
                             std::string(static_cast<size_t>(i), 'y'));
         }},
        {"folders of more names than one read of the kernel takes, subfolders among them",
         [](const TempDir& d) {
             const std::string padding(60, 'p');
             for (int f = 0; f < 3; ++f)
                 for (int i = 0; i < 1500; ++i) {
                     const std::string name =
                         "big" + std::to_string(f) + "/" + padding + std::to_string(i);
                     if (i % 300 == 11)
                         d.write(name + "/inside", std::to_string(i));
                     else
                         d.write(name, std::string(static_cast<size_t>(i % 7), 'z'));
                 }
         }},
        {"a chain deeper than PATH_MAX", [](const TempDir& d) { make_chain(d.path(), 2500); }},
        {"a chain below wide folders",
         [](const TempDir& d) {
             for (int i = 0; i < 30; ++i) d.write("w" + std::to_string(i) + "/f", "1");
             d.mkdir("w7/chain");
             make_chain(d / "w7/chain", 600);
         }},
        {"a missing path", [](const TempDir&) {}, "nowhere"},
        {"a file given as the folder", [](const TempDir& d) { d.write("file", "12345"); }, "file"},
        {"a trailing slash", [](const TempDir& d) { d.write("s/t", "1"); }, "s/"},
    };
    for (const Fixture& f : fixtures) {
        TempDir d;
        f.make(d);
        const std::string path = f.root.empty() ? d.path() : d / f.root;
        // A first reading settles the folders' access times.
        scan(path, 1);
        const Outcome alone = scan(path, 1);
        for (unsigned threads : {2u, 3u, 8u})
            expect_same(alone, scan(path, threads),
                        std::string(f.name) + ", " + std::to_string(threads) + " threads");
    }
}

TEST(ParallelScan, UnreadableFoldersAndStatusesAsWithOneThread) {
    TempDir d;
    d.write("open/file", "1234");
    d.write("locked/secret", "12");
    d.write("open/deep/locked_too/x", "1");
    // Listable but not searchable: the names are there, their status is not,
    // and blind/sub cannot be opened.
    d.write("blind/one", "1");
    d.write("blind/sub/two", "22");
    for (int i = 0; i < 20; ++i) d.write("plain" + std::to_string(i) + "/f", "1");
    chmod(d.path().c_str(), 0755);
    chmod((d / "locked").c_str(), 0);
    chmod((d / "open/deep/locked_too").c_str(), 0);
    chmod((d / "blind").c_str(), 0444);
    // As root nothing is denied: the reading runs in a child process that
    // gives up its privileges first, and reports what differed in a file.
    const std::string log = d / "differences";
    const int status = testing_support::run_in_child([&] {
        FILE* f = std::fopen(log.c_str(), "w");
        if (!f) return 2;
        if (!testing_support::give_up_privileges()) return 3;
        std::string report;
        const Outcome alone = scan(d.path(), 1);
        if (alone.notes.size() != 3) report += "expected three unreadable folders\n";
        if (alone.err.find("Cannot read status of " + d.path() + "/blind/one: Permission denied") ==
            std::string::npos)
            report += "no status complaint\n";
        for (unsigned threads : {2u, 4u}) {
            const Outcome together = scan(d.path(), threads);
            if (together.err != alone.err) report += "messages differ:\n" + together.err;
            if (together.notes != alone.notes) report += "notes differ\n";
            const std::string diff = first_difference(alone, together);
            if (!diff.empty()) report += diff + "\n";
            if (!together.problems.empty()) report += together.problems + "\n";
        }
        std::fputs(report.c_str(), f);
        std::fclose(f);
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testing_support::read_file(log), "");
    chmod((d / "locked").c_str(), 0755);
    chmod((d / "open/deep/locked_too").c_str(), 0755);
    chmod((d / "blind").c_str(), 0755);
}

// Files and folders made and removed while the scan runs: no crash, and a
// tree whose links, sizes and notes hold together.
TEST(ParallelScan, FoldersChangingDuringTheScanGiveAConsistentTree) {
    TempDir d;
    for (int f = 0; f < 40; ++f)
        for (int i = 0; i < 30; ++i)
            d.write("f" + std::to_string(f) + "/x" + std::to_string(i), "12345");
    std::atomic<bool> done = false;
    std::thread churn([&] {
        for (unsigned round = 0; !done; ++round) {
            const std::string folder = d / ("f" + std::to_string(round % 40));
            const std::string extra = folder + "/new" + std::to_string(round % 5);
            mkdir(extra.c_str(), 0755);
            for (int i = 0; i < 5; ++i) {
                const std::string file = extra + "/n" + std::to_string(i);
                int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0644);
                if (fd >= 0) close(fd);
                unlink((folder + "/x" + std::to_string((round + i) % 30)).c_str());
            }
            for (int i = 0; i < 5; ++i) unlink((extra + "/n" + std::to_string(i)).c_str());
            rmdir(extra.c_str());
            int fd = open((folder + "/x" + std::to_string(round % 30)).c_str(), O_WRONLY | O_CREAT,
                          0644);
            if (fd >= 0) {
                if (write(fd, "123", 3) != 3) break;
                close(fd);
            }
        }
    });
    for (int run = 0; run < 20; ++run) {
        tree t(10);
        int count = 0;
        capture_stderr([&] { count = read_directory_tree(d.path(), t, 3); });
        ASSERT_EQ(t.validate(), "");
        ASSERT_EQ(count + 1, static_cast<int>(t.node_count()));
        auto* name = t.find_column_of<std::string>("name");
        auto* size = t.find_column_of<float>("size");
        auto* type = t.find_column_of<float>("type");
        // The root holds the sum over the leaves: files, and folders seen
        // empty (the churn's new folders), which keep their own size.
        double leaves = 0;
        std::map<unsigned, std::set<std::string>> names;
        for (unsigned n = 1; n < t.node_count(); ++n) {
            const unsigned p = t.parent[n];
            EXPECT_EQ((*type)[p], 1.0f) << "the parent of " << (*name)[n] << " is a folder";
            EXPECT_TRUE(names[p].emplace((*name)[n]).second) << "one " << (*name)[n] << " a folder";
            if (t.child[n] == 0) leaves += (*size)[n];
            if (t.read_error(n)) {
                EXPECT_EQ((*type)[n], 1.0f);
            }
        }
        EXPECT_EQ((*size)[0], leaves);
    }
    done = true;
    churn.join();
}

// Under an address-space limit the scan stops, with one thread or several,
// keeping a sound tree of what was read and counting only what it holds.
TEST(ParallelScan, MemoryGuardStopsTheScanWithAnyNumberOfThreads) {
    TempDir d;
    // Names too long to be kept beside the row: every one takes room of its
    // own, so the tree outgrows the budget below well before its end.
    const std::string stem = "x" + std::string(40, 'n');
    for (int f = 0; f < 40; ++f) {
        const std::string folder = d.mkdir("f" + std::to_string(f));
        const int dfd = open_directory(folder);
        ASSERT_GE(dfd, 0);
        for (int i = 0; i < 1000; ++i) {
            const int fd =
                openat(dfd, (stem + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(fd, 0);
            close(fd);
        }
        close(dfd);
    }
    for (unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const std::string log = d / "log";
        const int status = testing_support::run_in_child([&] {
            FILE* f = std::fopen(log.c_str(), "w");
            if (!f) return 2;
            // Small stacks and one malloc arena for the listing threads,
            // and an address space of two megabytes beyond what is in use
            // now (the guard lets loading have a quarter of it). Arrays of
            // more than 64 KiB get mappings of their own rather than room
            // the earlier tests left free in the heap, so the tree's growth
            // (about a megabyte at least) shows whatever ran before.
            mallopt(M_ARENA_MAX, 1);
            mallopt(M_MMAP_THRESHOLD, 64 << 10);
            pthread_attr_t small_stacks;
            pthread_attr_init(&small_stacks);
            pthread_attr_setstacksize(&small_stacks, 256 << 10);
            pthread_setattr_default_np(&small_stacks);
            const memory_figures now = read_memory_figures();
            const uint64_t most = now.address_space + (uint64_t{2} << 20);
            const rlimit limit{most, most};
            if (setrlimit(RLIMIT_AS, &limit) != 0) return 3;
            tree t(10);
            int count = 0;
            const std::string err =
                capture_stderr([&] { count = read_directory_tree(d.path(), t, threads); });
            std::fprintf(f, "%d %u %d\n%s", count, t.node_count(), t.validate().empty() ? 1 : 0,
                         err.c_str());
            std::fclose(f);
            return 0;
        });
        ASSERT_EQ(status, 0);
        const std::string text = testing_support::read_file(log);
        int count = 0, valid = 0;
        unsigned nodes = 0;
        ASSERT_EQ(std::sscanf(text.c_str(), "%d %u %d", &count, &nodes, &valid), 3) << text;
        EXPECT_EQ(valid, 1);
        EXPECT_EQ(nodes, static_cast<unsigned>(count) + 1);
        EXPECT_LT(count, 40040);
        const std::string stop =
            "Stopped reading " + d.path() + "/ after " + std::to_string(count) + " entries: ";
        // The guard usually stops the walk first; an allocation failing
        // before it looks again stops it as well.
        EXPECT_TRUE(text.find(stop + "memory is running out (") != std::string::npos ||
                    text.find(stop + "out of memory") != std::string::npos)
            << text;
    }
}

TEST(ParallelScan, ThreadCountFromTheEnvironment) {
    const char* before = std::getenv("LUMARA_SCAN_THREADS");
    const std::string kept = before ? before : "";
    const unsigned fallback = std::max(2u, std::thread::hardware_concurrency());
    const std::vector<std::pair<const char*, unsigned>> cases = {
        {"1", 1},         {"3", 3},          {"12", 12},       {"0", fallback},
        {"-2", fallback}, {"two", fallback}, {"4x", fallback}, {"", fallback}};
    for (auto& [text, expected] : cases) {
        setenv("LUMARA_SCAN_THREADS", text, 1);
        EXPECT_EQ(scan_threads(), expected) << "LUMARA_SCAN_THREADS=" << text;
    }
    unsetenv("LUMARA_SCAN_THREADS");
    EXPECT_EQ(scan_threads(), fallback);
    if (before) setenv("LUMARA_SCAN_THREADS", kept.c_str(), 1);
}

}  // namespace
}  // namespace lumara
