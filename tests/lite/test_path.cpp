#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fonts/Font.h"
#include "lite/InteractorManager.h"
#include "lite/LitePath.h"
#include "tests/lite/lite_helpers.h"
#include "tests/lite/window_fixture.h"
#include "tests/support/gl_context.h"
#include "tests/support/rooted.h"

namespace lumara {
namespace {

using testing_support::glut_y;
using testing_support::read_pixel;
using testing_support::test_window;
using testing_support::use_gl_window;

// Draws nothing; logs each string with its position and the current colour
// as r/g/b initials. Characters are 6 wide, lines 12 high (ascent 8).
class LogFont : public testing_support::FixedMetricsFont {
  public:
    LogFont() : FixedMetricsFont("log", 1, 3) {}
    void draw(std::string_view text, float x, float y) override {
        float c[4];
        glGetFloatv(GL_CURRENT_COLOR, c);
        const char* colour = c[0] > 0.5f ? "red" : c[2] > 0.5f ? "blue" : "black";
        log.push_back(std::string(text) + " " + std::to_string(static_cast<int>(x)) + "," +
                      std::to_string(static_cast<int>(y)) + " " + colour);
    }

    std::vector<std::string> log;
};

FieldComposite* event(float x, float y) {
    return testing_support::make_event(x, y);
}

struct Journal : BoundedRangeObserver {
    std::vector<std::string> log;
    void valueChanged(BoundedRangeObservable*) override { log.push_back("value"); }
    void rangeChanged(BoundedRangeObservable*) override { log.push_back("range"); }
};

// root(0) - usr(1) - local(2) - bin(3), and root - x(4).
struct PathFixture : testing_support::RootedTest {
    tree* t = new tree;
    column_of<std::string>* names = new column_of<std::string>("name");
    LogFont* font = new LogFont;

    void SetUp() override {
        names->set(0) = "root";
        names->set(t->add_node(0)) = "usr";
        names->set(t->add_node(1)) = "local";
        names->set(t->add_node(2)) = "bin";
        names->set(t->add_node(0)) = "x";
    }
};

TEST_F(PathFixture, SizeFromTheNamesAboveTheRoot) {
    auto* p = new LitePath(3, t, names, font);
    EXPECT_EQ(3, p->getDepth());
    EXPECT_FLOAT_EQ(30, p->getTextSize().width);  // "local"; "root" is not measured
    EXPECT_FLOAT_EQ(48, p->getTextSize().height);
    EXPECT_FLOAT_EQ(3, p->getMax());
    EXPECT_FLOAT_EQ(-1, p->getValue());

    p->setBounds({0, 0, 100, 100});
    EXPECT_EQ((Lite::Point{5, 5}), p->getPosition());
    EXPECT_EQ((box{0, 0, 40, 58}), p->getBounds());

    p->setNode(4);
    EXPECT_EQ(1, p->getDepth());
    EXPECT_FLOAT_EQ(6, p->getTextSize().width);
    EXPECT_FLOAT_EQ(24, p->getTextSize().height);

    // Nodes outside the tree show no path.
    p->setNode(99);
    EXPECT_EQ(0, p->getDepth());
    p->setNode(-2);
    EXPECT_EQ(0, p->getDepth());
}

TEST_F(PathFixture, PressDragAndReleaseChooseALevel) {
    auto* p = new LitePath(3, t, names, font);
    auto* journal = new Journal;
    p->addObserver(journal);
    p->setVisible(false);

    ASSERT_TRUE(p->press(event(100, 100)));  // the box's lower-left corner comes here
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ((Lite::Point{100, 100}), p->getPosition());
    EXPECT_EQ(0, p->getSelected());
    EXPECT_EQ(0, p->getSelectedNode());  // the bottom line is the root

    p->drag(event(110, 141));  // the top line
    EXPECT_EQ(3, p->getSelected());
    EXPECT_EQ(3, p->getSelectedNode());
    p->drag(event(110, 148));  // the top edge still belongs to the top line
    EXPECT_EQ(3, p->getSelectedNode());
    p->drag(event(110, 125));
    EXPECT_EQ(2, p->getSelectedNode());
    EXPECT_EQ((std::vector<std::string>{"value", "value", "value", "value"}), journal->log);

    p->release(event(110, 113));
    EXPECT_EQ(1, p->getSelectedNode());
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ("range", journal->log.back());
    EXPECT_EQ(1, std::count(journal->log.begin(), journal->log.end(), "range"));
}

TEST_F(PathFixture, BoxFollowsThePointerOnlyOnceEntered) {
    auto* p = new LitePath(3, t, names, font);
    p->setPosition({100, 100});
    // Never inside yet: outside means no level, and the box stays.
    EXPECT_EQ(-1, p->levelAt({50, 300}));
    EXPECT_EQ((Lite::Point{100, 100}), p->getPosition());

    auto* across = new Journal;
    p->getHorizontal()->addObserver(across);
    EXPECT_EQ(1, p->levelAt({115, 113}));
    EXPECT_FLOAT_EQ(0.5f, p->getHorizontal()->getValue());
    EXPECT_EQ(1u, across->log.size());

    // Past the top: the box moves up just enough, the level is the top one,
    // and the horizontal fraction is not told.
    EXPECT_EQ(3, p->levelAt({115, 200}));
    EXPECT_EQ((Lite::Point{100, 152}), p->getPosition());
    EXPECT_EQ(1u, across->log.size());
    // Past the left and bottom edges.
    EXPECT_EQ(0, p->levelAt({90, 140}));
    EXPECT_EQ((Lite::Point{90, 140}), p->getPosition());
}

TEST_F(PathFixture, MarkingKeepsTheMarkedLineInPlace) {
    auto* p = new LitePath(3, t, names, font);
    p->setPosition({0, 100});
    p->setMarked(2);  // line 2 was at 100 + 2 * 12 when line 0 was marked
    EXPECT_FLOAT_EQ(76, p->getPosition().y);
    p->setMarked(0);
    EXPECT_FLOAT_EQ(100, p->getPosition().y);
}

TEST_F(PathFixture, DrawsTheNodeOnTopAndTheRootAtTheBottom) {
    ASSERT_TRUE(use_gl_window());
    auto* p = new LitePath(3, t, names, font);
    ASSERT_TRUE(p->press(event(10.7f, 20.2f)));
    p->drag(event(20, 20.2f + 25));  // level 2: "local"
    p->setMarked(1);                 // "usr"; the box moves down one line
    p->render(nullptr);
    EXPECT_EQ((std::vector<std::string>{"bin 10,48 black", "local 10,36 red", "usr 10,24 blue",
                                        "root 10,12 black"}),
              font->log);
    // The text box is filled white, the border fades out around it.
    const auto inside = read_pixel(25, 30);
    EXPECT_EQ(255, inside[0]);
    EXPECT_EQ(255, inside[2]);
    const auto far = read_pixel(80, 30);
    EXPECT_EQ(0, far[0]);

    // While picking no text is drawn.
    font->log.clear();
    RenderContext picking;
    picking.picking = true;
    p->drawSelf(&picking);
    EXPECT_TRUE(font->log.empty());
}

TEST_F(PathFixture, TheRootAloneDrawsNothing) {
    ASSERT_TRUE(use_gl_window());
    auto* p = new LitePath(0, t, names, font);
    EXPECT_EQ(0, p->getDepth());
    EXPECT_FLOAT_EQ(0, p->getMax());
    ASSERT_TRUE(p->press(event(10, 10)));
    EXPECT_EQ(0, p->getSelected());
    EXPECT_EQ(0, p->getSelectedNode());
    p->render(nullptr);
    EXPECT_TRUE(font->log.empty());
    const auto pixel = read_pixel(10, 10);
    EXPECT_EQ(0, pixel[0]);
}

TEST_F(PathFixture, ChosenThroughTheManagers) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    auto* p = new LitePath(3, t, names, font);
    p->setPosition({190, 190});
    w->addChild(p);
    LiteWindow::Glut::display();

    LiteWindow::Glut::mouse(0, GLUT_DOWN, 200, glut_y(200));
    EXPECT_EQ(p, dynamic_cast<LitePath*>(w->getMouseManager()->getGrabbed()));
    EXPECT_EQ((Lite::Point{200, 200}), p->getPosition());
    LiteWindow::Glut::motion(205, glut_y(245));
    EXPECT_EQ(3, p->getSelected());
    LiteWindow::Glut::mouse(0, GLUT_UP, 205, glut_y(235));
    EXPECT_EQ(2, p->getSelectedNode());
    EXPECT_FALSE(p->isVisible());
}

}  // namespace
}  // namespace lumara
