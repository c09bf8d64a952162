/*
 * Shows a tree node's chain of parents as stacked lines and turns the pointer's height into a
 * level of that chain. setNode fixes the depth and computeSize the text box; a press then puts the
 * box at the pointer, and levelAt translates later pointer positions into `selected`. Levels count
 * up from the root at 0, whereas the walks along the parent column start at the node, so both
 * drawing and getSelectedNode convert with depth minus level.
 */
#include "lite/LitePath.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "fonts/Font.h"

namespace lumara {

LitePath::LitePath(int n, tree* t, column_of<std::string>* names, Font* font)
    : t(t),
      node(n),
      names(names),
      font(font),
      border(new Border(5.0f)),
      horizontal(new DefaultBoundedRangeObservable(0, 1, 0, 0)) {
    setNode(n);
}

std::string LitePath::nameOf(unsigned n) const {
    if (!names || n >= names->size()) return std::string();
    return std::string((*names)[n]);
}

float LitePath::lineHeight() const {
    return font ? font->height() : 0.0f;
}

void LitePath::setNode(int n) {
    node = n;
    // A node outside the tree has no path to show.
    const bool known = t && n >= 0 && static_cast<unsigned>(n) < t->node_count();
    // With depth 0 drawSelf returns at once and the measuring walk is skipped, so the parent
    // column is not read for an unknown node.
    depth = known ? static_cast<int>(t->depth(static_cast<unsigned>(n))) : 0;
    computeSize();
}

void LitePath::computeSize() {
    width = 0;
    if (font && depth > 0) {
        // The root's own name is not measured: the walk stops at node 0.
        unsigned n = static_cast<unsigned>(node);
        for (int i = 0; i < depth && n != 0; ++i) {
            width = std::max(width, font->stringWidth(nameOf(n)));
            n = t->parent[n];
        }
    }
    // The root has a line too: depth 2 with a line height of 12 gives 36.
    height = lineHeight() * static_cast<float>(depth + 1);
}

box LitePath::getBounds() const {
    return border->outerBounds({x, y, x + width, y + height});
}

void LitePath::setBounds(const box& r) {
    const box inner = border->innerBounds(r);
    x = inner.xmin;
    y = inner.ymin;
}

void LitePath::setPosition(Point p) {
    x = p.x;
    y = p.y;
}

void LitePath::setVisible(bool v) {
    // Compared before the base call, which changes the visibility being tested.
    const bool turningVisible = v && !visible;
    Lite::setVisible(v);
    if (turningVisible) computeSize();
}

Interactor* LitePath::getInteractor(const std::string& n, bool flag) {
    return !flag && isNamed(n) ? static_cast<Interactor3States*>(this) : nullptr;
}

Lite* LitePath::clone() const {
    return new LitePath(node, t, names, font);
}

void LitePath::setMarked(int level) {
    const float h = lineHeight();
    // The newly marked line lands where the old one was: with h 12, y 100 and a move from level 0
    // to 2, y drops to 76 and level 2 starts at 76 + 24 = 100.
    y = y + h * static_cast<float>(marked) - h * static_cast<float>(level);
    marked = level;
}

int LitePath::getSelectedNode() const {
    if (selected < 0 || selected > depth) return -1;
    unsigned n = static_cast<unsigned>(node);
    // With depth 3 and level 1 chosen this climbs two parents; level 3 is the node itself.
    for (int i = 0; i < depth - selected; ++i) n = t->parent[n];
    return static_cast<int>(n);
}

bool LitePath::insideText(Point p) const {
    return x <= p.x && p.x <= x + width && y <= p.y && p.y <= y + height;
}

int LitePath::levelInside(Point p) const {
    const float h = lineHeight();
    // Without a font the line height is 0, and dividing by it would give no usable level.
    if (!(h > 0)) return 0;
    // The top edge belongs to the top line.
    return std::min(static_cast<int>((p.y - y) / h), depth);
}

int LitePath::levelAt(Point p) {
    if (insideText(p)) {
        entered = true;
        horizontal->setValue(width > 0 ? (p.x - x) / width : 0.0f);
        return levelInside(p);
    }
    if (!entered) return -1;
    // Shifts the box just far enough for its edge to meet the pointer: x 10, width 50 and a
    // pointer at 70 give x 20. Rounding may still leave the point outside, hence the second test
    // below.
    if (p.x < x) x = p.x;
    if (p.x > x + width) x = p.x - width;
    if (p.y < y) y = p.y;
    if (p.y > y + height) y = p.y - height;
    repaint();
    return insideText(p) ? levelInside(p) : -1;
}

bool LitePath::acceptPress(Field* event) {
    const Point p{eventX(event), eventY(event)};
    // The box's lower-left corner goes under the pointer first, so the press lands inside and
    // begins at level 0, the root.
    setPosition(p);
    setVisible(true);
    selected = levelAt(p);
    // A choice is under way until the release or an abort.
    active = true;
    AbstractBoundedRangeObservable::setValue(static_cast<float>(selected));
    repaint();
    return true;
}

void LitePath::onDrag(Field* event) {
    selected = levelAt({eventX(event), eventY(event)});
    AbstractBoundedRangeObservable::setValue(static_cast<float>(selected));
    repaint();
}

void LitePath::onRelease(Field* event) {
    active = false;
    selected = levelAt({eventX(event), eventY(event)});
    // Fired once `selected` holds the final level and before the box is hidden.
    fireRangeChanged();
    setVisible(false);
    repaint();
}

void LitePath::onMove(Field* event) {
    // Updates the level without telling observers.
    selected = levelAt({eventX(event), eventY(event)});
}

void LitePath::onAbort(Field*) {
    setVisible(false);
    repaint();
}

void LitePath::drawSelf(const RenderContext* context) {
    if (depth == 0) return;
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 0.9f);
    const box text{x, y, x + width, y + height};
    border->draw(context, text);
    // In the colour the border left current: its edge colour.
    glRectf(text.xmin, text.ymin, text.xmax, text.ymax);
    if (!(context && context->picking) && font) {
        const float tx = std::trunc(x);
        float ly = std::trunc(y + height - font->ascent());
        unsigned n = static_cast<unsigned>(node);
        for (int i = 0; i <= depth; ++i) {
            if (i == depth - selected)
                glColor4ub(255, 0, 0, 255);
            else if (i == depth - marked)
                glColor4ub(0, 0, 255, 255);
            else
                glColor4ub(0, 0, 0, 255);
            font->draw(nameOf(n), tx, ly);
            ly -= std::trunc(font->height());
            n = t->parent[n];
        }
    }
    glPopAttrib();
}

}  // namespace lumara
