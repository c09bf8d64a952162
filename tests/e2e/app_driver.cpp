/*
 * Runs a program in a child process, sends it input by running xdotool, and reads its state back
 * from its exit status, its output files and the numbered PNG frames in its working folder. The
 * constructor forks and execs; find_window() must succeed before keys, moves or resizes, because
 * these pass the window id it stores. The child is reaped through running(), or in the destructor
 * if it still runs, and exited_ and status_ keep the result. Frame calls address files by number,
 * so frame_count() taken before saving starts is the index of the next new frame. A call that
 * returns false generally leaves its reason in error_.
 */
#include "tests/e2e/app_driver.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace lumara::testing_support {

namespace {

int64_t now_ms() {
    // The monotonic clock keeps the deadlines built on this right when the wall clock is set.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void sleep_ms(int ms) {
    // nanosleep wants the nanoseconds below one second, hence the split: 1500 ms becomes 1 s and
    // 500,000,000 ns.
    timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Index 7 in folder d gives "d/save0007.png". Four digits are a minimum, so index 10000 gives
// "save10000.png".
std::string frame_name(const std::string& dir, int index) {
    char name[32];
    std::snprintf(name, sizeof name, "save%04d.png", index);
    return dir + "/" + name;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \n\t"), e = s.find_last_not_of(" \n\t");
    // A string of blanks alone has no first character to keep and gives an empty one. For "  42\n"
    // b is 2 and e is 3, so two characters are kept.
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

// ---- pictures ----------------------------------------------------------------

bool read_png(const std::string& path, Frame& frame) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    // Made before setjmp, so the file is closed on every return, the one reached by longjmp
    // included.
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, std::fclose);
    // Errors end in the longjmp below without a word: a frame still being
    // written is read again later.
    auto quiet = [](png_structp p, png_const_charp) { png_longjmp(p, 1); };
    auto no_warning = [](png_structp, png_const_charp) {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet, no_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    png_infop end = png_create_info_struct(png);
    if (!info || !end) {
        png_destroy_read_struct(&png, &info, &end);
        return false;
    }
    // These are constructed before setjmp, so the jump back does not leave the scope of an object
    // with a destructor.
    Frame result;
    std::vector<png_bytep> rows;
    std::vector<uint8_t> data;
    // The first pass returns 0 and goes on. An error in any libpng call below comes back here with
    // 1 and ends in a plain false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &end);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    // Refusing palettes, grey and 16-bit channels here means that a pixel below is exactly 3 or 4
    // bytes.
    if (depth != 8 || (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGB_ALPHA)) {
        png_destroy_read_struct(&png, &info, &end);
        return false;
    }
    const int channels = type == PNG_COLOR_TYPE_RGB ? 3 : 4;
    result.width = static_cast<int>(png_get_image_width(png, info));
    result.height = static_cast<int>(png_get_image_height(png, info));
    // Sized once before the row pointers are taken; a later resize could move the buffer and leave
    // them dangling.
    data.resize(static_cast<size_t>(result.width) * result.height * channels);
    for (int y = 0; y < result.height; ++y)
        rows.push_back(&data[static_cast<size_t>(y) * result.width * channels]);
    png_read_image(png, rows.data());
    png_read_end(png, end);  // fails (longjmp) on a file cut short
    png_destroy_read_struct(&png, &info, &end);
    result.rgb.resize(static_cast<size_t>(result.width) * result.height * 3);
    // Packs the pixels to three bytes and drops alpha: for RGBA, pixel 2 is read from bytes 8 to
    // 10 and written to 6 to 8.
    for (size_t i = 0, n = static_cast<size_t>(result.width) * result.height; i < n; ++i)
        for (int c = 0; c < 3; ++c) result.rgb[i * 3 + c] = data[i * channels + c];
    // The caller's frame is touched only here, so a failed read leaves it as it was and
    // wait_frame() can retry with the same object.
    frame = std::move(result);
    return true;
}

// The rectangle must lie within the frame, as Frame::at() checks no bounds. An empty rectangle
// gives all zeros.
Stats stats(const Frame& f, Rect r) {
    Stats s;
    std::map<uint32_t, long> counts;
    for (int y = r.ymin; y < r.ymax; ++y)
        for (int x = r.xmin; x < r.xmax; ++x) {
            const Frame::Pixel p = f.at(x, y);
            ++s.pixels;
            if (p.r < 16 && p.g < 16 && p.b < 16) ++s.black;
            if (p.r > 239 && p.g > 239 && p.b > 239) ++s.white;
            if (p.brightness() < 96) ++s.dark;
            // One integer per exact colour serves as the key: (255, 128, 0) becomes 0xFF8000.
            ++counts[(uint32_t{p.r} << 16) | (uint32_t{p.g} << 8) | p.b];
        }
    s.colours = static_cast<int>(counts.size());
    // The 0.5% share in whole numbers: of 10,000 pixels a colour needs 50, as 50 * 200 = 10,000.
    for (const auto& [colour, n] : counts)
        if (n * 200 >= s.pixels) ++s.major_colours;
    return s;
}

long count_changed(const Frame& a, const Frame& b, Rect r, int tolerance, Rect* bounds) {
    long changed = 0;
    // Starts inside out, so the first changed pixel sets all four edges through min and max.
    Rect box{r.xmax, r.ymax, r.xmin, r.ymin};
    for (int y = r.ymin; y < r.ymax; ++y)
        for (int x = r.xmin; x < r.xmax; ++x) {
            const Frame::Pixel p = a.at(x, y), q = b.at(x, y);
            // The channels are promoted to int, so the difference may be negative before abs. With
            // a tolerance of 8, a difference of 8 still counts as equal and 9 does not.
            if (std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance ||
                std::abs(p.b - q.b) > tolerance) {
                ++changed;
                box.xmin = std::min(box.xmin, x);
                box.ymin = std::min(box.ymin, y);
                box.xmax = std::max(box.xmax, x + 1);
                box.ymax = std::max(box.ymax, y + 1);
            }
        }
    // Without a change the box is still inside out, so an all-zero rectangle is handed out
    // instead.
    if (bounds) *bounds = changed ? box : Rect{};
    return changed;
}

// ---- the process -------------------------------------------------------------

AppDriver::AppDriver(const Launch& launch) {
    workdir_ = root_.mkdir("work");
    for (const auto& [name, content] : launch.files) root_.write("work/" + name, content);

    // The wrapper's words come first, so a wrapper of sh, -c and a script sees the program as $0
    // and its arguments as $@.
    std::vector<std::string> argv = launch.wrapper;
    argv.push_back(lumara_binary());
    argv.insert(argv.end(), launch.args.begin(), launch.args.end());
    std::vector<std::string> environment;
    // The inherited HOME is left out, because a lookup could otherwise find it before the one
    // appended below.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "HOME=", 5) != 0) environment.emplace_back(*e);
    environment.push_back("HOME=" + root_.path());
    for (const std::string& e : launch.env) environment.push_back(e);
    // These arrays point into the strings of argv and environment, so neither vector may change
    // before execve. Both lists end with a null pointer, as execve requires.
    std::vector<char*> cargs, cenv;
    for (const std::string& a : argv) cargs.push_back(const_cast<char*>(a.c_str()));
    cargs.push_back(nullptr);
    for (const std::string& e : environment) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    const std::string out = root_ / "stdout", err = root_ / "stderr";

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A process group of its own lets the destructor signal the program and its children
        // together.
        setpgid(0, 0);
        // Ends with the test, even when the test itself is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int in = open("/dev/null", O_RDONLY);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit, unlike exit, skips the exit handlers and stdio buffers copied from the test
        // process. The codes 126 and 127 show up later as the program's status.
        if (in < 0 || o < 0 || e < 0) _exit(126);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        if (chdir(workdir_.c_str()) != 0) _exit(126);
        // Returns only on failure. It does not search PATH, so the first word of a wrapper has to
        // be a path such as /bin/sh.
        execve(cargs[0], cargs.data(), cenv.data());
        _exit(127);
    }
    setpgid(pid_, pid_);  // either side may win the race; both ask the same
}

AppDriver::~AppDriver() {
    // For a look at what the program drew: LUMARA_E2E_KEEP=<folder> keeps
    // a copy of every working folder there.
    if (const char* keep = std::getenv("LUMARA_E2E_KEEP"))
        run({"cp", "-r", root_.path(),
             std::string(keep) + "/" + root_.path().substr(root_.path().rfind('/') + 1)},
            "/", {}, 60);
    // Once the child has been reaped its pid may belong to another process, so no signal is sent
    // then.
    if (pid_ > 0 && !exited_) {
        // A negative pid addresses the whole group; the second call names the process itself. The
        // waitpid below then reaps it, so no zombie stays behind.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        exited_ = true;
    }
}

// Polls without blocking and reaps the child when it has ended. status_ holds the exit status only
// after this has returned false.
bool AppDriver::running() {
    if (exited_) return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        exited_ = true;
        // A program killed by SIGKILL (9) gives 137, as in a shell.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int AppDriver::wait_exit(int timeout_ms) {
    const int64_t until = now_ms() + timeout_ms;
    // The state is checked before the deadline, so a program that has already ended gives its
    // status even with a timeout of 0.
    while (running()) {
        if (now_ms() > until) return -1;
        sleep_ms(20);
    }
    return status_;
}

int AppDriver::escape(int timeout_ms) {
    if (!running()) return status_;
    // Only the press: the program ends on it, and the window is gone before
    // a release could reach it (xdotool then fails on the missing window).
    const bool sent = key_down("Escape");
    // Saved now, because the key() calls below may overwrite error_. A failed press alone is not
    // an error, since the program may have ended on it.
    const std::string failure = sent ? std::string() : error_ + "; ";
    const int status = wait_exit(timeout_ms);
    if (status == -1) {
        // Busy, blocked, or deaf to keys?
        const std::string proc = "/proc/" + std::to_string(pid_);
        // Read before "s" is sent, so that they show the process as it was when the wait ran out.
        const std::string stat = read_file(proc + "/stat"), wchan = read_file(proc + "/wchan");
        const int before = frame_count();
        // "s" toggles saving: a new frame within the second shows that keys are still handled, and
        // the second press toggles it back.
        key("s");
        sleep_ms(1000);
        const bool answers = frame_count() > before;
        key("s");
        error_ =
            failure + "the program still runs " + std::to_string(timeout_ms) +
            " ms after Escape; " + proc + "/stat: " + stat + " wchan: " + wchan +
            (answers ? "; it still saves a frame on \"s\"" : "; it does not answer \"s\" either");
    }
    return status;
}

std::string AppDriver::out() const {
    return read_file(root_ / "stdout");
}
std::string AppDriver::err() const {
    return read_file(root_ / "stderr");
}

bool AppDriver::xdotool(const std::vector<std::string>& args, std::string* out) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = run(argv, "/", {}, 20);
    // Output is passed on even when the command failed. error_ is written only on failure, so
    // after a success it may still hold an older message.
    if (out) *out = r.out;
    if (r.status != 0) {
        error_ = "xdotool";
        for (const std::string& a : args) error_ += " " + a;
        error_ += " failed with status " + std::to_string(r.status) + ": " + r.err;
        return false;
    }
    return true;
}

bool AppDriver::find_window(int timeout_ms) {
    const int64_t until = now_ms() + timeout_ms;
    // The title is the program's name, a dash and the path shown.
    const std::string binary = lumara_binary();
    // Builds an anchored regular expression from the file name, with special characters escaped:
    // "lumara" gives "^lumara " and "a.b" gives "^a\.b ".
    std::string title_pattern = "^";
    for (char c : binary.substr(binary.rfind('/') + 1)) {
        if (std::strchr(".^$*+?()[]{}|\\", c)) title_pattern += '\\';
        title_pattern += c;
    }
    title_pattern += " ";
    // Skipped when the window is already known, so a second call only waits out the pause at the
    // end.
    while (window_.empty()) {
        if (!running()) {
            error_ = "the program ended (status " + std::to_string(status_) +
                     ") before its window appeared; stderr: " + err();
            return false;
        }
        if (now_ms() > until) {
            error_ = "no window within " + std::to_string(timeout_ms) + " ms; stderr: " + err();
            return false;
        }
        // The window is titled with the program's name; the display is this
        // test's alone (the tests that use it run one at a time).
        RunResult r =
            run({"xdotool", "search", "--onlyvisible", "--name", title_pattern}, "/", {}, 10);
        std::istringstream lines(r.out);
        std::string line;
        // If several windows match, the first id listed is taken.
        if (r.status == 0 && std::getline(lines, line) && !trim(line).empty()) {
            window_ = trim(line);
            break;
        }
        sleep_ms(100);
    }
    // Let the program settle on its first frame before it gets input.
    sleep_ms(300);
    return true;
}

bool AppDriver::display_size(int& w, int& h) {
    std::string out;
    if (!xdotool({"getdisplaygeometry"}, &out)) return false;
    std::istringstream in(out);
    return static_cast<bool>(in >> w >> h);
}

bool AppDriver::resize(int w, int h) {
    return xdotool({"windowsize", "--sync", window_, std::to_string(w), std::to_string(h)});
}

bool AppDriver::window_size(int& w, int& h) {
    std::string out;
    if (!xdotool({"getwindowgeometry", "--shell", window_}, &out)) return false;
    // The marker -1 stays if a line is missing from the output, and the final check then returns
    // false.
    w = h = -1;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 is a prefix test. "WIDTH=640" leaves "640" after its six leading
        // characters.
        if (line.rfind("WIDTH=", 0) == 0) w = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0) h = std::stoi(line.substr(7));
    }
    return w > 0 && h > 0;
}

bool AppDriver::key(const std::string& keysym) {
    return xdotool({"key", "--window", window_, keysym});
}

bool AppDriver::key_down(const std::string& keysym) {
    return xdotool({"keydown", "--window", window_, keysym});
}

bool AppDriver::key_up(const std::string& keysym) {
    return xdotool({"keyup", "--window", window_, keysym});
}

bool AppDriver::move(int x, int y) {
    return xdotool({"mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
}

// No window is named, so the click lands wherever the pointer is; call move() first. The same
// holds for button_down() and button_up().
bool AppDriver::click(int button) {
    return xdotool({"click", std::to_string(button)});
}

bool AppDriver::button_down(int button) {
    return xdotool({"mousedown", std::to_string(button)});
}

bool AppDriver::button_up(int button) {
    return xdotool({"mouseup", std::to_string(button)});
}

bool AppDriver::drag(int fx, int fy, int tx, int ty, int steps) {
    if (!move(fx, fy) || !button_down(1)) return false;
    for (int i = 1; i <= steps; ++i) {
        sleep_ms(30);
        // Multiplying before dividing makes the last step land exactly on the target: from 10 to
        // 50 in 8 steps gives 15, 20 and so on up to 50.
        if (!move(fx + (tx - fx) * i / steps, fy + (ty - fy) * i / steps)) {
            // Releases the button on failure too, or it would stay held for the input that
            // follows.
            button_up(1);
            return false;
        }
    }
    sleep_ms(30);
    return button_up(1);
}

// ---- frames ------------------------------------------------------------------

int AppDriver::frame_count() const {
    // Counts up to the first gap, so files placed in the folder beforehand count as well. The last
    // one counted may still be incomplete.
    int n = 0;
    while (exists(frame_name(workdir_, n))) ++n;
    return n;
}

bool AppDriver::wait_frame(int index, Frame& frame, int timeout_ms) {
    const int64_t until = now_ms() + timeout_ms;
    const std::string name = frame_name(workdir_, index);
    // The file is tried before the deadline and the process are checked, so a finished frame can
    // still be read after the program has ended.
    while (!read_png(name, frame)) {
        if (now_ms() > until) {
            error_ = "no frame " + name + " within " + std::to_string(timeout_ms) + " ms";
            return false;
        }
        if (!running()) {
            error_ = "the program ended (status " + std::to_string(status_) +
                     ") while a frame was awaited; stderr: " + err();
            return false;
        }
        sleep_ms(20);
    }
    return true;
}

bool AppDriver::start_saving() {
    return key("s");
}

bool AppDriver::stop_saving() {
    if (!key("s")) return false;
    // Saving has stopped once no frame has come for a while; frames come
    // back to back while anything animates.
    const int64_t until = now_ms() + 30000;
    int count = frame_count();
    int64_t quiet_since = now_ms();
    // Each new frame restarts the 700 ms of quiet, while the 30 s limit above stays fixed.
    while (now_ms() - quiet_since < 700) {
        if (now_ms() > until) {
            error_ = "frames keep coming after saving was turned off";
            return false;
        }
        sleep_ms(50);
        const int c = frame_count();
        if (c != count) {
            count = c;
            quiet_since = now_ms();
        }
    }
    Frame last;
    // The newest file may have been counted while still being written, so it must read as a whole
    // PNG first. No frames at all is a success.
    return count == 0 || wait_frame(count - 1, last, 5000);
}

Frame AppDriver::snapshot() {
    Frame frame;
    // Taken before saving starts, so the wait below is for a new frame and not one already there.
    const int n = frame_count();
    if (!start_saving()) return frame;
    if (!wait_frame(n, frame)) frame = Frame{};
    // An empty frame is the sign of failure. A good picture is dropped too if saving did not stop,
    // since the next "s" would then toggle the wrong way.
    if (!stop_saving()) frame = Frame{};
    return frame;
}

bool AppDriver::settled_frame(int first, Frame& frame) {
    if (!wait_frame(first, frame)) return false;
    int count = frame_count();
    // Six polls in a row without a new frame, about 300 ms, count as settled; any change starts
    // the count again.
    for (int quiet = 0; quiet < 6;) {
        sleep_ms(50);
        const int c = frame_count();
        quiet = c == count ? quiet + 1 : 0;
        count = c;
    }
    // With first at 3 and six frames present, this reads frame 5. The max keeps the index from
    // falling below first.
    return wait_frame(std::max(first, count - 1), frame);
}

std::vector<Frame> AppDriver::frames_from(int first) {
    std::vector<Frame> frames;
    for (int i = first;; ++i) {
        Frame f;
        // Ends at the first missing number, or at a frame that does not become readable within 5
        // s; the frames before it are still returned.
        if (!exists(frame_name(workdir_, i)) || !wait_frame(i, f, 5000)) break;
        frames.push_back(std::move(f));
    }
    return frames;
}

}  // namespace lumara::testing_support
