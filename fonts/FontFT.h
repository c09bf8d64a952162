// Fonts made from the font files in the system's font folders: every glyph is
// rendered once by FreeType when the font is made, packed into an alpha
// texture (the glyph atlas) at the first drawing, with a second texture of
// the glyphs grown by one pixel (the halo atlas); a string is then one batch
// of textured quads.
#pragma once

#include <GL/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fonts/Font.h"

namespace lumara {

// Size of an atlas texture.
struct AtlasSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const AtlasSize&, const AtlasSize&) = default;
};

// The texture size, no larger than `largest` on a side, that holds 256 cells
// of cell_width x cell_height texels with the fewest texels to spare; ties
// keep the wider candidate. When the cells cannot fit at all the answer is
// largest x largest.
AtlasSize chooseAtlasSize(int cell_width, int cell_height, int largest);

// True when 256 cells of that size fit into a texture of largest x largest.
bool cellsFit(int cell_width, int cell_height, int largest);

// Grows a run of n coverage samples into n + 2 outputs: the end outputs copy
// the end samples, output k (1 <= k <= n) is 255 when any of the samples
// k-2, k-1, k is non-zero and 0 otherwise; a single sample gives three copies.
// Strides are in bytes; input and output must not overlap.
void growRun(const uint8_t* in, std::ptrdiff_t in_stride, int n, uint8_t* out,
             std::ptrdiff_t out_stride);

// Holds the metrics and answers the measuring operations of FreeType fonts.
class FontFTOutline : public Font {
  public:
    FontFTOutline(const std::string& name, int style, float size) : Font(name, style, size) {}

    bool isValid() const override { return true; }
    void prepare() override {}
    FontKind kind() const override { return FONT_OUTLINE; }
    bool isFixedWidth() const override { return false; }
    void draw(std::string_view text, float x, float y) override;
    float leading() const override { return 0; }
    float ascent() const override { return ascent_; }
    float descent() const override { return descent_; }
    float charWidth(int code) const override;
    float stringWidth(std::string_view text) const override;
    box stringBounds(std::string_view text) const override;

  protected:
    GLuint listBase_ = 0;
    float ascent_ = 0;
    float descent_ = 0;
    int32_t advances_[256] = {};
};

// The font that FreeType faces become: anti-aliased glyphs drawn as textured
// quads from the glyph and halo atlases.
class FontFTBitmap : public FontFTOutline {
  public:
    // One glyph, in pixels relative to the pen position on the baseline (y
    // upwards); pixels holds (y1 - y0) rows of (x1 - x0) coverage bytes, top
    // row first, and is empty for a glyph that failed.
    struct Glyph {
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        int advance = 0;
        std::vector<uint8_t> pixels;
    };

    // Renders the 256 glyphs of the face at the pixel size set on it.
    FontFTBitmap(FT_Face face, const std::string& name, int style, float size);

    FontKind kind() const override { return FONT_BITMAP; }
    void draw(std::string_view text, float x, float y) override;
    void drawHalo(std::string_view text, float x, float y) override;

    int cellWidth() const { return cellWidth_; }
    int cellHeight() const { return cellHeight_; }
    const Glyph& glyph(int code) const { return glyphs_[code & 0xff]; }
    // False when the font cannot be drawn through atlases: no glyph rendered,
    // or its halo cells do not fit into the largest atlas.
    bool drawable() const;

    // The largest atlas side ever used.
    static constexpr int largestAtlas = 1024;

  private:
    void buildAtlases();
    void drawQuads(std::string_view text, float x, float y, bool halo);

    GLuint glyphTexture_ = 0;
    int glyphWidth_ = 0, glyphHeight_ = 0;
    GLuint haloTexture_ = 0;
    int haloWidth_ = 0, haloHeight_ = 0;
    int cellWidth_ = 0;
    int cellHeight_ = 0;
    bool oneBit_ = false;
    Glyph glyphs_[256];
};

// The font files of some folders, keyed by family, style, kind and size, and
// the fonts already made from them.
class FontFileTable {
  public:
    struct Key {
        std::string family;
        int style = 0;
        int kind = 0;
        float size = 0;
        friend bool operator<(const Key& a, const Key& b);
    };
    struct Entry {
        std::string path;
        FT_Face face = nullptr;
        FontFTBitmap* font = nullptr;
    };

    explicit FontFileTable(FT_Library library) : library_(library) {}
    ~FontFileTable();
    FontFileTable(const FontFileTable&) = delete;
    FontFileTable& operator=(const FontFileTable&) = delete;

    // Adds a row for each file of each folder (not descending into
    // sub-folders) that FreeType can open; files are met in byte order of
    // their names, and a later file replaces an earlier one of the same key.
    void scan(const std::vector<std::string>& folders);
    // The font of that family, style and pixel size, made once and kept;
    // null when there is no file for it or it cannot be made.
    FontFTBitmap* create(const std::string& name, int style, float size);

    const Entry* find(const Key& key) const;
    size_t size() const { return entries_.size(); }
    void clear();

    // Sizes above this many pixels are declined: their glyphs could never be
    // packed into an atlas.
    static constexpr float largestSize = 256;

  private:
    FT_Library library_;
    std::map<Key, Entry> entries_;
};

// The creator of FreeType fonts, asked first by the registry.
class FontFTCreator : public Font::Creator {
  public:
    // Builds the creator once, if FreeType initialises; otherwise nothing.
    static void registerCreator();
    static FontFTCreator* instance() { return instance_; }
    // The folders scanned for font files: those the system's font matcher is
    // configured to scan, in its order.
    static std::vector<std::string> fontFolders();

    ~FontFTCreator() override;
    Font* create(const std::string& name, int style, float size) override;
    const FontFileTable& table() const { return table_; }

  private:
    explicit FontFTCreator(FT_Library library);

    static FontFTCreator* instance_;
    static FT_Library library_;
    FontFileTable table_;
};

}  // namespace lumara
