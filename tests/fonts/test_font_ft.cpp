// Fonts from font files: the atlas size search, halo growth, the table of
// font files, and glyphs drawn on the GL test window and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "fonts/FontFT.h"
#include "fonts/FontGlut.h"
#include "fonts/FontSystem.h"
#include "tests/support/fixtures.h"
#include "tests/support/gl_context.h"

namespace lumara {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Checks font code in three stages: the atlas size search and halo growth as plain functions, then
// FontFileTable on a temporary folder of Liberation faces, and last real drawing. The drawing
// tests set up a GL window, draw in white, read the red channel back and compare it with the glyph
// images or the string bounds. The table tests each build their own library, folder and table,
// while the drawing tests go through the shared Font creators. The Liberation files must be
// installed under this path, or the copies fail.
const char* const liberation = "/usr/share/fonts/truetype/liberation2/";

// The cells must hold 256 glyphs. For 10 x 14 cells a width of 1024 gives 102 columns, so 3 rows
// and 42 pixels, which goes up to a height of 64. That leaves 1024 * 64 - 256 * 140 = 29 696
// texels spare. Widths 512 and 256 need the same area here, so the tie goes to the widest.
TEST(FontAtlas, SizeSearchWastesFewestTexels) {
    struct Case {
        int w, h, largest;
        AtlasSize expected;
    } cases[] = {
        {10, 14, 1024, {1024, 64}},    // 102 columns, 3 rows, 29 696 spare
        {9, 12, 1024, {512, 64}},      // 56 columns, 5 rows, 5 120 spare
        {8, 8, 1024, {1024, 16}},      // no waste at 1024 x 16 or narrower: the wider wins
        {12, 18, 256, {256, 256}},     // only the largest size holds them
        {70, 70, 1024, {1024, 1024}},  // cannot fit at all
        {1, 1, 1024, {256, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooseAtlasSize(c.w, c.h, c.largest), c.expected)
            << c.w << " x " << c.h << " within " << c.largest;
        AtlasSize s = chooseAtlasSize(c.w, c.h, c.largest);
        // A size is returned even when nothing fits, so the capacity check applies only to cells
        // that do. 70 x 70 cells in 1024 x 1024 give 14 * 14 = 196 places, short of 256.
        if (cellsFit(c.w, c.h, c.largest)) {
            int columns = s.width / c.w;
            EXPECT_GE(columns * (s.height / c.h), 256) << c.w << " x " << c.h;
        }
    }
    // The exact limit: 64 x 64 cells give 16 * 16 = 256 places, while one more pixel of width
    // leaves 15 * 16 = 240.
    EXPECT_TRUE(cellsFit(64, 64, 1024));
    EXPECT_FALSE(cellsFit(65, 64, 1024));
    EXPECT_FALSE(cellsFit(70, 70, 1024));
}

// The output is two longer than the input, and input pixel i lands at output i + 1. A lit pixel
// there spreads to both neighbours as 255, so the 9 at index 2 lights outputs 2, 3 and 4. The
// first and last outputs copy the end pixels unchanged, which is why a leading 9 stays 9, and a
// run of one pixel is simply repeated three times.
TEST(FontAtlas, HaloGrowsRunsByOnePixel) {
    struct Case {
        std::vector<uint8_t> in, out;
    } cases[] = {
        {{0, 0, 9, 0, 0}, {0, 0, 255, 255, 255, 0, 0}},
        {{9, 0, 0, 0}, {9, 255, 255, 0, 0, 0}},
        {{0, 0, 0, 4}, {0, 0, 0, 255, 255, 4}},
        {{7}, {7, 7, 7}},
        {{0}, {0, 0, 0}},
        {{0, 0}, {0, 0, 0, 0}},
        {{1, 2}, {1, 255, 255, 2}},
    };
    for (const Case& c : cases) {
        // Filled with 99 so that a byte growRun leaves unwritten shows up, even where the expected
        // value is 0.
        std::vector<uint8_t> out(c.out.size(), 99);
        growRun(c.in.data(), 1, static_cast<int>(c.in.size()), out.data(), 1);
        EXPECT_EQ(out, c.out);
    }
    // Strided input and output: a column of an image.
    const uint8_t column[] = {0, 50, 9, 50, 0, 50};
    // With a stride of 2 the input is 0, 9, 0 and the 50s between must not be read. The five
    // results go to the even places, and the odd ones must keep their initial 0.
    uint8_t grown[10] = {};
    growRun(column, 2, 3, grown, 2);
    EXPECT_EQ(std::vector<uint8_t>(grown, grown + 10),
              (std::vector<uint8_t>{0, 0, 255, 0, 255, 0, 255, 0, 0, 0}));
}

// A FreeType library for the font file tables of the tests.
struct Library {
    FT_Library handle = nullptr;
    // The ASSERT macros cannot be used in a constructor, so a failed start is recorded and the
    // test carries on.
    Library() { EXPECT_EQ(FT_Init_FreeType(&handle), 0); }
    ~Library() { FT_Done_FreeType(handle); }
};

// A folder holding the regular Liberation Sans face twice, a file that is no
// font, and a sub-folder with the bold face (not scanned).
struct FontFolder {
    TempDir dir;
    FontFolder() {
        // b.ttf is written before a.ttf, so a test that expects b.ttf to win cannot be satisfied
        // by the order in which the files were made.
        fs::copy_file(std::string(liberation) + "LiberationSans-Regular.ttf", dir / "b.ttf");
        fs::copy_file(std::string(liberation) + "LiberationSans-Regular.ttf", dir / "a.ttf");
        dir.write("notes.txt", "not a font\n");
        dir.mkdir("sub");
        fs::copy_file(std::string(liberation) + "LiberationSans-Bold.ttf", dir / "sub/c.ttf");
    }
};

TEST(FontFiles, ScanKeysFilesAndLaterFileWins) {
    // The order of these three locals matters: they are destroyed in reverse, so the table goes
    // before the folder and before the library whose handle it uses.
    Library lib;
    FontFolder folder;
    FontFileTable table(lib.handle);
    table.scan({folder.dir.path(), folder.dir / "missing"});
    // Both copies share one key of family, style, kind and size 0, so they make a single row. The
    // text file, the sub-folder and the missing folder add nothing and do not stop the scan.
    EXPECT_EQ(table.size(), 1u);
    const FontFileTable::Entry* e = table.find({"Liberation Sans", FONT_PLAIN, FONT_OUTLINE, 0});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->path, folder.dir / "b.ttf");
    EXPECT_EQ(e->font, nullptr);
    EXPECT_EQ(e->face, nullptr);
    // Only a regular face exists: no other style, no other family.
    EXPECT_EQ(table.create("Liberation Sans", FONT_BOLD, 12), nullptr);
    // Family names are matched with their case.
    EXPECT_EQ(table.create("liberation sans", FONT_PLAIN, 12), nullptr);
    EXPECT_EQ(table.create("Arial", FONT_PLAIN, 12), nullptr);
}

TEST(FontFiles, FontsAreMadeOncePerNameStyleAndSize) {
    Library lib;
    FontFolder folder;
    FontFileTable table(lib.handle);
    table.scan({folder.dir.path()});
    FontFTBitmap* f12 = table.create("Liberation Sans", FONT_PLAIN, 12);
    ASSERT_NE(f12, nullptr);
    EXPECT_EQ(table.create("Liberation Sans", FONT_PLAIN, 12), f12);
    const FontFileTable::Entry* cached =
        table.find({"Liberation Sans", FONT_PLAIN, FONT_BITMAP, 12});
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->font, f12);
    EXPECT_EQ(cached->path, folder.dir / "b.ttf");

    // 12.7 renders at 12 pixels but keeps its own size and key.
    FontFTBitmap* f127 = table.create("Liberation Sans", FONT_PLAIN, 12.7f);
    ASSERT_NE(f127, nullptr);
    EXPECT_NE(f127, f12);
    EXPECT_FLOAT_EQ(f127->size, 12.7f);
    EXPECT_NE(table.find({"Liberation Sans", FONT_PLAIN, FONT_BITMAP, 12.7f}), nullptr);
    // Equal ascent and width show that the pixel size is cut, not rounded: 12.7 rounded would
    // render at 13 and measure differently.
    EXPECT_FLOAT_EQ(f127->ascent(), f12->ascent());
    EXPECT_FLOAT_EQ(f127->stringWidth("Treemap"), f12->stringWidth("Treemap"));
    FontFTBitmap* f20 = table.create("Liberation Sans", FONT_PLAIN, 20);
    ASSERT_NE(f20, nullptr);
    EXPECT_GT(f20->stringWidth("Treemap"), f12->stringWidth("Treemap"));

    // Sizes that are not a size are declined at once.
    for (float size : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 100000.0f})
        EXPECT_EQ(table.create("Liberation Sans", FONT_PLAIN, size), nullptr) << size;
}

TEST(FontFiles, MetricsOfAFontFromAFile) {
    Library lib;
    FontFolder folder;
    FontFileTable table(lib.handle);
    table.scan({folder.dir.path()});
    FontFTBitmap* f = table.create("Liberation Sans", FONT_PLAIN, 20);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind(), FONT_BITMAP);
    EXPECT_TRUE(f->isBitmap());
    EXPECT_FALSE(f->isFixedWidth());
    EXPECT_GT(f->ascent(), 10);
    EXPECT_GT(f->descent(), 2);
    EXPECT_FLOAT_EQ(f->height(), f->ascent() + f->descent());
    // -1 and 256 lie just outside the byte range and must give a width of 0.
    EXPECT_FLOAT_EQ(f->charWidth(-1), 0);
    EXPECT_FLOAT_EQ(f->charWidth(256), 0);
    // Bytes 128-255 count with their own advances.
    EXPECT_GT(f->charWidth(0xe9), 0);
    // Where char is signed, byte 0xe9 reads as -23, which charWidth would count as 0. The sum
    // holds only if stringWidth treats each byte as unsigned.
    EXPECT_FLOAT_EQ(f->stringWidth("\xe9t\xe9"), 2 * f->charWidth(0xe9) + f->charWidth('t'));
    EXPECT_FLOAT_EQ(f->stringWidth("Wi"), f->glyph('W').advance + f->glyph('i').advance);
    EXPECT_EQ(f->stringBounds("Wi"), (box{0, -f->descent(), f->stringWidth("Wi"), f->ascent()}));
    const FontFTBitmap::Glyph& w = f->glyph('W');
    // The image is packed at one byte per pixel without row padding, and x1 and y1 are exclusive.
    EXPECT_EQ(w.pixels.size(), static_cast<size_t>((w.x1 - w.x0) * (w.y1 - w.y0)));
    EXPECT_EQ(*std::max_element(w.pixels.begin(), w.pixels.end()), 255);
    EXPECT_EQ(*std::min_element(w.pixels.begin(), w.pixels.end()), 0);
    EXPECT_GE(f->cellWidth(), w.x1 - w.x0);
    EXPECT_TRUE(f->glyph(' ').pixels.empty());
    EXPECT_GT(f->glyph(' ').advance, 0);
}

TEST(FontFiles, UnopenableFileLosesItsRow) {
    Library lib;
    FontFolder folder;
    FontFileTable table(lib.handle);
    table.scan({folder.dir.path()});
    ASSERT_NE(table.create("Liberation Sans", FONT_PLAIN, 11), nullptr);
    fs::remove(folder.dir / "b.ttf");
    // Fonts already made stay; a new size needs the file.
    EXPECT_NE(table.create("Liberation Sans", FONT_PLAIN, 11), nullptr);
    EXPECT_EQ(table.create("Liberation Sans", FONT_PLAIN, 13), nullptr);
    // The failed create drops the outline row as well. Putting the file back is therefore not
    // enough for the last create, since no new scan has entered it again.
    EXPECT_EQ(table.find({"Liberation Sans", FONT_PLAIN, FONT_OUTLINE, 0}), nullptr);
    fs::copy_file(folder.dir / "a.ttf", folder.dir / "b.ttf");
    EXPECT_EQ(table.create("Liberation Sans", FONT_PLAIN, 13), nullptr);
}

TEST(FontFiles, SystemFoldersServeTheirFamilies) {
    std::vector<std::string> folders = FontFTCreator::fontFolders();
    EXPECT_NE(std::find(folders.begin(), folders.end(), "/usr/share/fonts/truetype/liberation2"),
              folders.end());
    // Called for its effect, ahead of the look at instance(); the returned list is not needed
    // here.
    Font::creators();
    ASSERT_NE(FontFTCreator::instance(), nullptr);
    const FontFileTable& table = FontFTCreator::instance()->table();
    const FontFileTable::Entry* e = table.find({"Liberation Sans", FONT_BOLD, FONT_OUTLINE, 0});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->path, std::string(liberation) + "LiberationSans-Bold.ttf");
}

// --------------------------------------------------------------- drawing

// Red channel of the pixels of a w x h window, bottom row first.
std::vector<uint8_t> red_channel(int w, int h) {
    // Four bytes arrive per pixel and one is enough, because the tests draw in white. The callers
    // take any non-zero red as lit, so they rely on a background whose red is 0.
    std::vector<uint8_t> rgba = testing_support::read_pixels(w, h);
    std::vector<uint8_t> red(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < red.size(); ++i) red[i] = rgba[4 * i];
    return red;
}

// All four bounds are inclusive, unlike those of a glyph, so callers add 1 to reach the outer
// edge. The starting values let the first lit pixel set every bound, and xmax stays -1 when there
// is none.
struct LitBox {
    int xmin = 1 << 30, ymin = 1 << 30, xmax = -1, ymax = -1;
    bool empty() const { return xmax < 0; }
};

LitBox lit_box(const std::vector<uint8_t>& red, int w, int h) {
    LitBox b;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (red[static_cast<size_t>(y) * w + x]) {
                b.xmin = std::min(b.xmin, x);
                b.xmax = std::max(b.xmax, x);
                b.ymin = std::min(b.ymin, y);
                b.ymax = std::max(b.ymax, y);
            }
    return b;
}

// Text drawn at a whole-pixel position lies inside its string bounds.
void expect_text_within_bounds(Font* f, const std::string& text, float x, float y) {
    const int W = 256, H = 128;
    // A failed ASSERT leaves only this helper; the calling test goes on with its next step.
    ASSERT_TRUE(testing_support::use_gl_window(W, H));
    glColor4f(1, 1, 1, 1);
    f->draw(text, x, y);
    LitBox lit = lit_box(red_channel(W, H), W, H);
    ASSERT_FALSE(lit.empty()) << f->name << ": nothing drawn";
    box b = f->stringBounds(text);
    // Pixel (px, py) covers [px, px + 1) x [py, py + 1).
    EXPECT_GE(lit.xmin, std::floor(x + b.xmin) - 1) << f->name;
    // Horizontally one pixel of slack is allowed on either side, vertically none. Text at x = 10
    // with a right bound of 30 may light pixel 40, but not 41.
    EXPECT_LE(lit.xmax + 1, std::ceil(x + b.xmax) + 1) << f->name;
    EXPECT_GE(lit.ymin, std::floor(y + b.ymin)) << f->name;
    EXPECT_LE(lit.ymax + 1, std::ceil(y + b.ymax)) << f->name;
    // The text reaches well above the baseline and fills most of its width.
    EXPECT_GT(lit.ymax, y + b.ymax / 2) << f->name;
    // Catches glyphs that are missing or piled on one spot, which the outer limits alone would let
    // through.
    EXPECT_GT(lit.xmax - lit.xmin, (b.xmax - b.xmin) * 0.6) << f->name;
}

TEST(FontDrawing, GlyphsMatchTheirImagesWhereverTheyLieInTheAtlas) {
    Font* font = Font::getFont("Liberation Sans", FONT_PLAIN, -24);
    auto* f = dynamic_cast<FontFTBitmap*>(font);
    ASSERT_NE(f, nullptr);
    const int W = 128, H = 128, x = 40, y = 50;
    int checked = 0;
    // Each code is drawn alone in a freshly prepared window, so a wrong atlas position shows as a
    // mismatch for that code and cannot hide behind a neighbour.
    for (int code = 33; code < 256; ++code) {
        const FontFTBitmap::Glyph& g = f->glyph(code);
        if (g.pixels.empty()) continue;
        ASSERT_TRUE(testing_support::use_gl_window(W, H));
        glColor4f(1, 1, 1, 1);
        f->draw(std::string(1, static_cast<char>(code)), x, y);
        std::vector<uint8_t> red = red_channel(W, H);
        int gw = g.x1 - g.x0, gh = g.y1 - g.y0;
        int mismatches = 0, outside = 0, lit = 0;
        for (int py = 0; py < H; ++py) {
            for (int px = 0; px < W; ++px) {
                // Window rows count upwards and glyph rows downwards. With y = 50 and y1 = 17,
                // window row 66 is glyph row 0 and row 65 is glyph row 1.
                int gx = px - (x + g.x0), gy = (y + g.y1 - 1) - py;  // glyph row 0 is its top
                int expected = 0;
                if (gx >= 0 && gx < gw && gy >= 0 && gy < gh)
                    expected = g.pixels[static_cast<size_t>(gy) * gw + gx];
                int got = red[static_cast<size_t>(py) * W + px];
                if (got) ++lit;
                if (std::abs(got - expected) > 2) ++mismatches;
                // Counted apart from the mismatches, whose tolerance of 2 would let a faint trace
                // of a neighbouring cell pass.
                if (got && !(gx >= 0 && gx < gw && gy >= 0 && gy < gh)) ++outside;
            }
        }
        EXPECT_EQ(mismatches, 0) << "code " << code;
        EXPECT_EQ(outside, 0) << "code " << code;
        EXPECT_GT(lit, 0) << "code " << code;
        ++checked;
    }
    // Codes without an image are skipped, so this keeps the test from passing with few or no
    // glyphs compared; the loop tries 223 codes.
    EXPECT_GT(checked, 180);
}

TEST(FontDrawing, HaloCoversTheGlyphGrownByOnePixel) {
    auto* f = dynamic_cast<FontFTBitmap*>(Font::getFont("Liberation Sans", FONT_BOLD, -20));
    ASSERT_NE(f, nullptr);
    const int W = 96, H = 96, x = 30, y = 40;
    for (int code : {int('H'), int('g'), int('o'), int('.'), int('|'), 0xc5}) {
        const FontFTBitmap::Glyph& g = f->glyph(code);
        ASSERT_FALSE(g.pixels.empty()) << code;
        ASSERT_TRUE(testing_support::use_gl_window(W, H));
        glColor4f(1, 1, 1, 1);
        f->drawHalo(std::string(1, static_cast<char>(code)), x, y);
        std::vector<uint8_t> red = red_channel(W, H);
        int gw = g.x1 - g.x0, gh = g.y1 - g.y0;
        // Places outside the image count as unlit, so the search around a pixel may step over the
        // edges.
        auto glyph_at = [&](int gx, int gy) {
            return gx >= 0 && gx < gw && gy >= 0 && gy < gh &&
                   g.pixels[static_cast<size_t>(gy) * gw + gx] != 0;
        };
        int wrong = 0, lit_count = 0;
        for (int py = 0; py < H; ++py) {
            for (int px = 0; px < W; ++px) {
                int gx = px - (x + g.x0), gy = (y + g.y1 - 1) - py;
                bool near = false;
                // Diagonal neighbours and the pixel itself count too: a single lit pixel must give
                // a 3 x 3 block, so the halo also fills the glyph's own shape.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) near = near || glyph_at(gx + dx, gy + dy);
                bool lit = red[static_cast<size_t>(py) * W + px] != 0;
                if (lit != near) ++wrong;
                if (lit) ++lit_count;
            }
        }
        EXPECT_EQ(wrong, 0) << "code " << code;
        EXPECT_GT(lit_count, (gw + 2) * 2) << "code " << code;
    }
}

TEST(FontDrawing, TextLiesWithinItsStringBounds) {
    Font* file_font = Font::getFont("Liberation Serif", "bold", -28);
    ASSERT_NE(dynamic_cast<FontFTBitmap*>(file_font), nullptr);
    expect_text_within_bounds(file_font, "Tjg\xe9", 20, 40);
    Font* system_font = Font::getFont("Arial", "bold", -22);
    // The cast proves which creator served the name, so that both kinds of font really go through
    // the bounds check.
    ASSERT_NE(dynamic_cast<FontSystem*>(system_font), nullptr);
    expect_text_within_bounds(system_font, "Quit", 10, 60);
    // Drawing one string after another keeps working (atlases made once).
    expect_text_within_bounds(system_font, "Query", 30, 30);
}

TEST(FontDrawing, GlutFontsDrawAtTheirPosition) {
    ASSERT_TRUE(testing_support::use_gl_window(256, 128));
    Font::creators();
    FontGlutCreator* glut = nullptr;
    // Walks the linked list to reach the GLUT creator directly, because a lookup by name could be
    // answered by another creator.
    for (Font::Creator* c = Font::creators(); c; c = c->next)
        if (auto* g = dynamic_cast<FontGlutCreator*>(c)) glut = g;
    ASSERT_NE(glut, nullptr);
    expect_text_within_bounds(glut->create("GLUT_STROKE_ROMAN", FONT_PLAIN, 40), "Hello", 10, 40);

    // The raster font: its glyphs start at x, on the baseline's side of y.
    Font* fixed = glut->create("8x13", FONT_PLAIN, 12);
    ASSERT_TRUE(testing_support::use_gl_window(256, 128));
    glColor4f(1, 1, 1, 1);
    fixed->draw("HHHH", 20, 50);
    LitBox lit = lit_box(red_channel(256, 128), 256, 128);
    ASSERT_FALSE(lit.empty());
    EXPECT_GE(lit.xmin, 20);
    EXPECT_LE(lit.xmax, 20 + fixed->stringWidth("HHHH"));
    EXPECT_GE(lit.ymin, 50 - fixed->descent());
    EXPECT_GT(lit.ymax, 50);
}

}  // namespace
}  // namespace lumara
