/*
 * Builds fonts from whichever installed face the system matches to a family name and style. A
 * request for a system name is served from one cached font, any other name gets a new one, and
 * both go through make(). That starts FreeType on first use, lets fontconfig choose a file and
 * face index, and opens the face just to build the font from it. The FreeType library stays open
 * until the creator is destroyed.
 */
#include "fonts/FontSystem.h"

#include <fontconfig/fontconfig.h>

#include <cmath>

namespace lumara {

FontSystemCreator::~FontSystemCreator() {
    if (library_) FT_Done_FreeType(library_);
}

bool FontSystemCreator::isSystemName(const std::string& name) {
    return name == "default" || name == "SYSTEM_FONT" || name == "system_font" ||
           name == "SYSTEM FONT" || name == "system font";
}

Font* FontSystemCreator::create(const std::string& name, int style, float size) {
    if (isSystemName(name)) {
        // The shared font is a plain face of the matcher's default family,
        // whatever style the first request named.
        if (!system_font_) system_font_ = make("sans-serif", FONT_PLAIN, size, name, style);
        // A failed make() leaves the pointer null, so the next system request tries again.
        return system_font_;
    }
    return make(name, style, size, name, style);
}

FontSystem* FontSystemCreator::make(const std::string& family, int match_style, float size,
                                    const std::string& name, int style) {
    // The character height in whole pixels; a size under one pixel (or not a
    // number) asks for the usual height. Sizes whose glyphs could never be
    // packed into an atlas are declined.
    if (!(size < FontFileTable::largestSize + 1)) return nullptr;
    // The fraction is dropped: 12.9 gives 12 pixels, 0.5 gives 16. The font itself is still told
    // the size as requested.
    int pixels = size >= 1 ? static_cast<int>(size) : defaultPixelSize;
    if (!library_) {
        // The flag makes a failed start final, so later requests return at once.
        if (library_failed_ || FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            library_failed_ = true;
            return nullptr;
        }
    }
    if (!FcInit()) return nullptr;

    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT,
                        (match_style & FONT_BOLD) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT,
                        (match_style & FONT_ITALIC) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixels);
    // Both substitutions must come before the match: they add the configured aliases and fill in
    // properties left unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;

    FcChar8* file = nullptr;
    int index = 0;
    // A copy, because the matched string belongs to the pattern destroyed below.
    std::string path;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
        path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    FcPatternDestroy(match);
    if (path.empty()) return nullptr;

    FT_Face face = nullptr;
    if (FT_New_Face(library_, path.c_str(), index, &face) != 0) return nullptr;
    FontSystem* font = nullptr;
    // Width 0 means the same as the height.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) == 0) {
        font = new (NoGC) FontSystem(face, path, name, style, size);
        if (!font->drawable()) {
            delete font;
            font = nullptr;
        }
    }
    FT_Done_Face(face);
    return font;
}

}  // namespace lumara
