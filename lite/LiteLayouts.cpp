/*
 * Arranges children and derives the container's size from them. LiteBox keeps two lists in step,
 * the group's children and the layout's items, and each override changes the layout's list before
 * calling the group. updateBounds then lets the layout move the items and stores the box it
 * answers. The stack supplies the list handling that the row, column and table layouts inherit.
 */
#include "lite/LiteLayouts.h"

#include <algorithm>
#include <vector>

namespace lumara {

namespace {

// The origin of a layout: the container's lower-left corner as its own
// position, which for a box is the corner of its items (a menu's bounds also
// take in its border).
Lite::Point originOf(Lite* container) {
    return container->getPosition();
}

// Moves a component so that its bounds' lower-left corner is at (x, y).
void moveTo(Lite* item, float x, float y) {
    const box b = item->getBounds();
    item->translate({x - b.xmin, y - b.ymin});
}

}  // namespace

// ---- LayoutStack -----------------------------------------------------------

Layout* LayoutStack::clone() const {
    return new LayoutStack();
}

Lite* LayoutStack::getItem(int index) const {
    if (index < 0 || index >= getItemCount()) return nullptr;
    return items[static_cast<size_t>(index)];
}

void LayoutStack::setItem(int index, Lite* item) {
    if (index < 0 || index >= getItemCount()) return;
    items[static_cast<size_t>(index)] = item;
}

void LayoutStack::addItem(Lite* item) {
    // Null items are stored too, since dropping one would shift the later indices away from the
    // group's children.
    items.push_back(item);
}

void LayoutStack::removeItem(Lite* item) {
    auto it = std::find(items.begin(), items.end(), item);
    if (it != items.end()) items.erase(it);
}

void LayoutStack::insertItem(int index, Lite* item) {
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > getItemCount()) return;
    items.insert(items.begin() + index, item);
}

void LayoutStack::removeItemAt(int index) {
    if (index < 0 || index >= getItemCount()) return;
    items.erase(items.begin() + index);
}

// Absent items are skipped, and without items the result is a box of zero size at the origin.
box LayoutStack::layout(Lite* container) {
    const Lite::Point o = originOf(container);
    float w = 0, h = 0;
    for (Lite* item : items) {
        if (!item) continue;
        moveTo(item, o.x, o.y);
        const Lite::Size s = item->getSize();
        w = std::max(w, s.width);
        h = std::max(h, s.height);
    }
    container->setSize({w, h});
    return {o.x, o.y, o.x + w, o.y + h};
}

// ---- LayoutBox -------------------------------------------------------------

Layout* LayoutBox::clone() const {
    return new LayoutBox(axis, gap);
}

box LayoutBox::layout(Lite* container) {
    const Lite::Point o = originOf(container);
    float cx = o.x, cy = o.y;
    float w = 0, h = 0;
    for (Lite* item : items) {
        if (!item) continue;
        // Each item is placed before the cursor moves past it. In a row with gap 2, items 10 and
        // 20 wide start at 0 and 12, and the width comes to 34 with the trailing gap.
        moveTo(item, cx, cy);
        const Lite::Size s = item->getSize();
        if (axis == Row) {
            w += gap + s.width;
            h = std::max(h, s.height);
            cx += gap + s.width;
        } else {
            w = std::max(w, s.width);
            h += s.height + gap;
            cy += gap + s.height;
        }
    }
    container->setSize({w, h});
    return {o.x, o.y, o.x + w, o.y + h};
}

// ---- LayoutTable -----------------------------------------------------------

Layout* LayoutTable::clone() const {
    return new LayoutTable(columns, hgap, vgap);
}

box LayoutTable::layout(Lite* container) {
    const Lite::Point o = originOf(container);
    const size_t n = items.size();
    // An empty table has no cells, and no gaps between them either.
    if (n == 0) return {o.x, o.y, o.x, o.y};
    const size_t cols = static_cast<size_t>(columns);
    // Rounds up so that a part-filled last row counts: 7 items in 3 columns give (7 + 2) / 3 = 3
    // rows.
    const size_t rows = (n + cols - 1) / cols;
    std::vector<float> width(cols, 0.0f), height(rows, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        // An absent item keeps its cell but adds nothing to the column's width or the row's
        // height.
        if (!items[i]) continue;
        // Preferred sizes are measured because the current bounds may still be stretched from an
        // earlier layout, which would keep a column from ever shrinking.
        const box p = items[i]->getPreferredBounds();
        // Items run along the rows: in 3 columns, index 4 falls in column 1 of row 1.
        width[i % cols] = std::max(width[i % cols], p.xmax - p.xmin);
        height[i / cols] = std::max(height[i / cols], p.ymax - p.ymin);
    }
    // One entry more than there are columns or rows, so that the last one marks the far end.
    std::vector<float> colX(cols + 1), rowY(rows + 1);
    colX[0] = o.x;
    // Widths 10 and 20 with a gap of 2 give starts 0 and 12 and an end of 34.
    for (size_t c = 0; c < cols; ++c) colX[c + 1] = colX[c] + width[c] + hgap;
    rowY[0] = o.y;
    for (size_t r = 0; r < rows; ++r) rowY[r + 1] = rowY[r] + height[r] + vgap;
    for (size_t i = 0; i < n; ++i) {
        Lite* item = items[i];
        if (!item) continue;
        const size_t c = i % cols, r = i / cols;
        item->setPosition({colX[c], rowY[r]});
        item->setBounds({colX[c], rowY[r], colX[c] + width[c], rowY[r] + height[r]});
    }
    // Takes off the gap added after the last column and row, so unlike a row or column layout, a
    // table has no trailing gap.
    return {o.x, o.y, colX[cols] - hgap, rowY[rows] - vgap};
}

// ---- LiteBox ---------------------------------------------------------------

LiteBox::LiteBox(Layout* layout) : LiteGroup(box{}), layout(layout ? layout : new LayoutStack()) {}

void LiteBox::addChild(Lite* child) {
    // The layout must know the child first, because the group's call ends in a new layout.
    layout->addItem(child);
    LiteGroup::addChild(child);
}

void LiteBox::insertChild(int index, Lite* child) {
    layout->insertItem(index, child);
    LiteGroup::insertChild(index, child);
}

void LiteBox::setChild(int index, Lite* child) {
    layout->setItem(index, child);
    LiteGroup::setChild(index, child);
}

void LiteBox::removeChildAt(int index) {
    layout->removeItemAt(index);
    LiteGroup::removeChildAt(index);
}

void LiteBox::removeChild(Lite* child) {
    const int index = indexOf(child);
    // A component that is not a child leaves both lists untouched.
    if (index < 0) return;
    layout->removeItem(child);
    LiteGroup::removeChildAt(index);
}

void LiteBox::updateBounds() {
    bounds = layout->layout(this);
}

void LiteBox::doLayout() {
    updateBounds();
}

Lite* LiteBox::clone() const {
    auto* copy = new LiteBox(layout->clone());
    // addChild fills the copy's group and layout together, and null children are passed on to keep
    // the indices.
    for (Lite* child : children) copy->addChild(child ? child->clone() : nullptr);
    return copy;
}

void LiteBox::setLayout(Layout* l) {
    // The new layout must come empty: items it already held would stay ahead of the children and
    // put the two lists out of step.
    layout = l ? l : new LayoutStack();
    for (Lite* child : children) layout->addItem(child);
}

}  // namespace lumara
