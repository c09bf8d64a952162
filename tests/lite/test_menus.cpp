/*
 * Tests pop-up menus and the combo boxes built on them: layout, the choice of an item, hiding, and
 * the way a combo box opens its menu over itself. Most tests call press, drag and release directly
 * with made-up events, while picking and one complete choice go through the test window. A font
 * with fixed metrics makes each item's box predictable, so positions in the events can be worked
 * out by hand. A recorder added to the menu logs what observers are told, which lets the tests
 * compare the order of notifications as well as the result.
 */
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lite/LiteComboBox.h"
#include "lite/LiteLabel.h"
#include "lite/LiteLayouts.h"
#include "lite/LiteMenu.h"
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
using Log = std::vector<std::string>;

// Every character 6 wide, ascent 8, descent 2: a text is as high as 10.
// Draws the text's box in the current colour.
class BlockFont : public testing_support::FixedMetricsFont {
  public:
    BlockFont() : FixedMetricsFont("block") {}
    void draw(std::string_view text, float x, float y) override {
        // y is the baseline: the box reaches 2 below it and 8 above it, which gives the height of
        // 10.
        glRectf(x, y - descent(), x + stringWidth(text), y + ascent());
    }
};

Font* block_font() {
    static Font* font = new BlockFont();  // a static root keeps it
    return font;
}

// Items "a", "bb", "ccc": 6, 12 and 18 wide, 10 high, stacked from the
// bottom.
LiteMenuSimple* abc_menu() {
    auto* m = new LiteMenuSimple(block_font(), Color::black, Color::grey, Color::transparent);
    m->addItem("a");
    m->addItem("bb");
    m->addItem("ccc");
    return m;
}

// Everything a menu tells its observers, in order.
struct Recorder : BoundedRangeObserver, BeginEndObserver {
    Log log;
    static std::string value(BoundedRangeObservable* o) {
        // Cut to a whole number, so that an entry names an item index; -1 stands for no item.
        return std::to_string(static_cast<int>(o->getRange()->getValue()));
    }
    void valueChanged(BoundedRangeObservable* o) override { log.push_back("value " + value(o)); }
    void extentChanged(BoundedRangeObservable*) override { log.push_back("extent"); }
    // Logs the value at the moment of the call, so the entry shows which choice the menu reports.
    void rangeChanged(BoundedRangeObservable* o) override { log.push_back("range " + value(o)); }
    void begin(BeginEndObservable*) override { log.push_back("begin"); }
    void end(BeginEndObservable*) override { log.push_back("end"); }
};

Recorder* record(LiteMenu* m) {
    auto* r = new Recorder();
    // The recorder is both kinds of observer and is added once as each. The casts say which one is
    // meant; with only one of the calls, either the values or the begin and end entries would be
    // absent from the log.
    m->addObserver(static_cast<BoundedRangeObserver*>(r));
    m->addObserver(static_cast<BeginEndObserver*>(r));
    return r;
}

std::string face_text(LiteComboBox* c) {
    // Child 0 of a combo box is its face. The cast gives null when the face is not a label, as
    // when nothing is chosen.
    auto* l = dynamic_cast<LiteLabel*>(c->getChild(0));
    return l ? l->getText() : "(no label)";
}

// ---- menus --------------------------------------------------------------------

TEST(LiteMenu, ItemsStackUpwardsInsideABorder) {
    LiteMenuSimple* m = abc_menu();
    m->setPosition({50, 50});
    // The position given is the corner of the menu area, not of the border. The widest item has 3
    // * 6 = 18 and three items are 30 high, hence 68 and 80; the border adds 5 on each side.
    EXPECT_BOX({50, 50, 68, 80}, m->getMenuBounds());
    EXPECT_BOX({45, 45, 73, 85}, m->getBounds());
    // The second item starts one item height up, 50 + 10 = 60, and is only as wide as its own
    // text, 2 * 6 = 12.
    EXPECT_BOX({50, 60, 62, 70}, m->getChild(1)->getBounds());
    m->validate();
    m->validate();
    EXPECT_BOX({50, 50, 68, 80}, m->getMenuBounds()) << "laying out again does not move it";

    struct Case {
        Lite::Point p;
        int item;
    };
    // (56, 60) lies on the top edge of item 0 and the bottom edge of item 1, and the lower index
    // wins. (66, 55) is inside the menu but right of "a", which ends at 56, so it hits no item.
    for (Case c : {Case{{50, 50}, 0}, Case{{56, 60}, 0}, Case{{51, 61}, 1}, Case{{66, 75}, 2},
                   Case{{66, 55}, -1}, Case{{49, 55}, -1}, Case{{55, 81}, -1}})
        EXPECT_EQ(c.item, m->itemAt(c.p)) << c.p.x << "," << c.p.y;

    EXPECT_FLOAT_EQ(0, m->getMin());
    // The range runs from 0 to the number of items, and the value -1 for no item lies below its
    // minimum.
    EXPECT_FLOAT_EQ(3, m->getMax());
    EXPECT_FLOAT_EQ(-1, m->getValue());
    EXPECT_FLOAT_EQ(0, m->getExtent());
    EXPECT_EQ(static_cast<BoundedRange*>(m), m->getRange());
    EXPECT_EQ(Color::grey, m->getBorder()->getEdgeColor()) << "the background colour";
    // The background's grey with alpha 0 on the outer side.
    EXPECT_EQ((Color{128, 128, 128, 0}), m->getBorder()->getOuterColor());
    EXPECT_EQ("bb", m->getItem(1));
    EXPECT_EQ("", m->getItem(3));
}

TEST(LiteMenu, ChoosesTheItemUnderTheRelease) {
    LiteMenuSimple* m = abc_menu();
    Recorder* r = record(m);
    // The menu is its own 3-state interactor, but only for a caller that passes false.
    EXPECT_EQ(m, m->getInteractor("3States", false));
    EXPECT_EQ(nullptr, m->getInteractor("3States", true));

    m->move(make_event(1, 15));
    EXPECT_EQ(1, m->getHighlighted());
    EXPECT_TRUE(r->log.empty()) << "hovering notifies nobody";

    // y 15 is in the second item, 10..20, and y 25 in the third. x 100 is outside the menu, which
    // gives the -1 between the two visits to item 2.
    ASSERT_TRUE(m->press(make_event(1, 15)));
    m->drag(make_event(1, 25));
    m->drag(make_event(100, 25));
    m->drag(make_event(1, 22));
    // Released on the item already highlighted, so no further value is sent. The choice is
    // reported as the range, after the end.
    m->release(make_event(1, 22));
    EXPECT_EQ((Log{"begin", "value 1", "value 2", "value -1", "value 2", "end", "range 2"}),
              r->log);
    EXPECT_EQ(2, m->getHighlighted());
    EXPECT_TRUE(m->isVisible()) << "a menu that was visible stays so";

    r->log.clear();
    m->press(make_event(1, 5));
    // y 40 is above the menu's 30. No "value -1" is sent for that; the missing choice is told only
    // by the final range.
    m->release(make_event(1, 40));
    EXPECT_EQ((Log{"begin", "value 0", "end", "range -1"}), r->log) << "released outside";
}

TEST(LiteMenu, AHiddenMenuPopsUpAtThePressAndHidesOnRelease) {
    LiteMenuSimple* m = abc_menu();
    Recorder* r = record(m);
    m->setVisible(false);
    ASSERT_TRUE(m->press(make_event(200, 100)));
    EXPECT_TRUE(m->isVisible());
    // A hidden menu puts its corner at the press, so the bottom item is under the pointer at once,
    // and that explains the highlighted 0 and the first value.
    EXPECT_BOX({200, 100, 218, 130}, m->getMenuBounds());
    EXPECT_EQ(0, m->getHighlighted());
    // 121 is 21 above the menu's corner, in the third item, 20..30.
    m->drag(make_event(201, 121));
    m->release(make_event(201, 121));
    // It goes away because it was hidden before the press.
    EXPECT_FALSE(m->isVisible());
    EXPECT_EQ((Log{"begin", "value 0", "value 2", "end", "range 2"}), r->log);

    // Given up half-way: no choice, hidden again, and the bracket closes.
    r->log.clear();
    m->press(make_event(10, 10));
    m->start(nullptr);
    m->abort(nullptr);
    EXPECT_FALSE(m->isVisible());
    EXPECT_EQ(-1, m->getHighlighted());
    // Here the range comes before the end, the reverse of a normal release, so an observer must
    // not count on one fixed order of the two.
    EXPECT_EQ((Log{"begin", "value 0", "range -1", "end"}), r->log);
    EXPECT_EQ(Interactor3States::Up, m->getState());
}

TEST(LiteMenu, LimitsCutTheBackgroundAndTheHittableAreaButNotTheItems) {
    // Fifteen items 10 high, alternately 20 and 40 wide, in a menu cut to
    // 100 high.
    auto make = [] {
        auto* m = new LiteMenu(Color::blue, 0, 100);
        for (int i = 0; i < 15; ++i)
            m->addChild(new LiteRect(box{0, 0, i % 2 ? 40.0f : 20.0f, 10}, Color::green));
        m->setPosition({10, 10});
        return m;
    };
    LiteMenu* m = make();
    // Fifteen items would reach 150 high, but the menu area stops at 10 + 100 = 110. The width
    // follows the widest item, 10 + 40 = 50. The border is laid around the cut area and not around
    // the items.
    EXPECT_BOX({10, 10, 50, 110}, m->getMenuBounds());
    EXPECT_BOX({5, 5, 55, 115}, m->getBounds());
    EXPECT_EQ(Color::white, m->getBorder()->getEdgeColor());
    m->setHighlighted(1);

    ASSERT_TRUE(use_gl_window(256, 256));
    RenderContext drawing{false};
    m->render(&drawing);
    // y 35 is in item 2, which has an even index and so covers x only up to 30. At x 40 the menu's
    // blue shows.
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), read_pixel(40, 35)) << "background";
    // Item 12 spans y 130 to 140, above the cut at 110, and is still painted.
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), read_pixel(20, 135)) << "item 12";
    // Right of item 12, where the background would show if it were not cut.
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), read_pixel(40, 135)) << "above the cut";
    std::array<uint8_t, 4> lit = read_pixel(40, 25);  // item 1, highlighted
    // Highlighting turns pure green into red 0.3 and green 0.7. The tolerance of 3 steps leaves
    // room for rounding in the blending.
    EXPECT_NEAR(0.3 * 255, lit[0], 3);
    EXPECT_NEAR(0.7 * 255, lit[1], 3);

    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    m = make();
    w->addChild(m);
    LiteWindow::Glut::display();
    EXPECT_EQ((PickList{w, m}), w->pick(box{15, 50, 17, 52})) << "the menu, not its items";
    // y 112 to 114 lies between the menu area's top at 110 and the border's at 115.
    EXPECT_EQ((PickList{w, m}), w->pick(box{15, 112, 17, 114})) << "its border";
    EXPECT_EQ((PickList{w}), w->pick(box{15, 130, 17, 132})) << "items above the cut";
}

TEST(LiteMenuSimple, ItemsComeOnlyThroughAddItem) {
    LiteMenuSimple* m = abc_menu();
    // Lambdas have different types, so each is wrapped in a std::function to fit into one list.
    for (const std::function<void()>& f :
         {std::function<void()>([&] { m->addChild(new LiteRect(box{}, Color::red)); }),
          std::function<void()>([&] { m->setChild(0, new LiteRect(box{}, Color::red)); }),
          std::function<void()>([&] { m->insertChild(0, new LiteRect(box{}, Color::red)); })}) {
        try {
            f();
            ADD_FAILURE() << "no overflow_error";
        } catch (const std::overflow_error& e) {
            EXPECT_STREQ("Lite is not a container", e.what());
        }
    }
    // The refused calls must not have added or replaced anything before they threw.
    EXPECT_EQ(3, m->getChildCount());

    // "ccc" moves down to index 1, in the item texts and in the children alike, and is laid out 10
    // lower at once. Index 5 does not exist and is ignored.
    m->removeChildAt(1);
    m->removeChildAt(5);
    EXPECT_EQ("ccc", m->getItem(1));
    EXPECT_EQ("ccc", dynamic_cast<LiteLabel*>(m->getChild(1))->getText());
    EXPECT_BOX({0, 10, 18, 20}, m->getChild(1)->getBounds());
    // Removing by pointer has to take the text out too, or getItem would name a different item
    // than the child at that index.
    m->removeChild(m->getChild(0));
    EXPECT_EQ(1, m->getItemCount());
    EXPECT_EQ("ccc", m->getItem(0));
    EXPECT_EQ(1, m->getChildCount());

    // The copy brings its texts and labels along and uses the very same font object.
    auto* copy = dynamic_cast<LiteMenuSimple*>(abc_menu()->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(3, copy->getItemCount());
    EXPECT_EQ("bb", dynamic_cast<LiteLabel*>(copy->getChild(1))->getText());
    EXPECT_EQ(block_font(), copy->getFont());
}

// ---- combo boxes --------------------------------------------------------------

TEST(LiteComboBox, ShowsTheChosenItemAndOpensTheMenuOverItself) {
    LiteMenuSimple* menu = abc_menu();
    Recorder* other = record(menu);
    auto* combo = new LiteComboBox(menu, 1);
    combo->setPosition({100, 100});
    EXPECT_EQ("bb", face_text(combo));
    EXPECT_NE(menu->getChild(1), combo->getChild(0)) << "a copy of the item";
    EXPECT_EQ(menu, combo->getChild(1));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(1, menu->getHighlighted());
    // Only the face counts: "bb" is 12 wide and 10 high. The hidden menu takes no room.
    EXPECT_BOX({100, 100, 112, 110}, combo->getBounds());

    // The press is at (108, 108), but the menu opens on the combo box's corner, not under the
    // pointer as a free menu does.
    ASSERT_TRUE(combo->press(make_event(108, 108)));
    EXPECT_TRUE(menu->isVisible());
    // The selected child is 1, the menu, while it is open, and 0, the face, once it has closed.
    EXPECT_EQ(1, combo->getSelected());
    EXPECT_BOX({100, 100, 118, 130}, menu->getMenuBounds()) << "on the combo box's corner";
    EXPECT_EQ(0, menu->getHighlighted()) << "the bottom item is under the corner";
    // y 125 is 25 above the corner, in the third item, 20..30.
    combo->drag(make_event(102, 125));
    combo->release(make_event(102, 125));
    EXPECT_EQ(2, combo->getCurrent());
    EXPECT_EQ("ccc", face_text(combo));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(0, combo->getSelected());
    // The combo box takes the size of its new face, 3 * 6 = 18 wide.
    EXPECT_BOX({100, 100, 118, 110}, combo->getBounds());
    EXPECT_EQ((Log{"begin", "value 0", "value 2", "end", "range 2"}), other->log);

    // Released outside every item: no choice, the face stays.
    other->log.clear();
    combo->press(make_event(101, 101));
    // The menu reports -1, but the combo box must keep its former choice and face.
    combo->release(make_event(400, 400));
    EXPECT_EQ(2, combo->getCurrent());
    EXPECT_EQ("ccc", face_text(combo));
    EXPECT_EQ("range -1", other->log.back());

    auto* copy = dynamic_cast<LiteComboBox*>(combo->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(2, copy->getCurrent());
    EXPECT_EQ("ccc", face_text(copy));
    // The copy has its own menu, so opening one combo box does not open the other.
    EXPECT_NE(menu, copy->getMenu());
}

// Lays a container out again when the menu reports a choice, as a panel
// does when it acts on one.
struct Relayout : BoundedRangeObserver {
    explicit Relayout(LiteBox* box) : box(box) {}
    void rangeChanged(BoundedRangeObservable*) override { box->validate(); }
    LiteBox* box;
};

// The menu pops up over what is around the combo box: a layout run while it
// is open, or by an observer of the choice before the face is back, gives
// the combo box its face's room, not the menu's.
TEST(LiteComboBox, TakesItsFacesRoomInALayoutWhileItsMenuIsOpen) {
    LiteMenuSimple* menu = abc_menu();
    auto* combo = new LiteComboBox(menu, 1);
    auto* row = new LiteBox(new LayoutTable(2, 0, 0));
    row->addChild(new LiteLabel("label", LiteLabel::AlignLeft, block_font(), Color::black,
                                Color::transparent, Color::transparent));
    row->addChild(combo);
    row->setPosition({100, 100});
    row->validate();
    menu->addObserver(new Relayout(row));
    EXPECT_BOX({100, 100, 142, 110}, row->getBounds());  // "label" 30, "bb" 12
    EXPECT_BOX({130, 100, 142, 110}, combo->getBounds());

    ASSERT_TRUE(combo->press(make_event(131, 101)));
    ASSERT_EQ(1, combo->getSelected()) << "the menu is open";
    // The open menu is 18 by 30, but the room asked for stays that of the face, 12 by 10.
    EXPECT_BOX({130, 100, 142, 110}, combo->getPreferredBounds());
    row->validate();
    EXPECT_BOX({100, 100, 142, 110}, row->getBounds());

    // The same item again: the choice is reported and laid out before the
    // face shows again.
    const box bb = menu->getChild(1)->getBounds();
    // One unit inside the item's corner. Its bounds are read while the menu is open, so the test
    // need not know where the items ended up.
    combo->release(make_event(bb.xmin + 1, bb.ymin + 1));
    EXPECT_EQ(1, combo->getCurrent());
    EXPECT_EQ(0, combo->getSelected());
    // The relayout ran during the release. Had it used the menu's size, the row would have grown
    // beyond 142 and 110.
    EXPECT_BOX({100, 100, 142, 110}, row->getBounds());
    EXPECT_BOX({130, 100, 142, 110}, combo->getBounds());
}

TEST(LiteComboBox, SetCurrentChangesTheFaceQuietlyAndIgnoresBadIndices) {
    LiteMenuSimple* menu = abc_menu();
    auto* combo = new LiteComboBox(menu, 0);
    Recorder* other = record(menu);
    // 3 is one past the last item, -1 is before the first and 0 is already shown; none of them
    // changes anything.
    for (int bad : {3, -1, 0}) {
        combo->setCurrent(bad);
        EXPECT_EQ(0, combo->getCurrent()) << bad;
        EXPECT_EQ("a", face_text(combo));
    }
    // Setting the choice from code also moves the menu's highlight, but tells no observer, unlike
    // a choice made with the mouse.
    combo->setCurrent(2);
    EXPECT_EQ(2, combo->getCurrent());
    EXPECT_EQ("ccc", face_text(combo));
    EXPECT_EQ(2, menu->getHighlighted());
    EXPECT_TRUE(other->log.empty());

    // A bad index at construction leaves nothing chosen. The face is then an empty group, not a
    // label with empty text, and the menu is still child 1.
    auto* none = new LiteComboBox(abc_menu(), 3);
    EXPECT_EQ(-1, none->getCurrent());
    EXPECT_EQ(nullptr, dynamic_cast<LiteLabel*>(none->getChild(0)));
    EXPECT_EQ(0, none->getChild(0)->getChildCount()) << "an empty face";
}

TEST(LiteComboBox, FollowsTheChoicesOfANewMenu) {
    LiteMenuSimple* old = abc_menu();
    auto* combo = new LiteComboBox(old, 1);
    auto* fresh = new LiteMenuSimple(block_font(), Color::black, Color::white, Color::transparent);
    fresh->addItem("dddd");
    fresh->addItem("eeeee");
    // The new menu takes the place of child 1 and is hidden. The former choice is dropped, because
    // its index meant an item of the old menu.
    combo->setMenu(fresh);
    EXPECT_EQ(-1, combo->getCurrent());
    EXPECT_EQ(fresh, combo->getChild(1));
    EXPECT_EQ(2, combo->getChildCount());
    EXPECT_FALSE(fresh->isVisible());
    EXPECT_EQ(nullptr, dynamic_cast<LiteLabel*>(combo->getChild(0))) << "nothing chosen yet";

    combo->press(make_event(0, 0));
    // y 15 is in the second item, 10..20, and so the face is made from "eeeee".
    combo->release(make_event(1, 15));
    EXPECT_EQ(1, combo->getCurrent());
    EXPECT_EQ("eeeee", face_text(combo));

    old->press(make_event(1, 25));
    // A complete choice on the old menu must leave the face alone; otherwise the combo box would
    // show an item its present menu does not have.
    old->release(make_event(1, 25));
    EXPECT_EQ("eeeee", face_text(combo)) << "the old menu is no longer followed";
}

// The whole way from GLUT: press on the face, drag up the menu, release.
TEST(LiteComboBox, ChoosesThroughTheWindow) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    LiteMenuSimple* menu = abc_menu();
    auto* combo = new LiteComboBox(menu, 0);
    combo->setPosition({100, 100});
    w->addChild(combo);
    LiteWindow::Glut::display();

    // (103, 105) is on the face "a", which covers 100..106 by 100..110.
    LiteWindow::Glut::mouse(0, GLUT_DOWN, 103, glut_y(105));
    // The press has just made the menu visible; a new frame is needed before a pick can find it.
    LiteWindow::Glut::display();
    EXPECT_EQ((PickList{w, combo, menu}), w->pick(box{102, 124, 104, 126})) << "the menu is up";
    // y 116 is in the second item and 125 in the third. x 103 is within all three, as the
    // narrowest ends at 106.
    LiteWindow::Glut::motion(103, glut_y(116));
    LiteWindow::Glut::motion(103, glut_y(125));
    LiteWindow::Glut::mouse(0, GLUT_UP, 103, glut_y(125));
    EXPECT_EQ(2, combo->getCurrent());
    EXPECT_EQ("ccc", face_text(combo));
    LiteWindow::Glut::display();
    // The face is back and reaches only up to 110, so at y 124 nothing but the window is left.
    EXPECT_EQ((PickList{w}), w->pick(box{102, 124, 104, 126})) << "and down again";
}

}  // namespace
}  // namespace lumara
