/*
 * Drives a LiteWindow by calling its static Glut callbacks directly, in place of GLUT, and
 * compares what comes out: handler logs, pixels, timer slots, clock readings and saved PNG frames.
 * Most tests begin with test_window(), which hands out one shared window with its size, children,
 * handlers and modifiers reset, so a test adds its own log or child after that call. Cursor, clear
 * colour, time scale and frame prefix are outside that reset, and a test that changes them puts
 * them back. The timer and repaint tests run GLUT's real loop instead, and the clock test swaps in
 * a TestClock.
 */
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fonts/Font.h"
#include "images/Image.h"
#include "lite/LiteWindow.h"
#include "tests/lite/window_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/gl_context.h"

namespace lumara {
namespace {

using testing_support::glut_y;
using testing_support::test_window;
using testing_support::window_height;
using testing_support::window_width;

// Keeps the pairs in order of arrival, so one comparison checks codes, directions and order
// together.
struct KeyLog : KeyboardHandler {
    std::vector<std::pair<int, bool>> keys;
    void key(int code, bool down) override { keys.emplace_back(code, down); }
};

struct MouseLog : MouseHandler {
    std::vector<std::string> log;
    void mouseButton(int button, bool pressed, float x, float y) override {
        char s[64];
        // %g prints a whole float without decimals, so 480.0f is logged as "480" and the expected
        // strings stay short; the bool is printed as 0 or 1.
        std::snprintf(s, sizeof s, "button %d %d %g %g", button, pressed, x, y);
        log.emplace_back(s);
    }
    void mouseMotion(float x, float y) override {
        char s[64];
        std::snprintf(s, sizeof s, "motion %g %g", x, y);
        log.emplace_back(s);
    }
};

TEST(LiteWindowEvents, PointerEventsArriveWithYUpwards) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    auto* m = new MouseLog();
    w->addMouseHandler(m);
    // GLUT counts y from the top, the handlers from the bottom, so each y arrives as 480 minus the
    // raw value: 0 gives 480, 480 gives 0, 100 gives 380 and 479 gives 1.
    LiteWindow::Glut::mouse(0, GLUT_DOWN, 10, 0);
    LiteWindow::Glut::motion(11, 480);
    LiteWindow::Glut::passiveMotion(12, 100);
    LiteWindow::Glut::mouse(2, GLUT_UP, 13, 479);
    EXPECT_EQ((std::vector<std::string>{"button 0 1 10 480", "motion 11 0", "motion 12 380",
                                        "button 2 0 13 1"}),
              m->log);
    // The stored pointer follows button events too: the last callback was a release, and its
    // flipped position is what is read back.
    EXPECT_EQ((Lite::Point{13, 1}), LiteWindow::getPointer());
    EXPECT_TRUE(w->removeMouseHandler(m));
    // The first call already took the handler out, so a second removal finds nothing and reports
    // false.
    EXPECT_FALSE(w->removeMouseHandler(m));
}

TEST(LiteWindowEvents, KeysShareOneCodeSpace) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    auto* k = new KeyLog();
    w->addKeyboardHandler(k);
    LiteWindow::Glut::keyboard('a', 0, 0);
    LiteWindow::Glut::keyboardUp('a', 0, 0);
    // A character above 127 has to arrive as 233, not as a negative number.
    LiteWindow::Glut::keyboard(0xE9, 0, 0);
    for (int key : {GLUT_KEY_PAGE_UP, GLUT_KEY_UP, GLUT_KEY_PAGE_DOWN, GLUT_KEY_DOWN, GLUT_KEY_LEFT,
                    GLUT_KEY_RIGHT, GLUT_KEY_HOME, GLUT_KEY_END, GLUT_KEY_INSERT, GLUT_KEY_F1,
                    GLUT_KEY_F12, GLUT_KEY_SHIFT_L})
        LiteWindow::Glut::special(key, 0, 0);
    LiteWindow::Glut::specialUp(GLUT_KEY_F5, 0, 0);
    // Special keys get codes above the byte range, so they can't be mistaken for characters. Page
    // Up and Up share 261, Page Down and Down share 263. Function keys run on from F1 at 271,
    // which puts F5 at 271 + 4 = 275 and F12 at 282. Shift as a special key has no code of its own
    // here and arrives as 0.
    std::vector<std::pair<int, bool>> expected = {
        {'a', true}, {'a', false}, {0xE9, true}, {261, true}, {261, true}, {263, true},
        {263, true}, {260, true},  {262, true},  {259, true}, {268, true}, {270, true},
        {271, true}, {282, true},  {0, true},    {275, false}};
    EXPECT_EQ(expected, k->keys);
}

TEST(LiteWindowEvents, ModifierChangesBecomeKeyEventsAtTheNextCallback) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    auto* k = new KeyLog();
    w->addKeyboardHandler(k);
    // Static, so that the lambda below can read it without a capture and see each later change.
    static int mods = 0;
    LiteWindow::Glut::readModifiers = [] { return mods; };
    mods = GLUT_ACTIVE_SHIFT;  // pressed, but no callback yet
    EXPECT_TRUE(k->keys.empty());
    // The callback compares the modifiers with the last known ones before it passes on its own
    // event, so the shift press is logged here as 256 going down.
    LiteWindow::Glut::mouse(0, GLUT_DOWN, 5, 5);
    EXPECT_EQ(1, w->getModifiers());
    mods = GLUT_ACTIVE_CTRL | GLUT_ACTIVE_ALT;
    // Shift gives way to Ctrl and Alt in one step: 256 goes up, 257 and 258 go down, and only then
    // does 'x' follow.
    LiteWindow::Glut::keyboard('x', 0, 0);
    mods = 0;
    LiteWindow::Glut::special(GLUT_KEY_LEFT, 0, 0);
    std::vector<std::pair<int, bool>> expected = {{256, true},  {256, false}, {257, true},
                                                  {258, true},  {'x', true},  {257, false},
                                                  {258, false}, {260, true}};
    EXPECT_EQ(expected, k->keys);
    // Pairs the press above, so no button is left down; it comes after the comparison and can't
    // disturb the log.
    LiteWindow::Glut::mouse(0, GLUT_UP, 5, 5);
}

TEST(LiteWindowEvents, ReshapeSetsBoundsAndProjection) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    struct Probe : LiteBounded {
        Probe() : LiteBounded(box{0, 0, 1, 1}) {}
        Lite* clone() const override { return new Probe(); }
        void drawSelf(const RenderContext*) override {
            glColor4ub(0, 255, 0, 255);
            glRectf(190, 90, 200, 100);  // the top-right corner of a 200 x 100 window
        }
    };
    w->addChild(new Probe());
    // Calls the callback by hand with a new size; the next test_window() call brings 640 by 480
    // back.
    LiteWindow::Glut::reshape(200, 100);
    EXPECT_EQ((box{0, 0, 200, 100}), w->getBounds());
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(200, viewport[2]);
    EXPECT_EQ(100, viewport[3]);
    w->setClearFlag(LiteWindow::ClearDepth, true);
    EXPECT_TRUE(w->hasClearFlag(LiteWindow::ClearDepth));
    w->setClearFlag(LiteWindow::ClearDepth, false);
    EXPECT_FALSE(w->hasClearFlag(LiteWindow::ClearDepth));
    w->setClearColor(Color{0, 0, 255, 255});
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    LiteWindow::Glut::display();
    // After the swap the back buffer is undefined: draw again without it.
    glClear(GL_COLOR_BUFFER_BIT);
    RenderContext c{false};
    // Renders straight into the back buffer without a swap, so the pixels are still there to be
    // read.
    w->render(&c);
    // This point lies inside the probe's rectangle only if the projection is 200 units wide. With
    // the old width of 640 squeezed into a 200 pixel viewport, the rectangle would start near x =
    // 190 * 200 / 640, about 59. Nothing is drawn at (5, 5), which therefore shows the clear
    // colour.
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), testing_support::read_pixel(195, 95));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), testing_support::read_pixel(5, 5));
    w->setClearColor(Color{0, 0, 0, 255});
    // The y flip follows the new height.
    auto* m = new MouseLog();
    w->addMouseHandler(m);
    LiteWindow::Glut::passiveMotion(0, 0);
    EXPECT_EQ((std::vector<std::string>{"motion 0 100"}), m->log);
}

TEST(LiteWindowSetup, ConstructionWiresTheStandardParts) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(w, LiteWindow::current());
    EXPECT_TRUE(w->isFixedBounds());
    // The fixture clears the handlers and adds the three managers again in this same order, so a
    // change of order there has to be matched here.
    EXPECT_EQ(static_cast<MouseHandler*>(w->getMouseManager()), w->getMouseHandler(0));
    EXPECT_EQ(static_cast<MouseHandler*>(w->getEnterLeaveManager()), w->getMouseHandler(1));
    EXPECT_EQ(static_cast<MouseHandler*>(w->getIdleManager()), w->getMouseHandler(2));
    EXPECT_EQ(w->getMouseManager(), w->getIdleManager()->getDragSource());
    EXPECT_FALSE(LiteWindow::getGLVersion().empty());
    EXPECT_FALSE(LiteWindow::getGLRenderer().empty());
    const int mm = LiteWindow::getScreenWidthMM();
    // Checked first because the next expression divides by it.
    ASSERT_GT(mm, 0);
    // The font scale is pixels per point: pixels per millimetre times 25.4 millimetres per inch,
    // over 72 points per inch. At 4 pixels per millimetre that is 101.6 / 72, about 1.41.
    EXPECT_FLOAT_EQ(static_cast<float>(LiteWindow::getScreenWidth() / mm * 25.4 / 72.0),
                    Font::getScale());
    // GLUT is initialised once: a second glutInit would end the process.
    int argc = 1;
    char arg0[] = "again";
    char* argv[] = {arg0, nullptr};
    LiteWindow::init(&argc, argv);
    LiteWindow::init(&argc, argv);
    EXPECT_EQ(1, glutGet(GLUT_INIT_STATE));
    w->setTitle("renamed");
    EXPECT_EQ("renamed", w->getTitle());
    w->setCursor(2);
    // getCursor returns GLUT's constant, not the number passed in. The two agree for 2 but not for
    // 22, which shows that setCursor translates its argument.
    EXPECT_EQ(GLUT_CURSOR_INFO, w->getCursor());
    w->setCursor(22);
    EXPECT_EQ(GLUT_CURSOR_FULL_CROSSHAIR, w->getCursor());
    w->setCursor(0);
}

// Runs GLUT's loop until the condition holds or a second has passed.
template <class F>
bool pump_until(F done) {
    // Generous: a loaded machine may deliver a 300 ms timer late.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
        glutMainLoopEvent();
        // glutMainLoopEvent returns when nothing is pending, so without the pause this loop would
        // keep a processor busy.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Asked once more because the loop may have ended at the deadline; false means the condition
    // never came true in time.
    return done();
}

struct CountingTimer : TimerHandler {
    int fired = 0;
    void timerFired() override { ++fired; }
};

TEST(LiteWindowTimers, SlotsAreReusedAfterFiring) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    // The idle manager's own tick would occupy a slot; with it stopped and the list empty, the
    // numbering below starts at 0.
    testing_support::quiet_timers(w);
    auto* a = new CountingTimer();
    auto* b = new CountingTimer();
    EXPECT_EQ(0, w->addTimer(10, a));
    EXPECT_EQ(1, w->addTimer(300, b));
    ASSERT_TRUE(pump_until([&] { return a->fired == 1; }));
    EXPECT_EQ(nullptr, w->getTimerSlot(0));
    auto* c = new CountingTimer();
    // Slot 0 became free when its timer fired, so it is given out again although slot 1 is still
    // in use.
    EXPECT_EQ(0, w->addTimer(10, c));
    EXPECT_TRUE(w->cancelTimer(b));
    EXPECT_FALSE(w->cancelTimer(b));
    // GLUT can't take back a timer it has been given. If the slot were freed now, a new timer
    // placed in it would be fired early by the old callback.
    ASSERT_NE(nullptr, w->getTimerSlot(1)) << "a cancelled slot waits for its timer";
    ASSERT_TRUE(pump_until([&] { return c->fired == 1; }));
    // The cancelled timer still comes, into a handler that does nothing.
    ASSERT_TRUE(pump_until([&] { return w->getTimerSlot(1) == nullptr; }));
    EXPECT_EQ(0, b->fired);
    EXPECT_EQ(1, a->fired);
    EXPECT_EQ(1, c->fired);
    w->timerFired(99);  // beyond the slots: ignored
    w->timerFired(-1);
    // Attaches the idle manager again, which quiet_timers had detached, so later tests find it
    // ticking.
    testing_support::restore_idle(w);
}

TEST(LiteWindowClock, TimeScaleSlowsTheClock) {
    testing_support::TestClock clock;
    clock.now = 1000000;  // beyond any time spent saving frames so far
    LiteWindow::setTimeScale(5);
    // A scale of zero is refused and the earlier 5 stays in force.
    LiteWindow::setTimeScale(0);
    EXPECT_EQ(5.0f, LiteWindow::getTimeScale());
    const int64_t t0 = LiteWindow::elapsedTime();
    clock.advance(500);
    // At scale 5 the 500 ms that pass count as 500 / 5 = 100 ms.
    EXPECT_EQ(t0 + 100, LiteWindow::elapsedTime());
    LiteWindow::setTimeScale(1);
    const int64_t u0 = LiteWindow::elapsedTime();
    clock.advance(100);
    EXPECT_EQ(u0 + 100, LiteWindow::elapsedTime());
}

// Width and height from a PNG file's header.
std::pair<int, int> png_size(const std::string& file) {
    // A PNG starts with 8 signature bytes, then the header chunk's length and type at 4 bytes
    // each, so width is at offset 16 and height at 20. A file that is absent or shorter than 24
    // bytes fails the read and gives {-1, -1}.
    std::ifstream in(file, std::ios::binary);
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    if (!in || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {-1, -1};
    auto be = [&](int at) {
        // PNG numbers have the high byte first: 0, 0, 2, 128 is 2 * 256 + 128 = 640.
        return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3];
    };
    return {be(16), be(20)};
}

TEST(LiteWindowFrames, EveryFrameIsSavedWithANumberThatKeepsCounting) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    testing_support::TempDir dir;
    const std::string prefix = dir / "save";
    // The counter runs on across tests, so numbers are checked relative to its present value.
    const int first = LiteWindow::getScreenshotCounter();
    char name[32];
    auto file = [&](int n) {
        std::snprintf(name, sizeof name, "save%04d.png", n);
        return dir / name;
    };
    LiteWindow::setScreenshotPrefix(prefix);
    LiteWindow::Glut::display();
    LiteWindow::Glut::display();
    LiteWindow::clearScreenshotPrefix();
    // Drawn without a prefix, this frame is neither saved nor counted: four displays give three
    // files, and the last one takes first + 2.
    LiteWindow::Glut::display();
    LiteWindow::setScreenshotPrefix(prefix);
    LiteWindow::Glut::display();
    LiteWindow::clearScreenshotPrefix();
    for (int n : {first, first + 1, first + 2})
        EXPECT_EQ((std::pair<int, int>{window_width, window_height}), png_size(file(n))) << n;
    EXPECT_FALSE(std::filesystem::exists(file(first + 3)));
    EXPECT_EQ(first + 3, LiteWindow::getScreenshotCounter());
}

TEST(LiteWindowFrames, NumbersGoOnAfterExistingFramesAndAFailureStopsSavingOnce) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    testing_support::TempDir dir;
    dir.write("save0041.png", "earlier");
    dir.write("save0007.png", "earlier");
    dir.write("save12.png.part", "");  // not a frame
    dir.write("saveXY.png", "");
    LiteWindow::setScreenshotPrefix(dir / "save");
    // The highest existing number is 41, so counting resumes at 42 or later; earlier tests may
    // already have pushed the counter further.
    EXPECT_GE(LiteWindow::getScreenshotCounter(), 42);
    // Taken before the display, which moves the counter on.
    const std::string next = LiteWindow::screenshotFile(LiteWindow::getScreenshotCounter());
    LiteWindow::Glut::display();
    LiteWindow::clearScreenshotPrefix();
    EXPECT_EQ((std::pair<int, int>{window_width, window_height}), png_size(next));
    EXPECT_FALSE(std::filesystem::exists(next + ".part"));
    EXPECT_EQ(testing_support::read_file(dir / "save0041.png"), "earlier");

    // A folder that cannot take the file: said once, and saving stops.
    const int counter = LiteWindow::getScreenshotCounter();
    // Any scale other than 1 will do: it makes the reset to 1 visible after saving has stopped.
    LiteWindow::setTimeScale(5.0f);
    LiteWindow::setScreenshotPrefix(dir / "missing/save");
    testing::internal::CaptureStderr();
    LiteWindow::Glut::display();
    // The second display must add no second message, as the whole captured text is compared below.
    LiteWindow::Glut::display();
    const std::string err = testing::internal::GetCapturedStderr();
    // Adding 10000 and dropping the first digit pads the number to four places: 57 becomes 10057,
    // then "0057".
    EXPECT_EQ(err, "cannot save frame " + dir.path() + "/missing/save" +
                       std::to_string(10000 + counter).substr(1) +
                       ".png: No such file or directory; frame saving stopped\n");
    EXPECT_EQ(LiteWindow::getScreenshotPrefix(), "");
    EXPECT_EQ(LiteWindow::getTimeScale(), 1.0f);
    // A frame that could not be written uses up no number.
    EXPECT_EQ(LiteWindow::getScreenshotCounter(), counter);
}

TEST(LiteWindowFrames, CursorImageHangsFromThePointerAndIsSaved) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    w->addChild(new LiteBackground(new LiteGroup(box{0, 0, window_width, window_height}),
                                   Color{0, 0, 255, 255}));
    auto* cursor = new Image(4, 4, GL_RGBA, GL_UNSIGNED_BYTE);
    for (int i = 0; i < 16; ++i) {
        unsigned char* p = cursor->getPixels() + 4 * i;
        p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
    }
    w->setCursorImage(cursor);
    EXPECT_EQ(GLUT_CURSOR_NONE, w->getCursor());
    LiteWindow::Glut::passiveMotion(100, 100);  // window (100, 380)
    testing_support::TempDir dir;
    LiteWindow::setScreenshotPrefix(dir / "cursor");
    // Read after the prefix is set, since setting it can move the counter past files already
    // there.
    const int n = LiteWindow::getScreenshotCounter();
    LiteWindow::Glut::display();
    LiteWindow::clearScreenshotPrefix();
    // Undone before the assertions, which may leave the test early.
    w->setCursorImage(nullptr);
    w->setCursor(0);
    char name[32];
    std::snprintf(name, sizeof name, "cursor%04d.png", n);
    Image* saved = Image::load((dir / name).c_str());
    ASSERT_NE(nullptr, saved);
    ASSERT_EQ(window_width, saved->getWidth());
    ASSERT_EQ(GLenum(GL_RGB), saved->getFormat());
    auto rgb = [&](int x, int y) {
        // Row 0 is the bottom row and a pixel takes 3 bytes, which is why the format is asserted
        // to be GL_RGB first.
        const unsigned char* p = saved->getPixels() + 3 * (y * window_width + x);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const std::array<int, 3> red{255, 0, 0}, blue{0, 0, 255};
    // The image's top-left corner sits at the pointer (100, 380), so its 4 by 4 pixels cover x 100
    // to 103 and y 376 to 379. The blue checks step one pixel outside on each side.
    EXPECT_EQ(red, rgb(100, 379));  // top-left pixel of the image
    EXPECT_EQ(red, rgb(103, 376));  // bottom-right
    EXPECT_EQ(blue, rgb(100, 380));
    EXPECT_EQ(blue, rgb(99, 379));
    EXPECT_EQ(blue, rgb(104, 376));
    EXPECT_EQ(blue, rgb(103, 375));
}

TEST(LiteWindowFrames, RepaintAsksForOneMoreFrame) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    auto* child = new LiteGroup();
    w->addChild(child);
    for (int i = 0; i < 5; ++i) glutMainLoopEvent();  // whatever was pending
    const int before = w->getFrameCount();
    // A pass with no request must draw nothing; otherwise the count after the repaints would prove
    // little.
    glutMainLoopEvent();
    EXPECT_EQ(before, w->getFrameCount());
    // Redraws the toolkit's window even when another GLUT window is current.
    ASSERT_TRUE(testing_support::use_gl_window());
    child->repaint();
    // Two requests before the loop runs merge into a single frame.
    child->repaint();
    glutMainLoopEvent();
    EXPECT_EQ(before + 1, w->getFrameCount());
}

}  // namespace
}  // namespace lumara
