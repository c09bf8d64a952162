#include "fonts/Font.h"

#include "fonts/FontFT.h"
#include "fonts/FontGlut.h"
#include "fonts/FontSystem.h"

namespace lumara {

namespace {

struct Registry {
    Font::Creator* head = nullptr;
    bool registered = false;
    Font* default_font = nullptr;
    float scale = 1.0f;
};

Registry& registry() {
    static Registry r;
    return r;
}

// The built-in creators, once: each goes to the head of the chain, so they
// are asked FreeType first, then the system fonts, then GLUT.
void registerCreators() {
    Registry& r = registry();
    if (r.registered) return;
    r.registered = true;
    new (NoGC) FontGlutCreator();
    new (NoGC) FontSystemCreator();
    FontFTCreator::registerCreator();
}

}  // namespace

Font::Creator::Creator() {
    Registry& r = registry();
    next = r.head;
    r.head = this;
}

Font::Creator* Font::creators() {
    registerCreators();
    return registry().head;
}

Font* Font::getFont(const std::string& name, int style, float size) {
    registerCreators();
    Registry& r = registry();
    float scaled = size < 0 ? -size : size * r.scale;
    bool is_default = name == "default";
    if (is_default && r.default_font) return r.default_font;
    Font* font = nullptr;
    for (Creator* c = r.head; c && !font; c = c->next) font = c->create(name, style, scaled);
    if (is_default && !r.default_font) r.default_font = font;
    return font;
}

int Font::styleFromName(const std::string& style) {
    if (style == "plain") return FONT_PLAIN;
    if (style == "bold") return FONT_BOLD;
    if (style == "italic") return FONT_ITALIC;
    if (style == "bold italic") return FONT_BOLD_ITALIC;
    return FONT_PLAIN;
}

Font* Font::getFont(const std::string& name, const std::string& style, float size) {
    return getFont(name, styleFromName(style), size);
}

void Font::setScale(float factor) {
    registry().scale = factor;
}

float Font::getScale() {
    return registry().scale;
}

float Font::screenScale(int width_pixels, int width_millimetres) {
    // A screen that reports no size (or less than a pixel per millimetre)
    // keeps sizes as they are rather than shrinking every font to nothing.
    if (width_millimetres <= 0 || width_pixels / width_millimetres <= 0) return 1.0f;
    int per_millimetre = width_pixels / width_millimetres;
    return static_cast<float>(per_millimetre * 25.4 / 72);
}

}  // namespace lumara
