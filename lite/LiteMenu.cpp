/*
 * Shows a column of items on a bordered background and reports which one the pointer is on. A
 * press opens a bracket with fireBegin, drags publish the highlighted index as the range value,
 * and a release or an abort closes the bracket and restores the visibility from before the press.
 * The simple menu builds its items from strings, keeping the strings and their labels at matching
 * indices.
 */
#include "lite/LiteMenu.h"

#include <GL/gl.h>

#include <algorithm>

#include "lite/LiteLabel.h"

namespace lumara {

namespace {
constexpr float borderWidth = 5;
}  // namespace

// ---- LiteMenu --------------------------------------------------------------

LiteMenu::LiteMenu(Color background)
    : LiteBox(new LayoutBox(LayoutBox::Column, 0)),
      backgroundColor(background),
      border(background, borderWidth) {}

LiteMenu::LiteMenu(Color background, float maxWidth, float maxHeight)
    : LiteBox(new LayoutBox(LayoutBox::Column, 0)),
      maxWidth(maxWidth),
      maxHeight(maxHeight),
      backgroundColor(background),
      border(borderWidth) {}

box LiteMenu::getBounds() const {
    // The stored bounds cover the items alone; the border is added on each query.
    return border.outerBounds(getMenuBounds());
}

box LiteMenu::getMenuBounds() const {
    box b = bounds;
    // Limits cut from the right and the top, keeping the lower-left corner: items 150 wide under a
    // limit of 100 end at xmin + 100. A limit of zero or less does not apply.
    if (maxWidth > 0 && maxWidth < b.xmax - b.xmin) b.xmax = b.xmin + maxWidth;
    if (maxHeight > 0 && maxHeight < b.ymax - b.ymin) b.ymax = b.ymin + maxHeight;
    return b;
}

int LiteMenu::itemAt(Point p) const {
    for (int i = 0; i < getChildCount(); ++i) {
        const Lite* item = getChild(i);
        if (!item) continue;
        const box b = item->getBounds();
        // Edges count as inside, so on an edge shared by two items the lower index wins. With
        // items from 0 to 10 and 10 to 20, a y of 10 gives the first.
        if (b.xmin <= p.x && p.x <= b.xmax && b.ymin <= p.y && p.y <= b.ymax) return i;
    }
    return -1;
}

void LiteMenu::drawSelf(const RenderContext* context) {
    const box m = getMenuBounds();
    glColor4ub(backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a);
    glRectf(m.xmin, m.ymin, m.xmax, m.ymax);
    border.draw(context, m);
}

void LiteMenu::render(const RenderContext* context) {
    if (!visible) return;
    // Saves the blend state that is changed below. Every path from here must reach glPopAttrib, or
    // the attribute stack would grow with each frame.
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawSelf(context);
    // Picking needs just the menu's own area; the item is found later from the coordinates by
    // itemAt.
    if (!(context && context->picking)) {
        for (int i = 0; i < getChildCount(); ++i) {
            Lite* item = getChild(i);
            if (!item) continue;
            item->render(context);
            // Drawn after its item, so the translucent red tints the item instead of being covered
            // by it.
            if (i == highlighted) {
                const box b = item->getBounds();
                glColor4f(1, 0, 0, 0.3f);
                glRectf(b.xmin, b.ymin, b.xmax, b.ymax);
            }
        }
    }
    glPopAttrib();
}

Interactor* LiteMenu::getInteractor(const std::string& n, bool flag) {
    return !flag && isNamed(n) ? static_cast<Interactor3States*>(this) : nullptr;
}

Lite* LiteMenu::clone() const {
    return new LiteMenu(backgroundColor, maxWidth, maxHeight);
}

bool LiteMenu::acceptPress(Field* event) {
    const Point p{eventX(event), eventY(event)};
    pressed = true;
    fireBegin();
    // Remembered before the menu is shown, so that the release can hide a pop-up but leave a
    // permanent menu visible.
    wasVisible = visible;
    if (!visible) {
        // A hidden menu pops up with its lower-left corner at the press.
        setVisible(true);
        setPosition(p);
    }
    // Looked up after the move, since setPosition changes where the items lie.
    highlighted = itemAt(p);
    AbstractBoundedRangeObservable::setValue(static_cast<float>(highlighted));
    repaint();
    return true;
}

void LiteMenu::onDrag(Field* event) {
    highlighted = itemAt({eventX(event), eventY(event)});
    AbstractBoundedRangeObservable::setValue(static_cast<float>(highlighted));
    repaint();
}

void LiteMenu::onRelease(Field* event) {
    highlighted = itemAt({eventX(event), eventY(event)});
    pressed = false;
    fireEnd();
    // Sent even if the highlight has not changed since the last drag, so observers hear of the
    // final choice. The menu is still visible while they run.
    fireRangeChanged();
    setVisible(wasVisible);
    repaint();
}

void LiteMenu::onMove(Field* event) {
    // Hovering moves the highlight without notifying observers.
    highlighted = itemAt({eventX(event), eventY(event)});
}

void LiteMenu::onAbort(Field*) {
    // Cleared before the notification, so observers read -1, no choice, instead of the last item
    // passed over.
    highlighted = -1;
    fireRangeChanged();
    // Close the bracket that the press opened.
    if (pressed) {
        pressed = false;
        fireEnd();
    }
    setVisible(wasVisible);
    repaint();
}

// ---- LiteMenuSimple --------------------------------------------------------

LiteMenuSimple::LiteMenuSimple(Font* font, Color textColor, Color background, Color haloColor)
    : LiteMenu(background),
      font(font ? font : Font::getFont("default", FONT_PLAIN, 10)),
      textColor(textColor),
      haloColor(haloColor) {}

void LiteMenuSimple::setChild(int, Lite*) {
    // Children from outside are refused because they would have no matching string; addItem is the
    // way in.
    notAContainer();
}
void LiteMenuSimple::addChild(Lite*) {
    notAContainer();
}
void LiteMenuSimple::insertChild(int, Lite*) {
    notAContainer();
}

void LiteMenuSimple::removeChildAt(int index) {
    if (index < 0 || index >= getItemCount()) return;
    items.erase(items.begin() + index);
    // The string and its label go together, or later indices would name the wrong item.
    LiteMenu::removeChildAt(index);
}

void LiteMenuSimple::removeChild(Lite* child) {
    const int index = indexOf(child);
    // Goes through removeChildAt so that the string is removed as well.
    if (index >= 0) removeChildAt(index);
}

Lite* LiteMenuSimple::clone() const {
    auto* copy = new LiteMenuSimple(font, textColor, backgroundColor, haloColor);
    for (const std::string& item : items) copy->addItem(item);
    return copy;
}

void LiteMenuSimple::addItem(const std::string& item) {
    items.push_back(item);
    // Calls the base class, since this class's own addChild refuses. The transparent label
    // background lets the menu's colour show through.
    LiteMenu::addChild(
        new LiteLabel(item, LiteLabel::AlignLeft, font, textColor, Color::transparent, haloColor));
}

std::string LiteMenuSimple::getItem(int index) const {
    if (index < 0 || index >= getItemCount()) return {};
    return items[static_cast<size_t>(index)];
}

}  // namespace lumara
