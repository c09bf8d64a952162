// GLUT's built-in fonts: the scalable stroke Roman fonts and the fixed
// 8 by 13 raster font. They need GLUT (and, to draw, the window's context).
#pragma once

#include <string>

#include "fonts/Font.h"

namespace lumara {

// A GLUT stroke font scaled so that a font of size h is exactly h pixels
// from its lowest to its highest point. Identifier 0 is the proportional
// stroke Roman font, 1 the mono-spaced one.
class FontGlutStroke : public Font {
  public:
    // GLUT's stroke Roman fonts are 152.38 units high, 119.05 above the
    // baseline and 33.33 below.
    static constexpr float unit = 1.0f / 152.38f;

    FontGlutStroke(int identifier, const std::string& name, int style, float size)
        : Font(name, style, size), identifier(identifier) {}

    bool isValid() const override { return true; }
    void prepare() override {}
    FontKind kind() const override { return FONT_STROKE; }
    bool isFixedWidth() const override { return identifier == 1; }
    void draw(std::string_view text, float x, float y) override;
    float leading() const override { return 0; }
    float ascent() const override { return size * unit * 119.05f; }
    float descent() const override { return size * unit * 33.33f; }
    float charWidth(int code) const override;
    float stringWidth(std::string_view text) const override;
    box stringBounds(std::string_view text) const override;

    // 0 stroke Roman, 1 stroke mono Roman, 2 bitmap 9 by 15, 3 bitmap 8 by 13.
    const int identifier;
};

// A GLUT raster font; its sizes are fixed, the requested size only recorded.
class FontGlutBitmap : public FontGlutStroke {
  public:
    FontGlutBitmap(int identifier, float ascent, float descent, const std::string& name, int style,
                   float size)
        : FontGlutStroke(identifier, name, style, size), ascent_(ascent), descent_(descent) {}

    FontKind kind() const override { return FONT_BITMAP; }
    bool isFixedWidth() const override { return identifier == 2 || identifier == 3; }
    void draw(std::string_view text, float x, float y) override;
    float ascent() const override { return ascent_; }
    float descent() const override { return descent_; }
    float charWidth(int code) const override;
    float stringWidth(std::string_view text) const override;
    box stringBounds(std::string_view text) const override;

  private:
    float ascent_;
    float descent_;
};

class FontGlutCreator : public Font::Creator {
  public:
    // The GLUT font of that name (compared exactly), or null.
    Font* create(const std::string& name, int style, float size) override;
};

// Initialises GLUT unless something already did; false when that cannot be
// done (no display), in which case GLUT must not be called.
bool ensureGlut();

}  // namespace lumara
