/*
 * Paints flat figures with immediate-mode OpenGL calls. The base shape's drawSelf only sets the
 * current colour, so the rectangle and the triangle call it before sending their vertices, and
 * that colour stays current afterwards.
 */
#include "lite/LiteShape.h"

#include <GL/gl.h>

namespace lumara {

void outlineBox(const box& b) {
    glBegin(GL_LINE_LOOP);
    glVertex2f(b.xmin, b.ymin);
    glVertex2f(b.xmax, b.ymin);
    glVertex2f(b.xmax, b.ymax);
    glVertex2f(b.xmin, b.ymax);
    glEnd();
}

void LiteShape::drawSelf(const RenderContext*) {
    // Has to run outside the subclasses' own figure code, as it draws nothing itself.
    glColor4ub(color.r, color.g, color.b, color.a);
}

void LiteRect::drawSelf(const RenderContext* context) {
    LiteShape::drawSelf(context);
    glRectf(bounds.xmin, bounds.ymin, bounds.xmax, bounds.ymax);
}

Lite* LiteRect::clone() const {
    return new LiteRect(bounds, color);
}

void LiteTriangle::drawSelf(const RenderContext* context) {
    LiteShape::drawSelf(context);
    const float x0 = bounds.xmin, y0 = bounds.ymin, x1 = bounds.xmax, y1 = bounds.ymax;
    const float xm = (x0 + x1) / 2, ym = (y0 + y1) / 2;
    // Three x, y pairs with the apex last: a box from 0 to 10 both ways pointing Right gives
    // (0,10), (0,0), (10,5).
    float v[6];
    switch (direction) {
        case Right:
            v[0] = x0, v[1] = y1, v[2] = x0, v[3] = y0, v[4] = x1, v[5] = ym;
            break;
        case Left:
            v[0] = x1, v[1] = y0, v[2] = x1, v[3] = y1, v[4] = x0, v[5] = ym;
            break;
        case Down:
            v[0] = x1, v[1] = y1, v[2] = x0, v[3] = y1, v[4] = xm, v[5] = y0;
            break;
        case Up:
            v[0] = x1, v[1] = y0, v[2] = x0, v[3] = y0, v[4] = xm, v[5] = y1;
            break;
        default:
            return;
    }
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 6; i += 2) glVertex2f(v[i], v[i + 1]);
    glEnd();
}

Lite* LiteTriangle::clone() const {
    return new LiteTriangle(bounds, color, direction);
}

void LiteCross::drawSelf(const RenderContext*) {
    // The cross is no LiteShape and holds no colour, so it sets red itself.
    const Color red = Color::red;
    glColor4ub(red.r, red.g, red.b, red.a);
    // GL_LINES pairs the vertices, so these four make two separate diagonals.
    glBegin(GL_LINES);
    glVertex2f(bounds.xmin, bounds.ymin);
    glVertex2f(bounds.xmax, bounds.ymax);
    glVertex2f(bounds.xmin, bounds.ymax);
    glVertex2f(bounds.xmax, bounds.ymin);
    glEnd();
}

Lite* LiteCross::clone() const {
    return new LiteCross(bounds);
}

}  // namespace lumara
