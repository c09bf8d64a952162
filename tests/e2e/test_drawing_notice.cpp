// A frame expected to take long is announced in the top strip before it is
// drawn: while the first picture of a million items is being made, the
// window shows "Drawing N items..." in the strip and nothing yet below it.
// The window is read straight from the X server, as another program sees it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "tests/e2e/app_driver.h"
#include "tests/support/fixtures.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers
// above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lumara {
namespace {

using testing_support::Frame;
using testing_support::Rect;

// The first top-level window whose name starts with `prefix`, or 0.
Window find_named(Display* display, const std::string& prefix) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::string(name).rfind(prefix, 0) == 0) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

// The window's pixels as the X server has them (empty if it is not mapped).
Frame grab(Display* display, Window window) {
    Frame frame;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable) return frame;
    XImage* image = XGetImage(display, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return frame;
    frame.width = a.width;
    frame.height = a.height;
    frame.rgb.resize(static_cast<size_t>(a.width) * a.height * 3);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            uint8_t* out = &frame.rgb[(static_cast<size_t>(y) * a.width + x) * 3];
            out[0] = static_cast<uint8_t>((p & image->red_mask) >> 16);
            out[1] = static_cast<uint8_t>((p & image->green_mask) >> 8);
            out[2] = static_cast<uint8_t>(p & image->blue_mask);
        }
    XDestroyImage(image);
    return frame;
}

TEST(DrawingNotice, FirstPictureOfAMillionItemsIsAnnounced) {
    // 1000 folders of 1000 files, as `find -printf '%s\t%p\n'` lists them.
    std::string listing;
    listing.reserve(32 << 20);
    char line[64];
    for (int d = 0; d < 1000; ++d)
        for (int f = 0; f < 1000; ++f) {
            std::snprintf(line, sizeof line, "%d\tdata/d%d/f%d\n", 1 + (d * 7 + f * 13) % 5000, d,
                          f);
            listing += line;
        }
    testing_support::Launch launch;
    launch.args = {"-w", "720", "-h", "480", "files.tsv"};
    launch.files = {{"files.tsv", listing}};
    testing_support::AppDriver app(launch);

    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_TRUE(display);
    const std::string binary = testing_support::lumara_binary();
    const std::string prefix = binary.substr(binary.rfind('/') + 1) + " ";

    // Watch the window from its appearance until the treemap is drawn.
    bool announced = false, drawn = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    Window window = 0;
    while (!drawn && app.running() && std::chrono::steady_clock::now() < until) {
        if (!window) window = find_named(display.get(), prefix);
        const Frame f = window ? grab(display.get(), window) : Frame{};
        if (f.height < 100) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // The strip is the top 12 rows; the treemap lies below it.
        const auto strip = testing_support::stats(f, Rect{0, 1, f.width / 2, 12});
        const auto body = testing_support::stats(f, Rect{0, 20, f.width, f.height});
        const bool stripShown = strip.white > strip.pixels / 2 && strip.dark > 20;
        if (body.colours > 8)
            drawn = true;
        else if (stripShown)
            announced = true;
    }
    EXPECT_TRUE(drawn) << app.err();
    EXPECT_TRUE(announced) << "the strip never showed before the picture";
    EXPECT_EQ(app.escape(), 0);
}

}  // namespace
}  // namespace lumara
