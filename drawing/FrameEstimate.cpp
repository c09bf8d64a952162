#include "drawing/FrameEstimate.h"

#include <cmath>

namespace lumara {

double FrameEstimate::expectedMs(double items) const {
    if (!(items > 0) || !std::isfinite(items)) return 0;
    return msPerItem * items;
}

void FrameEstimate::measured(double items, double ms) {
    if (!(items >= 1) || !std::isfinite(items) || !(ms >= 0) || !std::isfinite(ms)) return;
    msPerItem = ms / items;
}

}  // namespace lumara
