/*
 * Draws a soft band of fixed width around a rectangle with immediate-mode OpenGL. The shorter
 * constructors derive the missing colours and delegate to the three-argument one, so drawing has
 * both ends of the fade to work with.
 */
#include "lite/Border.h"

#include <GL/gl.h>

namespace lumara {

namespace {
Color transparentOf(Color c) {
    c.a = 0;
    return c;
}
void vertex(Color c, float x, float y) {
    glColor4ub(c.r, c.g, c.b, c.a);
    glVertex2f(x, y);
}
}  // namespace

Border::Border(float width) : Border(Color::white, transparentOf(Color::white), width) {}

Border::Border(Color color, float width) : Border(color, transparentOf(color), width) {}

Border::Border(Color edge, Color outer, float width)
    : width(width), edgeColor(edge), outerColor(outer) {}

box Border::outerBounds(const box& r) const {
    return {r.xmin - width, r.ymin - width, r.xmax + width, r.ymax + width};
}

box Border::innerBounds(const box& r) const {
    return {r.xmin + width, r.ymin + width, r.xmax - width, r.ymax - width};
}

void Border::draw(const RenderContext* context, const box& r) {
    const float w = width;
    // Returns before any colour or blend state is touched, so the caller's current colour fills
    // the area.
    if (context && context->picking) {
        glRectf(r.xmin - w, r.ymin - w, r.xmax + w, r.ymax + w);
        return;
    }
    const float x0 = r.xmin, y0 = r.ymin, x1 = r.xmax, y1 = r.ymax;
    // Covers the blend switch, the blend function and the shade model changed below.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_LIGHTING_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glShadeModel(GL_SMOOTH);
    glBegin(GL_QUAD_STRIP);
    vertex(outerColor, x0 - w, y1 + w);
    vertex(edgeColor, x0, y1);
    vertex(outerColor, x1 + w, y1 + w);
    vertex(edgeColor, x1, y1);
    vertex(outerColor, x1 + w, y0 - w);
    vertex(edgeColor, x1, y0);
    vertex(outerColor, x0 - w, y0 - w);
    vertex(edgeColor, x0, y0);
    // Repeats the first pair to close the ring: ten vertices make four quads, one a side.
    vertex(outerColor, x0 - w, y1 + w);
    vertex(edgeColor, x0, y1);
    glEnd();
    glPopAttrib();
}

}  // namespace lumara
