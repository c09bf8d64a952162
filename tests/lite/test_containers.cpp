/*
 * Checks how containers place their children and what they show of them, with each expected box
 * worked out by hand from small item sizes. Most tests build a container, add rectangles of known
 * size and compare bounds right after the change, or after validate() where a change does not
 * reach the container by itself. Switches and tabbed panes also go through drawing: a frame is
 * displayed first, then a pixel is read or a pick list compared. Boxes are written xmin, ymin,
 * xmax, ymax with y growing upwards, so a higher item has the larger y.
 */
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lite/Border.h"
#include "lite/LiteButton.h"
#include "lite/LiteFrame.h"
#include "lite/LiteLabel.h"
#include "lite/LiteLayouts.h"
#include "lite/LiteShape.h"
#include "lite/LiteSwitch.h"
#include "lite/LiteTabbed.h"
#include "table/collected.h"
#include "tests/lite/lite_helpers.h"
#include "tests/lite/window_fixture.h"
#include "tests/support/gl_context.h"

namespace lumara {
namespace {

using testing_support::glut_y;
using testing_support::read_pixel;
using testing_support::test_window;
using testing_support::use_gl_window;
using Pixel = std::array<uint8_t, 4>;

// A rectangle whose natural extent can differ from its bounds.
struct Item : LiteBounded {
    explicit Item(box b, box preferred = {}) : LiteBounded(b), preferred(preferred) {}
    Lite* clone() const override { return new Item(bounds, preferred); }
    // Width alone decides which box is answered: a preferred box whose xmax does not exceed xmin
    // counts as not given, and the bounds serve instead. Items made by sized() take that path.
    box getPreferredBounds() const override {
        return preferred.xmax > preferred.xmin ? preferred : bounds;
    }
    box preferred;
};

// The item starts at the origin, so any other position seen later in a test was set by the
// container.
Item* sized(float w, float h) {
    return new Item(box{0, 0, w, h});
}

// The layout's items, which a box keeps equal to its children.
std::vector<Lite*> items_of(LiteBox* b) {
    // A layout that is not a LayoutStack gives an empty list here, not a failure. The comparisons
    // with a filled child list are what prove that the cast succeeds for the layout under test.
    auto* stack = dynamic_cast<LayoutStack*>(b->getLayout());
    std::vector<Lite*> out;
    for (int i = 0; stack && i < stack->getItemCount(); ++i) out.push_back(stack->getItem(i));
    return out;
}
std::vector<Lite*> children_of(Lite* b) {
    std::vector<Lite*> out;
    for (int i = 0; i < b->getChildCount(); ++i) out.push_back(b->getChild(i));
    return out;
}

// ---- layouts ----------------------------------------------------------------

TEST(LayoutBox, RowCountsTheGapAfterEveryItem) {
    auto* row = new LiteBox(new LayoutBox(LayoutBox::Row, 5));
    row->setPosition({100, 50});
    Item* a = new Item(box{300, 300, 310, 308});  // anywhere: the layout moves it
    row->addChild(a);
    row->addChild(sized(20, 12));
    row->addChild(sized(30, 4));
    // Widths 10 + 20 + 30 plus three gaps of 5 make 75, so xmax is 175: the gap after the last
    // item is part of the box. The height is that of the tallest item, 12.
    EXPECT_BOX({100, 50, 175, 62}, row->getBounds());
    EXPECT_BOX({100, 50, 110, 58}, a->getBounds());
    // The second item starts after the first item and one gap: 100 + 10 + 5 = 115. Items keep
    // their own heights and share the lower edge at y 50.
    EXPECT_BOX({115, 50, 135, 62}, row->getChild(1)->getBounds());
    EXPECT_BOX({140, 50, 170, 54}, row->getChild(2)->getBounds());

    // Moving the box moves its children; a new layout keeps them there.
    row->setPosition({0, 0});
    // The children shift by the same (-100, -50) as the box, so 115 becomes 15. Validating
    // afterwards has to give the same numbers, or repeated layouts would make the items drift.
    EXPECT_BOX({15, 0, 35, 12}, row->getChild(1)->getBounds());
    row->validate();
    EXPECT_BOX({0, 0, 75, 12}, row->getBounds());
    EXPECT_BOX({15, 0, 35, 12}, row->getChild(1)->getBounds());
}

TEST(LayoutBox, ColumnStacksItsFirstChildAtTheBottom) {
    auto* column = new LiteBox(new LayoutBox(LayoutBox::Column, 2));
    column->addChild(sized(10, 10));
    column->addChild(sized(30, 20));
    // Heights 10 + 20 plus a gap of 2 after each item give 34; the width is that of the widest
    // item, 30.
    EXPECT_BOX({0, 0, 30, 34}, column->getBounds());
    EXPECT_BOX({0, 0, 10, 10}, column->getChild(0)->getBounds());
    EXPECT_BOX({0, 12, 30, 32}, column->getChild(1)->getBounds());

    // Every change of the children lays the box out again.
    column->insertChild(0, sized(5, 5));
    // The new first item is 5 high, so the old one now starts at 5 + 2 = 7.
    EXPECT_BOX({0, 7, 10, 17}, column->getChild(1)->getBounds());
    column->removeChildAt(0);
    EXPECT_BOX({0, 0, 10, 10}, column->getChild(0)->getBounds());
    column->setChild(1, sized(8, 8));
    // The replacement counts at once: 10 + 2 + 8 + 2 = 22 high, and the width falls back to 10
    // because the item 30 wide is gone.
    EXPECT_BOX({0, 0, 10, 22}, column->getBounds());
}

TEST(LayoutStack, PutsEveryItemAtTheCornerAndTakesTheLargestSize) {
    // A box built with a null layout still arranges its children, by stacking them.
    auto* stack = new LiteBox(nullptr);
    stack->setPosition({10, 10});
    stack->addChild(new Item(box{50, 60, 70, 65}));
    stack->addChild(new Item(box{-5, -5, 5, 25}));
    // The items are 20 x 5 and 10 x 30. Each axis takes its own maximum, so the box is 20 x 30, a
    // size neither item has. The items are moved to the corner but not resized.
    EXPECT_BOX({10, 10, 30, 40}, stack->getBounds());
    EXPECT_BOX({10, 10, 30, 15}, stack->getChild(0)->getBounds());
    EXPECT_BOX({10, 10, 20, 40}, stack->getChild(1)->getBounds());
}

TEST(LayoutTable, FillsRowsFromTheBottomAndStretchesItemsToTheirCells) {
    // The arguments are the column count, the gap between columns and the gap between rows.
    auto* table = new LiteBox(new LayoutTable(2, 3, 4));
    table->setPosition({10, 20});
    // Preferred sizes 10 x 5, 20 x 8, 15 x 6; the bounds do not count.
    table->addChild(new Item(box{0, 0, 99, 99}, box{0, 0, 10, 5}));
    table->addChild(new Item(box{0, 0, 1, 1}, box{0, 0, 20, 8}));
    table->addChild(new Item(box{0, 0, 1, 1}, box{0, 0, 15, 6}));
    // Columns 15 and 20 wide, rows 8 and 6 high.
    EXPECT_BOX({10, 20, 48, 38}, table->getBounds());
    // The first item prefers 10 x 5 but is given its whole cell of 15 x 8, and its old bounds of
    // 99 x 99 leave no trace.
    EXPECT_BOX({10, 20, 25, 28}, table->getChild(0)->getBounds());
    EXPECT_BOX({28, 20, 48, 28}, table->getChild(1)->getBounds());
    EXPECT_BOX({10, 32, 25, 38}, table->getChild(2)->getBounds()) << "alone in the top row";

    auto* empty = new LiteBox(new LayoutTable(3, 2, 2));
    empty->setPosition({5, 5});
    empty->validate();
    EXPECT_BOX({5, 5, 5, 5}, empty->getBounds()) << "no cells, no gaps";
    auto* one = new LiteBox(new LayoutTable(0, 1, 1));
    one->addChild(sized(4, 4));
    one->addChild(sized(4, 4));
    // Both items land in a single column: 4 + 1 + 4 = 9 high.
    EXPECT_BOX({0, 0, 4, 9}, one->getBounds()) << "fewer than one column counts as one";
}

TEST(LiteBox, LayoutItemsStayEqualToTheChildren) {
    auto* b = new LiteBox(new LayoutBox(LayoutBox::Row, 0));
    Item* a = sized(1, 1);
    Item* c = sized(2, 2);
    Item* d = sized(3, 3);
    b->addChild(a);
    b->addChild(c);
    b->addChild(d);
    b->addChild(a);  // twice
    // Removing by pointer takes out the first occurrence alone, so a, c, d, a becomes c, d, a.
    b->removeChild(a);
    EXPECT_EQ((std::vector<Lite*>{c, d, a}), children_of(b));
    EXPECT_EQ(children_of(b), items_of(b));
    // Children are matched by identity: an item of the same size that was never added removes
    // nothing.
    b->removeChild(sized(1, 1));  // absent
    b->insertChild(1, a);
    b->insertChild(9, a);  // out of range
    b->setChild(0, d);
    b->setChild(-1, d);
    b->removeChildAt(7);
    // Inserting at 1 gave c, a, d, a and replacing index 0 gave d, a, d, a. The calls with indices
    // 9, -1 and 7 changed neither list; if just one of the two had accepted them, layout and
    // children would disagree from then on.
    EXPECT_EQ((std::vector<Lite*>{d, a, d, a}), children_of(b));
    EXPECT_EQ(children_of(b), items_of(b));
    b->removeAllChildren();
    EXPECT_TRUE(items_of(b).empty());
    EXPECT_BOX({0, 0, 0, 0}, b->getBounds());

    // A new layout gets every child, in order.
    b->addChild(c);
    b->addChild(d);
    b->setLayout(new LayoutBox(LayoutBox::Column, 1));
    EXPECT_EQ(children_of(b), items_of(b));
    b->validate();
    // Heights 2 and 3 with a gap of 1 after each give 7; the width is the larger one, 3.
    EXPECT_BOX({0, 0, 3, 7}, b->getBounds());
}

TEST(LiteBox, ClonesLayOutLikeTheOriginal) {
    // The casts give the list one element type, since the three pointers are of different classes.
    for (Layout* layout : {static_cast<Layout*>(new LayoutBox(LayoutBox::Row, 5)),
                           static_cast<Layout*>(new LayoutTable(2, 1, 1)),
                           static_cast<Layout*>(new LayoutStack())}) {
        auto* b = new LiteBox(layout);
        // The items are 10 x 5, 20 x 10 and 30 x 15, all different, so a clone that mixed up their
        // order would show in the bounds.
        for (int i = 1; i <= 3; ++i) b->addChild(sized(10.0f * i, 5.0f * i));
        Lite* copy = b->clone();
        EXPECT_BOX(b->getBounds(), copy->getBounds());
        for (int i = 0; i < 3; ++i) {
            // The clone must own copies of the children: a shared child would be moved by two
            // containers.
            EXPECT_NE(b->getChild(i), copy->getChild(i));
            EXPECT_BOX(b->getChild(i)->getBounds(), copy->getChild(i)->getBounds());
        }
    }
}

TEST(LiteBox, ParentsFollowAChildContainerWhenValidated) {
    auto* inner = new LiteBox(new LayoutBox(LayoutBox::Row, 0));
    inner->addChild(sized(10, 10));
    auto* outer = new LiteBox(new LayoutBox(LayoutBox::Column, 0));
    outer->addChild(sized(5, 5));
    outer->addChild(inner);
    EXPECT_BOX({0, 0, 10, 15}, outer->getBounds());
    // Adding to the inner box lays out that box alone. The outer one keeps its old size until it
    // is validated, when the inner box counts as 20 x 20: width 20, height 5 + 20 = 25.
    inner->addChild(sized(10, 20));
    EXPECT_BOX({0, 0, 10, 15}, outer->getBounds()) << "not until validated";
    outer->validate();
    EXPECT_BOX({0, 0, 20, 25}, outer->getBounds());
}

// ---- switches -----------------------------------------------------------------

TEST(LiteSwitch, ShowsOnlyTheSelectedChild) {
    // A fitting switch takes the size of the selected child, so with nothing selected its bounds
    // are empty.
    auto* fit = new LiteSwitch(true);
    fit->addChild(sized(10, 10));
    fit->addChild(sized(30, 5));
    EXPECT_EQ(-1, fit->getSelected());
    EXPECT_BOX({0, 0, 0, 0}, fit->getBounds());
    fit->setSelected(1);
    EXPECT_BOX({0, 0, 30, 5}, fit->getBounds());
    // An index past the last child is accepted and shows nothing, just like -1.
    fit->setSelected(2);
    EXPECT_BOX({0, 0, 0, 0}, fit->getBounds());
    fit->setFitSelected(false);
    // The maximum is taken per axis: 30 wide from the second child, 10 high from the first.
    EXPECT_BOX({0, 0, 30, 10}, fit->getBounds()) << "the largest child";

    // Only the selected child is drawn.
    auto* sw = new LiteSwitch(false);
    // At (5, 5) red covers 5 to 25 and blue 5 to 15. Pixel 8 lies in both and pixel 20 in red
    // alone, so a black pixel 20 proves that red was not drawn.
    sw->addChild(new LiteRect(box{0, 0, 20, 20}, Color::red));
    sw->addChild(new LiteRect(box{0, 0, 10, 10}, Color::blue));
    sw->setPosition({5, 5});
    ASSERT_TRUE(use_gl_window(64, 64));
    RenderContext drawing{false};
    sw->render(&drawing);
    EXPECT_EQ((Pixel{0, 0, 0, 255}), read_pixel(8, 8)) << "nothing selected";
    sw->setSelected(1);
    sw->render(&drawing);
    EXPECT_EQ((Pixel{0, 0, 255, 255}), read_pixel(8, 8));
    EXPECT_EQ((Pixel{0, 0, 0, 255}), read_pixel(20, 20));
    sw->setVisible(false);
    // Red is selected while the switch is hidden. Pixel 20 is the one to test, because pixel 8 was
    // already painted by the blue child.
    sw->setSelected(0);
    sw->render(&drawing);
    EXPECT_EQ((Pixel{0, 0, 0, 255}), read_pixel(20, 20));
}

TEST(LiteSwitch, PickFindsTheSelectedChildByItsIndex) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    auto* sw = new LiteSwitch(false);
    auto* first = new LiteRect(box{0, 0, 50, 50}, Color::red);
    auto* second = new LiteRect(box{0, 0, 50, 50}, Color::blue);
    sw->addChild(first);
    sw->addChild(second);
    sw->setPosition({100, 100});
    w->addChild(sw);
    sw->setSelected(1);
    LiteWindow::Glut::display();
    // The pick list runs from the window down to the innermost hit. Both rectangles have the same
    // bounds, so the selection alone can decide which one is found.
    EXPECT_EQ((PickList{w, sw, second}), w->pick(box{120, 120, 122, 122}));
    sw->setSelected(0);
    LiteWindow::Glut::display();
    EXPECT_EQ((PickList{w, sw, first}), w->pick(box{120, 120, 122, 122}));
    sw->setSelected(-1);
    LiteWindow::Glut::display();
    // Without a selected child the switch itself is missing from the list too, although the point
    // lies inside its children's bounds.
    EXPECT_EQ((PickList{w}), w->pick(box{120, 120, 122, 122}));
}

// ---- tabbed panes -------------------------------------------------------------

// Every character 6 wide, ascent 8, descent 2; draws nothing.
class QuietFont : public testing_support::FixedMetricsFont {
  public:
    QuietFont() : FixedMetricsFont("quiet") {}
};

LiteLabel* title(const std::string& text) {
    static Font* font = new QuietFont();
    return new LiteLabel(text, LiteLabel::AlignCenter, font, Color::black, Color::transparent,
                         Color::transparent);
}

TEST(LiteTabbed, TabsSitAbovePagesAndAClickShowsItsPage) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    auto* tabs = new LiteTabbed();
    tabs->setPosition({100, 100});
    auto* page0 = new LiteRect(box{0, 0, 80, 40}, Color::red);
    auto* page1 = new LiteRect(box{0, 0, 60, 50}, Color::blue);
    tabs->addTab(title("one"), page0);  // 18 x 10 text, framed by 2: 22 x 14
    tabs->addTab(title("two"), page1);
    w->addChild(tabs);

    EXPECT_EQ(-1, tabs->getSelectedTab());
    // The page area is as large as the largest page in each axis, 80 x 50, even while no page is
    // shown. The bar sits on top of it from y 150, two tabs of 22 wide and 14 high, which makes
    // the whole pane 80 x 64.
    EXPECT_BOX({100, 100, 180, 150}, tabs->getPages()->getBounds());
    EXPECT_BOX({100, 150, 144, 164}, tabs->getTabBar()->getBounds());
    EXPECT_BOX({100, 100, 180, 164}, tabs->getBounds());
    EXPECT_BOX({122, 150, 144, 164}, tabs->getTab(1)->getBounds());
    EXPECT_EQ(nullptr, tabs->getTab(2));

    LiteWindow::Glut::display();
    EXPECT_EQ((PickList{w}), w->pick(box{110, 110, 112, 112})) << "no page before the first click";

    // The click needs both press and release. x 130 lies in the second tab, 122 to 144, and y 157
    // within the bar; glut_y converts the height because GLUT counts y from the top.
    LiteWindow::Glut::mouse(0, GLUT_DOWN, 130, glut_y(157));
    LiteWindow::Glut::mouse(0, GLUT_UP, 130, glut_y(157));
    EXPECT_EQ(1, tabs->getSelectedTab());
    LiteWindow::Glut::display();
    EXPECT_EQ((PickList{w, tabs, tabs->getPages(), page1}), w->pick(box{110, 110, 112, 112}));

    LiteWindow::Glut::mouse(0, GLUT_DOWN, 105, glut_y(157));
    LiteWindow::Glut::mouse(0, GLUT_UP, 105, glut_y(157));
    EXPECT_EQ(0, tabs->getSelectedTab());
}

TEST(LiteTabbed, RemovingATabKeepsShowingTheSamePage) {
    auto* tabs = new LiteTabbed();
    gc_vector<Lite*> pages;  // the only references once their tabs are gone
    for (int i = 0; i < 3; ++i) {
        pages.push_back(sized(10, 10));
        tabs->addTab(title("t" + std::to_string(i)), pages.back());
    }
    LiteButton* middle = tabs->getTab(1);
    tabs->setSelectedTab(2);
    tabs->removeTab(0);
    EXPECT_EQ(2, tabs->getTabCount());
    // The selection is an index, so removing a tab before it must lower it from 2 to 1 to keep the
    // same page in view.
    EXPECT_EQ(1, tabs->getSelectedTab());
    EXPECT_EQ(pages[2], tabs->getPages()->getChild(1));
    tabs->removeTab(1);
    EXPECT_EQ(-1, tabs->getSelectedTab()) << "the page shown is gone";
    tabs->removeTab(5);  // no tab there
    EXPECT_EQ(1, tabs->getTabCount());
    // The remaining title "t1" is 2 x 6 = 12 wide and framed by 2 on each side: a tab of 16 x 14
    // above a page of 10 x 10.
    EXPECT_BOX({0, 0, 16, 24}, tabs->getBounds());
    EXPECT_EQ(middle, tabs->getTab(0));
}

TEST(LiteTabbed, ATitleBecomesACentredLabelInABlackFrame) {
    auto* tabs = new LiteTabbed();
    tabs->addTab("title", sized(10, 10));
    LiteButton* tab = tabs->getTab(0);
    ASSERT_NE(nullptr, tab);
    // The button holds a frame and the frame holds the label. Each cast is asserted before use,
    // because the next lines dereference it.
    auto* frame = dynamic_cast<LiteFrame*>(tab->getContent());
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(Color::black, frame->getNormalColor());
    EXPECT_FLOAT_EQ(2, frame->getWidth());
    auto* text = dynamic_cast<LiteLabel*>(frame->getContent());
    ASSERT_NE(nullptr, text);
    EXPECT_EQ("title", text->getText());
    EXPECT_EQ(LiteLabel::AlignCenter, text->getAlignment());
    EXPECT_EQ(Color::black, text->getTextColor());
}

// ---- borders ------------------------------------------------------------------

TEST(Border, GrowsAndShrinksByItsWidthAndFadesToTransparent) {
    Border plain(3);
    EXPECT_EQ(Color::white, plain.getEdgeColor());
    EXPECT_EQ((Color{255, 255, 255, 0}), plain.getOuterColor());
    // The outer box moves every side out by 3 and the inner box moves it in by 3, so an area 10
    // wide becomes 16 or 4.
    EXPECT_BOX({-3, -3, 13, 13}, plain.outerBounds(box{0, 0, 10, 10}));
    EXPECT_BOX({3, 3, 7, 7}, plain.innerBounds(box{0, 0, 10, 10}));
    Border coloured(Color{10, 20, 30, 200}, 1);
    // The outer colour keeps the red, green and blue of the edge and sets alpha to 0, whatever the
    // edge's own alpha was, here 200. An outer colour passed in explicitly is used as it is.
    EXPECT_EQ((Color{10, 20, 30, 0}), coloured.getOuterColor());
    Border both(Color::red, Color::blue, 2);
    EXPECT_EQ(Color::blue, both.getOuterColor());
}

}  // namespace
}  // namespace lumara
