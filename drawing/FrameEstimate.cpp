/*
 * Predicts how long a frame will take by scaling the last accepted measurement's cost per item
 * and, separately, prints one line per measured frame when an environment variable switches that
 * on. FrameStats reads its counters in start and prints the differences in finish, so the two have
 * to be called as a pair around the work.
 */
#include "drawing/FrameEstimate.h"

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumara {

double FrameEstimate::expectedMs(double items) const {
    // The negated comparison also turns away NaN, which items <= 0 would let through.
    if (!(items > 0) || !std::isfinite(items)) return 0;
    return msPerItem * items;
}

void FrameEstimate::measured(double items, double ms) {
    if (!(items >= 1) || !std::isfinite(items) || !(ms >= 0) || !std::isfinite(ms)) return;
    // The newest frame replaces the estimate outright, without averaging: 200 ms for 400000 items
    // gives 0.0005 ms per item, so a million items are then expected to take 500 ms.
    msPerItem = ms / items;
}

namespace {

double nowMs() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(clock::now().time_since_epoch()).count();
}

double processorMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

}  // namespace

FrameStats::FrameStats() {
    const char* value = std::getenv("LUMARA_FRAME_STATS");
    enabled = value && *value && std::strcmp(value, "0") != 0;
}

void FrameStats::start() {
    if (!enabled) return;
    startFaults = minorFaults();
    startMs = nowMs();
    startProcessorMs = processorMs();
}

void FrameStats::finish(double items) {
    if (!enabled) return;
    const double ms = nowMs() - startMs;
    const std::string text =
        line(items, ms, minorFaults() - startFaults, processorMs() - startProcessorMs);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

std::string FrameStats::line(double items, double ms, long faults, double processorMs) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "frame: %.0f items, %.1f ms, %ld page faults, %.1f ms processor\n", items, ms,
                  faults, processorMs);
    return text;
}

}  // namespace lumara
