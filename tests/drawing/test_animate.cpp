#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "drawing/Animate.h"
#include "drawing/ColorRamp.h"
#include "drawing/FastDrawer.h"
#include "drawing/LayoutVisu.h"
#include "tests/drawing/drawing_fixtures.h"
#include "tests/drawing/gl_fixtures.h"
#include "tests/support/gl_context.h"
#include "tests/support/rooted.h"

namespace lumara {
namespace {

using testing_support::near;
using testing_support::read_pixel;
using testing_support::sameBox;
using testing_support::WeightedTree;

// Remembers the parameters it was stepped with.
struct RecordingAnimate : Animate {
    std::vector<float> steps;
    void step(float t) override { steps.push_back(t); }
};

TEST(AnimateCompose, SplitMapsEachHalfOntoItsAnimation) {
    struct Case {
        float split, t;
        bool second;
        float expected;
    };
    const Case cases[] = {
        {0.5f, 0.0f, false, 0.0f},   {0.5f, 0.25f, false, 0.5f}, {0.5f, 0.5f, true, 0.0f},
        {0.5f, 0.75f, true, 0.5f},   {0.5f, 1.0f, true, 1.0f},   {0.25f, 0.125f, false, 0.5f},
        {0.25f, 0.625f, true, 0.5f}, {1.0f, 0.5f, false, 0.5f},  {1.0f, 1.0f, true, 1.0f},
    };
    for (const Case& c : cases) {
        auto* first = new RecordingAnimate;
        auto* second = new RecordingAnimate;
        AnimateCompose compose(first, second, c.split);
        compose.step(c.t);
        RecordingAnimate* stepped = c.second ? second : first;
        RecordingAnimate* idle = c.second ? first : second;
        SCOPED_TRACE(::testing::Message() << "split " << c.split << ", t " << c.t);
        ASSERT_EQ(stepped->steps.size(), 1u);
        EXPECT_FLOAT_EQ(stepped->steps[0], c.expected);
        EXPECT_TRUE(idle->steps.empty());
    }
}

struct RecordingLayout : LayoutVisu {
    std::vector<float> blends;
    int draw(float blend) override {
        blends.push_back(blend);
        return 0;
    }
    int pick(float) override { return 0; }
    void computeBoxList(float, std::vector<box>&, unsigned) override {}
};

struct CountingTarget : AnimationTarget {
    int applied = 0;
    void applyTarget() override { ++applied; }
};

TEST(AnimateVisu, DrawsFromOldToNewSizesThenAppliesTheTarget) {
    auto* layout = new RecordingLayout;
    auto* target = new CountingTarget;
    AnimateVisu visu(layout, target);
    visu.step(0);
    visu.step(0.5f);
    visu.step(0.9f);
    EXPECT_EQ(target->applied, 0);
    ASSERT_EQ(layout->blends.size(), 3u);
    EXPECT_FLOAT_EQ(layout->blends[0], 1.0f);
    EXPECT_FLOAT_EQ(layout->blends[1], 0.5f);
    EXPECT_NEAR(layout->blends[2], 0.1f, 1e-6);
    visu.step(1);
    EXPECT_EQ(target->applied, 1);
    EXPECT_EQ(layout->blends.size(), 3u);  // no drawing at the end
}

TEST(AnimateBoxList, ListsStartEmptyAndResetClearsThem) {
    AnimateBoxList a(3);
    a.reset();
    EXPECT_EQ(a.getStartBoxes(), std::vector<box>(3));
    EXPECT_EQ(a.getEndBoxes(), std::vector<box>(3));
    EXPECT_EQ(a.getTextureBoxes(), std::vector<box>(3));
    a.setStartBoxes({{1, 2, 3, 4}, {5, 6, 7, 8}, {}, {1, 1, 2, 2}});
    a.setEndBoxes({{1, 2, 3, 4}});
    a.setTexture(7);
    EXPECT_EQ(a.getStartBoxes().size(), 4u);
    a.swapBoxes();
    EXPECT_EQ(a.getStartBoxes(), (std::vector<box>{{1, 2, 3, 4}}));
    EXPECT_EQ(a.getEndBoxes()[1], (box{5, 6, 7, 8}));
    a.reset();
    EXPECT_EQ(a.getStartBoxes(), std::vector<box>(3)) << "never shorter than the node count";
    EXPECT_EQ(a.getEndBoxes(), std::vector<box>(4));
    EXPECT_EQ(a.getTexture(), 0u);
}

TEST(AnimateBoxList, PrepareFillsMissingBoxesAndMapsStartsIntoTheArea) {
    AnimateBoxList a(2);
    a.setStartBoxes({
        {10, 20, 60, 120},  // in both pictures
        {},                 // new: grows from its new centre
        {10, 20, 30, 40},   // gone: shrinks to its old centre
        {},                 // in neither
        {110, 220, 160, 320},
    });
    a.setEndBoxes({{0, 0, 5, 5}, {20, 40, 60, 80}, {}, {}, {1, 2, 3, 4}});
    a.prepare({10, 20, 110, 220});

    const std::vector<box>& s = a.getStartBoxes();
    const std::vector<box>& e = a.getEndBoxes();
    const std::vector<box>& tex = a.getTextureBoxes();
    ASSERT_EQ(tex.size(), 5u);  // grown to the start list
    EXPECT_EQ(s[0], (box{10, 20, 60, 120}));
    EXPECT_EQ(e[0], (box{0, 0, 5, 5}));
    EXPECT_TRUE(sameBox(tex[0], {0, 0, 0.5f, 0.5f}));

    EXPECT_EQ(s[1], (box{40, 60, 40, 60}));
    EXPECT_TRUE(tex[1].empty());  // nothing of the old picture to carry

    EXPECT_EQ(e[2], (box{20, 30, 20, 30}));
    EXPECT_TRUE(sameBox(tex[2], {0, 0, 0.2f, 0.1f}));

    EXPECT_TRUE(s[3].empty());
    EXPECT_TRUE(e[3].empty());
    EXPECT_TRUE(tex[3].empty());

    EXPECT_TRUE(sameBox(tex[4], {1, 1, 1.5f, 1.5f}));  // outside the area: beyond 1

    // A start list shorter than the texture list cuts the texture list.
    a.setStartBoxes({{10, 20, 60, 120}});
    a.prepare({10, 20, 110, 220});
    EXPECT_EQ(a.getTextureBoxes().size(), 1u);
}

TEST(AnimateBoxList, AreaWithoutExtentMapsNothing) {
    AnimateBoxList a(1);
    a.setStartBoxes({{10, 20, 60, 120}});
    a.setEndBoxes({{}});
    a.setTextureBoxes({{0, 0, 1, 1}});
    a.prepare({10, 20, 10, 220});
    EXPECT_TRUE(a.getTextureBoxes()[0].empty());
    EXPECT_EQ(a.getEndBoxes()[0], (box{35, 70, 35, 70}));  // still filled in
}

// The drawing tests: room for node depths along z, no fog.
// Four leaves under the root: a and c of colour 0 (red), b of colour 1
// (blue), d filtered. Drawn over black at half alpha, red reads 128.
struct AnimateTreeDrawing : testing_support::RootedTest {
    WeightedTree w;
    column_of<float>* color = new column_of<float>("color");
    FastDrawer* drawer = nullptr;
    AnimateTree* anim = nullptr;
    unsigned a = 0, b = 0, c = 0, d = 0;

    void SetUp() override {
        w.t->add_column(color);
        std::vector<unsigned> n = w.fan(4, {1, 1, 1, 1});
        a = n[0], b = n[1], c = n[2], d = n[3];
        color->set(0) = 0;
        color->set(a) = 0;
        color->set(b) = 1;
        color->set(c) = 0;
        color->set(d) = 0;
        w.filter->set(d) = 1;
        drawer = new FastDrawer(*w.t, color, 32768);
        ASSERT_TRUE(testing_support::treemap_window(256, 256));
        drawer->setRamp({rampColor(255, 0, 0), rampColor(0, 0, 255)});
        drawer->setColorRange(0, 1);
        anim = new AnimateTree(w.t->node_count(), *w.t, drawer);
        anim->reset();
        std::vector<box>& s = anim->getStartBoxes();
        std::vector<box>& e = anim->getEndBoxes();
        e[a] = {20, 20, 60, 60};                               // grows
        s[b] = {100, 20, 140, 60};                             // shrinks
        s[c] = {0, 100, 40, 140}, e[c] = {80, 100, 120, 140};  // moves
        s[d] = {150, 150, 200, 200}, e[d] = {150, 150, 200, 200};
    }
    // Queued rendering must not be left to the GL library's exit handlers.
    void TearDown() override { glFinish(); }
    void clear() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

TEST_F(AnimateTreeDrawing, ColourModeGrowsShrinksAndMovesHalfTransparent) {
    GLfloat oldFog[2] = {0, 1};
    glGetFloatv(GL_FOG_START, &oldFog[0]);
    glGetFloatv(GL_FOG_END, &oldFog[1]);
    glFogi(GL_FOG_START, 2);
    glFogi(GL_FOG_END, 7);
    anim->step(0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(near(read_pixel(40, 40), 0, 0, 0, 0));  // a has no size yet
    EXPECT_TRUE(near(read_pixel(105, 25), 0, 0, 128, 2));
    EXPECT_TRUE(near(read_pixel(5, 105), 128, 0, 0, 2));
    EXPECT_TRUE(near(read_pixel(175, 175), 0, 0, 0, 0));  // filtered

    clear();
    anim->step(0.5f);
    // a: {30, 30, 50, 50} around its centre.
    EXPECT_TRUE(near(read_pixel(31, 31), 128, 0, 0, 2));
    EXPECT_TRUE(near(read_pixel(49, 49), 128, 0, 0, 2));
    EXPECT_TRUE(near(read_pixel(28, 40), 0, 0, 0, 0));
    EXPECT_TRUE(near(read_pixel(51, 40), 0, 0, 0, 0));
    // b: {110, 30, 130, 50}.
    EXPECT_TRUE(near(read_pixel(111, 31), 0, 0, 128, 2));
    EXPECT_TRUE(near(read_pixel(105, 40), 0, 0, 0, 0));
    EXPECT_TRUE(near(read_pixel(131, 40), 0, 0, 0, 0));
    // c: {40, 100, 80, 140}.
    EXPECT_TRUE(near(read_pixel(41, 120), 128, 0, 0, 2));
    EXPECT_TRUE(near(read_pixel(79, 120), 128, 0, 0, 2));
    EXPECT_TRUE(near(read_pixel(38, 120), 0, 0, 0, 0));
    EXPECT_TRUE(near(read_pixel(81, 120), 0, 0, 0, 0));
    EXPECT_TRUE(near(read_pixel(175, 175), 0, 0, 0, 0));

    // Blending, the fog range and the matrix are given back.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint fog[2] = {0, 0};
    glGetIntegerv(GL_FOG_START, &fog[0]);
    glGetIntegerv(GL_FOG_END, &fog[1]);
    EXPECT_EQ(fog[0], 2);
    EXPECT_EQ(fog[1], 7);
    glFogf(GL_FOG_START, oldFog[0]);
    glFogf(GL_FOG_END, oldFog[1]);
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(m[10], 1.0f);
}

TEST_F(AnimateTreeDrawing, NearTheEndTheShrinkingNodeIsAlmostGone) {
    anim->step(0.95f);
    // b: {119, 39, 121, 41}.
    EXPECT_TRUE(near(read_pixel(120, 40), 0, 0, 128, 2));
    EXPECT_TRUE(near(read_pixel(117, 40), 0, 0, 0, 0));
    EXPECT_TRUE(near(read_pixel(40, 40), 128, 0, 0, 2));  // a nearly full
    EXPECT_TRUE(near(read_pixel(21, 21), 128, 0, 0, 2));
}

// A 2 x 2 texture: red, green along the bottom row, blue, white above.
GLuint quadrantTexture() {
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

TEST_F(AnimateTreeDrawing, TextureModeCarriesPiecesOfTheOldPicture) {
    const GLuint texture = quadrantTexture();
    anim->reset();
    std::vector<box>& s = anim->getStartBoxes();
    std::vector<box>& e = anim->getEndBoxes();
    // The old picture covered {0, 0, 100, 100}. a carried the lower-left
    // quarter (red), b the upper-right (white); c is new.
    s[a] = {0, 0, 50, 50}, e[a] = {100, 100, 150, 150};
    s[b] = {50, 50, 100, 100}, e[b] = {150, 0, 250, 100};
    e[c] = {0, 150, 50, 200};
    anim->prepare({0, 0, 100, 100});
    anim->setTexture(texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

    anim->step(0.5f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // a at {50, 50, 100, 100}, 0.6 of red; b at {100, 25, 175, 100}, of white.
    EXPECT_TRUE(near(read_pixel(51, 51), 153, 0, 0));
    EXPECT_TRUE(near(read_pixel(99, 60), 153, 0, 0));
    EXPECT_TRUE(near(read_pixel(48, 60), 0, 0, 0, 0));
    EXPECT_TRUE(near(read_pixel(101, 26), 153, 153, 153));
    EXPECT_TRUE(near(read_pixel(174, 99), 153, 153, 153));
    EXPECT_TRUE(near(read_pixel(176, 60), 0, 0, 0, 0));
    // The new node is not drawn, neither where it grows nor as a ramp box.
    EXPECT_TRUE(near(read_pixel(25, 175), 0, 0, 0, 0));

    // The state the treemap's own drawing relies on is given back.
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_REPLACE);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    glDeleteTextures(1, &texture);
}

TEST_F(AnimateTreeDrawing, TextureBoxesMapWhereThePieceComesFrom) {
    const GLuint texture = quadrantTexture();
    anim->reset();
    // The old picture covered {100, 100, 200, 200}; a's piece is its upper
    // left quarter (blue), shown still.
    anim->getStartBoxes()[a] = {100, 150, 150, 200};
    anim->getEndBoxes()[a] = {0, 0, 40, 40};
    anim->prepare({100, 100, 200, 200});
    anim->setTexture(texture);
    anim->step(0);
    EXPECT_TRUE(near(read_pixel(101, 151), 0, 0, 153));
    EXPECT_TRUE(near(read_pixel(149, 199), 0, 0, 153));
    EXPECT_TRUE(near(read_pixel(151, 175), 0, 0, 0, 0));
    glDeleteTextures(1, &texture);
}

}  // namespace
}  // namespace lumara
