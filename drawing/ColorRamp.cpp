#include "drawing/ColorRamp.h"

namespace lumara {

namespace {

Ramp build(unsigned index) {
    switch (index) {
        case 0:
            return {rampColor(228, 26, 28),  rampColor(55, 126, 184), rampColor(77, 175, 74),
                    rampColor(152, 78, 163), rampColor(255, 127, 0),  rampColor(255, 255, 51),
                    rampColor(166, 86, 40),  rampColor(247, 129, 191)};
        case 1:
            // Grey, white, red, blue, magenta, cyan, green, yellow. Categories
            // spread over a range that is not one colour apart fall between
            // two colours; in this order no two steps of the ramp cross (no
            // two diagonals of one face of the colour cube, none through its
            // grey centre), so different categories never blend into one
            // colour and grey stays the first category's alone.
            return {rampColor(128, 128, 128), rampColor(255, 255, 255), rampColor(255, 0, 0),
                    rampColor(0, 0, 255),     rampColor(255, 0, 255),   rampColor(0, 255, 255),
                    rampColor(0, 255, 0),     rampColor(255, 255, 0)};
        case 2:
            return {rampColor(255, 247, 251), rampColor(3, 78, 123)};
        default:
            return {rampColor(255, 255, 229), rampColor(140, 41, 5)};
    }
}

unsigned clampIndex(unsigned index) {
    return index > 3 ? 2 : index;
}

}  // namespace

const Ramp& rampFor(unsigned index) {
    // Built once each, on first use, and kept until the program ends.
    switch (clampIndex(index)) {
        case 0: {
            static const Ramp ramp = build(0);
            return ramp;
        }
        case 1: {
            static const Ramp ramp = build(1);
            return ramp;
        }
        case 2: {
            static const Ramp ramp = build(2);
            return ramp;
        }
        default: {
            static const Ramp ramp = build(3);
            return ramp;
        }
    }
}

const char* rampLabel(unsigned index) {
    static const char* const labels[rampCount] = {"Categorical1", "Categorical2", "Sequential1",
                                                  "Sequential2"};
    return labels[clampIndex(index)];
}

const char* rampName(unsigned index) {
    static const char* const names[rampCount] = {"categorical1", "categorical2", "sequential1",
                                                 "sequential2"};
    return names[clampIndex(index)];
}

}  // namespace lumara
