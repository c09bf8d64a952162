// Text in the window: one abstract Font, obtained by family name, style and
// size from a process-wide registry that asks a chain of font creators in
// turn. Callers only draw and measure; they never know which kind they got.
//
// Drawing happens in the current OpenGL context, in window coordinates with y
// growing upwards: a string drawn at (x, y) starts at x on the baseline y.
// Text is a byte string, one character code 0-255 per byte, no kerning.
//
// Fonts and creators live as long as the program: they are allocated
// uncollectable (never freed) and every holder keeps a plain pointer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "table/box.h"
#include "table/collected.h"

namespace lumara {

// Requested style of a font.
enum FontStyle : int32_t {
    FONT_PLAIN = 0,
    FONT_BOLD = 1,
    FONT_ITALIC = 2,
    FONT_BOLD_ITALIC = 3,
};

// How a font draws its glyphs.
enum FontKind : int32_t {
    FONT_BITMAP = 2,   // raster images, or textured quads in pixel units
    FONT_OUTLINE = 3,  // filled polygons in display lists
    FONT_STROKE = 4,   // line strokes scaled into place
};

class Font : public virtual collected {
  public:
    // A factory for one family of fonts. Its constructor links it at the head
    // of the registry's chain; creators are never unlinked.
    class Creator : public virtual collected {
      public:
        Creator();
        virtual ~Creator() = default;
        // A new font, or null when this creator cannot make one of that name.
        virtual Font* create(const std::string& name, int style, float size) = 0;

        Creator* next = nullptr;
    };

    Font(const std::string& name, int style, float size) : name(name), style(style), size(size) {}
    virtual ~Font() = default;

    virtual bool isValid() const = 0;
    virtual void prepare() = 0;
    virtual FontKind kind() const = 0;
    virtual bool isBitmap() const { return kind() == FONT_BITMAP; }
    virtual bool isOutline() const { return kind() == FONT_OUTLINE; }
    virtual bool isFixedWidth() const = 0;
    // Draws the text in the current colour with its baseline start at (x, y).
    virtual void draw(std::string_view text, float x, float y) = 0;
    // Draws a version of the text meant as a contrasting halo behind it.
    virtual void drawHalo(std::string_view text, float x, float y) { draw(text, x, y); }
    virtual float leading() const = 0;
    // Distance from the baseline up to the top of the tallest glyph.
    virtual float ascent() const = 0;
    // Distance from the baseline down to the lowest glyph, positive.
    virtual float descent() const = 0;
    virtual float height() const { return descent() + ascent() + leading(); }
    virtual float charWidth(int code) const = 0;
    virtual float stringWidth(std::string_view text) const = 0;
    // (0, -descent, width, ascent): the text drawn at the origin.
    virtual box stringBounds(std::string_view text) const = 0;
    virtual void drawCentered(std::string_view text, float x, float y) {
        draw(text, x - stringWidth(text) * 0.5f, y);
    }
    virtual void drawRightAligned(std::string_view text, float x, float y) {
        draw(text, x - stringWidth(text), y);
    }

    // The font of that family, style and size, or null when no creator can
    // make it. A negative size is an absolute pixel size; any other size is
    // multiplied by the font scale. The first font made for "default" is
    // returned for every later "default" request, whatever its style and size.
    static Font* getFont(const std::string& name, int style, float size);
    // The same with the style by name: "plain", "bold", "italic" or
    // "bold italic", compared exactly; any other text is plain.
    static Font* getFont(const std::string& name, const std::string& style, float size);
    static int styleFromName(const std::string& style);

    static void setScale(float factor);
    static float getScale();
    // Pixels per typographic point of a screen, from its width in pixels and
    // in millimetres (pixels per millimetre truncated to an integer).
    static float screenScale(int width_pixels, int width_millimetres);

    // The first creator asked (registering the built-in ones on first use).
    static Creator* creators();

    const std::string name;
    const int style;
    const float size;
};

}  // namespace lumara
