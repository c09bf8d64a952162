#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "fonts/Font.h"
#include "lite/InteractorManager.h"
#include "lite/LiteRangeSlider.h"
#include "lite/LiteSlider.h"
#include "tests/lite/lite_helpers.h"
#include "tests/lite/window_fixture.h"
#include "tests/support/gl_context.h"

namespace lumara {
namespace {

using testing_support::glut_y;
using testing_support::read_pixel;
using testing_support::test_window;
using testing_support::use_gl_window;

const Color track{200, 200, 255, 255};

FieldComposite* event(float x, float y) {
    auto* e = new FieldComposite("event");
    e->add(new FieldFloat("x", x));
    e->add(new FieldFloat("y", y));
    e->add(new FieldInt("mod", 0));
    return e;
}

DefaultBoundedRangeObservable* range(float min, float max, float value, float extent) {
    return new DefaultBoundedRangeObservable(min, max, value, extent);
}

LiteThumb* thumb(LiteSlider* s, int child) {
    return dynamic_cast<LiteThumb*>(s->getChild(child));
}

int kind(LiteSlider* s, int child) {
    auto* t = dynamic_cast<LiteTriangle*>(thumb(s, child)->getShape());
    return t ? t->getDirection() : -1;
}

// A font that draws nothing and logs what it was asked to draw: every
// character is 6 pixels wide, descent 3.
class LogFont : public testing_support::FixedMetricsFont {
  public:
    LogFont() : FixedMetricsFont("log", 1, 3) {}
    void draw(std::string_view text, float x, float y) override { say("draw", text, x, y); }
    void drawHalo(std::string_view text, float x, float y) override { say("halo", text, x, y); }

    std::vector<std::string> log;

  private:
    void say(const char* what, std::string_view text, float x, float y) {
        log.push_back(std::string(what) + " " + std::string(text) + " " +
                      std::to_string(static_cast<int>(x)) + "," +
                      std::to_string(static_cast<int>(y)));
    }
};

// ---- The value <-> pixel map -------------------------------------------------

TEST(SliderGeometry, ThumbSpanAndValueAtShareOneMap) {
    struct Case {
        const char* what;
        float min, max, value, extent;
        float length, handle;  // handle 0: a plain slider
        float start, end;
    };
    const Case cases[] = {
        {"plain slider, middle", 0, 100, 50, 0, 110, 0, 50, 60},
        {"plain slider, at the minimum", 0, 100, 0, 0, 110, 0, 0, 10},
        {"empty model range: thumb at the start", 5, 5, 5, 0, 110, 0, 0, 10},
        {"range slider with handles", 0, 100, 20, 30, 130, 10, 10 + 20, 10 + 10 + 20 + 30},
        {"offset model range", -50, 50, 0, 50, 110, 0, 50, 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* model = range(c.min, c.max, c.value, c.extent);
        LiteSlider* s = c.handle > 0 ? new LiteRangeSlider(model, {0, 0, c.length, 20}, 0,
                                                           Color::black, track, nullptr, c.handle)
                                     : new LiteSlider(model, {0, 0, c.length, 20}, 0, Color::black,
                                                      track, nullptr);
        const LiteSlider::Span span = s->thumbSpan(c.length);
        EXPECT_FLOAT_EQ(c.start, span.start);
        EXPECT_FLOAT_EQ(c.end, span.end);
        if (c.min == c.max) continue;
        // Pointing at the thumb body's start (mode 1) or end (mode 2), and
        // at the lower handle's far edge (mode 0), gives the values shown.
        EXPECT_NEAR(c.value, s->valueAt({span.start, 10}, ThumbPart::Body), 1e-4);
        EXPECT_NEAR(c.value + c.extent, s->valueAt({span.end, 10}, ThumbPart::UpperHandle), 1e-4);
        EXPECT_NEAR(c.value, s->valueAt({span.start - c.handle, 10}, ThumbPart::LowerHandle), 1e-4);
    }
}

TEST(SliderGeometry, ValueAtClampsAndFollowsTheMode) {
    auto* s = new LiteRangeSlider(range(0, 100, 0, 0), {10, 0, 140, 20}, 0, Color::black, track,
                                  nullptr, 10);
    // usable = 130 - 10 - 10 - 10 = 100: one value per pixel.
    EXPECT_FLOAT_EQ(40, s->valueAt({50, 5}, ThumbPart::LowerHandle));
    EXPECT_FLOAT_EQ(30, s->valueAt({50, 5}, ThumbPart::Body));
    EXPECT_FLOAT_EQ(20, s->valueAt({50, 5}, ThumbPart::UpperHandle));
    EXPECT_FLOAT_EQ(0, s->valueAt({-500, 5}, ThumbPart::LowerHandle));
    EXPECT_FLOAT_EQ(0, s->valueAt({15, 5}, ThumbPart::Body));         // before the lower handle
    EXPECT_FLOAT_EQ(0, s->valueAt({25, 5}, ThumbPart::UpperHandle));  // before the thumb's end
    EXPECT_FLOAT_EQ(100, s->valueAt({1000, 5}, ThumbPart::LowerHandle));
    EXPECT_FLOAT_EQ(100, s->valueAt({1000, 5}, ThumbPart::UpperHandle));

    // The 110-pixel slider of the manual.
    auto* plain =
        new LiteSlider(range(0, 100, 50, 0), {0, 0, 110, 20}, 0, Color::black, track, nullptr);
    EXPECT_FLOAT_EQ(75, plain->valueAt({75, 10}, ThumbPart::Body));
}

TEST(SliderGeometry, VerticalSlidersMapAlongY) {
    for (unsigned direction : {2u, 3u}) {
        auto* s = new LiteSlider(range(0, 100, 50, 0), {0, 20, 20, 130}, direction, Color::black,
                                 track, nullptr);
        EXPECT_FLOAT_EQ(75, s->valueAt({999, 95}, ThumbPart::Body));  // x plays no part
        s->placeThumbs();
        EXPECT_EQ((box{1, 70, 19, 80}), s->getChild(0)->getBounds());
    }
}

TEST(SliderGeometry, TrackShorterThanThumbAndHandlesStaysFinite) {
    for (float length : {0.0f, 5.0f, 29.0f, 30.0f}) {
        SCOPED_TRACE(length);
        auto* model = range(0, 100, 40, 20);
        auto* s =
            new LiteRangeSlider(model, {0, 0, length, 20}, 0, Color::black, track, nullptr, 10);
        const LiteSlider::Span span = s->thumbSpan(length);
        EXPECT_FLOAT_EQ(10, span.start);
        EXPECT_FLOAT_EQ(20, span.end);
        for (float x : {-10.0f, 0.0f, 3.0f, 100.0f}) {
            // No room to travel: every pointer position means what is shown.
            EXPECT_FLOAT_EQ(40, s->valueAt({x, 5}, ThumbPart::LowerHandle));
            EXPECT_FLOAT_EQ(40, s->valueAt({x, 5}, ThumbPart::Body));
            EXPECT_FLOAT_EQ(60, s->valueAt({x, 5}, ThumbPart::UpperHandle));
        }
        // So dragging any part of it leaves the model alone.
        for (int child = 0; child < 3; ++child) {
            LiteThumb* t = thumb(s, child);
            ASSERT_TRUE(t->press(event(2, 5)));
            t->drag(event(length + 50, 5));
            t->release(event(-50, 5));
            EXPECT_FLOAT_EQ(40, model->getValue());
            EXPECT_FLOAT_EQ(20, model->getExtent());
        }
        s->placeThumbs();
        for (int child = 0; child < 3; ++child) {
            const box b = s->getChild(child)->getBounds();
            EXPECT_TRUE(std::isfinite(b.xmin) && std::isfinite(b.xmax));
        }
    }
}

TEST(SliderGeometry, PlaceThumbsInsetsAcrossTheTrack) {
    auto* s = new LiteRangeSlider(range(0, 100, 20, 30), {100, 50, 230, 70}, 0, Color::black, track,
                                  nullptr, 10);
    s->placeThumbs();
    EXPECT_EQ((box{120, 51, 130, 69}), s->getChild(1)->getBounds());  // lower handle
    EXPECT_EQ((box{130, 51, 170, 69}), s->getChild(0)->getBounds());  // body
    EXPECT_EQ((box{170, 51, 180, 69}), s->getChild(2)->getBounds());  // upper handle
}

TEST(SliderGeometry, HitTest) {
    auto* s =
        new LiteSlider(range(0, 100, 50, 0), {0, 0, 110, 20}, 0, Color::black, track, nullptr);
    EXPECT_EQ(-1, s->hitTest({55, 21}));
    EXPECT_EQ(-1, s->hitTest({111, 10}));
    EXPECT_EQ(0, s->hitTest({50, 10}));
    EXPECT_EQ(1, s->hitTest({55, 10}));
    EXPECT_EQ(1, s->hitTest({60, 10}));
    EXPECT_EQ(2, s->hitTest({61, 20}));
}

TEST(SliderGeometry, HandlesPointTheWayOfTheDirection) {
    const int expected[4][2] = {{1, 0}, {0, 1}, {3, 2}, {2, 3}};
    for (unsigned d = 0; d < 4; ++d) {
        auto* s = new LiteRangeSlider({0, 0, 100, 100}, d, Color::black, track, nullptr, 8);
        EXPECT_EQ(expected[d][0], kind(s, 1)) << d;
        EXPECT_EQ(expected[d][1], kind(s, 2)) << d;
        s->setDirection((d + 1) % 4);
        EXPECT_EQ(expected[(d + 1) % 4][0], kind(s, 1)) << d;
    }
}

TEST(SliderExt, PointerAwayFromTheTrackSpreadsOverTheDragArea) {
    auto* s = new LiteSliderExt(range(0, 100, 0, 0), {100, 100, 210, 120}, {0, 0, 410, 320}, 0,
                                Color::black, track, nullptr);
    // On the slider: its own map, mode 1 whatever the mode asked.
    EXPECT_FLOAT_EQ(50, s->valueAt({150, 110}, ThumbPart::LowerHandle));
    EXPECT_FLOAT_EQ(50, s->valueAt({150, 110}, ThumbPart::UpperHandle));
    // At the drag area's top edge the track runs over x 0..410.
    EXPECT_FLOAT_EQ(50, s->valueAt({205, 320}, ThumbPart::Body));
    EXPECT_FLOAT_EQ(25, s->valueAt({102.5f, 320}, ThumbPart::Body));
    // Half way down to the bottom edge: 50..310.
    EXPECT_FLOAT_EQ(50, s->valueAt({180, 50}, ThumbPart::Body));
    EXPECT_FLOAT_EQ(0, s->valueAt({0, 50}, ThumbPart::Body));
    EXPECT_FLOAT_EQ(100, s->valueAt({400, 50}, ThumbPart::Body));

    // A drag area flush with the slider above it, and a slider of no width,
    // still give finite values.
    auto* flush = new LiteSliderExt(range(0, 100, 30, 0), {0, 0, 0, 20}, {0, -100, 0, 20}, 0,
                                    Color::black, track, nullptr);
    for (float y : {30.0f, -50.0f}) {
        const float v = flush->valueAt({5, y}, ThumbPart::Body);
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_FLOAT_EQ(30, v);
    }
    auto* vertical = new LiteSliderExt(range(0, 10, 0, 0), {100, 0, 120, 110}, {0, 0, 220, 110}, 2,
                                       Color::black, track, nullptr);
    EXPECT_FLOAT_EQ(5, vertical->valueAt({220, 55}, ThumbPart::Body));
}

// ---- Dragging ----------------------------------------------------------------

struct Journal : BoundedRangeObserver, BeginEndObserver {
    std::vector<std::string> log;
    void valueChanged(BoundedRangeObservable*) override { log.push_back("value"); }
    void extentChanged(BoundedRangeObservable*) override { log.push_back("extent"); }
    void rangeChanged(BoundedRangeObservable*) override { log.push_back("range"); }
    void begin(BeginEndObservable*) override { log.push_back("begin"); }
    void end(BeginEndObservable*) override { log.push_back("end"); }
    int count(const std::string& what) const {
        int n = 0;
        for (const std::string& s : log) n += s == what;
        return n;
    }
};

// A range slider whose pixels are model units: usable 100 on 0..100, the
// track starting at x = 0, lower handle 0..10, body from 10 + value.
LiteRangeSlider* unitSlider(DefaultBoundedRangeObservable* model) {
    return new LiteRangeSlider(model, {0, 0, 130, 20}, 0, Color::black, track, nullptr, 10);
}

TEST(SliderDrag, EachPartMovesItsEnd) {
    auto* model = range(0, 100, 20, 30);
    auto* s = unitSlider(model);
    auto* journal = new Journal;
    model->addObserver(journal);
    s->addObserver(static_cast<BeginEndObserver*>(journal));

    LiteThumb* body = thumb(s, 0);
    ASSERT_TRUE(body->press(event(30, 10)));
    body->drag(event(40, 10));
    EXPECT_FLOAT_EQ(30, model->getValue());
    EXPECT_FLOAT_EQ(30, model->getExtent());
    // Against the maximum the extent is kept: the value stops at 100 - 30.
    body->drag(event(500, 10));
    EXPECT_FLOAT_EQ(70, model->getValue());
    EXPECT_FLOAT_EQ(30, model->getExtent());
    body->release(event(500, 10));
    EXPECT_EQ("begin", journal->log.front());
    EXPECT_EQ(1, journal->count("begin"));
    EXPECT_EQ(1, journal->count("end"));
    EXPECT_EQ(1, journal->count("range"));
    EXPECT_EQ("range", journal->log.back());  // after the end of the drag

    // The lower handle keeps the upper end (100) where it is.
    LiteThumb* lower = thumb(s, 1);
    ASSERT_TRUE(lower->press(event(60, 10)));
    EXPECT_FLOAT_EQ(60, model->getValue());
    EXPECT_FLOAT_EQ(40, model->getExtent());
    lower->release(event(50, 10));
    EXPECT_FLOAT_EQ(50, model->getValue());
    EXPECT_FLOAT_EQ(50, model->getExtent());

    // The upper handle moves only the extent, and never below the value.
    LiteThumb* upper = thumb(s, 2);
    ASSERT_TRUE(upper->press(event(100, 10)));
    EXPECT_FLOAT_EQ(50, model->getValue());
    EXPECT_FLOAT_EQ(30, model->getExtent());
    // Below the value: the model refuses a negative extent and keeps 30.
    upper->drag(event(0, 10));
    EXPECT_FLOAT_EQ(50, model->getValue());
    EXPECT_FLOAT_EQ(30, model->getExtent());
    upper->release(event(90, 10));
    EXPECT_FLOAT_EQ(20, model->getExtent());
    EXPECT_EQ(3, journal->count("begin"));
    EXPECT_EQ(3, journal->count("end"));
    EXPECT_EQ(3, journal->count("range"));
}

TEST(SliderDrag, AbortRestoresTheRangeSavedAtThePress) {
    auto* model = range(0, 100, 20, 30);
    auto* s = unitSlider(model);
    auto* journal = new Journal;
    model->addObserver(journal);
    s->addObserver(static_cast<BeginEndObserver*>(journal));

    LiteThumb* lower = thumb(s, 1);
    ASSERT_TRUE(lower->press(event(5, 10)));
    lower->drag(event(45, 10));
    EXPECT_FLOAT_EQ(45, model->getValue());
    lower->abort(event(45, 10));
    EXPECT_FLOAT_EQ(20, model->getValue());
    EXPECT_FLOAT_EQ(30, model->getExtent());
    EXPECT_EQ(Interactor3States::Up, lower->getState());
    EXPECT_EQ(1, journal->count("range"));
    EXPECT_EQ(1, journal->count("end"));

    // With no drag in progress an abort changes nothing.
    journal->log.clear();
    model->setValueAndExtent(10, 5);
    journal->log.clear();
    lower->abort(event(45, 10));
    EXPECT_FLOAT_EQ(10, model->getValue());
    EXPECT_TRUE(journal->log.empty());
}

TEST(SliderDrag, PlainSliderThroughTheManagers) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    auto* model = range(0, 100, 50, 0);
    auto* s = new LiteSlider(model, {100, 100, 210, 120}, 0, Color::black, track, nullptr);
    auto* journal = new Journal;
    model->addObserver(journal);
    w->addChild(s);
    LiteWindow::Glut::display();  // places the thumb at x 150..160

    // A press on the track beside the thumb finds no interactor.
    LiteWindow::Glut::mouse(0, GLUT_DOWN, 120, glut_y(110));
    LiteWindow::Glut::mouse(0, GLUT_UP, 120, glut_y(110));
    EXPECT_FLOAT_EQ(50, model->getValue());

    LiteWindow::Glut::mouse(0, GLUT_DOWN, 155, glut_y(110));
    EXPECT_EQ(thumb(s, 0), w->getMouseManager()->getGrabbed());
    EXPECT_FLOAT_EQ(55, model->getValue());
    LiteWindow::Glut::motion(180, glut_y(300));  // far off the slider: still dragged
    EXPECT_FLOAT_EQ(80, model->getValue());
    LiteWindow::Glut::motion(400, glut_y(110));
    EXPECT_FLOAT_EQ(100, model->getValue());
    LiteWindow::Glut::mouse(0, GLUT_UP, 130, glut_y(110));
    EXPECT_FLOAT_EQ(30, model->getValue());
    EXPECT_EQ(1, journal->count("range"));
    EXPECT_EQ(nullptr, w->getMouseManager()->getGrabbed());

    // The next frame draws the thumb where the model now is.
    LiteWindow::Glut::display();
    EXPECT_EQ((box{130, 101, 140, 119}), s->getChild(0)->getBounds());
}

TEST(SliderDrag, RangeSliderHandlesThroughTheManagers) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    auto* model = range(0, 100, 20, 30);
    // Track x 100..230: lower handle 120..130, body 130..170, upper 170..180.
    auto* s = new LiteRangeSlider(model, {100, 100, 230, 140}, 0, Color::black, track, nullptr, 10);
    w->addChild(s);
    LiteWindow::Glut::display();

    // Near the lower handle's base (its apex points left, towards 120).
    LiteWindow::Glut::mouse(0, GLUT_DOWN, 128, glut_y(120));
    EXPECT_EQ(thumb(s, 1), w->getMouseManager()->getGrabbed());
    LiteWindow::Glut::motion(110, glut_y(120));
    LiteWindow::Glut::mouse(0, GLUT_UP, 110, glut_y(120));
    EXPECT_FLOAT_EQ(10, model->getValue());
    EXPECT_FLOAT_EQ(40, model->getExtent());  // the upper end stays at 50

    LiteWindow::Glut::display();  // handles now at 110..120 and 170..180
    LiteWindow::Glut::mouse(0, GLUT_DOWN, 172, glut_y(120));
    EXPECT_EQ(thumb(s, 2), w->getMouseManager()->getGrabbed());
    LiteWindow::Glut::motion(200, glut_y(120));
    LiteWindow::Glut::mouse(0, GLUT_UP, 200, glut_y(120));
    EXPECT_FLOAT_EQ(10, model->getValue());
    EXPECT_FLOAT_EQ(70, model->getExtent());  // upper end at 200 - 120 = 80
}

TEST(SliderDrag, ThumbTurnsRedUnderThePointer) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    auto* s =
        new LiteSlider(range(0, 100, 50, 0), {100, 100, 210, 120}, 0, Color::black, track, nullptr);
    w->addChild(s);
    LiteWindow::Glut::display();
    LiteWindow::Glut::passiveMotion(155, glut_y(110));
    EXPECT_EQ(Color::red, thumb(s, 0)->getShape()->getColor());
    LiteWindow::Glut::passiveMotion(120, glut_y(110));
    EXPECT_EQ(Color::black, thumb(s, 0)->getShape()->getColor());
}

// ---- Labels and drawing ------------------------------------------------------

TEST(SliderLabels, FormatValue) {
    auto* s = new LiteSlider({0, 0, 100, 10}, 0, Color::black, track, nullptr);
    EXPECT_EQ("1.2e+03", s->formatValue(1234.5f));
    EXPECT_EQ("0.5", s->formatValue(0.5f));
    EXPECT_EQ("12", s->formatValue(12.3f));
    EXPECT_EQ("0", s->formatValue(0));
    EXPECT_EQ("-7", s->formatValue(-7));
}

TEST(SliderLabels, DateFormatterShowsLocalTime) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    auto* s = new LiteSlider({0, 0, 100, 10}, 0, Color::black, track, nullptr);
    s->setLabelFormater(new DateFormatter);
    // The C locale's "%x %X".
    EXPECT_EQ("01/01/70 00:00:00", s->formatValue(0));
    EXPECT_EQ("03/03/73 09:46:40", s->formatValue(100000000.0f));
    EXPECT_EQ("01/01/70 00:00:01", s->formatValue(1.9f));  // truncated
    EXPECT_EQ("", s->formatValue(NAN));
    EXPECT_EQ("", s->formatValue(1e30f));
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(SliderLabels, LowerLabelEndsAtTheLeftEdgeUpperStartsAtTheRight) {
    ASSERT_TRUE(use_gl_window());
    auto* font = new LogFont;
    auto* plain =
        new LiteSlider(range(0, 100, 50, 20), {100, 10, 210, 30}, 0, Color::black, track, font);
    plain->render(nullptr);
    // "50" is 12 pixels wide; the baseline is the descent above ymin.
    EXPECT_EQ((std::vector<std::string>{"halo 50 88,13", "draw 50 88,13"}), font->log);

    font->log.clear();
    auto* ranged = new LiteRangeSlider(range(0, 100, 50, 20), {100, 10, 230, 30}, 2, Color::black,
                                       track, font, 10);
    ranged->render(nullptr);
    EXPECT_EQ((std::vector<std::string>{"halo 50 88,13", "draw 50 88,13", "halo 70 230,13",
                                        "draw 70 230,13"}),
              font->log);

    // Hidden, picking or without a font: no labels.
    font->log.clear();
    RenderContext picking;
    picking.picking = true;
    ranged->render(&picking);
    ranged->setVisible(false);
    ranged->render(nullptr);
    EXPECT_TRUE(font->log.empty());
    ranged->setVisible(true);
    ranged->setFont(nullptr);
    ranged->render(nullptr);
    EXPECT_TRUE(font->log.empty());
}

// Values as "<whole number> u", so that every text's width is known.
class Units : public LiteSlider::LabelFormater {
  public:
    std::string format(float v) override { return std::to_string(static_cast<int>(v)) + " u"; }
};

// The texts a LogFont drew ("draw" entries only), with their rectangles.
struct Drawn {
    std::string text;
    box at;
};
std::vector<Drawn> drawn(const LogFont& font) {
    std::vector<Drawn> out;
    for (const std::string& entry : font.log) {
        if (entry.rfind("draw ", 0) != 0) continue;
        const size_t comma = entry.rfind(','), space = entry.rfind(' ', comma);
        const std::string text = entry.substr(5, space - 5);
        const float x = std::stof(entry.substr(space + 1, comma - space - 1));
        const float y = std::stof(entry.substr(comma + 1));
        out.push_back(
            {text, {x, y - font.descent(), x + font.stringWidth(text), y + font.ascent()}});
    }
    return out;
}

bool overlap(const box& a, const box& b) {
    return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}

// With room for labels the slider's bounds hold the track and every text:
// the range beside the track, the bounds under it, each in its own place,
// all through the formatter.
TEST(SliderLabels, RoomForLabelsHoldsRangeAndBoundsBesideAndUnderTheTrack) {
    ASSERT_TRUE(use_gl_window());
    auto* font = new LogFont;  // 6 per character, ascent 8, descent 3
    auto* s = new LiteRangeSlider(range(0, 2000, 500, 1000), {0, 0, 100, 11}, 0, Color::black,
                                  track, font, 10);
    s->setLabelFormater(new Units);
    EXPECT_EQ(s->getPreferredBounds(), s->getBounds()) << "no room until asked";
    s->setLabelRoom(true);
    // Either side: a gap of 4, the widest value ("2000 u", 36) and a
    // character to spare; under the 11-high line of the track, a text line.
    EXPECT_FLOAT_EQ(46, s->sideRoom());
    EXPECT_EQ((box{0, 0, 192, 22}), s->getPreferredBounds());

    // A layout puts it somewhere, wider than it asked: the track takes it.
    s->setBounds({50, 100, 272, 122});
    EXPECT_EQ((box{96, 111, 226, 122}), s->trackBox());
    s->render(nullptr);
    const std::vector<Drawn> texts = drawn(*font);
    const std::vector<std::string> want = {"500 u", "1500 u", "0 u", "2000 u"};
    ASSERT_EQ(want.size(), texts.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(want[i], texts[i].text);
    // The range level with the track, ending and starting 4 from it; the
    // bounds on the line under it, aligned the same way.
    EXPECT_EQ((box{62, 111, 92, 122}), texts[0].at);
    EXPECT_EQ((box{230, 111, 266, 122}), texts[1].at);
    EXPECT_EQ((box{74, 100, 92, 111}), texts[2].at);
    EXPECT_EQ((box{230, 100, 266, 111}), texts[3].at);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(s->contains(texts[i].at)) << texts[i].text << " leaves the slider";
        EXPECT_FALSE(overlap(texts[i].at, s->trackBox())) << texts[i].text << " on the track";
        for (size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(overlap(texts[i].at, texts[j].at))
                << texts[i].text << ", " << texts[j].text;
    }

    // Thumbs, pointer and drawing share the track's map: the body starts
    // after the lower handle, 500 of 2000 along the 100 pixels left.
    const LiteSlider::Span span = s->thumbSpan(s->trackLength());
    EXPECT_FLOAT_EQ(10 + 25, span.start);
    EXPECT_EQ((box{96 + 35, 112, 96 + 35 + 10 + 50, 121}), s->getChild(0)->getBounds());
    EXPECT_NEAR(500, s->valueAt({96 + span.start, 116}, ThumbPart::Body), 1e-3);
    EXPECT_NEAR(1500, s->valueAt({96 + span.end, 116}, ThumbPart::UpperHandle), 1e-3);

    // Sliders in a column line up their tracks with a common side room.
    s->setMinSideRoom(60);
    EXPECT_FLOAT_EQ(60, s->sideRoom());
    EXPECT_FLOAT_EQ(110, s->trackBox().xmin);
    // No font, or a vertical track: no room, the bounds are the track.
    s->setFont(nullptr);
    EXPECT_EQ(s->getBounds(), s->trackBox());
    EXPECT_EQ(s->getBounds(), s->getPreferredBounds());
    s->setFont(font);
    s->setDirection(2);
    EXPECT_EQ(s->getBounds(), s->trackBox());
}

// A plain slider with room shows its value left of the track and its
// bounds under it; a drag-area slider maps the pointer on its track, not
// on its texts.
TEST(SliderLabels, PlainSliderWithRoomAndItsDragArea) {
    ASSERT_TRUE(use_gl_window());
    auto* font = new LogFont;
    auto* s = new LiteSliderExt(range(1, 20, 5, 0), {0, 0, 100, 11}, {0, 0, 640, 480}, 0,
                                Color::black, track, font);
    s->setLabelRoom(true);
    s->setLabelFormater(new Units);
    s->setBounds(s->getPreferredBounds());
    s->render(nullptr);
    std::vector<std::string> texts;
    for (const Drawn& d : drawn(*font)) texts.push_back(d.text);
    EXPECT_EQ((std::vector<std::string>{"5 u", "1 u", "20 u"}), texts);

    const box t = s->trackBox();
    ASSERT_GT(t.xmin, s->getBounds().xmin);
    // The track's start means the minimum and its end, less the thumb, the
    // maximum, however far the texts push the track in.
    EXPECT_FLOAT_EQ(1, s->valueAt({t.xmin, t.ymin + 2}, ThumbPart::LowerHandle));
    EXPECT_FLOAT_EQ(20,
                    s->valueAt({t.xmax - s->getThumbSize(), t.ymin + 2}, ThumbPart::LowerHandle));
}

TEST(SliderDrawing, TrackThumbAndHandlesOnScreen) {
    ASSERT_TRUE(use_gl_window());
    auto* s = new LiteRangeSlider(range(0, 100, 20, 30), {20, 20, 150, 60}, 0, Color::black, track,
                                  nullptr, 10);
    s->render(nullptr);
    // Body 50..90, lower handle 40..50 pointing left, upper 90..100.
    auto is = [](std::array<uint8_t, 4> p, Color c) {
        return p[0] == c.r && p[1] == c.g && p[2] == c.b;
    };
    EXPECT_TRUE(is(read_pixel(70, 40), Color::black));
    // The one-pixel inset: the track's edge, half the frame colour over the
    // track, shows around the thumb.
    const Color edge{100, 100, 128, 255};
    auto near = [](std::array<uint8_t, 4> p, Color c) {
        return std::abs(p[0] - c.r) <= 2 && std::abs(p[1] - c.g) <= 2 && std::abs(p[2] - c.b) <= 2;
    };
    EXPECT_TRUE(near(read_pixel(70, 20), edge));
    EXPECT_TRUE(near(read_pixel(20, 40), edge));
    EXPECT_TRUE(near(read_pixel(149, 40), edge));
    EXPECT_TRUE(near(read_pixel(120, 59), edge));
    EXPECT_TRUE(is(read_pixel(30, 40), track));
    EXPECT_TRUE(is(read_pixel(120, 40), track));
    EXPECT_TRUE(is(read_pixel(48, 40), Color::black));  // near the lower apex' base
    EXPECT_TRUE(is(read_pixel(41, 24), track));         // outside the triangle
    EXPECT_TRUE(is(read_pixel(92, 40), Color::black));
    EXPECT_TRUE(is(read_pixel(99, 56), track));
    EXPECT_TRUE(is(read_pixel(200, 40), Color{0, 0, 0, 255}));  // beyond: the clear colour

    // A transparent background leaves only the frame.
    ASSERT_TRUE(use_gl_window());
    auto* framed = new LiteSlider(range(0, 100, 0, 0), {20.5f, 20.5f, 150.5f, 60.5f}, 0,
                                  Color::white, Color::transparent, nullptr);
    framed->render(nullptr);
    EXPECT_TRUE(is(read_pixel(80, 20), Color::white));
    EXPECT_TRUE(is(read_pixel(80, 40), Color{0, 0, 0, 255}));
}

TEST(SliderModel, SetModelMovesTheRegistrationAndCloneSharesIt) {
    struct Counting : LiteRangeSlider {
        using LiteRangeSlider::LiteRangeSlider;
        int repaints = 0;
        void repaint() override { ++repaints; }
    };
    auto* first = range(0, 100, 0, 0);
    auto* second = range(0, 10, 0, 0);
    auto* s = new Counting(first, {0, 0, 130, 20}, 1, Color::black, track, nullptr, 7);
    s->setThumbSize(3);
    first->setValue(5);
    EXPECT_EQ(1, s->repaints);
    s->setModel(second);
    s->setModel(second);  // the same model again: still registered once
    EXPECT_EQ(second, s->getModel());
    first->setValue(6);
    EXPECT_EQ(1, s->repaints);
    second->setValue(2);
    second->fireRangeChanged();
    EXPECT_EQ(3, s->repaints);

    auto* copy = dynamic_cast<LiteRangeSlider*>(s->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(second, copy->getModel());
    EXPECT_EQ(s->getBounds(), copy->getBounds());
    EXPECT_EQ(1u, copy->getDirection());
    EXPECT_FLOAT_EQ(7, copy->getLowerHandleSize());
    EXPECT_FLOAT_EQ(7, copy->getUpperHandleSize());
    EXPECT_FLOAT_EQ(10, copy->getThumbSize());  // not copied
    EXPECT_EQ(3, copy->getChildCount());
    EXPECT_EQ(copy, thumb(copy, 2)->getSlider());

    auto* ext = new LiteSliderExt(second, {0, 0, 50, 10}, {-5, -5, 60, 60}, 2, Color::black, track,
                                  nullptr);
    auto* extCopy = dynamic_cast<LiteSliderExt*>(ext->clone());
    ASSERT_NE(nullptr, extCopy);
    EXPECT_EQ((box{-5, -5, 60, 60}), extCopy->getDragArea());
    EXPECT_EQ(2u, extCopy->getDirection());
}

}  // namespace
}  // namespace lumara
