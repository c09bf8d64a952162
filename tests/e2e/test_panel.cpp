// The controls panel as a user reads it: sliders with a track, their range
// and their bounds in text beside and under the track; a panel opened at
// the right edge kept whole inside the window; the "Label All" check box
// visible while it is not ticked. The program reads the sample folder (files
// of known sizes); places are found in the frames it saves, by colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/app_driver.h"
#include "tests/e2e/sample_data.h"

namespace lumara {
namespace {

using testing_support::AppDriver;
using testing_support::Frame;
using testing_support::Launch;
using testing_support::Rect;

constexpr int width = 640, height = 480;

using PixelTest = std::function<bool(Frame::Pixel)>;

bool grey_between(Frame::Pixel p, int lo, int hi) {
    const int mx = std::max({p.r, p.g, p.b}), mn = std::min({p.r, p.g, p.b});
    return mx - mn <= 6 && mn >= lo && mx <= hi;
}

// Pixels of a rectangle (clipped to the frame) that pass the test.
long count(const Frame& f, Rect r, const PixelTest& test) {
    long n = 0;
    for (int y = std::max(0, r.ymin); y < std::min(f.height, r.ymax); ++y)
        for (int x = std::max(0, r.xmin); x < std::min(f.width, r.xmax); ++x) n += test(f.at(x, y));
    return n;
}

// Horizontal runs of at least `min_length` pixels that pass the test in a
// rectangle of the frame, one rectangle per block of rows whose longest
// runs overlap (with `ends` 0 or more: whose ends are also as far from the
// block's at most), top to bottom.
std::vector<Rect> runs(const Frame& f, Rect in, int min_length, const PixelTest& test,
                       int ends = -1) {
    std::vector<Rect> found;
    for (int y = in.ymin; y < in.ymax; ++y) {
        Rect best;
        for (int x = in.xmin, run = 0; x <= in.xmax; ++x) {
            if (x < in.xmax && test(f.at(x, y))) {
                ++run;
                continue;
            }
            if (run > best.width()) best = {x - run, y, x, y + 1};
            run = 0;
        }
        if (best.width() < min_length) continue;
        const auto near = [ends](int a, int b) { return ends < 0 || std::abs(a - b) <= ends; };
        if (!found.empty() && found.back().ymax == y && best.xmin < found.back().xmax &&
            found.back().xmin < best.xmax && near(best.xmin, found.back().xmin) &&
            near(best.xmax, found.back().xmax)) {
            Rect& r = found.back();
            r.ymax = y + 1;
            r.xmin = std::min(r.xmin, best.xmin);
            r.xmax = std::max(r.xmax, best.xmax);
        } else {
            found.push_back(best);
        }
    }
    return found;
}

const Rect whole{0, 0, width, height};
// The panel under its mover bar, as far as the window goes.
Rect below(const Rect& mover) {
    return {mover.xmin, mover.ymax, mover.xmax, height};
}

const PixelTest dark = [](Frame::Pixel p) { return p.brightness() < 96; };
const PixelTest black = [](Frame::Pixel p) { return p.brightness() < 24; };
// The panel's mover bar.
const PixelTest mover_grey = [](Frame::Pixel p) { return grey_between(p, 124, 132); };

std::string describe(const Rect& r) {
    return "(" + std::to_string(r.xmin) + ", " + std::to_string(r.ymin) + ")-(" +
           std::to_string(r.xmax) + ", " + std::to_string(r.ymax) + ")";
}

class Panel : public ::testing::Test {
  protected:
    void SetUp() override {
        Launch l;
        l.args = {"-f", "-w", std::to_string(width), "-h", std::to_string(height), "sample"};
        l.files = testing_support::sample_folder("sample");
        l.files.push_back(testing_support::sample_file_types());
        app = std::make_unique<AppDriver>(l);
        ASSERT_TRUE(app->find_window()) << app->error();
    }
    void TearDown() override { EXPECT_EQ(app->escape(), 0) << app->error(); }

    Frame snap() {
        Frame f = app->snapshot();
        EXPECT_FALSE(f.empty()) << app->error();
        EXPECT_EQ(f.width, width);
        EXPECT_EQ(f.height, height);
        return f;
    }

    // A right click at (x, y); then the pointer goes to (px, py), where the
    // panel is to be, so that all of it shows. The panel's mover bar, the
    // grey strip along its top edge as wide as the panel, is returned.
    bool open_panel(int x, int y, int px, int py, Frame& shown, Rect& mover) {
        if (!app->move(x, y) || !app->click(3) || !app->move(px, py) || !app->move(px + 1, py))
            return false;
        shown = snap();
        if (shown.empty()) return false;
        // Apart from the grey line under the monitor strip, which it may
        // touch.
        std::vector<Rect> bars = runs(shown, whole, 150, mover_grey, 1);
        // 20 high; a grey box of the treemap would be higher.
        bars.erase(std::remove_if(bars.begin(), bars.end(),
                                  [](const Rect& b) { return b.height() < 18 || b.height() > 22; }),
                   bars.end());
        if (bars.empty()) {
            ADD_FAILURE() << "no mover bar after a right click at " << x << ", " << y;
            return false;
        }
        mover = bars.front();
        return true;
    }

    std::unique_ptr<AppDriver> app;
};

// On the "Queries" page every slider row shows the track around the
// range's bar, the range's two ends in text beside the bar and the bounds in
// grey text under it, clear of the row's label.
TEST_F(Panel, QuerySlidersShowTrackRangeAndBounds) {
    Frame f;
    Rect mover;
    ASSERT_TRUE(open_panel(20, 460, 60, 300, f, mover));
    EXPECT_EQ(mover.xmin, 20) << describe(mover);
    // The range bars: long black runs, one a row, under the mover.
    std::vector<Rect> bars = runs(f, below(mover), 40, black);
    bars.erase(std::remove_if(bars.begin(), bars.end(),
                              [&](const Rect& b) {
                                  return b.ymin <= mover.ymax || b.xmax > mover.xmax ||
                                         b.height() < 6 || b.height() > 12;
                              }),
               bars.end());
    // A numeric column a row: type, the weight's three, dates, depth, degree.
    ASSERT_GE(bars.size(), 5u);
    for (const Rect& bar : bars) {
        SCOPED_TRACE(describe(bar));
        const Rect row{mover.xmin, bar.ymin - 2, mover.xmax, bar.ymax + 2};
        // The track: its light fill where the bar's end handles leave it,
        // and its edge, above and below the bar.
        const Rect around{bar.xmin, row.ymin, bar.xmax, row.ymax};
        EXPECT_GT(count(f, around, [](Frame::Pixel p) { return grey_between(p, 220, 245); }), 6)
            << "no track fill";
        EXPECT_GT(count(f, around, [](Frame::Pixel p) { return grey_between(p, 100, 140); }), 6)
            << "no track edge";
        // The range's ends, beside the bar on its line.
        EXPECT_GT(count(f, {bar.xmax + 2, row.ymin, bar.xmax + 90, row.ymax}, dark), 5)
            << "no upper end after the bar";
        EXPECT_GT(count(f, {bar.xmin - 60, row.ymin, bar.xmin - 2, row.ymax}, dark), 5)
            << "no lower end before the bar";
        // The bounds, grey, on the line under the bar, on either side.
        const PixelTest grey_text = [](Frame::Pixel p) { return grey_between(p, 80, 200); };
        const int under = bar.ymax + 3;
        EXPECT_GT(count(f, {bar.xmax + 2, under, bar.xmax + 90, under + 12}, grey_text), 5)
            << "no maximum under the track";
        EXPECT_GT(count(f, {bar.xmin - 60, under, bar.xmin - 2, under + 12}, grey_text), 5)
            << "no minimum under the track";
        // The row's label ("size:"), at the panel's left, is apart from the
        // lower end: a blank column lies between them.
        bool gap = false;
        for (int x = mover.xmin + 30; x < bar.xmin - 2 && !gap; ++x)
            gap = count(f, {x, row.ymin, x + 3, row.ymax}, dark) == 0 &&
                  count(f, {mover.xmin, row.ymin, x, row.ymax}, dark) > 0;
        EXPECT_TRUE(gap) << "the label runs into the values";
    }
}

// Opened by a right click at the right edge, or near the top, the panel
// comes whole into the window: as wide as where it has room, its right
// edge on the window's, its top under the monitor strip.
TEST_F(Panel, OpenedAtAnEdgeItStaysInsideTheWindow) {
    Frame f;
    Rect free_place, at_right, at_top;
    ASSERT_TRUE(open_panel(20, 460, 60, 300, f, free_place));
    ASSERT_TRUE(app->click(3));  // hidden again
    ASSERT_GT(free_place.width(), 150);

    ASSERT_TRUE(open_panel(632, 300, 620, 290, f, at_right));
    EXPECT_EQ(at_right.width(), free_place.width()) << describe(at_right);
    EXPECT_EQ(at_right.xmax, width) << describe(at_right);
    ASSERT_TRUE(app->click(3));

    ASSERT_TRUE(open_panel(30, 40, 60, 60, f, at_top));
    EXPECT_EQ(at_top.width(), free_place.width()) << describe(at_top);
    EXPECT_EQ(at_top.xmin, 30);
    // The top under the white monitor strip, not cut by the window's edge:
    // the mover shows (the strip's edge line may cover its top row).
    EXPECT_GE(at_top.height(), free_place.height() - 1) << describe(at_top);
    EXPECT_GT(at_top.ymin, 5);
    EXPECT_LT(at_top.ymin, 40);
}

// On the "Controls" page the "Label All" box, not ticked at first, shows
// its square outline on the white panel.
TEST_F(Panel, LabelAllBoxShowsWhileUnticked) {
    Frame f;
    Rect mover;
    ASSERT_TRUE(open_panel(20, 460, 60, 300, f, mover));
    // The tab buttons: the first rows with dark pixels under the mover; the
    // "Controls" tab is the right half.
    Rect tabs{mover.xmax, -1, mover.xmin, -1};
    for (int y = mover.ymax; y < height; ++y) {
        const Rect row{mover.xmin, y, mover.xmax, y + 1};
        if (count(f, row, dark) == 0) {
            if (tabs.ymin >= 0) break;
            continue;
        }
        if (tabs.ymin < 0) tabs.ymin = y;
        tabs.ymax = y + 1;
        for (int x = mover.xmin; x < mover.xmax; ++x) {
            if (!dark(f.at(x, y))) continue;
            tabs.xmin = std::min(tabs.xmin, x);
            tabs.xmax = std::max(tabs.xmax, x + 1);
        }
    }
    ASSERT_GT(tabs.height(), 8) << describe(tabs);
    ASSERT_TRUE(app->move(tabs.xmin + tabs.width() * 3 / 4, tabs.cy()));
    ASSERT_TRUE(app->click(1));
    ASSERT_TRUE(app->move(60, 300));
    f = snap();
    ASSERT_FALSE(f.empty());

    // A square of 20: grey edges all round, white inside.
    const PixelTest edge = [](Frame::Pixel p) { return grey_between(p, 80, 112); };
    int boxes = 0;
    for (const Rect& top : runs(f, below(mover), 18, edge, 1)) {
        if (top.width() > 22 || top.height() > 2) continue;
        const Rect square{top.xmin, top.ymin, top.xmax, top.ymin + top.width()};
        const long left = count(f, {square.xmin, square.ymin, square.xmin + 1, square.ymax}, edge);
        const long right = count(f, {square.xmax - 1, square.ymin, square.xmax, square.ymax}, edge);
        const Rect inside{square.xmin + 3, square.ymin + 3, square.xmax - 3, square.ymax - 3};
        const long white =
            count(f, inside, [](Frame::Pixel p) { return grey_between(p, 250, 255); });
        boxes += left >= square.height() - 1 && right >= square.height() - 1 &&
                 white == inside.width() * inside.height();
    }
    EXPECT_EQ(boxes, 1) << "the unticked check box is not to be seen";
}

}  // namespace
}  // namespace lumara
