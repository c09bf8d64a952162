// Drives the real program as a user does: starts it in a window of its own,
// finds the window on the X display, types and clicks through xdotool and
// reads back the frames the program itself saves ("s" key) as PNG files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace lumara::testing_support {

// An RGB picture, top row first (as the PNG files hold it).
struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    struct Pixel {
        uint8_t r, g, b;
        bool operator==(const Pixel&) const = default;
        int brightness() const { return (r + g + b) / 3; }
    };
    // (x, y) in X window coordinates: y grows downwards from the top.
    Pixel at(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
    bool empty() const { return rgb.empty(); }
};

// Reads an 8-bit RGB or RGBA PNG file; false for a missing, damaged or
// incomplete one (a file still being written).
bool read_png(const std::string& path, Frame& frame);

// A rectangle of window pixels, y downwards; xmax and ymax excluded.
struct Rect {
    int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    bool empty() const { return xmax <= xmin || ymax <= ymin; }
    int width() const { return xmax - xmin; }
    int height() const { return ymax - ymin; }
    int cx() const { return (xmin + xmax) / 2; }
    int cy() const { return (ymin + ymax) / 2; }
};

// Pixel statistics over a rectangle of a frame.
struct Stats {
    long pixels = 0;
    long black = 0;   // every channel below 16
    long white = 0;   // every channel above 239
    long dark = 0;    // brightness below 96
    int colours = 0;  // distinct colours (exact RGB)
    // Distinct colours covering at least 0.5% of the area each.
    int major_colours = 0;
};
Stats stats(const Frame& f, Rect r);
// Pixels that differ between two frames of the same size (any channel by
// more than `tolerance`), and the rectangle bounding them (empty if none).
long count_changed(const Frame& a, const Frame& b, Rect r, int tolerance, Rect* bounds = nullptr);

struct Launch {
    // Options and the path, after the program name.
    std::vector<std::string> args = {};
    // Extra environment ("NAME=value").
    std::vector<std::string> env = {};
    // Files written into the working folder first (name, content).
    std::vector<std::pair<std::string, std::string>> files = {};
    // A command that runs the program in its place, given the program and
    // its arguments after its own words (as "sh -c '... exec \"$0\" \"$@\"'"
    // does); it must exec the program so that the process stays the same.
    std::vector<std::string> wrapper = {};
};

class AppDriver {
  public:
    // Starts the program in a fresh working folder, with HOME pointing at a
    // folder of its own; standard output and error go to files.
    explicit AppDriver(const Launch& launch);
    // Kills the program (and anything it started) if it still runs.
    ~AppDriver();
    AppDriver(const AppDriver&) = delete;
    AppDriver& operator=(const AppDriver&) = delete;

    // The working folder; `root` also holds the output files and HOME.
    const std::string& workdir() const { return workdir_; }
    const TempDir& root() const { return root_; }
    pid_t pid() const { return pid_; }

    // Waits for the window to appear and to be drawn once. False (with the
    // reason in `error()`) on timeout or when the program ended first.
    bool find_window(int timeout_ms = 20000);
    const std::string& window() const { return window_; }

    // Width and height of the X screen.
    bool display_size(int& w, int& h);
    // The window's size as the window system has it; resizing waits until
    // the window has the new size.
    bool window_size(int& w, int& h);
    bool resize(int w, int h);

    // Waits for the program to end: its exit status (128 + signal when
    // killed), or -1 when it still runs after the timeout.
    int wait_exit(int timeout_ms);
    bool running();
    // Escape, then the exit status (-1 when the program does not end).
    int escape(int timeout_ms = 10000);

    std::string out() const;
    std::string err() const;
    const std::string& error() const { return error_; }

    // Input through xdotool; x and y in window pixels, y downwards.
    // Keys by X keysym name ("s", "space", "Return", "Left", "Escape").
    bool key(const std::string& keysym);
    bool key_down(const std::string& keysym);
    bool key_up(const std::string& keysym);
    bool move(int x, int y);
    bool click(int button);
    bool button_down(int button);
    bool button_up(int button);
    // Button 1 pressed at `from`, moved in `steps` steps to `to`, released.
    bool drag(int fx, int fy, int tx, int ty, int steps = 8);

    // Frame saving ("s"): `start_saving` turns it on, `stop_saving` turns
    // it off and waits until no more frames come. Frames are numbered from
    // 0 for the whole run.
    bool start_saving();
    bool stop_saving();
    int frame_count() const;
    // Waits until frame `index` exists and is complete.
    bool wait_frame(int index, Frame& frame, int timeout_ms = 15000);
    // A frame showing the current state: saving on, the first new frame,
    // saving off again.
    Frame snapshot();
    // The last frame saved so far, once a moment has passed with no new
    // one, at index `first` or later.
    bool settled_frame(int first, Frame& frame);
    // Every frame from `first` on, in order.
    std::vector<Frame> frames_from(int first);

  private:
    bool xdotool(const std::vector<std::string>& args, std::string* out = nullptr);

    TempDir root_;
    std::string workdir_;
    pid_t pid_ = -1;
    int status_ = -1;
    bool exited_ = false;
    std::string window_;
    std::string error_;
};

}  // namespace lumara::testing_support
