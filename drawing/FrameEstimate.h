// How long the next full frame of the treemap is likely to take, from the
// last one's cost per item, so that a frame expected to keep the window
// unchanged for a while can be announced before it starts.
#pragma once

#include <string>

namespace lumara {

class FrameEstimate {
  public:
    // Frames expected to take longer than this are announced.
    static constexpr double noticeMs = 250;
    // Before any frame was measured: a guess at the cost of an item on a
    // software renderer (a million items take about half a second).
    static constexpr double firstGuessMsPerItem = 0.0005;

    // Milliseconds the next full frame of `items` items should take.
    double expectedMs(double items) const;
    // Whether that frame should be announced.
    bool expectLong(double items) const { return expectedMs(items) > noticeMs; }
    // A full frame of `items` items took `ms` milliseconds. Frames of no
    // items teach nothing and are ignored.
    void measured(double items, double ms);

  private:
    double msPerItem = firstGuessMsPerItem;
};

// With the environment variable LUMARA_FRAME_STATS set (to anything but
// "0"), every full frame of the treemap prints one line to standard error:
// "frame: N items, T ms, F page faults, P ms processor", the time, the minor
// page faults and the processor time of every thread of the process spent
// laying out and drawing it (what the benchmarks read from the program).
class FrameStats {
  public:
    FrameStats();
    bool isEnabled() const { return enabled; }
    void start();
    void finish(double items);
    // The line printed for a frame.
    static std::string line(double items, double ms, long faults, double processorMs);

  private:
    bool enabled;
    double startMs = 0, startProcessorMs = 0;
    long startFaults = 0;
};

// Told before a full frame expected to take long, with the number of items
// it will draw.
class LongFrameListener {
  public:
    virtual ~LongFrameListener() = default;
    virtual void longFrameAhead(double items) = 0;
};

}  // namespace lumara
