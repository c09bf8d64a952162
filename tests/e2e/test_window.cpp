// The treemap window as a user sees it: what it draws, the panel, layouts,
// queries, recording and replay, and the keys that end the program. Every
// picture is a frame the program saved itself ("s"); places on screen are
// found from the frames, and pictures are compared by pixel statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/app_driver.h"
#include "tests/e2e/sample_data.h"

namespace lumara {
namespace {

using testing_support::AppDriver;
using testing_support::count_changed;
using testing_support::Frame;
using testing_support::Launch;
using testing_support::Rect;
using testing_support::stats;

constexpr int width = 640, height = 480;

// The program on the sample, in a 640 x 480 window: "folder" reads the
// sample folder, "xml" the sample document.
Launch sample_launch(const std::string& input, bool file_types = true,
                     const std::vector<std::string>& env = {}) {
    Launch l;
    l.args = {"-f", "-w", std::to_string(width), "-h", std::to_string(height)};
    if (input == "xml") {
        l.args.push_back("sample.xml");
        l.files.emplace_back("sample.xml", testing_support::sample_xml());
    } else {
        l.args.push_back("sample");
        l.files = testing_support::sample_folder("sample");
    }
    if (file_types) l.files.push_back(testing_support::sample_file_types());
    l.env = env;
    return l;
}

// Height of the white strip along the top: the rows, from the top, that
// are mostly white.
int strip_height(const Frame& f) {
    // Its text can take more than half of a row: white at the left end (the
    // first crumb starts a pixel in) and over a third of the row.
    int h = 0;
    while (h < f.height && f.at(0, h).brightness() > 239 &&
           stats(f, {0, h, f.width, h + 1}).white * 10 >= f.width * 3)
        ++h;
    return h;
}

// Colour classes covering at least 1% of the rectangle each: every channel
// cut into three levels, so that the shading inside a box stays in its
// class while different ramp colours fall apart.
int colour_classes(const Frame& f, Rect r) {
    std::vector<long> counts(27, 0);
    for (int y = r.ymin; y < r.ymax; ++y)
        for (int x = r.xmin; x < r.xmax; ++x) {
            const Frame::Pixel p = f.at(x, y);
            ++counts[(p.r / 86) * 9 + (p.g / 86) * 3 + p.b / 86];
        }
    const long area = static_cast<long>(r.width()) * r.height();
    return static_cast<int>(
        std::count_if(counts.begin(), counts.end(), [&](long n) { return n * 100 >= area; }));
}

// Horizontal bands of a rectangle holding dark pixels (text, slider thumbs,
// frames), split at every row without any: [ymin, ymax) each, top to
// bottom.
std::vector<Rect> dark_bands(const Frame& f, Rect r) {
    std::vector<Rect> bands;
    for (int y = r.ymin; y < r.ymax; ++y) {
        Rect row{r.xmax, y, r.xmin, y + 1};
        for (int x = r.xmin; x < r.xmax; ++x)
            if (f.at(x, y).brightness() < 96) {
                row.xmin = std::min(row.xmin, x);
                row.xmax = x + 1;
            }
        if (row.empty()) continue;
        if (!bands.empty() && bands.back().ymax == y) {
            Rect& b = bands.back();
            b.ymax = y + 1;
            b.xmin = std::min(b.xmin, row.xmin);
            b.xmax = std::max(b.xmax, row.xmax);
        } else {
            bands.push_back(row);
        }
    }
    return bands;
}

// The x ranges of a band that hold dark pixels, split at gaps of `gap`
// columns or more: a label, then its control.
std::vector<Rect> dark_clusters(const Frame& f, Rect band, int gap = 6) {
    std::vector<Rect> clusters;
    int blank = gap;
    for (int x = band.xmin; x < band.xmax; ++x) {
        bool dark = false;
        for (int y = band.ymin; y < band.ymax && !dark; ++y) dark = f.at(x, y).brightness() < 96;
        if (!dark) {
            ++blank;
            continue;
        }
        if (blank >= gap || clusters.empty())
            clusters.push_back({x, band.ymin, x + 1, band.ymax});
        else
            clusters.back().xmax = x + 1;
        blank = 0;
    }
    return clusters;
}

std::string describe(const Rect& r) {
    return "(" + std::to_string(r.xmin) + ", " + std::to_string(r.ymin) + ")-(" +
           std::to_string(r.xmax) + ", " + std::to_string(r.ymax) + ")";
}

class E2E : public ::testing::Test {
  protected:
    // Starts the program and parks the pointer in the top right corner of
    // the treemap, where the panel never goes.
    bool start(const Launch& launch) {
        app = std::make_unique<AppDriver>(launch);
        if (!app->find_window()) {
            ADD_FAILURE() << app->error();
            return false;
        }
        return park();
    }
    bool park() { return app->move(park_x, park_y); }

    Frame snap() {
        Frame f = app->snapshot();
        EXPECT_FALSE(f.empty()) << app->error();
        if (!f.empty()) {
            EXPECT_EQ(f.width, width);
            EXPECT_EQ(f.height, height);
        }
        return f;
    }

    // The treemap: everything under the monitor strip.
    Rect treemap_area(const Frame& f) const { return {0, strip_height(f) + 1, width, height}; }

    // Shows the panel by a right click at (x, y), its lower left corner
    // there, and finds its bounds: what changed against `before` (taken with
    // the panel hidden and the pointer parked) once the pointer is parked
    // again. The panel shows either its controls or its outline.
    bool show_panel_at(int x, int y, const Frame& before, Rect& panel) {
        if (!app->move(x, y) || !app->click(3) || !park()) return false;
        const Frame shown = snap();
        if (shown.empty()) return false;
        const long changed = count_changed(before, shown, treemap_area(before), 8, &panel);
        EXPECT_GT(changed, 500) << "the panel did not appear";
        EXPECT_NEAR(panel.xmin, x, 4) << describe(panel);
        EXPECT_NEAR(panel.ymax, y + 1, 4) << describe(panel);
        EXPECT_GT(panel.width(), 100) << describe(panel);
        EXPECT_GT(panel.height(), 100) << describe(panel);
        return changed > 500 && !panel.empty();
    }

    // Moves the pointer into the panel, so that all its controls show, and
    // returns the picture then.
    Frame enter_panel(const Rect& panel) {
        app->move(panel.cx(), panel.cy());
        return snap();
    }

    // The inside of the panel, without its outline.
    static Rect inside(const Rect& panel) {
        return {panel.xmin + 4, panel.ymin + 4, panel.xmax - 4, panel.ymax - 4};
    }

    // Clicks one of the two tabs (0 "Queries", 1 "Controls"), found as the
    // topmost band of dark pixels in the panel, and returns the picture.
    Frame choose_tab(const Rect& panel, const Frame& shown, int tab) {
        const std::vector<Rect> bands = dark_bands(shown, inside(panel));
        if (bands.empty()) {
            ADD_FAILURE() << "no tab buttons in the panel " << describe(panel);
            return {};
        }
        const Rect& tabs = bands.front();
        const int x = tabs.xmin + tabs.width() * (tab == 0 ? 1 : 3) / 4;
        app->move(x, tabs.cy());
        app->click(1);
        return snap();
    }

    // The rows of the page shown: the bands below the tab buttons.
    static std::vector<Rect> page_rows(const Rect& panel, const Frame& page) {
        std::vector<Rect> bands = dark_bands(page, inside(panel));
        if (!bands.empty()) bands.erase(bands.begin());
        // A letter's tail hanging below its row (the "g" of a label beside a
        // slider's track) is no row of its own.
        std::erase_if(bands, [](const Rect& b) { return b.height() <= 3; });
        return bands;
    }

    // Picks a layout other than the first ("squarified") through the
    // "Layout:" combo box: the button is pressed on it, the menu opens, and
    // is released on one of the two middle items of its four. The layout
    // row is at one end of the "Controls" page; the end whose control opens
    // a menu is the one.
    bool choose_other_layout(const Rect& panel, const Frame& page) {
        const std::vector<Rect> rows = page_rows(panel, page);
        if (rows.size() < 10) {
            ADD_FAILURE() << "the Controls page shows " << rows.size() << " rows";
            return false;
        }
        const int pitch =
            (rows.back().ymin - rows.front().ymin) / static_cast<int>(rows.size() - 1);
        for (const Rect& row : {rows.front(), rows.back()}) {
            const std::vector<Rect> parts = dark_clusters(page, row);
            if (parts.size() < 2) continue;
            const int x = parts[1].xmin + 3, y = row.cy();
            const int first = app->frame_count();
            if (!app->start_saving() || !app->move(x, y) || !app->button_down(1)) return false;
            // The menu rises from the combo box's lower edge, one row per
            // item, white over what was there: the tab buttons, the mover
            // and the treemap. A slider pressed instead shows the treemap.
            Frame pressed;
            const bool drawn = app->settled_frame(first, pressed);
            const Rect above{parts[1].xmin, std::max(0, row.ymin - 3 * pitch), parts[1].xmax,
                             row.ymin};
            if (!drawn || above.empty() ||
                stats(pressed, above).white * 2 < stats(pressed, above).pixels) {
                app->button_up(1);
                app->stop_saving();
                continue;
            }
            // The menu's white frame, up and down from the face: four items
            // inside a border; the second from the top is a middle one
            // whichever way they run.
            const int fx = parts[1].xmin - 3;
            int top = row.cy(), bottom = row.cy();
            auto light = [&](int y) {
                const Frame::Pixel p = pressed.at(fx, y);
                return std::min({p.r, p.g, p.b}) > 150;
            };
            while (top > 0 && light(top - 1)) --top;
            while (bottom < height - 1 && light(bottom + 1)) ++bottom;
            const int item = (bottom - top - 10) / 4;
            EXPECT_GT(item, 6) << "menu from " << top << " to " << bottom;
            const int item_y = top + 5 + item * 3 / 2;
            app->move(x, item_y);
            app->move(x + 1, item_y);
            app->button_up(1);
            return app->stop_saving();
        }
        ADD_FAILURE() << "no end of the Controls page opens a menu";
        return false;
    }

    const int park_x = width - 12, park_y = 30;
    std::unique_ptr<AppDriver> app;
};

// The first picture on both kinds of input: a coloured treemap under a
// white strip with dark text; Escape ends the program even while it saves
// frames.
TEST_F(E2E, DrawsTheTreemapUnderTheMonitorStrip) {
    for (const char* input : {"folder", "xml"}) {
        SCOPED_TRACE(input);
        ASSERT_TRUE(start(sample_launch(input)));
        const Frame f = snap();
        ASSERT_FALSE(f.empty());

        const int strip = strip_height(f);
        EXPECT_GE(strip, 8);
        EXPECT_LE(strip, 40);
        const auto text = stats(f, {0, 0, width, strip});
        EXPECT_GT(text.dark, 30) << "no text in the monitor strip";
        // "Speed: ..." to the right, the root's name to the left.
        EXPECT_GT(stats(f, {width * 2 / 3, 0, width, strip}).dark, 20);
        EXPECT_GT(stats(f, {0, 0, width / 3, strip}).dark, 5);

        const Rect area = treemap_area(f);
        const auto boxes = stats(f, area);
        EXPECT_LT(boxes.black * 4, boxes.pixels) << "the treemap is mostly black";
        EXPECT_GE(colour_classes(f, area), 4) << "the file types do not colour the boxes";

        // Escape while frames are being saved.
        ASSERT_TRUE(app->start_saving());
        EXPECT_EQ(app->escape(), 0) << app->error();
        // Loading ends the loader's lines; saving says where frames go.
        EXPECT_NE(app->out().find("Loaded\nSaving frames to "), std::string::npos) << app->out();
    }

    // Without the file type table and without the system's MIME database
    // every file is of one type: one colour for the files, where the table
    // gave several.
    ASSERT_TRUE(start(sample_launch(
        "xml", false, {"XDG_DATA_HOME=/nonexistent/data", "XDG_DATA_DIRS=/nonexistent/data"})));
    // Only the boxes count: the colour legend off, the pointer on the strip
    // (no details shown).
    ASSERT_TRUE(app->key("l"));
    ASSERT_TRUE(app->move(park_x, 4));
    const Frame plain = snap();
    ASSERT_FALSE(plain.empty());
    EXPECT_LE(colour_classes(plain, treemap_area(plain)), 2);
    EXPECT_EQ(app->escape(), 0) << app->error();
}

// Without -f the window covers the screen, whatever -w and -h say.
TEST_F(E2E, FullScreenUnlessToggled) {
    Launch launch = sample_launch("xml");
    launch.args.erase(launch.args.begin());  // the "-f"
    app = std::make_unique<AppDriver>(launch);
    ASSERT_TRUE(app->find_window()) << app->error();
    int w = 0, h = 0;
    ASSERT_TRUE(app->display_size(w, h)) << app->error();
    // The window may show a frame or two in its first size before the
    // screen-sized one.
    Frame f;
    for (int tries = 0; tries < 10 && (f.width != w || f.height != h); ++tries) {
        f = app->snapshot();
        ASSERT_FALSE(f.empty()) << app->error();
    }
    EXPECT_EQ(f.width, w);
    EXPECT_EQ(f.height, h);
    const Rect area{0, strip_height(f) + 1, f.width, f.height};
    EXPECT_LT(stats(f, area).black * 4, stats(f, area).pixels);
    EXPECT_EQ(app->escape(), 0) << app->error();
}

// Every resize, growing or shrinking, draws the whole treemap at the new
// size: no corner keeps the old picture and no part stays black or white.
TEST_F(E2E, ResizingRedrawsTheWholeTreemap) {
    ASSERT_TRUE(start(sample_launch("folder")));
    // Only the boxes: no legend, the pointer on the strip.
    ASSERT_TRUE(app->key("l"));
    ASSERT_TRUE(app->move(4, 4));
    // Frames are saved all along: the last one is what stays on screen.
    ASSERT_TRUE(app->start_saving());
    Frame before;
    ASSERT_TRUE(app->settled_frame(0, before)) << app->error();
    const std::pair<int, int> sizes[] = {{1200, 900}, {400, 300}, {1000, 760}, {1300, 960}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const int first = app->frame_count();
        ASSERT_TRUE(app->resize(w, h)) << app->error();
        Frame f;
        ASSERT_TRUE(app->settled_frame(first, f)) << app->error();
        ASSERT_EQ(f.width, w);
        ASSERT_EQ(f.height, h);
        const Rect area{0, strip_height(f) + 1, w, h};
        // Each quarter of the treemap is covered by boxes.
        for (const Rect& q :
             {Rect{0, area.ymin, w / 2, area.cy()}, Rect{w / 2, area.ymin, w, area.cy()},
              Rect{0, area.cy(), w / 2, h}, Rect{w / 2, area.cy(), w, h}}) {
            const auto s = stats(f, q);
            EXPECT_LT(s.black * 50, s.pixels) << "black in " << describe(q);
            EXPECT_LT(s.white * 50, s.pixels) << "white in " << describe(q);
        }
    }
    EXPECT_EQ(app->escape(), 0) << app->error();
}

// A width the window system cannot give: the frames have the size the window
// really has.
TEST_F(E2E, FramesHaveTheWindowsRealSize) {
    Launch launch = sample_launch("xml");
    launch.args = {"-f", "-w", "100000", "-h", "200", "sample.xml"};
    app = std::make_unique<AppDriver>(launch);
    ASSERT_TRUE(app->find_window()) << app->error();
    int w = 0, h = 0;
    ASSERT_TRUE(app->window_size(w, h)) << app->error();
    EXPECT_LT(w, 100000);
    const Frame f = app->snapshot();
    ASSERT_FALSE(f.empty()) << app->error();
    EXPECT_EQ(f.width, w);
    EXPECT_EQ(f.height, h);
    EXPECT_EQ(app->escape(), 0) << app->error();
}

// Space shows and hides the panel; a right click shows it with its lower
// left corner at the pointer, and hides it again.
TEST_F(E2E, SpaceAndRightClickShowThePanel) {
    ASSERT_TRUE(start(sample_launch("folder")));
    const Frame hidden = snap();
    ASSERT_FALSE(hidden.empty());
    const Rect area = treemap_area(hidden);

    ASSERT_TRUE(app->key("space"));
    const Frame shown = snap();
    ASSERT_FALSE(shown.empty());
    Rect at_start;
    const long changed = count_changed(hidden, shown, area, 8, &at_start);
    EXPECT_GT(changed, 500) << "Space did not show the panel";
    EXPECT_LT(at_start.width() * at_start.height(), width * height / 2) << describe(at_start);
    // The panel is white inside or outlined in white.
    EXPECT_GT(stats(shown, at_start).white, 300);

    ASSERT_TRUE(app->key("space"));
    const Frame again = snap();
    EXPECT_LT(count_changed(hidden, again, area, 8), 50) << "Space did not hide the panel";

    // A right click elsewhere: the panel goes there.
    Rect moved;
    // (Room to its right: a panel that would run off the window is kept
    // inside it, away from the pointer.)
    ASSERT_TRUE(show_panel_at(230, 440, hidden, moved));
    EXPECT_GT(std::abs(moved.xmin - at_start.xmin) + std::abs(moved.ymax - at_start.ymax), 50)
        << describe(moved) << " " << describe(at_start);
    // Inside, the panel shows its controls on white.
    const Frame inside_panel = enter_panel(moved);
    EXPECT_GT(stats(inside_panel, inside(moved)).white * 3,
              stats(inside_panel, inside(moved)).pixels)
        << describe(moved);
    EXPECT_GT(dark_bands(inside_panel, inside(moved)).size(), 3u);
    // Outside again, it collapses to its outline: the treemap shows through
    // where the controls were, and the edges stay white.
    ASSERT_TRUE(park());
    const Frame collapsed = snap();
    const Rect middle{moved.xmin + 10, moved.ymin + 10, moved.xmax - 10, moved.ymax - 10};
    EXPECT_LT(count_changed(hidden, collapsed, middle, 8), middle.width() * middle.height() / 50)
        << "the panel did not collapse";
    EXPECT_GT(stats(collapsed, {moved.xmin, moved.ymax - 4, moved.xmax, moved.ymax}).white,
              moved.width())
        << "no outline along the lower edge";

    // A second right click hides it.
    ASSERT_TRUE(app->move(230, 440));
    ASSERT_TRUE(app->click(3));
    ASSERT_TRUE(park());
    const Frame closed = snap();
    EXPECT_LT(count_changed(hidden, closed, {0, area.ymin, width, height}, 8), 50)
        << "the second right click did not hide the panel";
    EXPECT_EQ(app->escape(), 0) << app->error();
}

// Another layout chosen through the panel's "Layout:" combo box gives
// another picture, which stays once drawn.
TEST_F(E2E, LayoutComboBoxChangesTheLayout) {
    ASSERT_TRUE(start(sample_launch("xml")));
    const Frame squarified = snap();
    ASSERT_FALSE(squarified.empty());
    const Rect area = treemap_area(squarified);

    Rect panel;
    ASSERT_TRUE(show_panel_at(300, 470, squarified, panel));
    const Frame shown = enter_panel(panel);
    const Frame controls = choose_tab(panel, shown, 1);
    ASSERT_FALSE(controls.empty());
    EXPECT_GT(count_changed(shown, controls, inside(panel), 8), 200) << "no other page";

    ASSERT_TRUE(choose_other_layout(panel, controls));
    // Hide the panel and look at the whole treemap.
    ASSERT_TRUE(park());
    ASSERT_TRUE(app->key("space"));
    const Frame other = snap();
    ASSERT_FALSE(other.empty());
    EXPECT_GT(count_changed(squarified, other, area, 24), area.width() * area.height() / 10)
        << "the picture did not change with the layout";
    EXPECT_LT(stats(other, area).black * 4, stats(other, area).pixels);
    // A later look shows the same: the new layout stays.
    const Frame settled = snap();
    EXPECT_LT(count_changed(other, settled, area, 24), area.width() * area.height() / 25);
    EXPECT_EQ(app->escape(), 0) << app->error();
}

// A query range narrowed to the top of a size column leaves the largest
// files only: the background shows where the other boxes were.
TEST_F(E2E, QuerySliderRemovesBoxes) {
    ASSERT_TRUE(start(sample_launch("xml")));
    const Frame all = snap();
    ASSERT_FALSE(all.empty());
    const Rect area = treemap_area(all);

    Rect panel;
    ASSERT_TRUE(show_panel_at(300, 470, all, panel));
    const Frame queries = enter_panel(panel);  // the "Queries" page shows first
    // One row per numeric column, sorted by name: degree, depth, size,
    // size_log, size_sqrt, type. The third from either end is a size.
    const std::vector<Rect> rows = page_rows(panel, queries);
    ASSERT_EQ(rows.size(), 6u) << "query rows in " << describe(panel);
    // The thumb: the longest dark run across the middle of the row.
    Rect thumb;
    for (int x = rows[2].xmin, run = 0; x <= rows[2].xmax; ++x) {
        if (x < rows[2].xmax && queries.at(x, rows[2].cy()).brightness() < 96) {
            ++run;
        } else {
            if (run > thumb.width()) thumb = {x - run, rows[2].ymin, x, rows[2].ymax};
            run = 0;
        }
    }
    ASSERT_GT(thumb.width(), 40) << "the size range does not span its slider";
    // The lower handle, dragged to the upper end.
    ASSERT_TRUE(app->drag(thumb.xmin + 3, rows[2].cy(), thumb.xmax - 4, rows[2].cy()));
    ASSERT_TRUE(park());
    ASSERT_TRUE(app->key("space"));
    const Frame filtered = snap();
    ASSERT_FALSE(filtered.empty());
    const auto before = stats(all, area), after = stats(filtered, area);
    EXPECT_GT(after.black, before.black + area.width() * area.height() / 5)
        << "black before " << before.black << ", after " << after.black;
    EXPECT_GT(after.black, 0);
    EXPECT_LT(after.black, after.pixels) << "every box is gone";
    EXPECT_EQ(app->escape(), 0) << app->error();
}

// Enter records the view; after another layout is chosen and recorded, the
// arrows step back to the first view and forth to the second, animated.
TEST_F(E2E, EnterRecordsAndArrowsReplay) {
    ASSERT_TRUE(start(sample_launch("xml")));
    const Frame first_view = snap();
    ASSERT_FALSE(first_view.empty());
    const Rect area = treemap_area(first_view);
    const long big = area.width() * area.height() / 10, small = area.width() * area.height() / 25;

    ASSERT_TRUE(app->key("Return"));  // recorded: squarified
    Rect panel;
    ASSERT_TRUE(show_panel_at(300, 470, first_view, panel));
    const Frame controls = choose_tab(panel, enter_panel(panel), 1);
    ASSERT_FALSE(controls.empty());
    ASSERT_TRUE(choose_other_layout(panel, controls));
    ASSERT_TRUE(park());
    ASSERT_TRUE(app->key("space"));
    const Frame second_view = snap();
    ASSERT_FALSE(second_view.empty());
    ASSERT_GT(count_changed(first_view, second_view, area, 24), big);
    ASSERT_TRUE(app->key("Return"));  // recorded: the other layout

    // Left, held: the transition to the first state runs frame by frame;
    // the release ends it at once.
    const int first = app->frame_count();
    ASSERT_TRUE(app->start_saving());
    ASSERT_TRUE(app->key_down("Left"));
    Frame f;
    ASSERT_TRUE(app->wait_frame(first + 3, f)) << app->error();
    ASSERT_TRUE(app->key_up("Left"));
    ASSERT_TRUE(app->stop_saving());
    const std::vector<Frame> replay = app->frames_from(first);
    int between = 0;
    for (const Frame& r : replay)
        between += count_changed(r, first_view, area, 24) > small &&
                   count_changed(r, second_view, area, 24) > small;
    EXPECT_GT(between, 0) << "no frame between the two views in " << replay.size();
    const Frame back = snap();
    EXPECT_LT(count_changed(first_view, back, area, 24), small) << "Left did not go back";

    // Right: forth to the second state, then around to the first.
    ASSERT_TRUE(app->key("Right"));
    const Frame forth = snap();
    EXPECT_LT(count_changed(second_view, forth, area, 24), small) << "Right did not go forth";
    ASSERT_TRUE(app->key("Right"));
    const Frame around = snap();
    EXPECT_LT(count_changed(first_view, around, area, 24), small) << "Right did not wrap around";
    EXPECT_EQ(app->escape(), 0) << app->error();
}

// With a full collection before every frame, the program still draws,
// shows its panel, records, replays and ends on Escape.
TEST_F(E2E, CollectingBeforeEveryFrame) {
    ASSERT_TRUE(start(sample_launch("folder", true, {"LUMARA_GC_EVERY_FRAME=1"})));
    const Frame first_view = snap();
    ASSERT_FALSE(first_view.empty());
    const Rect area = treemap_area(first_view);
    const long small = area.width() * area.height() / 25;
    EXPECT_GE(colour_classes(first_view, area), 4);

    ASSERT_TRUE(app->key("space"));
    const Frame with_panel = snap();
    EXPECT_GT(count_changed(first_view, with_panel, area, 8), 500) << "Space showed nothing";
    ASSERT_TRUE(app->key("space"));
    ASSERT_TRUE(app->key("Return"));

    Rect panel;
    ASSERT_TRUE(show_panel_at(230, 470, first_view, panel));
    const Frame controls = choose_tab(panel, enter_panel(panel), 1);
    ASSERT_FALSE(controls.empty());
    ASSERT_TRUE(choose_other_layout(panel, controls));
    ASSERT_TRUE(park());
    ASSERT_TRUE(app->key("space"));
    for (int i = 0; i < 10; ++i) app->move(40 + 50 * i, 100 + 30 * i);
    ASSERT_TRUE(park());
    const Frame second_view = snap();
    ASSERT_FALSE(second_view.empty());
    EXPECT_GE(colour_classes(second_view, area), 4);
    EXPECT_GT(count_changed(first_view, second_view, area, 24), small);

    for (const char* k : {"Left", "Right", "Left"}) ASSERT_TRUE(app->key(k));
    const Frame back = snap();
    ASSERT_FALSE(back.empty());
    EXPECT_LT(count_changed(first_view, back, area, 24), small) << "the arrows did not replay";
    EXPECT_TRUE(app->running()) << app->err();
    EXPECT_EQ(app->escape(), 0) << app->error();
}

}  // namespace
}  // namespace lumara
