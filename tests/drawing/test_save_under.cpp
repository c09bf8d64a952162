// The saved copy of the back buffer, in textures (whole or tiled) and in a
// pixel buffer, checked on the GL test window by reading pixels back.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "drawing/SaveUnder.h"
#include "tests/support/capture.h"
#include "tests/support/gl_context.h"

using lumara::SaveUnder;
using lumara::testing_support::capture_stderr;
using lumara::testing_support::read_pixels;
using lumara::testing_support::use_gl_window;

namespace {

// Wider than 256, so the low byte of a coordinate repeats four times across the window and
// pattern() needs its third channel to tell the repeats apart.
constexpr int window_size = 1024;

// A colour of its own for every pixel of the window (per `seed`).
std::array<uint8_t, 4> pattern(int x, int y, int seed) {
    // Red and green wrap every 256 pixels; blue adds 50 per 256-pixel column and 13 per row of
    // such blocks, which gives the 16 blocks different values. With seed 1, pixels (5, 0) and
    // (261, 0) both have red 6 and green 1, but blue 7 and 57.
    return {static_cast<uint8_t>(x + seed), static_cast<uint8_t>(y * 3 + seed),
            static_cast<uint8_t>((x >> 8) * 50 + (y >> 8) * 13 + seed * 7), 255};
}

// Row 0 of the buffer is the bottom of the window, since glDrawPixels fills upwards from the
// raster position; pattern() and mismatches() count y the same way.
void draw_pattern(int seed) {
    std::vector<uint8_t> pixels(window_size * window_size * 4);
    for (int y = 0; y < window_size; ++y) {
        for (int x = 0; x < window_size; ++x) {
            auto p = pattern(x, y, seed);
            std::copy(p.begin(), p.end(), pixels.begin() + (y * window_size + x) * 4);
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glRasterPos2i(0, 0);
    glDrawPixels(window_size, window_size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

void clear_to_blue() {
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The clear colour is context state that outlives this call, so later clears must not inherit
    // the blue.
    glClearColor(0, 0, 0, 1);
}

// Counts the pixels that differ from the pattern inside the rectangle and
// from blue outside it; reports the first of each.
int mismatches(int x0, int y0, int w, int h, int seed) {
    // An empty rectangle (w or h of 0) makes no pixel count as inside, so the whole window is then
    // expected to be blue.
    auto pixels = read_pixels(window_size, window_size);
    int wrong = 0;
    for (int y = 0; y < window_size; ++y) {
        for (int x = 0; x < window_size; ++x) {
            const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
            const uint8_t* p = &pixels[(y * window_size + x) * 4];
            std::array<uint8_t, 4> expected =
                inside ? pattern(x, y, seed) : std::array<uint8_t, 4>{0, 0, 255, 255};
            // Alpha is left out of the comparison.
            if (p[0] != expected[0] || p[1] != expected[1] || p[2] != expected[2]) {
                // One message for the whole window keeps a bad copy from printing up to a million
                // lines; the count still covers every wrong pixel.
                if (wrong++ == 0) {
                    // The unary plus promotes uint8_t to int, which the stream prints as a number
                    // instead of a character.
                    ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " inside" : " outside")
                                  << ": " << +p[0] << " " << +p[1] << " " << +p[2] << " expected "
                                  << +expected[0] << " " << +expected[1] << " " << +expected[2];
                }
            }
        }
    }
    return wrong;
}

}  // namespace

TEST(SaveUnder, SavesOverwritesAndRestoresInEveryMode) {
    ASSERT_TRUE(use_gl_window(window_size, window_size));
    struct Case {
        const char* what;
        bool textures;
        unsigned capacity_width, capacity_height, limit;
        int x, y, width, height;
        // After set-up:
        unsigned capacity_w, capacity_h, tile_w, tile_h, across;
        size_t storage;
        unsigned saved_w, saved_h;
    };
    // In texture mode the capacity is rounded up to powers of two and cut into tiles no larger
    // than the limit: 1000 x 200 with limit 512 becomes 1024 x 256, two tiles of 512 x 256. In
    // these rows limit 0 gives one texture. Storage counts textures in that mode and pixels in the
    // other, where the capacity stays exact: 300 x 200 is 60000. The saved size is the request
    // clipped to the capacity.
    const Case cases[] = {
        {"screen-sized, one texture", true, 1024, 768, 0, 0, 0, 1024, 768,  //
         1024, 1024, 1024, 1024, 1, 1, 1024, 768},
        {"2 x 2 tiles, lower two used", true, 1024, 1024, 512, 30, 40, 700, 300,  //
         1024, 1024, 512, 512, 2, 4, 700, 300},
        {"one row of tiles", true, 1000, 200, 512, 5, 7, 1000, 200,  //
         1024, 256, 512, 256, 2, 2, 1000, 200},
        {"one column of tiles", true, 100, 700, 128, 3, 9, 100, 700,  //
         128, 1024, 128, 128, 1, 8, 100, 700},
        {"small tiles, larger request clipped", true, 200, 100, 64, 17, 23, 400, 400,  //
         256, 128, 64, 64, 4, 8, 256, 128},
        {"pixels, larger request clipped", false, 300, 200, 0, 11, 13, 400, 250,  //
         300, 200, 0, 0, 0, 60000, 300, 200},
        {"pixels, capacity from the first request", false, 0, 0, 0, 100, 50, 333, 77,  //
         333, 77, 0, 0, 0, 333 * 77, 333, 77},
    };
    int seed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++seed;
        SaveUnder saver(c.capacity_width, c.capacity_height, c.textures);
        // Has to come before the first save, which lays out the tiles.
        saver.setTextureLimit(c.limit);
        draw_pattern(seed);
        saver.save(c.x, c.y, c.width, c.height);
        EXPECT_EQ(saver.getCapacityWidth(), c.capacity_w);
        EXPECT_EQ(saver.getCapacityHeight(), c.capacity_h);
        EXPECT_EQ(saver.getTileWidth(), c.tile_w);
        EXPECT_EQ(saver.getTileHeight(), c.tile_h);
        EXPECT_EQ(saver.getTilesAcross(), c.across);
        EXPECT_EQ(saver.getStorageCount(), c.storage);
        EXPECT_EQ(saver.getSavedWidth(), c.saved_w);
        EXPECT_EQ(saver.getSavedHeight(), c.saved_h);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        // With the screen blue, a pattern pixel can only come from the copy, and a restore that
        // writes past its rectangle shows up too.
        clear_to_blue();
        saver.restore();
        // Checked against the clipped size, not the request: the 400 x 400 save at (17, 23) may
        // bring back only x 17 to 272 and y 23 to 150.
        EXPECT_EQ(mismatches(c.x, c.y, c.saved_w, c.saved_h, seed), 0);
        // The same copy again after the screen changed once more.
        draw_pattern(seed + 40);
        clear_to_blue();
        saver.restore();
        EXPECT_EQ(mismatches(c.x, c.y, c.saved_w, c.saved_h, seed), 0);
    }
}

TEST(SaveUnder, ASmallSaveCopiesOnlyTheTilesItCovers) {
    ASSERT_TRUE(use_gl_window(window_size, window_size));
    SaveUnder saver(1024, 1024, true);
    saver.setTextureLimit(512);
    draw_pattern(1);
    // Fills all four tiles with picture 1, so that a tile the next save skips can be recognised.
    saver.save(0, 0, 1024, 1024);
    draw_pattern(2);
    // 700 x 300 crosses the tile edge at x = 512 but stays below the one at y = 512.
    saver.save(0, 0, 700, 300);
    ASSERT_EQ(saver.getStorageCount(), 4u);
    // Lower-left texel of each tile: tiles 0 and 1 hold the new picture,
    // tiles 2 and 3 still the old one.
    const int origin[4][2] = {{0, 0}, {512, 0}, {0, 512}, {512, 512}};
    // glGetTexImage returns the whole level, so the buffer must hold a full 512 x 512 tile.
    std::vector<uint8_t> texels(512 * 512 * 4);
    for (unsigned tile = 0; tile < 4; ++tile) {
        glBindTexture(GL_TEXTURE_2D, saver.getTexture(tile));
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        // Tile 1 starts at (512, 0): picture 2 gives 2, 2, 114 there, where picture 1 would give
        // 1, 1, 107.
        auto expected = pattern(origin[tile][0], origin[tile][1], tile < 2 ? 2 : 1);
        EXPECT_EQ(texels[0], expected[0]) << "tile " << tile;
        EXPECT_EQ(texels[1], expected[1]) << "tile " << tile;
        EXPECT_EQ(texels[2], expected[2]) << "tile " << tile;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST(SaveUnder, BeforeAnySaveRestoreDrawsNothingAndASmallSaveSetsUpAll) {
    ASSERT_TRUE(use_gl_window(window_size, window_size));
    clear_to_blue();
    SaveUnder textures(1000, 600, true);
    SaveUnder pixels(1000, 600, false);
    textures.restore();
    pixels.restore();
    EXPECT_FALSE(textures.isSetUp());
    EXPECT_EQ(textures.getTexture(), 0u);
    EXPECT_EQ(mismatches(0, 0, 0, 0, 0), 0);

    // Set-up follows the constructor's capacity, not this 10 x 10 request: textures round 1000 x
    // 600 up to 1024 x 1024, while the pixel buffer takes exactly 600000 pixels.
    textures.save(0, 0, 10, 10);
    pixels.save(0, 0, 10, 10);
    EXPECT_EQ(textures.getCapacityWidth(), 1024u);
    EXPECT_EQ(textures.getCapacityHeight(), 1024u);
    EXPECT_NE(textures.getTexture(), 0u);
    EXPECT_EQ(pixels.getStorageCount(), 1000u * 600u);
    EXPECT_EQ(pixels.getCapacityWidth(), 1000u);

    // Nothing to hold: no set-up, nothing drawn, no failure.
    SaveUnder none(0, 0, true);
    none.save(0, 0, 0, 0);
    none.restore();
    EXPECT_FALSE(none.isSetUp());
}

TEST(SaveUnder, PixelModeIgnoresTheCallersPixelStoreSettings) {
    ASSERT_TRUE(use_gl_window(window_size, window_size));
    SaveUnder saver(301, 203, false);
    draw_pattern(9);
    // At 700 pixels a row, 203 rows span 141701 pixels, against the 61103 the buffer holds.
    glPixelStorei(GL_PACK_ROW_LENGTH, 700);  // would write far past the buffer
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 5);
    saver.save(40, 60, 301, 203);
    clear_to_blue();
    saver.restore();
    GLint row_length = 0, skip_rows = 0;
    glGetIntegerv(GL_PACK_ROW_LENGTH, &row_length);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skip_rows);
    EXPECT_EQ(row_length, 700);
    EXPECT_EQ(skip_rows, 5);
    // Back to GL's defaults before mismatches() reads the window, because pack settings apply to
    // glReadPixels as well.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    EXPECT_EQ(mismatches(40, 60, 301, 203, 9), 0);
}

TEST(SaveUnder, RestoreLeavesTheCallersTextureStateAlone) {
    ASSERT_TRUE(use_gl_window(window_size, window_size));
    GLuint mine = 0;
    glGenTextures(1, &mine);
    glBindTexture(GL_TEXTURE_2D, mine);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    SaveUnder saver(256, 256, true);
    saver.save(0, 0, 256, 256);
    // Bound again so that the check below judges restore alone, whatever save left bound.
    glBindTexture(GL_TEXTURE_2D, mine);
    saver.restore();
    GLint mode = 0, bound = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(mode, GL_MODULATE);
    EXPECT_EQ(static_cast<GLuint>(bound), mine);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &mine);
}

TEST(SaveUnder, DestructionDeletesTheTextures) {
    ASSERT_TRUE(use_gl_window(window_size, window_size));
    std::vector<GLuint> names;
    {
        SaveUnder saver(1024, 1024, true);
        saver.setTextureLimit(256);
        saver.save(0, 0, 10, 10);
        // The names must be collected while the saver lives; the small save has already created
        // all 4 x 4 tiles.
        for (unsigned i = 0; i < saver.getStorageCount(); ++i) names.push_back(saver.getTexture(i));
    }
    // Without this count, an empty list would let the loop below pass unnoticed.
    ASSERT_EQ(names.size(), 16u);
    for (GLuint name : names) EXPECT_FALSE(glIsTexture(name)) << name;
}

TEST(SaveUnder, PendingGlErrorIsReportedAndTheCopyStillMade) {
    ASSERT_TRUE(use_gl_window(window_size, window_size));
    SaveUnder saver(512, 256, true);
    saver.setTextureLimit(256);
    draw_pattern(5);
    saver.save(0, 0, 10, 10);  // set up first, so that only the next save reports
    glEnable(0x1234);          // leaves GL_INVALID_ENUM pending
    std::string err = capture_stderr([&] { saver.save(300, 20, 400, 200); });
    std::ostringstream expected;
    // The whole output must equal this one line: reading the error clears it, so the second tile
    // finds nothing to report. The texture name is only known at run time, hence the stream.
    expected << "lumara\\drawing\\SaveUnder(210) : gl error: GL_INVALID_ENUM for texture data[0]="
             << saver.getTexture(0) << " ht=2 y=0 x=0 tile_width=256\n";
    EXPECT_EQ(err, expected.str());
    // Both tiles were copied all the same.
    clear_to_blue();
    saver.restore();
    EXPECT_EQ(mismatches(300, 20, 400, 200, 5), 0);
    // Nothing pending: nothing said.
    EXPECT_EQ(capture_stderr([&] { saver.save(300, 20, 400, 200); }), "");
}

TEST(SaveUnder, ErrorNames) {
    // Codes outside 0x0500 to 0x0505, other than GL_NO_ERROR, share one fallback text; the last
    // two rows try one just past that range and one far from it.
    const std::pair<GLenum, const char*> names[] = {
        {GL_NO_ERROR, "GL_NO_ERROR"},      {0x0500, "GL_INVALID_ENUM"},
        {0x0501, "GL_INVALID_VALUE"},      {0x0502, "GL_INVALID_OPERATION"},
        {0x0503, "GL_STACK_OVERFLOW"},     {0x0504, "GL_STACK_UNDERFLOW"},
        {0x0505, "GL_OUT_OF_MEMORY"},      {0x0506, "GL_UNDOCUMENTED_ERROR"},
        {0x8031, "GL_UNDOCUMENTED_ERROR"},
    };
    // A failure prints the code in decimal, so 0x0506 appears as 1286.
    for (const auto& [code, name] : names) EXPECT_STREQ(SaveUnder::errorName(code), name) << code;
}
