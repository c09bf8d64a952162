// Moving through the hierarchy as a user does: the wheel zooms one level in
// towards the pointer and one out, Backspace and Home go back up, "q" quits
// and F1 shows the keys over the picture. Pictures are frames the program
// saved itself, compared over the treemap under the top strip.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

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
// Under the top strip, whatever font it has.
constexpr Rect treemap_area{0, 40, width, height};
// On the strip: no details beside the pointer.
constexpr int strip_x = width - 2, strip_y = 3;

class Navigation : public ::testing::Test {
  protected:
    std::unique_ptr<AppDriver> app;

    void SetUp() override {
        Launch l;
        l.args = {"-f", "-w", std::to_string(width), "-h", std::to_string(height), "sample"};
        l.files = testing_support::sample_folder("sample");
        l.files.push_back(testing_support::sample_file_types());
        app = std::make_unique<AppDriver>(l);
        ASSERT_TRUE(app->find_window()) << app->error();
        ASSERT_TRUE(app->move(strip_x, strip_y));
    }

    // What the window shows once `act` is done and the drawing has
    // settled, with the number of frames drawn on the way.
    Frame after(const std::function<bool()>& act, int* frames = nullptr) {
        const int first = app->frame_count();
        Frame f;
        EXPECT_TRUE(app->start_saving()) << app->error();
        EXPECT_TRUE(act()) << app->error();
        EXPECT_TRUE(app->settled_frame(first, f)) << app->error();
        EXPECT_TRUE(app->stop_saving()) << app->error();
        if (frames) *frames = app->frame_count() - first;
        return f;
    }
    // The wheel turned once over (x, y), the pointer back on the strip.
    Frame wheel(int button, int x, int y, int* frames = nullptr) {
        return after(
            [&] { return app->move(x, y) && app->click(button) && app->move(strip_x, strip_y); },
            frames);
    }
    Frame key(const std::string& keysym) {
        return after([&] { return app->key(keysym); });
    }
};

TEST_F(Navigation, WheelZoomsInAndOutBackspaceAndHomeGoBack) {
    const Frame whole = after([] { return true; });
    ASSERT_FALSE(whole.empty());
    const long area = static_cast<long>(treemap_area.width()) * treemap_area.height();

    // Over a folder in the middle of the treemap (X's button 4 is the wheel
    // turned up).
    int frames = 0;
    const Frame zoomed = wheel(4, width / 2, height / 2, &frames);
    ASSERT_FALSE(zoomed.empty());
    EXPECT_GT(count_changed(whole, zoomed, treemap_area, 8), area / 4) << "no zoom";
    EXPECT_GE(frames, 10) << "the zoom is animated";

    const Frame up = key("BackSpace");
    EXPECT_LT(count_changed(whole, up, treemap_area, 8), area / 100) << "Backspace";

    EXPECT_GT(count_changed(whole, wheel(4, width / 2, height / 2), treemap_area, 8), area / 4);
    const Frame out = wheel(5, width / 2, height / 2);
    EXPECT_LT(count_changed(whole, out, treemap_area, 8), area / 100) << "wheel down";

    EXPECT_GT(count_changed(whole, wheel(4, width / 2, height / 2), treemap_area, 8), area / 4);
    const Frame home = key("Home");
    EXPECT_LT(count_changed(whole, home, treemap_area, 8), area / 100) << "Home";

    EXPECT_EQ(app->escape(), 0) << app->error();
}

TEST_F(Navigation, QQuitsWithStatusZero) {
    ASSERT_TRUE(app->key_down("q"));
    EXPECT_EQ(app->wait_exit(10000), 0) << app->error();
    EXPECT_NE(app->out().find("Loaded"), std::string::npos) << "standard output flushed";
}

TEST_F(Navigation, F1ShowsTheKeysOverTheTreemapUntilPressedAgain) {
    const Frame before = after([] { return true; });
    ASSERT_FALSE(before.empty());
    const Frame shown = key("F1");
    Rect panel;
    ASSERT_GT(count_changed(before, shown, treemap_area, 8, &panel), 10000);
    EXPECT_GT(panel.width(), width / 3);
    EXPECT_GT(panel.height(), height / 3);
    const auto s = stats(shown, panel);
    EXPECT_GT(s.white * 2, s.pixels) << "a light panel";
    EXPECT_GT(s.dark, 2000) << "lines of dark text";

    const Frame hidden = key("question");
    EXPECT_LT(count_changed(before, hidden, treemap_area, 8), 100);
    EXPECT_EQ(app->escape(), 0) << app->error();
}

}  // namespace
}  // namespace lumara
