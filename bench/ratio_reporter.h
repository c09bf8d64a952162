// Prints, after the usual table, the ratio of each benchmark to its baseline
// measured in the same run: the machine is shared and noisy, so only ratios
// of neighbours are worth comparing.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lumara::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // ratio(name, baseline, limit): name's median time over baseline's; the
    // line says whether it stays within limit.
    void add_ratio(std::string name, std::string baseline, double limit, std::string what);
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    struct Ratio {
        std::string name, baseline, what;
        double limit;
    };
    std::vector<Ratio> ratios_;
    std::map<std::string, double> median_seconds_;
};

}  // namespace lumara::bench
