// Whole-process directory scans side by side: the program's loading
// (bench/load_tree: read and prepare the tree) with its listing threads and
// with one, against `du -s -x --apparent-size -b` and a bare readdir +
// fstatat walk (bench/bare_scan) on one thread and on two, each with its
// peak memory and its CPU time in user and kernel mode. The bare two-thread
// walk tells what two threads can give at most on the machine as it is: on
// a machine busy with other work (or scheduling whole sessions as one) the
// threads may get no more than one core between them.
//
//     scan_bench [--cold] [--rounds N] [TREE ...]
//
// Without trees: a generated tree of 1000 folders of 1000 files (made once
// under $TMPDIR, kept for the next runs) and /usr. Warm cache by default;
// --cold drops the page cache before every run (as root).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/process_timing.h"

namespace {

using lumara::bench::timed_command;

// 1000 folders of 1000 files of sizes 0 to 9999 bytes (holes: nothing
// written); a file "complete" marks a finished tree.
std::string generated_tree() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumara-scan-tree";
    const std::string mark = root + "/.complete";
    if (access(mark.c_str(), F_OK) == 0) return root;
    std::printf("Making %s (1000 folders of 1000 files)...\n", root.c_str());
    std::fflush(stdout);
    mkdir(root.c_str(), 0755);
    unsigned seed = 1;
    for (int f = 0; f < 1000; ++f) {
        const std::string folder = root + "/folder" + std::to_string(f);
        mkdir(folder.c_str(), 0755);
        const int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (dfd < 0) std::exit(1);
        for (int i = 0; i < 1000; ++i) {
            const std::string name = "file" + std::to_string(i) + ".dat";
            const int fd = openat(dfd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) std::exit(1);
            seed = seed * 1103515245u + 12345u;
            if (ftruncate(fd, (seed >> 8) % 10000) != 0) std::exit(1);
            close(fd);
        }
        close(dfd);
    }
    std::ofstream(mark) << "done\n";
    return root;
}

void drop_caches() {
    sync();
    std::FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w");
    if (!f) {
        std::fprintf(stderr, "cannot drop the page cache (not root?)\n");
        std::exit(1);
    }
    std::fputs("3\n", f);
    std::fclose(f);
}

void compare(const std::string& tree, unsigned rounds, bool cold) {
    std::vector<timed_command> commands = {
        {"lumara (listing threads)", {LOAD_TREE_PATH, tree}, {}, {}},
        {"lumara (LUMARA_SCAN_THREADS=1)", {LOAD_TREE_PATH, tree}, {"LUMARA_SCAN_THREADS=1"}, {}},
        {"du -s -x --apparent-size -b", {"du", "-s", "-x", "--apparent-size", "-b", tree}, {}, {}},
        {"bare readdir + fstatat (one thread)", {BARE_SCAN_PATH, tree}, {}, {}},
        {"bare readdir + fstatat (two threads)", {BARE_SCAN_PATH, "--threads", "2", tree}, {}, {}},
    };
    std::printf("\nScan of %s, %s cache, median of %u runs each:\n", tree.c_str(),
                cold ? "cold" : "warm", rounds);
    lumara::bench::run_side_by_side(commands, rounds, cold ? 0 : 1,
                                    cold ? drop_caches : std::function<void()>());
    lumara::bench::print_runs(commands);
    std::printf("  CPU time, median of the runs (user + kernel = all; all / wall = cores used):\n");
    for (const timed_command& c : commands) {
        std::vector<double> user, kernel, cores;
        for (const auto& run : c.runs) {
            user.push_back(run.user_seconds);
            kernel.push_back(run.system_seconds);
            if (run.seconds > 0)
                cores.push_back((run.user_seconds + run.system_seconds) / run.seconds);
        }
        using lumara::bench::median;
        std::printf("  %-40s %7.0f + %7.0f = %7.0f ms  %4.2f cores\n", c.label.c_str(),
                    1000 * median(user), 1000 * median(kernel),
                    1000 * (median(user) + median(kernel)), median(cores));
    }
    using lumara::bench::median_ratio;
    using lumara::bench::print_ratio;
    print_ratio("du / lumara (speed-up over du)", median_ratio(commands[2], commands[0]), 2, true);
    print_ratio("lumara one thread / lumara (speed-up of the threads)",
                median_ratio(commands[1], commands[0]), 0, true);
    print_ratio("bare one-thread walk / lumara", median_ratio(commands[3], commands[0]), 0, true);
    print_ratio("du / bare two-thread walk (the most two threads give here)",
                median_ratio(commands[2], commands[4]), 0, true);
    std::printf("  peak memory: lumara %.1f MB, du %.1f MB\n",
                lumara::bench::median_peak_mb(commands[0]),
                lumara::bench::median_peak_mb(commands[2]));
}

}  // namespace

int main(int argc, char** argv) {
    bool cold = false;
    unsigned rounds = 5;
    std::vector<std::string> trees;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cold") == 0)
            cold = true;
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = static_cast<unsigned>(std::atoi(argv[++i]));
        else
            trees.push_back(argv[i]);
    }
    if (trees.empty()) trees = {generated_tree(), "/usr"};
    for (const std::string& tree : trees) compare(tree, rounds, cold);
    return 0;
}
