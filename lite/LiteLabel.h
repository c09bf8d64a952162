// A single line of text in a font, with optional background and halo.
#pragma once

#include <string>

#include "fonts/Font.h"
#include "lite/Lite.h"
#include "table/color.h"  // Color

namespace lumara {

class LiteLabel : public LiteBounded {
  public:
    static constexpr int AlignLeft = 0;
    static constexpr int AlignCenter = 1;
    static constexpr int AlignRight = 2;

    // A null font is replaced by the default font (plain, 10). The label
    // starts at the origin, exactly as large as its text.
    LiteLabel(const std::string& text, int alignment, Font* font, Color textColor,
              Color backgroundColor, Color haloColor);

    // The text's extent from the lower-left corner: its width, and the
    // font's descent plus ascent in height.
    box getPreferredBounds() const override;
    // The anchor that setPosition moves: the lower-left corner, the centre
    // less the descent for centred text, the lower-right corner for
    // right-aligned text.
    Point getPosition() const override;
    void setPosition(Point p) override;
    void drawSelf(const RenderContext* context) override;
    Lite* clone() const override;

    virtual const std::string& getText() const { return text; }
    // The label then takes the new text's extent from its lower-left corner.
    virtual void setText(const std::string& t);
    virtual int getAlignment() const { return alignment; }
    virtual void setAlignment(int a) { alignment = a; }
    virtual Font* getFont() const { return font; }
    virtual void setFont(Font* f) { font = f; }
    virtual Color getTextColor() const { return textColor; }
    virtual void setTextColor(Color c) { textColor = c; }
    virtual Color getBackgroundColor() const { return backgroundColor; }
    virtual void setBackgroundColor(Color c) { backgroundColor = c; }
    virtual Color getHaloColor() const { return haloColor; }
    virtual void setHaloColor(Color c) { haloColor = c; }
    // Where the baseline of the text starts.
    virtual Point getTextOrigin() const;

  protected:
    float descent() const { return font ? font->descent() : 0.0f; }
    float ascent() const { return font ? font->ascent() : 0.0f; }

    std::string text;
    int alignment;
    Font* font;
    Color textColor;
    Color backgroundColor;
    Color haloColor;
};

}  // namespace lumara
