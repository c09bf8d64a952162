// What the window tells about the boxes, read from the frames the program
// saves: the hover details beside the pointer with the size in binary
// units, the colour legend whose swatches have the colours of the boxes, and
// the names of XML elements read from their tags and ids.
//
// Texts are checked against the program's own rendering of the same text:
// the input is named so that the first crumb of the top strip (the root's
// name, drawn at its left end in the same font as the details) is the text
// expected elsewhere, and the pixels of both are compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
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

Launch launch_on(const std::string& path, testing_support::Files files) {
    Launch l;
    l.args = {"-f", "-w", std::to_string(width), "-h", std::to_string(height), path};
    l.files = std::move(files);
    return l;
}

bool ink(Frame::Pixel p) {
    return p.brightness() < 128;
}

bool black(Frame::Pixel p) {
    return p.r < 40 && p.g < 40 && p.b < 40;
}

// Height of the white strip along the top: the length of its separators
// (one-pixel columns, dark from the top row down to the treemap).
int strip_height(const Frame& f) {
    for (int x = 0; x < f.width; ++x) {
        if (!black(f.at(x, 0))) continue;
        int h = 0;
        while (h < f.height && black(f.at(x, h))) ++h;
        return h;
    }
    return 0;
}

// The crumbs of the strip: the columns between its separators, from the
// left, in its left half.
std::vector<Rect> crumbs(const Frame& f) {
    const int h = strip_height(f);
    std::vector<Rect> out;
    if (h < 4) return out;
    int start = 0;
    for (int x = 0; x < f.width / 2; ++x) {
        if (!black(f.at(x, 0)) || !black(f.at(x, h - 1))) continue;
        if (x > start) out.push_back({start, 0, x, h});
        start = x + 1;
    }
    return out;
}

// The ink of `text` (a rectangle of frame a) placed with its top left corner
// at (x, y) of frame b: the share of pixels, over the ink of both, that do
// not agree.
double mismatch(const Frame& a, Rect text, const Frame& b, int x, int y) {
    long both = 0, differ = 0;
    for (int j = 0; j < text.height(); ++j)
        for (int i = 0; i < text.width(); ++i) {
            const bool p = ink(a.at(text.xmin + i, text.ymin + j)), q = ink(b.at(x + i, y + j));
            both += p || q;
            differ += p != q;
        }
    return both ? static_cast<double>(differ) / static_cast<double>(both) : 1.0;
}

// The ink rows of a rectangle, cropped to them.
Rect ink_bounds(const Frame& f, Rect r) {
    Rect b{r.xmax, r.ymax, r.xmin, r.ymin};
    for (int y = r.ymin; y < r.ymax; ++y)
        for (int x = r.xmin; x < r.xmax; ++x)
            if (ink(f.at(x, y))) {
                b.xmin = std::min(b.xmin, x);
                b.ymin = std::min(b.ymin, y);
                b.xmax = std::max(b.xmax, x + 1);
                b.ymax = std::max(b.ymax, y + 1);
            }
    return b;
}

// The best place of `text` inside `area` of frame b: its top left corner
// and mismatch.
struct Match {
    int x = 0, y = 0;
    double mismatch = 1;
};
Match best_match(const Frame& a, Rect text, const Frame& b, Rect area) {
    Match best;
    for (int y = area.ymin; y + text.height() <= area.ymax; ++y)
        for (int x = area.xmin; x + text.width() <= area.xmax; ++x) {
            const double m = mismatch(a, text, b, x, y);
            if (m < best.mismatch) best = {x, y, m};
        }
    return best;
}

// The bounding rectangle of the pixels of exactly this colour.
Rect extent_of(const Frame& f, Frame::Pixel colour, Rect r) {
    Rect b{r.xmax, r.ymax, r.xmin, r.ymin};
    for (int y = r.ymin; y < r.ymax; ++y)
        for (int x = r.xmin; x < r.xmax; ++x)
            if (f.at(x, y) == colour) {
                b.xmin = std::min(b.xmin, x);
                b.ymin = std::min(b.ymin, y);
                b.xmax = std::max(b.xmax, x + 1);
                b.ymax = std::max(b.ymax, y + 1);
            }
    return b;
}

std::string describe(const Rect& r) {
    return "(" + std::to_string(r.xmin) + ", " + std::to_string(r.ymin) + ")-(" +
           std::to_string(r.xmax) + ", " + std::to_string(r.ymax) + ")";
}

class Details : public ::testing::Test {
  protected:
    std::unique_ptr<AppDriver> app;

    bool start(const Launch& l) {
        app = std::make_unique<AppDriver>(l);
        if (!app->find_window()) {
            ADD_FAILURE() << app->error();
            return false;
        }
        return true;
    }
    Frame snap() {
        Frame f = app->snapshot();
        EXPECT_FALSE(f.empty()) << app->error();
        return f;
    }
};

// A folder named "size: 3.0 MiB" holding a file of 3 MiB (3,145,728 bytes)
// and one of 1 MiB. With the pointer on the big file's box, the details
// appear beside the pointer, clear of it, and their second line (the size)
// starts with the folder's name as the strip draws it.
TEST_F(Details, HoverShowsTheSizeInBinaryUnitsBesideThePointer) {
    const std::string folder = "size: 3.0 MiB";
    ASSERT_TRUE(start(launch_on(folder, {{folder + "/big.bin", std::string(3145728, 'x')},
                                         {folder + "/small.bin", std::string(1048576, 'y')}})));
    // The boxes come in ascending order: the larger one is on the right.
    const int px = 480, py = 240;
    ASSERT_TRUE(app->move(px - 5, py));
    ASSERT_TRUE(app->move(px, py));
    const Frame f = snap();
    ASSERT_FALSE(f.empty());

    const Rect panel = extent_of(f, {255, 255, 225}, {0, 0, f.width, f.height});
    ASSERT_FALSE(panel.empty()) << "no details panel in the frame";
    SCOPED_TRACE("details at " + describe(panel));
    // Beside the pointer, not over it.
    EXPECT_FALSE(panel.xmin <= px && px < panel.xmax && panel.ymin <= py && py < panel.ymax);
    EXPECT_LE(std::max({panel.xmin - px, px - panel.xmax, panel.ymin - py, py - panel.ymax}), 40);

    // The reference: the first crumb, the root's name.
    const std::vector<Rect> c = crumbs(f);
    ASSERT_GE(c.size(), 2u);
    const Rect reference = ink_bounds(f, c[0]);
    ASSERT_FALSE(reference.empty());
    // The lines of the panel: bands of rows with ink.
    std::vector<Rect> lines;
    for (int y = panel.ymin + 2; y < panel.ymax - 2; ++y) {
        bool any = false;
        for (int x = panel.xmin + 2; x < panel.xmax - 2 && !any; ++x) any = ink(f.at(x, y));
        if (!any) continue;
        if (!lines.empty() && lines.back().ymax == y)
            lines.back().ymax = y + 1;
        else
            lines.push_back({panel.xmin + 2, y, panel.xmax - 2, y + 1});
    }
    ASSERT_GE(lines.size(), 3u) << "path, size and type at least";
    // Where the text starts: the left end of every line.
    Rect size_line = lines[1];
    size_line.ymin -= 2;
    size_line.ymax += 2;
    const Match m = best_match(f, reference, f, size_line);
    EXPECT_LT(m.mismatch, 0.1) << "the size line does not start with \"" << folder << "\"";
    EXPECT_LE(m.x, ink_bounds(f, lines[1]).xmin + 1);
    // The type line reads otherwise.
    Rect type_line = lines[2];
    type_line.ymin -= 2;
    type_line.ymax += 2;
    EXPECT_GT(best_match(f, reference, f, type_line).mismatch, 0.3);

    // Moved off the treemap (onto the strip) the details go.
    ASSERT_TRUE(app->move(px, 3));
    const Frame g = snap();
    EXPECT_TRUE(extent_of(g, {255, 255, 225}, {0, 0, g.width, g.height}).empty());
}

// One jump of the pointer from a box to another: the path strip and the
// details describe the box now under the pointer in the very next frame,
// the same as after the pointer has moved about there.
TEST_F(Details, OneJumpOfThePointerIsFollowedAtOnce) {
    ASSERT_TRUE(start(launch_on("jump", {{"jump/small.bin", std::string(1048576, 'x')},
                                         {"jump/big.bin", std::string(3145728, 'y')}})));
    const int y = 240, left = 150, right = 480;
    ASSERT_TRUE(app->move(left - 5, y));
    ASSERT_TRUE(app->move(left, y));
    const Frame before = snap();
    ASSERT_TRUE(app->move(right, y));
    const Frame jumped = snap();
    ASSERT_TRUE(app->move(right - 5, y));
    ASSERT_TRUE(app->move(right, y));
    const Frame settled = snap();
    ASSERT_FALSE(before.empty() || jumped.empty() || settled.empty());

    const Rect path{0, 0, width / 2, strip_height(settled)};
    ASSERT_GE(path.height(), 4);
    EXPECT_GT(testing_support::count_changed(before, settled, path, 8), 0)
        << "the two boxes show the same path";
    EXPECT_EQ(testing_support::count_changed(jumped, settled, path, 8), 0)
        << "the strip still shows the path of the box left behind";

    const Frame::Pixel paper{255, 255, 225};
    const Rect whole{0, 0, width, height};
    const Rect panel = extent_of(settled, paper, whole);
    ASSERT_FALSE(panel.empty()) << "no details after moving about";
    const Rect jumped_panel = extent_of(jumped, paper, whole);
    EXPECT_EQ(describe(jumped_panel), describe(panel));
    EXPECT_EQ(testing_support::count_changed(jumped, settled, panel, 8), 0)
        << "the details differ from those of the box under the pointer";
}

// A load that reads nothing: the single box is drawn and carries the reason
// as its label, and the details of the box give the same reason.
TEST_F(Details, ALoadThatReadsNothingShowsTheReason) {
    ASSERT_TRUE(start(launch_on("missing", {})));
    // The pointer on the strip: no details, only the box and its label.
    ASSERT_TRUE(app->move(width / 2, 3));
    const Frame plain = snap();
    ASSERT_FALSE(plain.empty());
    const int top = strip_height(plain) + 2;
    const Rect inside{2, top, width - 2, height - 2};
    const auto s = testing_support::stats(plain, inside);
    EXPECT_LT(s.black * 10, s.pixels) << "the box is not drawn";
    const Rect label = ink_bounds(plain, {2, top, width - 2, height * 2 / 3});
    ASSERT_FALSE(label.empty()) << "no text in the box";
    EXPECT_GT(label.width(), 100) << "the label is too short to be the reason";

    // Hovering low in the box: a line of the details reads as the label.
    ASSERT_TRUE(app->move(40, height - 120));
    ASSERT_TRUE(app->move(45, height - 120));
    const Frame hover = snap();
    const Rect panel = extent_of(hover, {255, 255, 225}, {0, 0, width, height});
    ASSERT_FALSE(panel.empty()) << "no details";
    const Match m = best_match(plain, label, hover, panel);
    EXPECT_LT(m.mismatch, 0.1) << "the details do not give the reason";
}

// A folder the program may not read, the program run as an unprivileged
// user: its box is hatched, unlike the readable folder beside it.
TEST_F(Details, UnreadableFoldersAreHatched) {
    Launch l = launch_on("data", {{"data/open/a.bin", std::string(200000, 'x')},
                                  {"data/locked/x.bin", std::string(50000, 'y')}});
    // Set up as root, then run as nobody: the working folder open to all,
    // the display's key readable, the folder shut.
    l.wrapper = {"/bin/sh", "-c",
                 "chmod 777 .. . && chmod 000 data/locked && "
                 "if [ -n \"$XAUTHORITY\" ]; then cp \"$XAUTHORITY\" xauth && chmod 644 xauth "
                 "&& export XAUTHORITY=\"$PWD/xauth\"; fi && "
                 "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\" \"$@\""};
    ASSERT_TRUE(start(l));
    ASSERT_TRUE(app->move(width / 2, 3));
    const Frame f = snap();
    ASSERT_FALSE(f.empty());
    ASSERT_NE(app->err().find("Permission denied"), std::string::npos) << app->err();
    // The boxes come in ascending order: the folder shut (4 KiB) on the left.
    const int top = strip_height(f) + 30;
    const auto locked = testing_support::stats(f, {10, top, 60, height - 30});
    const auto open = testing_support::stats(f, {width - 200, top, width - 150, height - 100});
    EXPECT_GT(locked.dark * 10, locked.pixels) << "the unreadable folder is not hatched";
    EXPECT_LT(locked.dark * 10, locked.pixels * 7);
    EXPECT_LT(open.dark * 50, open.pixels) << "the readable folder is hatched";
}

// A flat folder of four kinds of files: the legend (on by default for file
// categories) has one swatch per kind, in distinct colours, and each swatch
// colour is found in the treemap outside the legend; "l" hides it.
TEST_F(Details, LegendSwatchesHaveTheColoursOfTheBoxes) {
    testing_support::Files files = {{"flat/notes.txt", std::string(40000, 'x')},
                                    {"flat/main.c", std::string(30000, 'x')},
                                    {"flat/logo.png", std::string(20000, 'x')},
                                    {"flat/photo.jpg", std::string(10000, 'x')},
                                    {"file_types.txt", "txt 3 md 3\nc 4\nh 5\npng 6 jpg 7\n"}};
    ASSERT_TRUE(start(launch_on("flat", files)));
    ASSERT_TRUE(app->move(width - 2, 2));  // on the strip: no details
    const Frame f = snap();
    ASSERT_FALSE(f.empty());
    const int top = strip_height(f);

    // The legend: a black frame in the lower right corner, a few pixels in
    // from the edges; followed up and left from its corner.
    int cx = f.width - 1, cy = f.height - 1;
    while (cx > f.width - 20 && !black(f.at(cx, cy - 10))) --cx;
    while (cy > f.height - 20 && !black(f.at(cx - 10, cy))) --cy;
    ASSERT_TRUE(black(f.at(cx, cy))) << "no legend frame in the lower right corner";
    Rect legend{cx, cy, cx + 1, cy + 1};
    while (legend.ymin > top && black(f.at(cx, legend.ymin - 1))) --legend.ymin;
    while (legend.xmin > 0 && black(f.at(legend.xmin - 1, cy))) --legend.xmin;
    SCOPED_TRACE("legend at " + describe(legend));
    ASSERT_GT(legend.width(), 40);
    ASSERT_GT(legend.height(), 30);
    EXPECT_LT(legend.width() * legend.height(), f.width * f.height / 10) << "the legend is small";

    // Swatches: squares of one colour, neither white nor black, down the
    // legend's left side; the middle of each (on its diagonal, where the
    // depth shading of a box is that of its depth) is its colour.
    auto similar = [](Frame::Pixel a, Frame::Pixel b, int d) {
        return std::abs(a.r - b.r) <= d && std::abs(a.g - b.g) <= d && std::abs(a.b - b.b) <= d;
    };
    auto plain = [&](Frame::Pixel p) { return p.brightness() > 240 || black(p); };
    std::vector<Frame::Pixel> swatches;
    const int column = legend.xmin + 8;
    for (int y = legend.ymin + 1; y < legend.ymax - 1; ++y) {
        int end = y;
        while (end + 1 < legend.ymax && !plain(f.at(column, end)) &&
               similar(f.at(column, end), f.at(column, end + 1), 4))
            ++end;
        if (end - y < 6) continue;
        const int mid = (y + end) / 2;
        int x0 = column, x1 = column;
        while (x0 > legend.xmin && similar(f.at(x0 - 1, mid), f.at(x0, mid), 4)) --x0;
        while (x1 + 1 < legend.xmax && similar(f.at(x1 + 1, mid), f.at(x1, mid), 4)) ++x1;
        if (x1 - x0 < 6) continue;
        swatches.push_back(f.at((x0 + x1) / 2, mid));
        y = end;
    }
    ASSERT_EQ(swatches.size(), 4u);
    for (size_t i = 0; i < swatches.size(); ++i)
        for (size_t k = i + 1; k < swatches.size(); ++k)
            EXPECT_FALSE(similar(swatches[i], swatches[k], 2));

    // Each swatch colour is the colour of some box (within a step of
    // rounding), outside the legend.
    for (const Frame::Pixel& s : swatches) {
        SCOPED_TRACE(::testing::Message()
                     << "swatch " << int(s.r) << "," << int(s.g) << "," << int(s.b));
        long found = 0;
        for (int y = top; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                if (x >= legend.xmin && y >= legend.ymin) continue;
                found += similar(f.at(x, y), s, 1);
            }
        EXPECT_GT(found, 0);
    }

    // "l" hides the legend: its corner shows boxes.
    ASSERT_TRUE(app->key("l"));
    const Frame g = snap();
    ASSERT_FALSE(g.empty());
    long white = 0;
    for (int y = legend.ymin + 2; y < legend.ymax - 2; ++y)
        for (int x = legend.xmin + 2; x < legend.xmax - 8; ++x)
            white += g.at(x, y).brightness() > 250;
    EXPECT_LT(white, (legend.width() - 10) * (legend.height() - 4) / 10);
}

// A document whose elements have no names: the strip's crumbs read the
// element's tag and id. The document is named as the deepest crumb should
// read, "item #a42", which the strip draws as its first crumb.
TEST_F(Details, ElementsWithoutNamesAreCalledByTagAndId) {
    // Text ids (numbers would make "id" the first number column, hence the
    // weight, summed over the elements).
    const std::string doc =
        "<catalog><section title='A'><item id='a42' price='300'/></section>"
        "<section title='B'><item id='a7' price='50'/></section></catalog>\n";
    ASSERT_TRUE(start(launch_on("item #a42", {{"item #a42", doc}})));
    // The boxes come in ascending order: section A is the one on the right.
    // The strip shows the path found at the pointer's previous position: a
    // frame in between, then a step within the same box.
    ASSERT_TRUE(app->move(500, 300));
    ASSERT_FALSE(snap().empty());
    ASSERT_TRUE(app->move(505, 300));
    const Frame f = snap();
    ASSERT_FALSE(f.empty());
    const std::vector<Rect> c = crumbs(f);
    // The file, then <catalog>, <section title='A'> and <item id='a42'>
    // (then the gap up to the summary on the right, if it is in the left
    // half).
    ASSERT_GE(c.size(), 4u);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_GT(ink_bounds(f, c[i]).width(), 20) << "crumb " << i << " has no name";
    const Rect reference = ink_bounds(f, c[0]);
    const Rect deepest = ink_bounds(f, c[3]);
    EXPECT_EQ(deepest.width(), reference.width());
    Rect around = c[3];
    around.xmin -= 2;
    around.xmax += 2;
    EXPECT_LT(best_match(f, reference, f, around).mismatch, 0.1)
        << "the deepest crumb does not read \"item #a42\"";
    // The section's crumb is another text.
    EXPECT_GT(best_match(f, reference, f, c[2]).mismatch, 0.3);
}

}  // namespace
}  // namespace lumara
