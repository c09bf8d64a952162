// When a full frame is announced before it is drawn.
#include <gtest/gtest.h>

#include <limits>

#include "drawing/FrameEstimate.h"
#include "drawing/LiteSpeed.h"

namespace lumara {
namespace {

// Feeds one measured frame to a fresh estimate, checks whether the next frame is expected to take
// long enough to announce, and separately checks the wording of the notice.
TEST(FrameEstimate, AnnouncesFramesExpectedToTakeLong) {
    struct Case {
        const char* what;
        double lastItems, lastMs;  // the last full frame (0 items: none yet)
        double items;              // the next one
        bool announced;
    };
    // The expected values fit time scaled by item count: 1e6 items in 40 ms put 1e7 at about 400
    // ms, announced, while 1000 items in 400 ms put 100 at about 40 ms, not announced.
    const Case cases[] = {
        {"no frame yet, a million items", 0, 0, 1e6, true},
        {"no frame yet, ten thousand items", 0, 0, 1e4, false},
        {"a fast renderer drew a million in 40 ms", 1e6, 40, 1e6, false},
        {"the same renderer, ten times the items", 1e6, 40, 1e7, true},
        {"a slow frame of few items, then fewer", 1000, 400, 100, false},
        {"a slow frame of few items, then as many", 1000, 400, 1000, true},
        {"an empty view teaches nothing", 0, 900, 1e6, true},
        {"nothing to draw", 1e6, 4000, 0, false},
        {"an unknown count", 1e6, 4000, std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        FrameEstimate e;
        e.measured(c.lastItems, c.lastMs);
        EXPECT_EQ(e.expectLong(c.items), c.announced) << c.what;
    }
}

TEST(FrameEstimate, NoticeCountsItemsWithSeparators) {
    EXPECT_EQ(LiteSpeed::noticeText(1234567), "Drawing 1,234,567 items...");
}

}  // namespace
}  // namespace lumara
