// Small helpers shared by the toolkit tests: event records and a readable
// comparison of rectangles.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "fonts/Font.h"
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

// A font of fixed, easily counted metrics: every character 6 wide, ascent 8,
// descent and leading as given (2 and 1 unless said otherwise). It draws
// nothing; tests give it the drawing they want to see.
class FixedMetricsFont : public Font {
  public:
    explicit FixedMetricsFont(const std::string& name, float leading = 1, float descent = 2)
        : Font(name, FONT_PLAIN, 10), leading_(leading), descent_(descent) {}
    bool isValid() const override { return true; }
    void prepare() override {}
    FontKind kind() const override { return FONT_BITMAP; }
    bool isFixedWidth() const override { return true; }
    void draw(std::string_view, float, float) override {}
    float leading() const override { return leading_; }
    float ascent() const override { return 8; }
    float descent() const override { return descent_; }
    float charWidth(int) const override { return 6; }
    float stringWidth(std::string_view text) const override {
        return 6.0f * static_cast<float>(text.size());
    }
    box stringBounds(std::string_view text) const override {
        return {0, -descent(), stringWidth(text), ascent()};
    }

  private:
    float leading_, descent_;
};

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
