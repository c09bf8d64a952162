// The font registry, its creator chain, the shared system font and the GLUT
// fonts, without drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fonts/Font.h"
#include "fonts/FontFT.h"
#include "fonts/FontGlut.h"
#include "fonts/FontSystem.h"

namespace lumara {
namespace {

// A font that only records where it was asked to draw.
class FakeFont : public Font {
  public:
    FakeFont(const std::string& name, int style, float size) : Font(name, style, size) {}
    bool isValid() const override { return true; }
    void prepare() override {}
    FontKind kind() const override { return FONT_STROKE; }
    bool isFixedWidth() const override { return true; }
    void draw(std::string_view text, float x, float y) override {
        // The view may not outlive the call, so the text is copied into a std::string before it is
        // kept for later checks.
        drawn.push_back({std::string(text), x, y});
    }
    float leading() const override { return 0; }
    float ascent() const override { return 7; }
    float descent() const override { return 6; }
    float charWidth(int) const override { return 5; }
    // Five units per byte, so "abcd" is 20 wide; the alignment checks in FontBase rest on this
    // number.
    float stringWidth(std::string_view text) const override { return 5.0f * text.size(); }
    box stringBounds(std::string_view text) const override {
        // The box runs xmin, ymin, xmax, ymax with the baseline at y 0. Descent is a positive
        // distance, so it is negated to give the bottom edge.
        return box{0, -descent(), stringWidth(text), ascent()};
    }

    struct Call {
        std::string text;
        float x, y;
    };
    std::vector<Call> drawn;
};

// Serves names beginning with "test:" (except "test:decline") and records
// every request it sees. Built once, after the built-in creators, so it is
// asked first.
class TestCreator : public Font::Creator {
  public:
    Font* create(const std::string& name, int style, float size) override {
        // Recorded before the name is judged, so a declined request counts too;
        // DeclinedRequestGoesOnDownTheChain relies on that.
        asked.push_back(name);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. Null tells the registry to ask the next creator.
        if (name.rfind("test:", 0) != 0 || name == "test:decline") return nullptr;
        return new (NoGC) FakeFont(name, style, size);
    }
    std::vector<std::string> asked;
};

TestCreator& test_creator() {
    Font::creators();  // the built-in creators first
    // The static pointer makes later calls reuse one creator, so its asked list grows across tests
    // in the same process. It is not deleted, because the chain still refers to it.
    static TestCreator* creator = new (NoGC) TestCreator();
    return *creator;
}

// Returns the first creator in the chain that casts to T, or null if there is none.
template <class T>
T* find_creator() {
    for (Font::Creator* c = Font::creators(); c; c = c->next)
        if (T* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
}

// Restores the font scale when a test ends.
struct ScaleGuard {
    // Read when the guard is constructed, so declare the guard before calling setScale.
    float saved = Font::getScale();
    // Runs as well when a failed ASSERT returns early from the test, so a changed scale can't leak
    // into the next one.
    ~ScaleGuard() { Font::setScale(saved); }
};

TEST(FontRegistry, BuiltInCreatorsAreAskedFreeTypeThenSystemThenGlut) {
    std::vector<std::string> order;
    // A creator of another type, such as TestCreator, adds nothing to the list, so the result is
    // the same whether or not an earlier test has put one in the chain.
    for (Font::Creator* c = Font::creators(); c; c = c->next) {
        if (dynamic_cast<FontFTCreator*>(c)) order.push_back("freetype");
        if (dynamic_cast<FontSystemCreator*>(c)) order.push_back("system");
        if (dynamic_cast<FontGlutCreator*>(c)) order.push_back("glut");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"freetype", "system", "glut"}));
    EXPECT_EQ(FontFTCreator::instance(), find_creator<FontFTCreator>());
}

TEST(FontRegistry, SizesAreScaledUnlessNegative) {
    TestCreator& creator = test_creator();
    ScaleGuard guard;
    Font::setScale(1.25f);
    // A positive size is multiplied by the scale: 14 * 1.25 = 17.5. A negative one asks for its
    // absolute value with no scaling, so -14 gives 14 and -0.5 gives 0.5.
    struct Case {
        float asked, made;
    } cases[] = {{14, 17.5f}, {-14, 14}, {0, 0}, {-0.5f, 0.5f}};
    for (const Case& c : cases) {
        Font* f = Font::getFont("test:size", FONT_PLAIN, c.asked);
        ASSERT_NE(f, nullptr);
        EXPECT_FLOAT_EQ(f->size, c.made) << "asked " << c.asked;
    }
    EXPECT_FLOAT_EQ(Font::getScale(), 1.25f);
    EXPECT_EQ(creator.asked.back(), "test:size");
}

TEST(FontRegistry, StyleNamesAreExact) {
    test_creator();
    // Bold is 1 and italic 2, and "bold italic" is their sum, 3. Any other spelling here, by case,
    // spacing or word order, falls back to 0, plain.
    struct Case {
        const char* name;
        int style;
    } cases[] = {{"plain", 0}, {"bold", 1},      {"italic", 2}, {"bold italic", 3},
                 {"Bold", 0},  {"bold ", 0},     {"", 0},       {"italic bold", 0},
                 {"BOLD", 0},  {"bolditalic", 0}};
    for (const Case& c : cases) {
        Font* f = Font::getFont("test:style", c.name, -10);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->style, c.style) << '"' << c.name << '"';
    }
}

TEST(FontRegistry, DeclinedRequestGoesOnDownTheChain) {
    TestCreator& creator = test_creator();
    // Other tests share this creator, so the check compares with the count before the request
    // rather than with a fixed number.
    size_t before = creator.asked.size();
    Font* f = Font::getFont("test:decline", FONT_BOLD, -20);
    // The system font matcher serves any family name.
    ASSERT_NE(f, nullptr);
    // FontFTCreator stands ahead of the system creator, so it must have declined this name as
    // well.
    EXPECT_NE(dynamic_cast<FontSystem*>(f), nullptr);
    EXPECT_EQ(f->name, "test:decline");
    EXPECT_EQ(f->style, FONT_BOLD);
    EXPECT_EQ(creator.asked.size(), before + 1);
    // Each request makes a new font: the registry keeps no cache.
    EXPECT_NE(Font::getFont("test:decline", FONT_BOLD, -20), f);
}

TEST(FontRegistry, DefaultFontIsSharedWhateverStyleAndSize) {
    // Must be the first request for a system name in the process: the shared object keeps the
    // style and size it was made with, and the checks below expect plain and 10 times the scale.
    Font* first = Font::getFont("default", FONT_PLAIN, 10);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Font::getFont("default", FONT_ITALIC, 30), first);
    EXPECT_EQ(Font::getFont("default", "bold", -8), first);
    // The system font serves the other system names with the same object,
    // keeping the name, style and size of the first request.
    ASSERT_NE(dynamic_cast<FontSystem*>(first), nullptr);
    EXPECT_EQ(Font::getFont("system font", FONT_BOLD, 20), first);
    EXPECT_EQ(Font::getFont("SYSTEM_FONT", FONT_PLAIN, 20), first);
    EXPECT_EQ(first->style, FONT_PLAIN);
    EXPECT_FLOAT_EQ(first->size, 10 * Font::getScale());
    EXPECT_GT(first->ascent(), 0);
    EXPECT_GT(first->stringWidth("default"), 0);
}

TEST(FontRegistry, WindowFontsAlwaysExist) {
    // The window's default fonts and an unknown family: the system font
    // matcher picks the nearest installed face.
    for (const char* name : {"Arial", "Helvetica", "no such family at all"}) {
        for (int style : {FONT_PLAIN, FONT_BOLD_ITALIC}) {
            Font* f = Font::getFont(name, style, 12);
            ASSERT_NE(f, nullptr) << name;
            // The font keeps the family that was asked for, even when the matcher chose another
            // face; path shows which file was really used.
            EXPECT_EQ(f->name, name);
            EXPECT_EQ(f->style, style);
            EXPECT_TRUE(f->isBitmap());
            EXPECT_GT(f->height(), 10);
            EXPECT_GT(f->stringWidth("Arial"), 0);
        }
    }
    // The negative size keeps the screen scale out of the pixel comparisons below. A null font
    // also casts to null, so one assertion covers both failures.
    auto* arial = dynamic_cast<FontSystem*>(Font::getFont("Arial", FONT_BOLD, -12));
    ASSERT_NE(arial, nullptr);
    EXPECT_NE(arial->path.find("LiberationSans-Bold"), std::string::npos) << arial->path;
    // The size is the character height in whole pixels, truncated.
    Font* a129 = Font::getFont("Arial", FONT_BOLD, -12.9f);
    ASSERT_NE(a129, nullptr);
    EXPECT_FLOAT_EQ(a129->size, 12.9f);
    EXPECT_FLOAT_EQ(a129->ascent(), arial->ascent());
    EXPECT_FLOAT_EQ(a129->stringWidth("Arial"), arial->stringWidth("Arial"));
    EXPECT_LT(a129->stringWidth("Arial"),
              Font::getFont("Arial", FONT_BOLD, -13)->stringWidth("Arial"));
    // -1 and 256 lie just outside the byte range 0 to 255, and such codes have no width.
    EXPECT_FLOAT_EQ(arial->charWidth(-1), 0);
    EXPECT_FLOAT_EQ(arial->charWidth(256), 0);
    EXPECT_FALSE(arial->isFixedWidth());
}

TEST(FontRegistry, FontFileFamiliesComeFromTheFontFiles) {
    Font* a = Font::getFont("Liberation Sans", "bold", -14);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(dynamic_cast<FontFTBitmap*>(a), nullptr);
    EXPECT_EQ(dynamic_cast<FontSystem*>(a), nullptr);
    // Unlike the system matcher's fonts above, a repeated request here gives the same object;
    // another size gives another one.
    EXPECT_EQ(Font::getFont("Liberation Sans", "bold", -14), a);
    EXPECT_NE(Font::getFont("Liberation Sans", "bold", -15), a);
    // A size no atlas can hold is declined by the font files and the
    // matcher alike, and no GLUT font has that name: null, not a crash.
    EXPECT_EQ(Font::getFont("Liberation Sans", "bold", -5000), nullptr);
}

TEST(FontRegistry, ScreenScaleTruncatesPixelsPerMillimetre) {
    // 1024 / 320 = 3.2 and 1920 / 508 = 3.78 both truncate to 3 pixels per millimetre. Times 25.4
    // mm per inch over 72 points, that is about 1.058; without truncation the first would be about
    // 1.129.
    EXPECT_NEAR(Font::screenScale(1024, 320), 3 * 25.4 / 72, 1e-6);
    EXPECT_NEAR(Font::screenScale(1920, 508), 3 * 25.4 / 72, 1e-6);
    // A screen that reports no size keeps sizes unchanged.
    EXPECT_FLOAT_EQ(Font::screenScale(1024, 0), 1.0f);
}

TEST(FontBase, DerivedMetricsAndAlignment) {
    FakeFont f("fake", FONT_PLAIN, 10);
    // Height is ascent plus descent, 7 + 6.
    EXPECT_FLOAT_EQ(f.height(), 13);
    // Empty text has no width but keeps the font's full vertical extent.
    EXPECT_EQ(f.stringBounds(""), (box{0, -6, 0, 7}));
    EXPECT_TRUE(f.isFixedWidth());
    EXPECT_FALSE(f.isBitmap());
    EXPECT_FALSE(f.isOutline());
    // With a width of 20, centring on 100 starts at 100 - 10 = 90 and right alignment at 100 - 20
    // = 80.
    f.drawCentered("abcd", 100, 50);
    f.drawRightAligned("abcd", 100, 50);
    // The base class draws the halo text just once, at the given position, which the count of
    // three calls confirms.
    f.drawHalo("ab", 3, 4);
    ASSERT_EQ(f.drawn.size(), 3u);
    EXPECT_FLOAT_EQ(f.drawn[0].x, 90);
    EXPECT_FLOAT_EQ(f.drawn[0].y, 50);
    EXPECT_FLOAT_EQ(f.drawn[1].x, 80);
    EXPECT_EQ(f.drawn[2].text, "ab");
    EXPECT_FLOAT_EQ(f.drawn[2].x, 3);
}

TEST(FontGlut, CreatorKnowsItsNamesExactly) {
    auto* glut = find_creator<FontGlutCreator>();
    ASSERT_NE(glut, nullptr);
    // For declined names the kind and fixed fields are fillers that the loop doesn't read.
    struct Case {
        const char* name;
        int identifier;  // -1: declined
        FontKind kind;
        bool fixed;
    } cases[] = {
        {"GLUT_STROKE_ROMAN", 0, FONT_STROKE, false},
        {"glut stroke roman", 0, FONT_STROKE, false},
        {"default", 0, FONT_STROKE, false},
        {"GLUT STROKE MONO ROMAN", 1, FONT_STROKE, true},
        {"glut_stroke_mono_roman", 1, FONT_STROKE, true},
        {"8x13", 3, FONT_BITMAP, true},
        {"GLUT_BITMAP_8_BY_13", 3, FONT_BITMAP, true},
        {"8X13", -1, FONT_BITMAP, false},
        {"Glut_Stroke_Roman", -1, FONT_BITMAP, false},
        {"Arial", -1, FONT_BITMAP, false},
    };
    for (const Case& c : cases) {
        // Calling the creator directly bypasses the chain, where the system font would take
        // "default" first. The size is expected back as given, 20, with no scaling.
        Font* f = glut->create(c.name, FONT_BOLD, 20);
        if (c.identifier < 0) {
            EXPECT_EQ(f, nullptr) << c.name;
            continue;
        }
        // The "8x13" fonts must pass this cast too, since the identifier is read through it.
        auto* g = dynamic_cast<FontGlutStroke*>(f);
        ASSERT_NE(g, nullptr) << c.name;
        EXPECT_EQ(g->identifier, c.identifier) << c.name;
        EXPECT_EQ(g->kind(), c.kind) << c.name;
        EXPECT_EQ(g->isFixedWidth(), c.fixed) << c.name;
        EXPECT_EQ(g->name, c.name);
        EXPECT_EQ(g->style, FONT_BOLD);
        EXPECT_FLOAT_EQ(g->size, 20);
    }
}

TEST(FontGlut, StrokeMetricsFollowTheSize) {
    // 152.38 is 119.05 + 33.33, the full stroke height, so the metrics come out unscaled. They are
    // checked before ensureGlut because they need no display.
    FontGlutStroke roman(0, "GLUT_STROKE_ROMAN", FONT_PLAIN, 152.38f);
    EXPECT_NEAR(roman.ascent(), 119.05f, 1e-3);
    EXPECT_NEAR(roman.descent(), 33.33f, 1e-3);
    EXPECT_NEAR(roman.height(), 152.38f, 1e-3);
    box b = roman.stringBounds("");
    EXPECT_FLOAT_EQ(b.xmin, 0);
    EXPECT_FLOAT_EQ(b.xmax, 0);
    EXPECT_NEAR(b.ymin, -33.33f, 1e-3);
    EXPECT_NEAR(b.ymax, 119.05f, 1e-3);

    // GLUT measures only with a display (under xvfb-run).
    ASSERT_TRUE(ensureGlut());
    FontGlutStroke mono(1, "GLUT_STROKE_MONO_ROMAN", FONT_PLAIN, 20);
    EXPECT_GT(mono.charWidth('i'), 0);
    EXPECT_FLOAT_EQ(mono.charWidth('i'), mono.charWidth('M'));
    EXPECT_FLOAT_EQ(mono.stringWidth("iM"), 2 * mono.charWidth('M'));
    EXPECT_NE(roman.charWidth('i'), roman.charWidth('M'));
    // Bytes 128-255 reach GLUT as negative codes: nothing is measured.
    EXPECT_FLOAT_EQ(roman.stringWidth("a\xe9"), roman.stringWidth("a"));
    EXPECT_FLOAT_EQ(roman.charWidth(-1), 0);

    // The 7 and 6 are the ascent and descent. The requested size of 30 doesn't change the metrics:
    // the height stays 13.
    FontGlutBitmap fixed(3, 7, 6, "8x13", FONT_PLAIN, 30);
    EXPECT_FLOAT_EQ(fixed.height(), 13);
    EXPECT_FLOAT_EQ(fixed.charWidth('W'), 8);
    // Three characters of 8 make 24; the byte 0xe9 adds nothing.
    EXPECT_FLOAT_EQ(fixed.stringWidth("abc\xe9"), 24);
    EXPECT_EQ(fixed.stringBounds("ab"), (box{0, -6, 16, 7}));
}

}  // namespace
}  // namespace lumara
