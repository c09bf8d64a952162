// Console messages of the loaders: complaints and progress on standard
// error.
//
// Progress has three styles. Through a pipe or into a file the loaders
// write their lines ("Reading dir ...") as they always have. On a terminal
// one status line is rewritten in place instead (items, total size, speed,
// the current folder cut to the terminal's width) and a summary line ends
// the load. Quiet (-q) writes no progress at all; complaints always go out.
#pragma once

#include <chrono>
#include <string>

namespace lumara {

// Writes text and a newline to standard error in one write, so that lines of
// the loaders are never interleaved or lost in a buffer. A status line on
// the terminal is cleared first (and drawn again at the next update).
void report_line(const std::string& text);

enum class progress_style { lines, status_line, quiet };
// status_line when standard error is a terminal (TERM not "dumb"), else lines.
progress_style default_progress_style();
// The style of the loads that follow; until one is set, each load takes the
// default style as standard error is then.
void set_progress_style(progress_style style);
progress_style get_progress_style();

// The progress of one load. Not thread-safe: the loader's thread only.
class load_progress {
  public:
    load_progress();
    // A folder is being read: counted, and shown in the status; in the
    // lines style the line "Reading dir PATH" is returned for the caller to
    // write (empty otherwise).
    std::string folder(const std::string& path);
    // `count` more items of `bytes` bytes in all were read.
    void items(unsigned long long count, double bytes);
    // A folder could not be read (counted for the summary).
    void unreadable() { ++unreadable_; }
    // The share of the input read so far (0 to 1) and what is being read,
    // for readers of a single file.
    void share(double fraction, const std::string& what);
    // Clears the status line and, in the status-line style, writes the
    // summary: items, folders, unreadable folders, total size, time.
    void finish(double total_bytes);

    unsigned long long item_count() const { return items_; }
    unsigned long long folder_count() const { return folders_; }
    unsigned long long unreadable_count() const { return unreadable_; }

  private:
    void show(const std::string& where);
    bool due();

    progress_style style_;
    std::chrono::steady_clock::time_point start_, last_shown_;
    unsigned long long items_ = 0, folders_ = 0, unreadable_ = 0;
    double bytes_ = 0, fraction_ = -1;
};

// The status line's text for a terminal of `width` columns: the counts
// first, then as much of `where` as fits, cut at its start ("...ext/doc").
std::string progress_status_text(unsigned long long items, double bytes, double folders_per_second,
                                 double fraction, const std::string& where, unsigned width);

}  // namespace lumara
