/*
 * Draws a text label together with the leader line back to its anchor. The leader is drawn first,
 * as a wide halo and then a thin line in the text colour, and the base class draws the label over
 * it.
 */
#include "drawing/LiteDisplacedLabel.h"

#include <GL/gl.h>

namespace lumara {

LiteDisplacedLabel::LiteDisplacedLabel(const std::string& text, Point anchor, int alignment,
                                       Font* font, Color textColor, Color backgroundColor,
                                       Color haloColor)
    : LiteLabel(text, alignment, font, textColor, backgroundColor, haloColor), anchor(anchor) {
    setPosition(anchor);
    leader.push_back(anchor);
}

namespace {

// A strip of one point draws nothing, so a label whose leader holds only the anchor shows no line.
void strip(const std::vector<Lite::Point>& points) {
    glBegin(GL_LINE_STRIP);
    for (const Lite::Point& p : points) glVertex2f(p.x, p.y);
    glEnd();
}

// The negated test also turns a NaN into 0. Alpha 200 with factor 1.5 gives 300, capped at 255,
// since converting a larger float would be undefined.
unsigned char scaled(unsigned char alpha, float factor) {
    float a = factor * static_cast<float>(alpha);
    if (!(a > 0)) return 0;
    if (a > 255) a = 255;
    return static_cast<unsigned char>(a);
}

}  // namespace

void LiteDisplacedLabel::drawSelf(const RenderContext* context) {
    if (haloColor.a != 0 && alphaFactor != 0) {
        glColor4ub(haloColor.r, haloColor.g, haloColor.b, scaled(haloColor.a, alphaFactor));
        glLineWidth(3);
        strip(leader);
    }
    if (alphaFactor != 0) {
        glColor4ub(textColor.r, textColor.g, textColor.b, scaled(textColor.a, alphaFactor));
        glLineWidth(1);
        strip(leader);
    }
    LiteLabel::drawSelf(context);
}

// The copy starts again at the anchor, with a fresh leader and alpha factor 1.
Lite* LiteDisplacedLabel::clone() const {
    return new LiteDisplacedLabel(text, anchor, alignment, font, textColor, backgroundColor,
                                  haloColor);
}

}  // namespace lumara
