// What the program shows at start without being told anything: file
// categories from the system's MIME database, the window titled with the
// data; and what the user may choose at start: the size and colour columns,
// on the command line or in the settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/app_driver.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::AppDriver;
using testing_support::Frame;
using testing_support::Launch;
using testing_support::Rect;

constexpr int width = 640, height = 480;
// Two pixels of one box differ by the depth fog only (a few levels).
constexpr int tolerance = 20;

int difference(Frame::Pixel a, Frame::Pixel b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The first row under the white strip along the top: the row after the
// last mostly white one among the first 40 (rows through the strip's text
// are less white).
int first_treemap_row(const Frame& f) {
    int top = 0;
    for (int y = 0; y < std::min(40, f.height); ++y)
        if (testing_support::stats(f, {0, y, f.width, y + 1}).white * 10 >=
            static_cast<long>(f.width) * 6)
            top = y + 1;
    return top;
}

// A box of one colour: where its pixels are and what colour they have.
struct Box {
    Frame::Pixel colour;
    Rect bounds;
    long pixels = 0;
    long area() const { return static_cast<long>(bounds.width()) * bounds.height(); }
};

// The boxes of a picture: pixels are grouped by colour (within the
// tolerance of the most frequent colour of a group), and each group's
// largest 4-connected region counts when its bounds cover at least
// `share` of the area and its pixels half of its bounds. Text, the legend's
// swatches and border lines are far smaller or thin.
std::vector<Box> boxes(const Frame& f, Rect area, double share) {
    std::map<std::tuple<int, int, int>, long> counts;
    for (int y = area.ymin; y < area.ymax; ++y)
        for (int x = area.xmin; x < area.xmax; ++x) {
            const Frame::Pixel p = f.at(x, y);
            ++counts[{p.r, p.g, p.b}];
        }
    std::vector<std::pair<long, Frame::Pixel>> by_count;
    for (const auto& [rgb, n] : counts) {
        const auto [r, g, b] = rgb;
        by_count.push_back(
            {n, {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)}});
    }
    std::sort(by_count.begin(), by_count.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Frame::Pixel> seeds;
    for (const auto& [n, p] : by_count)
        if (std::none_of(seeds.begin(), seeds.end(),
                         [&](Frame::Pixel s) { return difference(s, p) <= tolerance; }))
            seeds.push_back(p);

    auto group_of = [&](int x, int y) {
        const Frame::Pixel p = f.at(x, y);
        for (size_t i = 0; i < seeds.size(); ++i)
            if (difference(seeds[i], p) <= tolerance) return static_cast<int>(i);
        return -1;
    };
    const int w = area.width(), h = area.height();
    std::vector<int> group(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) group[y * w + x] = group_of(area.xmin + x, area.ymin + y);

    std::vector<Box> largest(seeds.size());
    std::vector<char> seen(group.size(), 0);
    for (int start = 0; start < w * h; ++start) {
        if (seen[start]) continue;
        const int g = group[start];
        Box region{seeds[g], {w, h, 0, 0}, 0};
        std::deque<int> queue{start};
        seen[start] = 1;
        while (!queue.empty()) {
            const int i = queue.front();
            queue.pop_front();
            const int x = i % w, y = i / w;
            ++region.pixels;
            region.bounds = {std::min(region.bounds.xmin, x), std::min(region.bounds.ymin, y),
                             std::max(region.bounds.xmax, x + 1),
                             std::max(region.bounds.ymax, y + 1)};
            for (const int n : {x > 0 ? i - 1 : -1, x + 1 < w ? i + 1 : -1, y > 0 ? i - w : -1,
                                y + 1 < h ? i + w : -1})
                if (n >= 0 && !seen[n] && group[n] == g) {
                    seen[n] = 1;
                    queue.push_back(n);
                }
        }
        if (region.pixels > largest[g].pixels) largest[g] = region;
    }
    std::vector<Box> found;
    const double total = static_cast<double>(w) * h;
    for (Box& b : largest)
        if (b.pixels > 0 && b.area() >= share * total && 2 * b.pixels >= b.area())
            found.push_back(b);
    return found;
}

std::string describe(const Box& b) {
    return "rgb(" + std::to_string(b.colour.r) + ", " + std::to_string(b.colour.g) + ", " +
           std::to_string(b.colour.b) + ") at (" + std::to_string(b.bounds.xmin) + ", " +
           std::to_string(b.bounds.ymin) + ")-(" + std::to_string(b.bounds.xmax) + ", " +
           std::to_string(b.bounds.ymax) + ")";
}

std::string describe(const std::vector<Box>& found) {
    std::string text;
    for (const Box& b : found) text += "\n  " + describe(b);
    return text;
}

// No table of file types anywhere, the system's MIME database only.
const std::vector<std::string> database_only = {"XDG_CONFIG_HOME=/nonexistent/config",
                                                "XDG_DATA_HOME=/nonexistent/data"};

class StartUp : public ::testing::Test {
  protected:
    std::unique_ptr<AppDriver> app;

    // Starts the program in a 640 x 480 window with `args` after the size
    // and the pointer parked in a corner; the picture it shows first.
    Frame start(std::vector<std::string> args,
                std::vector<std::pair<std::string, std::string>> files,
                std::vector<std::string> env = database_only) {
        Launch launch;
        launch.args = {"-f", "-w", std::to_string(width), "-h", std::to_string(height)};
        launch.args.insert(launch.args.end(), args.begin(), args.end());
        launch.files = std::move(files);
        launch.env = std::move(env);
        app = std::make_unique<AppDriver>(launch);
        if (!app->find_window()) {
            ADD_FAILURE() << app->error();
            return Frame();
        }
        app->move(width - 2, height - 2);
        Frame f = app->snapshot();
        EXPECT_FALSE(f.empty()) << app->error();
        return f;
    }

    std::string title() {
        testing_support::RunResult r =
            testing_support::run({"xdotool", "getwindowname", app->window()}, "/", {}, 10);
        EXPECT_EQ(r.status, 0) << r.err;
        while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
        return r.out;
    }

    void TearDown() override {
        if (app) {
            EXPECT_EQ(app->escape(), 0) << app->error();
        }
    }
};

std::string bytes(size_t n) {
    return std::string(n, 'x');
}

// Five kinds of files, no file_types.txt: five boxes of five colours, none
// the colour of the folder's border; run in the folder itself, the window
// is titled with ".".
TEST_F(StartUp, CategoriesFromTheMimeDatabase) {
    const Frame f = start({}, {{"photo.png", bytes(20000)},
                               {"song.mp3", bytes(20000)},
                               {"main.c", bytes(20000)},
                               {"backup.tar.gz", bytes(20000)},
                               {"paper.pdf", bytes(20000)}});
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(title(), "lumara \u2014 .");

    const int top = first_treemap_row(f);
    const Rect area{0, top + 1, width, height};
    const std::vector<Box> found = boxes(f, area, 0.08);
    EXPECT_EQ(found.size(), 5u) << "boxes of distinct colours:" << describe(found);

    // The root folder's border: the top row of the treemap.
    const Frame::Pixel border = f.at(width / 2, top);
    EXPECT_LE(difference(border, f.at(width / 4, top)), tolerance);
    for (const Box& b : found)
        EXPECT_GT(difference(b.colour, border), tolerance)
            << describe(b) << " looks like the border, rgb(" << int(border.r) << ", "
            << int(border.g) << ", " << int(border.b) << ")";
    EXPECT_EQ(app->err().find("MIME"), std::string::npos) << app->err();
}

// The area of the two boxes of a 3 MB and a 1 MB file, larger first.
std::pair<long, long> two_areas(const Frame& f) {
    const std::vector<Box> found = boxes(f, {0, first_treemap_row(f) + 1, width, height}, 0.08);
    EXPECT_EQ(found.size(), 2u) << describe(found);
    if (found.size() != 2) return {0, 1};
    const long a = found[0].area(), b = found[1].area();
    return {std::max(a, b), std::min(a, b)};
}

const std::vector<std::pair<std::string, std::string>> three_to_one = {
    {"sizes/big.png", bytes(3 << 20)}, {"sizes/small.mp3", bytes(1 << 20)}};

// "--size size" makes areas follow the bytes (3 : 1) where the default, the
// logarithm, makes them nearly equal; the setting "treemap.size" does the
// same, and the command line wins over it.
TEST_F(StartUp, SizeColumnChosenAtStart) {
    struct Case {
        std::vector<std::string> args;
        std::string properties;  // "" for no .properties file
        double ratio;            // larger area over smaller
        std::string err;         // the start of the error output
    };
    const Case cases[] = {
        {{"--size", "size", "sizes"}, "", 3.0, ""},
        {{"sizes"}, "treemap.size size\n", 3.0, ""},
        {{"--size", "size_log", "sizes"}, "treemap.size size\n", 1.08, ""},
        {{"--size", "nope", "sizes"}, "treemap.size size\n", 1.08, "--size: no column \"nope\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " " + c.properties);
        auto files = three_to_one;
        if (!c.properties.empty()) files.emplace_back(".properties", c.properties);
        const Frame f = start(c.args, files);
        ASSERT_FALSE(f.empty());
        EXPECT_EQ(title(), "lumara \u2014 sizes");
        const auto [large, small] = two_areas(f);
        EXPECT_NEAR(static_cast<double>(large) / small, c.ratio, c.ratio * 0.05)
            << large << " and " << small << " pixels";
        const std::string err = app->err();
        if (c.err.empty()) {
            EXPECT_EQ(err.find("column"), std::string::npos) << err;
        } else {
            EXPECT_NE(err.find(c.err), std::string::npos) << err;
            // The message offers the numeric columns there are.
            EXPECT_NE(err.find("size_log"), std::string::npos) << err;
            EXPECT_NE(err.find("mtime"), std::string::npos) << err;
        }
        EXPECT_EQ(app->escape(), 0) << app->error();
        app.reset();
    }
}

// A document's own "type" attribute stays a column of its own: its values
// size the boxes with "--size type_attr" (summed at start, as a size must
// be), while the file categories colour them.
TEST_F(StartUp, DocumentTypeAttributeKept) {
    const std::string doc =
        "<dir name='top/'><file name='a.png' size='10' type='3'/>"
        "<file name='b.mp3' size='10' type='1'/></dir>\n";
    const Frame f =
        start({"--size", "type_attr", "--color", "type", "doc.xml"}, {{"doc.xml", doc}});
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(title(), "lumara \u2014 doc.xml");
    const auto [large, small] = two_areas(f);
    EXPECT_NEAR(static_cast<double>(large) / small, 3.0, 0.15)
        << large << " and " << small << " pixels";
    EXPECT_EQ(app->err(), "");
}

}  // namespace
}  // namespace lumara
