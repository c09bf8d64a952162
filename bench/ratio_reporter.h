// Prints, after the usual table, the ratios each benchmark measured against
// its baseline side by side in the same run (the machine is shared and noisy,
// so only ratios of neighbouring runs are worth comparing). A benchmark
// reports its ratio in a counter whose name begins with "ratio".
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace lumara::bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // The ratio counter of benchmark `name` (or "name:counter" when it has
    // several), checked against `limit` (0: no limit, shown for information).
    void add_ratio(std::string name, double limit, std::string what);
    // The same for a ratio that must reach `minimum` (a speed-up).
    void add_ratio_at_least(std::string name, double minimum, std::string what);
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

  private:
    struct Ratio {
        std::string name, what;
        double limit;
        bool at_least = false;
    };
    std::vector<Ratio> ratios_;
    std::map<std::string, double> measured_;
};

}  // namespace lumara::bench
