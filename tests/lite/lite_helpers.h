// Small helpers shared by the toolkit tests: event records and a readable
// comparison of rectangles.
#pragma once

#include <gtest/gtest.h>

#include "table/box.h"
#include "table/field.h"

namespace lumara::testing_support {

// An event record as the input managers build it: "x", "y" and "mod".
inline FieldComposite* make_event(float x, float y, int mod = 0) {
    auto* e = new FieldComposite("event");
    e->add(new FieldFloat("x", x));
    e->add(new FieldFloat("y", y));
    e->add(new FieldInt("mod", mod));
    return e;
}

inline ::testing::AssertionResult same_box(const box& want, const box& got) {
    if (want.xmin == got.xmin && want.ymin == got.ymin && want.xmax == got.xmax &&
        want.ymax == got.ymax)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "want (" << want.xmin << ", " << want.ymin << ", " << want.xmax << ", " << want.ymax
           << "), got (" << got.xmin << ", " << got.ymin << ", " << got.xmax << ", " << got.ymax
           << ")";
}

}  // namespace lumara::testing_support

#define EXPECT_BOX(...) EXPECT_TRUE(::lumara::testing_support::same_box(__VA_ARGS__))
