#include "bench/ratio_reporter.h"

#include <cstdio>

namespace lumara::bench {

void RatioReporter::add_ratio(std::string name, std::string baseline, double limit,
                              std::string what) {
    ratios_.push_back({std::move(name), std::move(baseline), std::move(what), limit});
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& r : runs) {
        if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
            median_seconds_[r.run_name.function_name] =
                r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        } else if (r.run_type == Run::RT_Iteration && !median_seconds_.count(r.run_name.function_name)) {
            median_seconds_[r.run_name.function_name] =
                r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::printf("\nRatios (median of one run, side by side):\n");
    for (const Ratio& r : ratios_) {
        auto a = median_seconds_.find(r.name), b = median_seconds_.find(r.baseline);
        if (a == median_seconds_.end() || b == median_seconds_.end() || b->second <= 0) continue;
        const double ratio = a->second / b->second;
        std::printf("  %-60s %6.2fx  (limit %.2fx: %s)\n", r.what.c_str(), ratio, r.limit,
                    ratio <= r.limit ? "within" : "OVER");
    }
    std::fflush(stdout);
}

}  // namespace lumara::bench
