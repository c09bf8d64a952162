/*
 * Runs commands as child processes and condenses their wall time, CPU time and peak memory into
 * medians and ratios. run_side_by_side goes through the commands once per round and appends each
 * kept result to the command's runs, so index i means the same round in every command.
 * median_ratio relies on that pairing, and the print functions only read what the rounds left
 * behind.
 */
#include "bench/process_timing.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace lumara::bench {

process_run run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    process_run run;
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        // putenv keeps the pointer it is given, which holds because the strings outlive the exec;
        // done in the child, it leaves the parent's environment alone.
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails: _exit skips the exit handlers and stdio buffers copied
        // from the parent, which then reads status 127.
        _exit(127);
    }
    if (pid < 0) return run;
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, where getrusage(RUSAGE_CHILDREN) would mix in
    // earlier ones.
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Linux counts ru_maxrss in KiB, so 204800 becomes 200 MB.
    run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.user_seconds = static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6;
    run.system_seconds = static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
    // A child killed by signal 9 yields 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

void run_side_by_side(std::vector<timed_command>& commands, unsigned rounds, unsigned warmup,
                      const std::function<void()>& before_each) {
    for (unsigned round = 0; round < warmup + rounds; ++round)
        for (timed_command& c : commands) {
            if (before_each) before_each();
            const process_run run = run_process(c.argv, c.env);
            if (run.status != 0)
                std::fprintf(stderr, "%s: exit status %d\n", c.label.c_str(), run.status);
            // A failed run is kept too, so the indexes of all commands stay aligned by round.
            if (round >= warmup) c.runs.push_back(run);
        }
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Sorted values 1, 2, 3, 10 give (2 + 3) / 2 = 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double median_seconds(const timed_command& c) {
    std::vector<double> v;
    for (const process_run& r : c.runs) v.push_back(r.seconds);
    return median(v);
}

double median_peak_mb(const timed_command& c) {
    std::vector<double> v;
    for (const process_run& r : c.runs) v.push_back(r.peak_mb);
    return median(v);
}

double median_ratio(const timed_command& a, const timed_command& b) {
    std::vector<double> v;
    for (size_t i = 0; i < a.runs.size() && i < b.runs.size(); ++i)
        if (b.runs[i].seconds > 0) v.push_back(a.runs[i].seconds / b.runs[i].seconds);
    return median(v);
}

void print_runs(const std::vector<timed_command>& commands) {
    for (const timed_command& c : commands)
        std::printf("  %-40s %9.1f ms  peak %7.1f MB  (%zu runs)\n", c.label.c_str(),
                    1000 * median_seconds(c), median_peak_mb(c), c.runs.size());
}

void print_ratio(const std::string& what, double ratio, double target, bool at_least) {
    if (target <= 0) {
        std::printf("  %-60s %6.2f\n", what.c_str(), ratio);
        return;
    }
    const bool met = at_least ? ratio >= target : ratio <= target;
    std::printf("  %-60s %6.2f  (target %s %.2f: %s)\n", what.c_str(), ratio,
                at_least ? "at least" : "at most", target, met ? "met" : "MISSED");
}

}  // namespace lumara::bench
