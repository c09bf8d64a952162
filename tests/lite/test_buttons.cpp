/*
 * Exercises labels, shapes, hover wrappers, buttons, toggles, frames and movers by three routes.
 * Some tests hand made-up events straight to enter, press, drag and release, others drive the
 * window's GLUT callbacks so that picking chooses the target, and the painting tests render into a
 * 64 x 64 window and read pixels back. Layout expectations rest on a font with fixed metrics, so
 * box coordinates can be worked out by hand. Clicks and toggles are observed through a counter
 * registered as an observer. A painting test has to call use_gl_window before it renders, since
 * its expected colours assume a black ground.
 */
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lite/Border.h"
#include "lite/LiteButton.h"
#include "lite/LiteEnterLeave.h"
#include "lite/LiteFrame.h"
#include "lite/LiteLabel.h"
#include "lite/LiteMover.h"
#include "lite/LiteShape.h"
#include "tests/lite/lite_helpers.h"
#include "tests/lite/window_fixture.h"
#include "tests/support/gl_context.h"

namespace lumara {
namespace {

using testing_support::make_event;

using testing_support::glut_y;
using testing_support::read_pixel;
using testing_support::test_window;
using testing_support::use_gl_window;
using Pixel = std::array<uint8_t, 4>;

// Every character 6 wide, ascent 8, descent 2. The halo fills the text's
// whole extent, the text only the part above the baseline, so both can be
// told apart on screen.
class BlockFont : public testing_support::FixedMetricsFont {
  public:
    // With the inherited metrics a text of n characters measures 6n x 10: "abcd" has string bounds
    // (0, -2, 24, 8). The expected boxes in the label tests follow from these numbers.
    BlockFont() : FixedMetricsFont("block") {}
    void draw(std::string_view text, float x, float y) override {
        glRectf(x, y, x + stringWidth(text), y + ascent());
    }
    void drawHalo(std::string_view text, float x, float y) override {
        glRectf(x, y - descent(), x + stringWidth(text), y + ascent());
    }
};

Font* block_font() {
    static Font* font = new BlockFont();  // a static root keeps it
    return font;
}

// Counts notifications rather than recording that one came, so a change reported twice fails a
// test just as a lost one does.
struct CountChanges : ChangeObserver {
    int count = 0;
    void changed(ChangeObservable*) override { ++count; }
};

// A rectangle that paints nothing.
struct Plain : LiteBounded {
    // The box is the whole state, so a clone is equal in bounds but a distinct object. Tests use
    // this to tell a copied child from a shared one.
    explicit Plain(box b = {}) : LiteBounded(b) {}
    Lite* clone() const override { return new Plain(bounds); }
};

// Whether any pixel of the 3 x 3 square around (x, y) has the colour.
bool near_pixel_is(int x, int y, Pixel colour) {
    // One exact match among the nine pixels is enough, which tolerates a line rasterised a pixel
    // to the side. The colour itself gets no tolerance, and (x, y) has to lie at least one pixel
    // inside the window.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (read_pixel(x + dx, y + dy) == colour) return true;
    return false;
}

// Black text with transparent halo and background, in the shared block font; tests that look at
// the other two colours build their label directly.
LiteLabel* label(const std::string& text, int alignment = LiteLabel::AlignLeft) {
    return new LiteLabel(text, alignment, block_font(), Color::black, Color::transparent,
                         Color::transparent);
}

// ---- labels -----------------------------------------------------------------

TEST(LiteLabel, IsAsLargeAsItsTextFromTheOrigin) {
    // Without characters the width is 0, but the height stays ascent plus descent, 8 + 2 = 10.
    LiteLabel* empty = label("");
    EXPECT_BOX({0, 0, 0, 10}, empty->getBounds());
    LiteLabel* word = label("abcd");
    EXPECT_BOX({0, 0, 24, 10}, word->getBounds());

    // setText keeps the lower-left corner and takes the new text's width.
    word->setPosition({10, 20});
    // Two characters are 12 wide, so the right edge goes from 34 to 10 + 12 = 22 while the height
    // stays 10.
    word->setText("ab");
    EXPECT_BOX({10, 20, 22, 30}, word->getBounds());
    EXPECT_BOX({10, 20, 22, 30}, word->getPreferredBounds());
    // Stretched by a layout, the preferred bounds still follow the text.
    word->setBounds({10, 20, 100, 50});
    EXPECT_BOX({10, 20, 22, 30}, word->getPreferredBounds());
}

TEST(LiteLabel, AnchorAndTextOriginFollowTheAlignment) {
    struct Case {
        int alignment;
        Lite::Point position;    // of bounds (10, 20, 50, 40) around "ab"
        Lite::Point textOrigin;  // text 12 x 10
    };
    // Alignment 3 expects the same results as 0. With descent 2 and the box centre at (30, 30),
    // the centred anchor is (30, 30 - 2) and the text starts at (30 - 6, 25 + 2) = (24, 27).
    // Right-aligned text ends at x 50 and touches the top of the box: its origin is (50 - 12, 40 -
    // 8) = (38, 32), although its anchor is the lower-right corner.
    for (Case c : {Case{0, {10, 20}, {10, 22}}, Case{3, {10, 20}, {10, 22}},
                   Case{1, {30, 28}, {24, 27}}, Case{2, {50, 20}, {38, 32}}}) {
        LiteLabel* l = label("ab", c.alignment);
        l->setBounds({10, 20, 50, 40});
        EXPECT_EQ(c.position, l->getPosition()) << "alignment " << c.alignment;
        EXPECT_EQ(c.textOrigin, l->getTextOrigin()) << "alignment " << c.alignment;
    }

    // A centred label moved to p has its centre at (p.x, p.y + descent).
    LiteLabel* centred = label("abcd", LiteLabel::AlignCenter);
    // The box centre becomes (100, 50 + 2), and half of 24 x 10 on either side gives (88, 47, 112,
    // 57).
    centred->setPosition({100, 50});
    EXPECT_BOX({88, 47, 112, 57}, centred->getBounds());
    // Moves the box by exactly (5, 5); the descent offset of a centred anchor must not be added a
    // second time.
    centred->translate({5, 5});
    EXPECT_BOX({93, 52, 117, 62}, centred->getBounds());
    // Right-aligned: the lower-right corner is the anchor.
    LiteLabel* right = label("abcd", LiteLabel::AlignRight);
    right->setPosition({100, 50});
    EXPECT_BOX({76, 50, 100, 60}, right->getBounds());
}

TEST(LiteLabel, PaintsBackgroundHaloAndTextInTheirColours) {
    ASSERT_TRUE(use_gl_window(64, 64));
    auto* l = new LiteLabel("abc", LiteLabel::AlignLeft, block_font(), Color::red, Color::blue,
                            Color::green);
    // The baseline lies at 10 + 2 = 12, so the halo covers x 10 to 28 and y 10 to 20, and the text
    // the same columns from y 12 up. The probe at (15, 15) is inside background, halo and text
    // alike, so it also proves that the text is painted last.
    l->setBounds({10, 10, 40, 30});  // text 18 x 10 at the bottom-left
    RenderContext drawing{false};
    l->render(&drawing);
    EXPECT_EQ((Pixel{255, 0, 0, 255}), read_pixel(15, 15)) << "text above the baseline";
    EXPECT_EQ((Pixel{0, 255, 0, 255}), read_pixel(15, 10)) << "halo below the baseline";
    EXPECT_EQ((Pixel{0, 0, 255, 255}), read_pixel(35, 25)) << "background beside the text";
    EXPECT_EQ((Pixel{0, 0, 0, 255}), read_pixel(45, 25)) << "outside the label";

    // Without halo nor background only the text is painted.
    use_gl_window(64, 64);
    // Transparent switches a layer off: the two probes that showed halo and background must now
    // read the cleared black.
    l->setHaloColor(Color::transparent);
    l->setBackgroundColor(Color::transparent);
    l->render(&drawing);
    EXPECT_EQ((Pixel{255, 0, 0, 255}), read_pixel(15, 15));
    EXPECT_EQ((Pixel{0, 0, 0, 255}), read_pixel(15, 10));
    EXPECT_EQ((Pixel{0, 0, 0, 255}), read_pixel(35, 25));
}

// ---- shapes -----------------------------------------------------------------

TEST(LiteShapes, TrianglesPointTheirWayAndUnknownDirectionsDrawNothing) {
    struct Case {
        int direction;
        std::array<int, 2> filled;  // near the base
        std::array<int, 2> empty;   // a corner beside the apex
    };
    // Triangles inside (0, 0, 40, 40).
    for (Case c : {Case{0, {{2, 20}}, {{38, 2}}}, Case{1, {{38, 20}}, {{2, 38}}},
                   Case{2, {{20, 38}}, {{2, 2}}}, Case{3, {{20, 2}}, {{38, 38}}}}) {
        ASSERT_TRUE(use_gl_window(64, 64));
        RenderContext drawing{false};
        (new LiteTriangle(box{0, 0, 40, 40}, Color::white, c.direction))->render(&drawing);
        EXPECT_EQ((Pixel{255, 255, 255, 255}), read_pixel(c.filled[0], c.filled[1]))
            << "direction " << c.direction;
        EXPECT_EQ((Pixel{0, 0, 0, 255}), read_pixel(c.empty[0], c.empty[1]))
            << "direction " << c.direction;
    }
    ASSERT_TRUE(use_gl_window(64, 64));
    RenderContext drawing{false};
    (new LiteTriangle(box{0, 0, 40, 40}, Color::white, 4))->render(&drawing);
    std::vector<uint8_t> pixels = testing_support::read_pixels(64, 64);
    // Pixels are four bytes each and the triangle would be white, so looking at the first byte of
    // each pixel is enough to find a stray one.
    for (size_t i = 0; i < pixels.size(); i += 4) ASSERT_EQ(0, pixels[i]) << "pixel " << i / 4;
}

TEST(LiteShapes, ClonesKeepBoundsColourAndDirection) {
    // The source is a temporary destroyed at the end of this statement, so the checks below read
    // values the clone holds itself.
    auto* t = dynamic_cast<LiteTriangle*>(
        LiteTriangle(box{1, 2, 3, 4}, Color::green, LiteTriangle::Down).clone());
    ASSERT_NE(nullptr, t);
    EXPECT_BOX({1, 2, 3, 4}, t->getBounds());
    EXPECT_EQ(Color::green, t->getColor());
    EXPECT_EQ(LiteTriangle::Down, t->getDirection());
    auto* r = dynamic_cast<LiteRect*>(LiteRect(box{1, 2, 3, 4}, Color::blue).clone());
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(Color::blue, r->getColor());
}

TEST(LiteEnterLeaveShape, TakesTheEnterColourWhileThePointerIsOver) {
    auto* shape = new LiteRect(box{0, 0, 10, 10}, Color::black);
    // The enter colour comes first, the normal colour second. Hovering recolours the wrapped shape
    // itself, which is why the test watches the shape and not the wrapper.
    auto* hover = new LiteEnterLeaveShape(shape, Color::red, Color::black);
    EXPECT_EQ(hover, hover->getInteractor("EnterLeave", false));
    EXPECT_EQ(hover, hover->getInteractor("EnterLeave", true)) << "the flag is not looked at";
    EXPECT_EQ(nullptr, hover->getInteractor("3States", false));

    Field* e = make_event(5, 5);
    EXPECT_TRUE(hover->enter(e));
    EXPECT_EQ(Color::red, shape->getColor());
    hover->leave(e);
    EXPECT_EQ(Color::black, shape->getColor());

    auto* copy = dynamic_cast<LiteEnterLeaveShape*>(hover->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(shape, copy->getShape());
    // The clone's shape pointer has to refer to its own content. If it still named the original's
    // shape, hovering over the copy would recolour the original, which the last check rules out.
    EXPECT_EQ(copy->getShape(), copy->getContent());
    copy->enter(e);
    EXPECT_EQ(Color::red, copy->getShape()->getColor());
    EXPECT_EQ(Color::black, shape->getColor());
}

// ---- buttons ----------------------------------------------------------------

TEST(LiteButton, ClicksOnlyWhenReleasedInsideItsBounds) {
    // Each case presses at (50, 40), replays the drags and releases. The corners (110, 60) and
    // (10, 20) count as inside, while 111 or 19 is one unit out. Leaving the button does not
    // cancel the press for good: dragging to x 200 and back to 60 still clicks, because the
    // release point decides.
    struct Case {
        std::vector<std::array<float, 2>> drags;
        std::array<float, 2> release;
        int clicks;
    };
    // A button over (10, 20, 110, 60).
    for (const Case& c :
         {Case{{}, {50, 40}, 1}, Case{{}, {110, 60}, 1}, Case{{}, {10, 20}, 1},
          Case{{}, {111, 40}, 0}, Case{{}, {50, 19}, 0}, Case{{{200, 40}}, {200, 40}, 0},
          Case{{{200, 40}, {60, 40}}, {60, 40}, 1}}) {
        auto* b = new LiteButton(new Plain(box{10, 20, 110, 60}));
        CountChanges count;
        b->addObserver(&count);
        ASSERT_TRUE(b->press(make_event(50, 40)));
        for (auto d : c.drags) b->drag(make_event(d[0], d[1]));
        b->release(make_event(c.release[0], c.release[1]));
        EXPECT_EQ(c.clicks, count.count) << "released at " << c.release[0] << "," << c.release[1];
        // Checked for clicks and misses alike: a release outside must not leave the button stuck
        // in a pressed state.
        EXPECT_EQ(Interactor3States::Up, b->getState());
    }
}

TEST(LiteButton, AnswersOnlyItsOwnKindAndClonesWithoutObservers) {
    auto* b = new LiteButton(new Plain(box{0, 0, 10, 10}));
    // The expected pointer is reached through the Interactor3States base, because the address of a
    // base part can differ from that of the button as a whole.
    EXPECT_EQ(static_cast<Interactor*>(static_cast<Interactor3States*>(b)),
              b->getInteractor("3States", false));
    EXPECT_EQ(nullptr, b->getInteractor("3States", true));
    EXPECT_EQ(nullptr, b->getInteractor("EnterLeave", false));

    CountChanges count;
    b->addObserver(&count);
    auto* copy = dynamic_cast<LiteButton*>(b->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(b->getContent(), copy->getContent());
    EXPECT_BOX({0, 0, 10, 10}, copy->getBounds());
    // A full press and release on the copy would count as a click, so a count of 0 shows that the
    // observer was not carried over.
    copy->press(make_event(5, 5));
    copy->release(make_event(5, 5));
    EXPECT_EQ(0, count.count);
}

// The whole way from GLUT: a framed label in a button, clicked on its frame.
TEST(LiteButton, ClicksThroughTheWindowOnItsFrame) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    LiteLabel* text = label("click");
    // The label covers (100, 100, 130, 110) and the frame of width 4 reaches out to (96, 96, 134,
    // 114). The point (97, 97) is therefore on the border and (115, 105) on the label, both within
    // the button.
    text->setPosition({100, 100});  // 30 x 10
    auto* frame = new LiteFrame(text, Color::black, 4);
    auto* button = new LiteButton(frame);
    CountChanges count;
    button->addObserver(&count);
    w->addChild(button);
    LiteWindow::Glut::display();

    // GLUT counts y from the top of the window, so scene heights go through glut_y before they
    // reach the callbacks.
    LiteWindow::Glut::passiveMotion(97, glut_y(97));
    EXPECT_TRUE(frame->isInside()) << "the frame is an enter/leave target";
    EXPECT_EQ(Color::red, frame->getBorder()->getEdgeColor());
    LiteWindow::Glut::mouse(0, GLUT_DOWN, 97, glut_y(97));  // on the border
    // Leaves the button with the mouse down and comes back, so the release below lands inside and
    // makes one click.
    LiteWindow::Glut::motion(300, glut_y(300));
    LiteWindow::Glut::motion(115, glut_y(105));
    LiteWindow::Glut::mouse(0, GLUT_UP, 115, glut_y(105));
    EXPECT_EQ(1, count.count);

    LiteWindow::Glut::mouse(0, GLUT_DOWN, 115, glut_y(105));
    LiteWindow::Glut::motion(300, glut_y(300));
    LiteWindow::Glut::mouse(0, GLUT_UP, 300, glut_y(300));
    EXPECT_EQ(1, count.count) << "released off the button";
    EXPECT_FALSE(frame->isInside());
    EXPECT_EQ(Color::black, frame->getBorder()->getEdgeColor());

    LiteWindow::Glut::display();
    // The frame starts at x 96, so 94 misses it by two units and neither callback may reach the
    // button.
    LiteWindow::Glut::mouse(0, GLUT_DOWN, 94, glut_y(105));  // beside the border
    LiteWindow::Glut::mouse(0, GLUT_UP, 94, glut_y(105));
    EXPECT_EQ(1, count.count);
}

// ---- toggles ----------------------------------------------------------------

TEST(LiteToggle, StartsOnAndEveryToggleFlipsAndNotifiesOnce) {
    // The first child is the face for on, the second the face for off. They differ in size so that
    // the bounds reveal which one is showing.
    auto* t = new LiteToggle(new Plain(box{0, 0, 10, 10}), new Plain(box{0, 0, 30, 20}));
    CountChanges count;
    t->addObserver(&count);
    EXPECT_TRUE(t->isOn());
    EXPECT_BOX({0, 0, 10, 10}, t->getBounds());
    t->toggle();
    EXPECT_FALSE(t->isOn());
    EXPECT_EQ(1, count.count);
    EXPECT_BOX({0, 0, 30, 20}, t->getBounds()) << "fits the face shown";
    t->toggle();
    EXPECT_TRUE(t->isOn());
    EXPECT_EQ(2, count.count);

    // This third toggle leaves the original off, yet its clone starts on: the state is not copied,
    // while the faces are copied as new objects.
    t->toggle();
    auto* copy = dynamic_cast<LiteToggle*>(t->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(copy->isOn());
    EXPECT_NE(t->getChild(0), copy->getChild(0));
}

TEST(LiteToggleButton, ReleaseInsideTogglesAndTheFacesShow) {
    auto* t = new LiteToggleButton(16);
    t->setPosition({20, 20});
    CountChanges count;
    t->addObserver(&count);
    EXPECT_EQ(static_cast<Interactor*>(static_cast<Interactor3States*>(t)),
              t->getInteractor("3States", false));

    ASSERT_TRUE(use_gl_window(64, 64));
    RenderContext drawing{false};
    t->render(&drawing);
    // The box is (20, 20, 36, 36) with its centre at (28, 28), where the strokes meet. The next
    // probe, five pixels above the centre, lies between the strokes and must show the ground.
    EXPECT_TRUE(near_pixel_is(28, 28, Pixel{255, 0, 0, 255})) << "a red cross when on";
    EXPECT_EQ((Pixel{0, 0, 0, 255}), read_pixel(28, 33)) << "nothing behind the cross";

    t->press(make_event(36, 36));  // the corner
    t->release(make_event(36, 36));
    EXPECT_FALSE(t->isOn());
    EXPECT_EQ(1, count.count);
    use_gl_window(64, 64);
    t->render(&drawing);
    EXPECT_EQ((Pixel{255, 255, 255, 255}), read_pixel(28, 33)) << "a white square when off";

    t->press(make_event(30, 30));
    // The right edge is at 36, so 37 is just outside: no flip and no notification.
    t->release(make_event(37, 30));
    EXPECT_FALSE(t->isOn()) << "released outside";
    EXPECT_EQ(1, count.count);

    auto* copy = dynamic_cast<LiteToggleButton*>(t->clone());
    ASSERT_NE(nullptr, copy);
    // The original is off and stands at (20, 20), but the copy is on and lies at the origin; size
    // is what it keeps.
    EXPECT_TRUE(copy->isOn());
    EXPECT_BOX({0, 0, 16, 16}, copy->getBounds());
}

// On a white ground (the panel's) the box's outline shows, ticked or not,
// around the face's box even when a layout stretches the toggle.
TEST(LiteToggleButton, TheBoxOutlineShowsOnWhiteTickedOrNot) {
    auto* t = new LiteToggleButton(16);
    t->setPosition({20, 20});
    // The cell is 40 wide but the face stays 16, from x 20 to 36. The outline's outermost pixels
    // are thus 20 and 35 in both directions, and 45 falls in the empty rest of the cell.
    t->setBounds({20, 20, 60, 36});  // as a table cell stretches it
    RenderContext drawing{false};
    const Pixel white{255, 255, 255, 255}, edge{96, 96, 96, 255};
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "ticked" : "unticked");
        // A new toggle is on, so the first pass flips it to unticked and the second flips it back.
        if (t->isOn() != on) t->toggle();
        ASSERT_TRUE(use_gl_window(64, 64));
        // glRectf fills with the current colour, so white has to be set first to get the
        // panel-like ground.
        glColor4ub(255, 255, 255, 255);
        glRectf(0, 0, 64, 64);
        t->render(&drawing);
        for (auto [x, y] : {std::pair{20, 28}, {35, 28}, {28, 20}, {28, 35}})
            EXPECT_EQ(edge, read_pixel(x, y)) << x << "," << y;
        EXPECT_EQ(white, read_pixel(45, 28)) << "the stretched cell stays bare";
        EXPECT_EQ(white, read_pixel(19, 28));
    }
    // Picking paints the face only.
    ASSERT_TRUE(use_gl_window(64, 64));
    // The flag is true for picking and false for drawing. On the cleared window the outline's
    // pixel must stay black here.
    RenderContext picking{true};
    t->render(&picking);
    EXPECT_EQ((Pixel{0, 0, 0, 255}), read_pixel(20, 28));
}

// ---- frames and movers --------------------------------------------------------

TEST(LiteFrame, IsItsContentWithTheBorderAround) {
    auto* content = new Plain(box{0, 0, 100, 20});
    auto* f = new LiteFrame(content, Color::green, 5);
    EXPECT_BOX({-5, -5, 105, 25}, f->getBounds());
    EXPECT_BOX({-5, -5, 105, 25}, f->getPreferredBounds());
    EXPECT_EQ((Lite::Size{110, 30}), f->getSize());
    EXPECT_TRUE(f->containsPoint({-5, 25}));
    // Bounds given to a frame are its outer ones; the content gets them less the border width on
    // each side, so (0, 0, 100, 20) becomes (5, 5, 95, 15).
    f->setBounds({0, 0, 100, 20});
    EXPECT_BOX({5, 5, 95, 15}, content->getBounds());
    // Unlike setBounds, the position refers to the content: its corner goes to (10, 10) and its 90
    // x 10 size is kept.
    f->setPosition({10, 10});
    EXPECT_BOX({10, 10, 100, 20}, content->getBounds()) << "the content's corner moves";

    EXPECT_EQ(Color::green, f->getBorder()->getEdgeColor());
    // The outer colour is the edge colour with alpha 0, which lets the border fade without
    // changing hue.
    EXPECT_EQ((Color{0, 255, 0, 0}), f->getBorder()->getOuterColor());
    Field* e = make_event(0, 0);
    f->enter(e);
    EXPECT_EQ(Color::red, f->getBorder()->getEdgeColor());
    f->leave(e);
    EXPECT_EQ(Color::green, f->getBorder()->getEdgeColor());
    EXPECT_EQ(nullptr, f->getInteractor("EnterLeave", true));
    EXPECT_EQ(nullptr, f->getInteractor("3States", false));

    auto* copy = dynamic_cast<LiteFrame*>(f->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_FLOAT_EQ(5, copy->getBorder()->getWidth());
    EXPECT_EQ(Color::green, copy->getNormalColor());
    EXPECT_NE(content, copy->getContent());
}

TEST(LiteFrame, BorderIsHittableAroundTheContent) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    auto* content = new Plain(box{100, 100, 110, 110});  // paints nothing
    auto* f = new LiteFrame(content, Color::white, 2);
    w->addChild(f);
    LiteWindow::Glut::display();
    // The border spans 98 to 112 around the content. The first two boxes straddle its outer
    // corners by half a unit and the third lies within its left side; the pick lists the path from
    // window to frame. The boxes in the second loop stop half a unit short, so the window alone is
    // found.
    for (box r : {box{97.5f, 97.5f, 98.5f, 98.5f}, box{111.5f, 111.5f, 112.5f, 112.5f},
                  box{98, 104, 99, 105}})
        EXPECT_EQ((PickList{w, f}), w->pick(r)) << r.xmin << "," << r.ymin;
    for (box r : {box{96, 96, 97.5f, 97.5f}, box{112.5f, 104, 114, 105}})
        EXPECT_EQ((PickList{w}), w->pick(r)) << r.xmin << "," << r.ymin;
}

TEST(LiteFrame, BorderGlowsFromTheEdgeOutwards) {
    ASSERT_TRUE(use_gl_window(64, 64));
    auto* f = new LiteFrame(new Plain(box{20, 20, 40, 40}), Color::white, 10);
    RenderContext drawing{false};
    f->render(&drawing);
    // The border covers x 10 to 20 on this side. For a linear fade over black, pixel 19 would be
    // about 95 % white (242) and pixel 11 about 15 % (38), so the limits 200 and 60 leave room for
    // rounding.
    const int near = read_pixel(19, 30)[0];
    const int far = read_pixel(11, 30)[0];
    EXPECT_GT(near, 200);
    EXPECT_LT(far, 60);
    EXPECT_EQ((Pixel{0, 0, 0, 255}), read_pixel(30, 30)) << "the inside is the content's";
    EXPECT_EQ((Pixel{0, 0, 0, 255}), read_pixel(5, 30));
}

TEST(LiteMover, DraggingTheHandleMovesTheTarget) {
    auto* target = new Plain(box{10, 20, 60, 40});
    auto* handle = new LiteRect(box{0, 0, 8, 8}, Color::grey);
    auto* mover = new LiteMover(handle, target);
    EXPECT_EQ(static_cast<Interactor*>(static_cast<Interactor3States*>(mover)),
              mover->getInteractor("3States", false));
    EXPECT_EQ(nullptr, mover->getInteractor("3States", true));
    EXPECT_EQ(nullptr, mover->getInteractor("EnterLeave", false));

    // The press just sets the reference point; it need not lie on the handle, since the mover is
    // called directly here.
    ASSERT_TRUE(mover->press(make_event(100, 100)));
    // The target follows the difference between events: (120 - 100, 95 - 100) = (+20, -5) takes
    // its corner from (10, 20) to (30, 15).
    mover->drag(make_event(120, 95));
    EXPECT_BOX({30, 15, 80, 35}, target->getBounds());
    // The release moves the target as well, by the step since the last drag, (+10, -5), and not
    // again by the whole way from the press.
    mover->release(make_event(130, 90));
    EXPECT_BOX({40, 10, 90, 30}, target->getBounds());
    EXPECT_BOX({0, 0, 8, 8}, mover->getBounds()) << "the handle stays";

    auto* copy = dynamic_cast<LiteMover*>(mover->clone());
    ASSERT_NE(nullptr, copy);
    // Other clones in these tests copy their content, but a cloned mover shares both handle and
    // target with the original, so dragging either one moves the same object.
    EXPECT_EQ(handle, copy->getContent());
    EXPECT_EQ(target, copy->getTarget());
}

}  // namespace
}  // namespace lumara
