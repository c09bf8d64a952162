/*
 * Collects ratio counters while the benchmarks report and prints them against their limits at the
 * end. Limits are registered before the run; ReportRuns fills measured_, and Finalize looks each
 * registered name up there, printing in order of registration.
 */
#include "bench/ratio_reporter.h"

#include <cstdio>

namespace lumara::bench {

void RatioReporter::add_ratio(std::string name, double limit, std::string what) {
    ratios_.push_back({std::move(name), std::move(what), limit});
}

void RatioReporter::add_ratio_at_least(std::string name, double minimum, std::string what) {
    ratios_.push_back({std::move(name), std::move(what), minimum, true});
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& r : runs)
        for (const auto& [counter, value] : r.counters)
            if (counter.rfind("ratio", 0) == 0) {
                // The function name leaves out suffixes such as /iterations:7, so it equals the
                // registered name. With several ratio counters this plain key keeps the last one
                // visited, while the key below tells them apart.
                measured_[r.run_name.function_name] = value;
                measured_[r.run_name.function_name + ":" + counter] = value;
            }
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::printf("\nRatios (median of runs side by side with their baseline):\n");
    for (const Ratio& r : ratios_) {
        auto it = measured_.find(r.name);
        // A benchmark that did not run, such as one filtered out, gets no line.
        if (it == measured_.end()) continue;
        if (r.limit > 0 && r.at_least)
            std::printf("  %-58s %6.2fx  (target at least %.2fx: %s)\n", r.what.c_str(), it->second,
                        r.limit, it->second >= r.limit ? "reached" : "MISSED");
        else if (r.limit > 0)
            std::printf("  %-58s %6.2fx  (limit %.2fx: %s)\n", r.what.c_str(), it->second, r.limit,
                        it->second <= r.limit ? "within" : "OVER");
        else
            std::printf("  %-58s %6.2fx\n", r.what.c_str(), it->second);
    }
    std::fflush(stdout);
}

}  // namespace lumara::bench
