/*
 * Builds progress and complaint text and writes it straight to file descriptor 2. Loader events
 * reach load_progress, which adds up counters and redraws one status line through
 * progress_status_text, at most ten times a second. The flag status_shown links the two ways of
 * writing: show sets it once a status stands on the terminal, and report_line clears that line
 * before its own text. This flag and the chosen style are shared by the whole process without a
 * lock.
 */
#include "io/report.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "table/number.h"
#include "table/units.h"

namespace lumara {

namespace {

std::optional<progress_style> chosen_style;  // unset: decided at each load
bool status_shown = false;                   // a status line stands on the terminal

// Flushes stdio first so that text already buffered for stderr keeps its place ahead of this
// direct write. A short write goes on with the rest, an interrupted one is repeated, and another
// failure drops what is left without a report.
void write_all(const std::string& text) {
    std::fflush(stderr);
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(2, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// Back to the first column, then erase to the end of the row. It works because show writes no
// newline, which leaves the cursor on the status row.
const char* const clear_status = "\r\033[K";

unsigned terminal_width() {
    winsize size{};
    if (::ioctl(2, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

void report_line(const std::string& text) {
    std::string line;
    if (status_shown) {
        line = clear_status;
        status_shown = false;
    }
    line += text;
    line += '\n';
    write_all(line);
}

progress_style default_progress_style() {
    const char* term = std::getenv("TERM");
    if (::isatty(2) && !(term && std::strcmp(term, "dumb") == 0))
        return progress_style::status_line;
    return progress_style::lines;
}

void set_progress_style(progress_style s) {
    chosen_style = s;
}

progress_style get_progress_style() {
    return chosen_style ? *chosen_style : default_progress_style();
}

std::string progress_status_text(unsigned long long items, double bytes, double folders_per_second,
                                 double fraction, const std::string& where, unsigned width) {
    std::string text = format_count(static_cast<double>(items)) + " items, " + format_bytes(bytes);
    // A negative fraction means the share is unknown, as it is until share() is first called. The
    // cast truncates, so 0.256 shows as 25%.
    if (fraction >= 0) {
        text += ", " + std::to_string(static_cast<int>(fraction * 100)) + "% read";
    } else {
        text += ", " +
                format_count(static_cast<double>(static_cast<long long>(folders_per_second))) +
                " folders/s";
    }
    // This test keeps room at 3 or more, so room - 3 below cannot wrap around. With width 80 and
    // 40 bytes of counts, room is 37; a 50-byte ASCII path is cut at 16, and 40 + 2 + 3 + 34 bytes
    // fill 79 columns.
    if (where.empty() || text.size() + 5 >= width) return text.substr(0, width > 1 ? width - 1 : 0);
    // The last column stays free: writing there wraps on some terminals.
    const size_t room = width - 1 - text.size() - 2;
    const std::string shown = printable(where);
    if (shown.size() <= room) return text + "  " + shown;
    // Cut at a character boundary of UTF-8 text.
    size_t cut = shown.size() - (room - 3);
    while (cut < shown.size() && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) ++cut;
    return text + "  ..." + shown.substr(cut);
}

load_progress::load_progress()
    : style_(get_progress_style()), start_(std::chrono::steady_clock::now()), last_shown_(start_) {}

// A true answer also restarts the 100 ms interval, so callers test the style first and draw at
// once. As last_shown_ begins at start_, a load shorter than that shows no status.
bool load_progress::due() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_shown_ < std::chrono::milliseconds(100)) return false;
    last_shown_ = now;
    return true;
}

void load_progress::show(const std::string& where) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double speed = seconds > 0 ? static_cast<double>(folders_) / seconds : 0;
    write_all(std::string(clear_status) +
              progress_status_text(items_, bytes_, speed, fraction_, where, terminal_width()));
    status_shown = true;
}

std::string load_progress::folder(const std::string& path) {
    ++folders_;
    if (style_ == progress_style::lines) return "Reading dir " + printable(path);
    if (style_ == progress_style::status_line && due()) show(path);
    return std::string();
}

void load_progress::items(unsigned long long count, double bytes) {
    items_ += count;
    bytes_ += bytes;
}

void load_progress::share(double fraction, const std::string& what) {
    fraction_ = fraction;
    if (style_ == progress_style::status_line && due()) show(what);
}

void load_progress::finish(double total_bytes) {
    if (style_ != progress_style::status_line) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char time[32];
    std::snprintf(time, sizeof time, "%.1f s", seconds);
    std::string summary = "Read " + format_count(static_cast<double>(items_)) + " items";
    if (folders_ > 0) {
        summary += " in " + format_count(static_cast<double>(folders_)) + " folders";
        if (unreadable_ > 0)
            summary += " (" + format_count(static_cast<double>(unreadable_)) + " unreadable)";
    }
    summary += ", " + format_bytes(total_bytes) + ", in " + time;
    report_line(summary);
}

}  // namespace lumara
