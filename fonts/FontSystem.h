// Fonts for any family name the system's font matcher can serve: the matcher
// picks the nearest installed face for the name and style, and the glyphs are
// rendered and drawn exactly as those of the font files (FontFTBitmap).
#pragma once

#include <string>

#include "fonts/FontFT.h"

namespace lumara {

// A font made from the face the system's font matcher chose.
class FontSystem : public FontFTBitmap {
  public:
    FontSystem(FT_Face face, const std::string& path, const std::string& name, int style,
               float size)
        : FontFTBitmap(face, name, style, size), path(path) {}

    // The font file the matcher chose.
    const std::string path;
};

class FontSystemCreator : public Font::Creator {
  public:
    FontSystemCreator() = default;
    ~FontSystemCreator() override;

    // The one shared system font for "default", "SYSTEM_FONT", "system_font",
    // "SYSTEM FONT" and "system font" (made on the first such request from
    // the matcher's default sans-serif face, with that request's name, style
    // and size); for any other name a new font from the matcher's nearest
    // face. Null when the matcher has no face or it cannot be rendered.
    Font* create(const std::string& name, int style, float size) override;

    static bool isSystemName(const std::string& name);
    // Pixel height used for sizes under one pixel.
    static constexpr int defaultPixelSize = 16;

  private:
    FontSystem* make(const std::string& family, int style, float size, const std::string& name,
                     int request_style);

    FT_Library library_ = nullptr;
    bool library_failed_ = false;
    FontSystem* system_font_ = nullptr;
};

}  // namespace lumara
