#include "drawing/FrameEstimate.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumara {

double FrameEstimate::expectedMs(double items) const {
    if (!(items > 0) || !std::isfinite(items)) return 0;
    return msPerItem * items;
}

void FrameEstimate::measured(double items, double ms) {
    if (!(items >= 1) || !std::isfinite(items) || !(ms >= 0) || !std::isfinite(ms)) return;
    msPerItem = ms / items;
}

namespace {

double nowMs() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(clock::now().time_since_epoch()).count();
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
}

void FrameStats::finish(double items) {
    if (!enabled) return;
    const double ms = nowMs() - startMs;
    const std::string text = line(items, ms, minorFaults() - startFaults);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

std::string FrameStats::line(double items, double ms, long faults) {
    char text[128];
    std::snprintf(text, sizeof text, "frame: %.0f items, %.1f ms, %ld page faults\n", items, ms,
                  faults);
    return text;
}

}  // namespace lumara
