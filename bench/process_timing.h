// Whole processes timed side by side: each command runs in turn, round
// after round, so that a noisy machine slows all of them alike, and each
// run's wall time and peak resident memory are kept.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lumara::bench {

struct process_run {
    double seconds = 0;
    double peak_mb = 0;                           // the child's peak resident memory
    double user_seconds = 0, system_seconds = 0;  // CPU time of all its threads
    int status = -1;                              // exit status, or 128 + signal
};

struct timed_command {
    std::string label;
    std::vector<std::string> argv;  // argv[0] looked up in PATH
    std::vector<std::string> env;   // NAME=VALUE set for the child
    std::vector<process_run> runs;
};

// Runs argv with its output to /dev/null and waits for it.
process_run run_process(const std::vector<std::string>& argv,
                        const std::vector<std::string>& env = {});

// `rounds` rounds of every command in turn (after `warmup` rounds not
// kept); `before_each` runs before every single run (dropping caches, say).
void run_side_by_side(std::vector<timed_command>& commands, unsigned rounds, unsigned warmup,
                      const std::function<void()>& before_each = {});

double median(std::vector<double> values);
double median_seconds(const timed_command& c);
double median_peak_mb(const timed_command& c);
// The median of the ratios a/b of the runs of the same round.
double median_ratio(const timed_command& a, const timed_command& b);

// Prints one line per command: median time and peak memory.
void print_runs(const std::vector<timed_command>& commands);
// Prints "WHAT: RATIO (target ...: met|MISSED)"; a target of 0 is none.
void print_ratio(const std::string& what, double ratio, double target, bool at_least);

}  // namespace lumara::bench
