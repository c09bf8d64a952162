/*
 * Builds small component trees and checks their geometry, container rules, repaint requests,
 * drawing order and picking. Local components either paint nothing or write each draw and layout
 * into a borrowed string log, so the tests can compare whole sequences. Geometry and container
 * tests touch the tree alone, while the render tests first ask for a GL window of a known size so
 * that pixels can be read back. The picking tests hang their tree under the test window, call
 * display() and only then pick, because a pick result is tied to the frame displayed last.
 */
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "lite/Lite.h"
#include "tests/lite/window_fixture.h"
#include "tests/support/gl_context.h"

namespace lumara {
namespace {

using testing_support::test_window;

// The simplest concrete component: a rectangle that paints nothing.
struct Plain : LiteBounded {
    // An explicit box is needed only where geometry matters; tests about indices take the default
    // one.
    explicit Plain(box b = {}) : LiteBounded(b) {}
    Lite* clone() const override { return new Plain(bounds); }
};

// A rectangle that paints itself in a colour and logs what happens to it.
class Patch : public LiteBounded {
  public:
    // With the default null log the patch paints but records nothing. The vector is not owned: it
    // has to outlive each draw and layout of the patch and of its clones, which receive the same
    // pointer.
    Patch(box b, std::string tag = "", std::vector<std::string>* log = nullptr)
        : LiteBounded(b), tag(std::move(tag)), log(log) {}
    Lite* clone() const override { return new Patch(bounds, tag, log); }
    void drawSelf(const RenderContext*) override {
        if (log) log->push_back("draw " + tag);
        // Full white lets a test tell painted from unpainted by the red channel alone, 255 against
        // 0.
        glColor4ub(255, 255, 255, 255);
        glRectf(bounds.xmin, bounds.ymin, bounds.xmax, bounds.ymax);
    }
    void doLayout() override {
        if (log) log->push_back("layout " + tag);
    }
    std::string tag;
    std::vector<std::string>* log;
};

// A group that paints nothing and only records when it is drawn and laid out. Unlike Patch it uses
// the log without a null check, so it must be given one.
class LoggingGroup : public LiteGroup {
  public:
    LoggingGroup(std::string tag, std::vector<std::string>* log) : tag(std::move(tag)), log(log) {}
    void drawSelf(const RenderContext*) override { log->push_back("draw " + tag); }
    void doLayout() override {
        log->push_back("layout " + tag);
        // The entry is written before the base layout runs, so whatever that call logs further
        // down the tree comes after the group's own line.
        LiteGroup::doLayout();
    }
    std::string tag;
    std::vector<std::string>* log;
};

// Passes only if f throws std::overflow_error with exactly this text. An exception of another type
// is not caught here and leaves through the calling test.
void expect_not_a_container(const std::function<void()>& f) {
    try {
        f();
        ADD_FAILURE() << "no overflow_error";
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ("Lite is not a container", e.what());
    }
}

TEST(LiteGeometry, EdgesCountForPointsButNotForIntersections) {
    auto* c = new Plain(box{10, 20, 30, 40});
    struct Case {
        Lite::Point p;
        bool inside;
    };
    // Both corners count as inside, while a miss of 0.1 beyond xmin 10 or ymax 40 is already
    // outside, so the edges themselves belong to the rectangle.
    for (Case k : {Case{{10, 20}, true}, Case{{30, 40}, true}, Case{{20, 30}, true},
                   Case{{9.9f, 30}, false}, Case{{20, 40.1f}, false}})
        EXPECT_EQ(k.inside, c->containsPoint(k.p)) << k.p.x << "," << k.p.y;

    // Rectangles sharing one edge (left, right, bottom, top) or a corner.
    for (box o : {box{0, 25, 10, 35}, box{30, 25, 50, 35}, box{15, 0, 25, 20}, box{15, 40, 25, 60},
                  box{0, 0, 10, 20}})
        EXPECT_FALSE(c->intersects(o)) << o.xmin << "," << o.ymin;
    // The overlap is the unit square 29..30 by 39..40. Having an area, it counts, unlike the
    // shared edges and the shared corner above.
    EXPECT_TRUE(c->intersects(box{29, 39, 50, 50}));
    // A rectangle contains itself, so containment includes the edges here too; half a unit beyond
    // xmax is enough to lose it.
    EXPECT_TRUE(c->contains(box{10, 20, 30, 40}));
    EXPECT_FALSE(c->contains(box{10, 20, 30.5f, 40}));
}

TEST(LiteGeometry, SizeKeepsTheLowerLeftCornerAndTranslateMoves) {
    auto* c = new Plain(box{10, 20, 30, 40});
    EXPECT_EQ((Lite::Size{20, 20}), c->getSize());
    // Resizing computes the upper right corner from the unchanged lower left one: 10 + 5 = 15 and
    // 20 + 7 = 27.
    c->setSize({5, 7});
    EXPECT_EQ((box{10, 20, 15, 27}), c->getBounds());
    c->translate({-10, 5});
    EXPECT_EQ((box{0, 25, 5, 32}), c->getBounds());
    // setPosition gives the new lower left corner, not an offset, and keeps the 5 by 7 size: 100 +
    // 5 = 105 and 200 + 7 = 207.
    c->setPosition({100, 200});
    EXPECT_EQ((box{100, 200, 105, 207}), c->getBounds());
}

TEST(LiteGroup, BoundsFollowTheChildrenUnlessFixed) {
    auto* g = new LiteGroup();
    EXPECT_EQ(box{}, g->getBounds());
    g->addChild(new Plain(box{10, 10, 20, 20}));
    EXPECT_EQ((box{10, 10, 20, 20}), g->getBounds());
    g->addChild(new Plain(box{-5, 15, 12, 40}));
    // The union takes the smallest minima and the largest maxima: x from min(10, -5) to max(20,
    // 12), y from min(10, 15) to max(20, 40).
    EXPECT_EQ((box{-5, 10, 20, 40}), g->getBounds());
    // Removal has to shrink the bounds again. Only the second child is left, so its own box is the
    // answer.
    g->removeChildAt(0);
    EXPECT_EQ((box{-5, 15, 12, 40}), g->getBounds());
    g->removeAllChildren();
    EXPECT_EQ(box{}, g->getBounds());

    // A group built with a box keeps that box whatever its children cover. Once the bounds are no
    // longer fixed, the children already present decide them, without another addChild.
    auto* fixed = new LiteGroup(box{0, 0, 5, 5});
    fixed->addChild(new Plain(box{10, 10, 20, 20}));
    EXPECT_EQ((box{0, 0, 5, 5}), fixed->getBounds());
    fixed->setFixedBounds(false);
    EXPECT_EQ((box{10, 10, 20, 20}), fixed->getBounds());
}

TEST(LiteGroup, OutOfRangeIndicesAreIgnored) {
    auto* g = new LiteGroup();
    auto* a = new Plain();
    auto* b = new Plain();
    auto* c = new Plain();
    g->addChild(a);
    g->insertChild(1, b);  // at count: appends
    g->insertChild(3, c);  // count + 1: nothing
    g->insertChild(-1, c);
    // Neither refused insertion has put c into the group, which is why c can still be inserted
    // below without appearing twice.
    ASSERT_EQ(2, g->getChildCount());
    // Inserting at the front shifts the others up by one: a moves from 0 to 1 and b from 1 to 2.
    g->insertChild(0, c);
    EXPECT_EQ(c, g->getChild(0));
    EXPECT_EQ(a, g->getChild(1));
    EXPECT_EQ(b, g->getChild(2));
    EXPECT_EQ(nullptr, g->getChild(3));
    EXPECT_EQ(nullptr, g->getChild(-1));
    // Index 3 equals the count here. insertChild takes that as an append, but setChild replaces
    // existing children only and leaves the group alone.
    g->setChild(3, a);
    g->removeChildAt(3);
    g->removeChildAt(-1);
    EXPECT_EQ(3, g->getChildCount());
    EXPECT_EQ(2, g->indexOf(b));
    g->removeChild(a);
    EXPECT_EQ(-1, g->indexOf(a));
    g->removeChild(a);  // absent: nothing
    EXPECT_EQ(2, g->getChildCount());
    // Iteration has to give the same order as the indices: after a is gone, c is at 0 and b at 1.
    std::vector<Lite*> seq(g->childrenBegin(), g->childrenEnd());
    EXPECT_EQ((std::vector<Lite*>{c, b}), seq);
}

TEST(LiteGroup, SetPositionMovesEveryChildBySameDelta) {
    auto* inner = new LiteGroup();
    inner->addChild(new Plain(box{20, 20, 30, 30}));
    auto* g = new LiteGroup();
    g->addChild(new Plain(box{10, 10, 15, 15}));
    g->addChild(inner);
    // The group covers (10, 10, 30, 30), so its corner moves by (-10, +90). The nested leaf gets
    // the same offset once: 20 - 10 = 10 and 20 + 90 = 110. Had the inner group been placed at the
    // new position instead, the children would lose their relative places.
    g->setPosition({0, 100});
    EXPECT_EQ((box{0, 100, 20, 120}), g->getBounds());
    EXPECT_EQ((box{0, 100, 5, 105}), g->getChild(0)->getBounds());
    EXPECT_EQ((box{10, 110, 20, 120}), inner->getChild(0)->getBounds());
}

TEST(LiteGroup, CloneIsDeepAndGetChildAtPathFollowsIndices) {
    auto* leaf = new Plain(box{1, 2, 3, 4});
    auto* inner = new LiteGroup();
    inner->addChild(new Plain(box{0, 0, 1, 1}));
    inner->addChild(leaf);
    auto* g = new LiteGroup();
    g->addChild(inner);
    // Each path element picks a child of the component reached so far: 0 leads to inner, then 1 to
    // leaf. An empty path stays at the start.
    EXPECT_EQ(leaf, g->getChildAtPath({0, 1}));
    EXPECT_EQ(g, g->getChildAtPath({}));
    // The lookup stops with null at the missing index 2; the 0 after it must not be followed from
    // there.
    EXPECT_EQ(nullptr, g->getChildAtPath({0, 2, 0}));
    EXPECT_EQ(nullptr, g->getChildAtPath({1}));

    Lite* copy = g->clone();
    Lite* copied_leaf = copy->getChildAtPath({0, 1});
    ASSERT_NE(nullptr, copied_leaf);
    EXPECT_NE(leaf, copied_leaf);
    EXPECT_EQ(leaf->getBounds(), copied_leaf->getBounds());
    // Moving the copied leaf shows that the two trees share no leaf: a shared one would take the
    // original along.
    copied_leaf->setPosition({50, 50});
    EXPECT_EQ((box{1, 2, 3, 4}), leaf->getBounds());
}

TEST(LiteContainers, ComponentsWithoutChildrenRefuseThem) {
    auto* b = new Plain();
    auto* other = new Plain();
    expect_not_a_container([&] { b->addChild(other); });
    // Index 0 would be the append position of an empty group, but a component without children
    // refuses it as well.
    expect_not_a_container([&] { b->insertChild(0, other); });
    expect_not_a_container([&] { b->setChild(0, other); });
    expect_not_a_container([&] { b->removeChildAt(0); });
    // Questions about children are answered as for an empty container, so code that walks a tree
    // needs no special case for leaves.
    EXPECT_EQ(0, b->getChildCount());
    EXPECT_EQ(b->childrenBegin(), b->childrenEnd());
    b->removeAllChildren();  // nothing to remove: no error
}

TEST(LiteProxy, HoldsAtMostOneChildAndForwardsGeometry) {
    auto* content = new Plain(box{10, 10, 20, 30});
    auto* p = new LiteProxy(content);
    EXPECT_EQ(1, p->getChildCount());
    EXPECT_EQ(content, p->getChild(0));
    EXPECT_EQ(nullptr, p->getChild(1));
    EXPECT_EQ(0, p->indexOf(content));
    EXPECT_EQ(1, p->childrenEnd() - p->childrenBegin());
    // The only place is taken, so a further child is refused by an exception, and so is index 1,
    // which the proxy does not have.
    expect_not_a_container([&] { p->addChild(new Plain()); });
    expect_not_a_container([&] { p->insertChild(0, new Plain()); });
    expect_not_a_container([&] { p->setChild(1, new Plain()); });
    expect_not_a_container([&] { p->removeChildAt(1); });

    // The proxy has no geometry of its own here: moving it moves the content, whose box is what
    // the test reads.
    p->translate({5, 5});
    EXPECT_EQ((box{15, 15, 25, 35}), content->getBounds());
    // Resizing goes through to the content too and keeps its lower left corner: 15 + 1 = 16 and 15
    // + 2 = 17.
    p->setSize({1, 2});
    EXPECT_EQ((box{15, 15, 16, 17}), p->getBounds());
    EXPECT_TRUE(p->containsPoint({16, 17}));

    p->removeAllChildren();
    EXPECT_EQ(0, p->getChildCount());
    EXPECT_EQ(p->childrenBegin(), p->childrenEnd());
    EXPECT_EQ(box{}, p->getBounds());
    // Without content there is nothing to hit, not even at the origin.
    EXPECT_FALSE(p->containsPoint({0, 0}));
    // An emptied proxy still has index 0 only; inserting there fills it again.
    expect_not_a_container([&] { p->insertChild(1, content); });
    p->insertChild(0, content);
    EXPECT_EQ(content, p->getContent());
    p->removeChild(content);
    EXPECT_EQ(nullptr, p->getContent());

    auto* bg = new LiteBackground(new Plain(box{0, 0, 4, 4}), Color{1, 2, 3, 4});
    // The clone has to keep the derived type and the colour, and hold its own copy of the content.
    auto* copy = dynamic_cast<LiteBackground*>(bg->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ((Color{1, 2, 3, 4}), copy->getColor());
    EXPECT_NE(bg->getContent(), copy->getContent());
    EXPECT_EQ((box{0, 0, 4, 4}), copy->getBounds());
}

// Components do not know their window: a repaint anywhere in the tree goes
// to the hook the window sets, and without a hook it asks nobody.
TEST(LiteRepaint, ReachesTheWindowsHookFromAnyComponent) {
    // The hook is shared by all components, so the current one is kept and put back at the end;
    // otherwise later tests would run with this test's hook or with none.
    const Lite::RepaintHook windows = Lite::getRepaintHook();
    static int asked;
    // A static is initialised only once per process, so it is reset here for repeated runs. Being
    // static, it can be used by the lambda without a capture.
    asked = 0;
    Lite::setRepaintHook([] { ++asked; });
    auto* leaf = new Plain(box{0, 0, 4, 4});
    auto* group = new LiteGroup();
    group->addChild(new LiteProxy(leaf));
    leaf->repaint();
    group->repaint();
    group->getChild(0)->repaint();
    // One call for each repaint, whether it comes from the leaf two levels down, the group or the
    // proxy. A request passed on through the parents and counted again would give more than 3.
    EXPECT_EQ(3, asked);

    Lite::setRepaintHook(nullptr);
    leaf->repaint();
    EXPECT_EQ(3, asked);
    Lite::setRepaintHook(windows);
}

TEST(LiteRender, DrawsSelfBeforeChildrenAndSkipsInvisibleSubtrees) {
    std::vector<std::string> log;
    auto* root = new LoggingGroup("root", &log);
    auto* a = new LoggingGroup("a", &log);
    a->addChild(new Patch(box{0, 0, 1, 1}, "a0", &log));
    auto* hidden = new LoggingGroup("hidden", &log);
    hidden->addChild(new Patch(box{4, 4, 5, 5}, "h0", &log));
    hidden->setVisible(false);
    root->addChild(a);
    root->addChild(hidden);
    root->addChild(new Patch(box{0, 0, 1, 1}, "b", &log));
    ASSERT_TRUE(testing_support::use_gl_window(64, 64));
    RenderContext context{false};
    root->render(&context);
    // Each component comes before its own children, and a subtree is finished before the next
    // sibling starts. Hiding the group also leaves out its patch, although the patch itself is
    // visible.
    EXPECT_EQ((std::vector<std::string>{"draw root", "draw a", "draw a0", "draw b"}), log);
    EXPECT_EQ(255, testing_support::read_pixel(0, 0)[0]);
    // h0 covers this pixel and would have turned it white, so black confirms on screen what the
    // log says.
    EXPECT_EQ(0, testing_support::read_pixel(4, 4)[0]);

    log.clear();
    // Layout, unlike drawing, does not skip invisible subtrees: hidden and h0 are laid out in
    // their place between a0 and b.
    root->validate();
    EXPECT_EQ((std::vector<std::string>{"layout root", "layout a", "layout a0", "layout hidden",
                                        "layout h0", "layout b"}),
              log);
}

// A transparent background shows nothing on screen.
TEST(LiteRender, TransparentBackgroundIsNotPainted) {
    ASSERT_TRUE(testing_support::use_gl_window(64, 64));
    // The content paints nothing, so any colour found at these pixels can only come from the
    // background behind it.
    auto* empty = new Plain(box{0, 0, 32, 32});
    auto* clear = new LiteBackground(empty, Color{255, 0, 0, 0});
    // Same colour with alpha 255, as the counterpart: it shows that the black pixel is due to the
    // alpha and not to backgrounds never being painted.
    auto* red = new LiteBackground(new Plain(box{32, 32, 64, 64}), Color{255, 0, 0, 255});
    RenderContext context{false};
    clear->render(&context);
    red->render(&context);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), testing_support::read_pixel(10, 10));
    EXPECT_EQ(255, testing_support::read_pixel(40, 40)[0]);
}

// ---- picking through the window ---------------------------------------------

struct PickScene {
    LiteWindow* window;
    LiteGroup* panel;    // window child 0
    LiteBackground* bg;  // panel child 0: transparent, over (100..300, 100..300)
    Patch* inner;        // panel child 1, (150..200, 150..200)
    LiteGroup* hidden;   // panel child 2, invisible, same place as inner
    Patch* hiddenPatch;
    Patch* elsewhere;  // window child 1, (400..450, 400..450)
};

// Builds the tree the picking tests share. The order of the addChild calls is the drawing order
// and so the order expected in the pick lists. It ends with a display, so a caller can pick at
// once, but after changing the tree has to display again.
PickScene make_scene(LiteWindow* w) {
    PickScene s{};
    s.window = w;
    s.panel = new LiteGroup();
    // A transparent background over content that paints nothing itself.
    s.bg = new LiteBackground(new Plain(box{100, 100, 300, 300}), Color{0, 0, 0, 0});
    s.inner = new Patch(box{150, 150, 200, 200}, "inner");
    s.hidden = new LiteGroup();
    s.hiddenPatch = new Patch(box{150, 150, 200, 200}, "hidden");
    s.hidden->addChild(s.hiddenPatch);
    s.hidden->setVisible(false);
    s.panel->addChild(s.bg);
    s.panel->addChild(s.inner);
    s.panel->addChild(s.hidden);
    s.elsewhere = new Patch(box{400, 400, 450, 450}, "elsewhere");
    w->addChild(s.panel);
    w->addChild(s.elsewhere);
    LiteWindow::Glut::display();
    return s;
}

TEST(LitePick, ListsOuterToInnerInDrawingOrder) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    PickScene s = make_scene(w);

    // The small rectangle around (175, 175) lies within both bg and inner. The panel is listed
    // because it is on the way to them.
    PickList hit = w->pick(box{174, 174, 176, 176});
    EXPECT_EQ((PickList{w, s.panel, s.bg, s.inner}), hit)
        << "the transparent background is hit, the invisible group is not";

    PickList content = w->pick(box{110, 110, 112, 112});
    EXPECT_EQ((PickList{w, s.panel, s.bg}), content);

    // The panel is absent here: a group is listed only when something below it is hit.
    EXPECT_EQ((PickList{w, s.elsewhere}), w->pick(box{420, 420, 422, 422}));
    // The window is in the list even where no component is.
    EXPECT_EQ((PickList{w}), w->pick(box{350, 350, 352, 352}));

    // A rectangle over both subtrees lists them in drawing order.
    PickList wide = w->pick(box{190, 190, 410, 410});
    // The rectangle overlaps inner in 190..200 and elsewhere in 400..410. The window leads to both
    // subtrees but is listed once.
    EXPECT_EQ((PickList{w, s.panel, s.bg, s.inner, s.elsewhere}), wide);

    s.hidden->setVisible(true);
    // The change of visibility needs a new frame before it can show in a pick. The hidden group
    // was added last, so it comes after inner.
    LiteWindow::Glut::display();
    EXPECT_EQ((PickList{w, s.panel, s.bg, s.inner, s.hidden, s.hiddenPatch}),
              w->pick(box{174, 174, 176, 176}));
}

TEST(LitePick, ReusesTheResultWithinOneFrameOnly) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    PickScene s = make_scene(w);
    const box r{420, 420, 422, 422};
    EXPECT_EQ((PickList{w, s.elsewhere}), w->pick(r));
    // No display follows, so the pick for the same rectangle still answers from the stored result,
    // although the patch is now invisible.
    s.elsewhere->setVisible(false);
    EXPECT_EQ((PickList{w, s.elsewhere}), w->pick(r)) << "same frame, same rectangle";
    LiteWindow::Glut::display();
    EXPECT_EQ((PickList{w}), w->pick(r)) << "a new frame";
    s.elsewhere->setVisible(true);
    // Only xmax differs, 423 instead of 422. That is enough for a new pick, which sees the patch
    // again without a display in between.
    EXPECT_EQ((PickList{w, s.elsewhere}), w->pick(box{420, 420, 423, 422})) << "another rectangle";
}

TEST(LitePick, OverflowingTheSelectionBufferKeepsTheHitsThatFit) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    auto* g = new LiteGroup();
    // At 6 entries a patch, 400 patches need 2400, well over the 1024 available, so the buffer is
    // sure to overflow.
    for (int i = 0; i < 400; ++i) g->addChild(new Patch(box{0, 0, 10, 10}));
    w->addChild(g);
    LiteWindow::Glut::display();
    PickList hit = w->pick(box{4, 4, 6, 6});
    // Each record of a patch takes 3 + 3 names; at most 1024 / 6 fit.
    ASSERT_GT(hit.size(), 100u);
    // 1024 / 6 gives at most 170 patches; with the window and the group the list stays below 200.
    EXPECT_LT(hit.size(), 200u);
    EXPECT_EQ(w, hit[0]);
    EXPECT_EQ(g, hit[1]);
    // The hits that are kept are those drawn first, still in order, so the start of the list can
    // be relied on after an overflow.
    EXPECT_EQ(g->getChild(0), hit[2]);
    EXPECT_EQ(g->getChild(1), hit[3]);
}

}  // namespace
}  // namespace lumara
