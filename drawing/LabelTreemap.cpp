/*
 * Outlines a chain of boxes and builds clickable name labels for the current node and the nodes
 * above it. updateLabels climbs the parent chain and the box list together, asks placeLabel for a
 * free spot for each name and adds one button per label placed. A click reaches changed, which
 * finds the button's index among the children and uses it in labelNodes to pick the treemap's new
 * root, so both lists must keep the same order. Path boxes and current node have to be set before
 * updateLabels runs.
 */
#include "drawing/LabelTreemap.h"

#include <GL/gl.h>

#include <iostream>

#include "drawing/LiteTreemap.h"
#include "fonts/Font.h"
#include "lite/LiteButton.h"
#include "lite/LiteFrame.h"
#include "lite/LiteLabel.h"
#include "lite/LiteShape.h"
#include "table/color.h"
#include "table/column.h"

namespace lumara {

namespace {

// Strict on every side: rectangles that only touch do not overlap.
bool overlaps(const box& a, const box& b) {
    return a.xmax > b.xmin && a.xmin < b.xmax && a.ymax > b.ymin && b.ymax > a.ymin;
}

// Edges included.
bool inside(const box& inner, const box& outer) {
    return outer.xmin <= inner.xmin && inner.xmax <= outer.xmax && outer.ymin <= inner.ymin &&
           inner.ymax <= outer.ymax;
}

}  // namespace

LabelTreemap::LabelTreemap(LiteTreemap* treemap, const std::string& nameColumn, Font* font)
    : treemap(treemap),
      tab(treemap ? &treemap->getTree() : nullptr),
      nameColumn(nameColumn),
      names(tab, nameColumn),
      font(font ? font : Font::getFont("default", FONT_PLAIN, 10)) {}

Lite* LabelTreemap::clone() const {
    // The copy shares the treemap and font but starts with no path boxes, labels or current node.
    return new LabelTreemap(treemap, nameColumn, font);
}

void LabelTreemap::drawSelf(const RenderContext* context) {
    // The outlines are never meant to be hit: a pick must go through them to
    // the treemap below.
    if (context && context->picking) return;
    if (pathBoxes.empty()) return;
    const Color& white = Color::white;
    glColor4ub(white.r, white.g, white.b, white.a);
    for (const box& b : pathBoxes) outlineBox(b);
}

void LabelTreemap::updateLabels() {
    if (!tab || pathBoxes.empty()) return;
    if (!tab->find_column_of<std::string>(nameColumn)) return;
    auto* parents = tab->find_column_of<unsigned>("#parent");

    placed.clear();
    labelNodes.clear();
    children.clear();
    updateBounds();

    // Box and node move up one step per turn, even when no spot was found, so they stay paired.
    // With three boxes and current node 7, whose parent 3 has parent 0, box 2 goes with 7, box 1
    // with 3, and node 0 ends the loop without a label.
    int k = static_cast<int>(pathBoxes.size()) - 1;
    int node = currentNode;
    // Bounded by the number of path boxes, so a damaged parent chain cannot
    // make it loop.
    while (node != 0 && k >= 0) {
        const auto n = static_cast<size_t>(node);
        const bool known = node > 0;
        // A node beyond the name column has no name yet; the column is not
        // grown for it.
        const std::string text = known ? names(static_cast<unsigned>(node)) : std::string();
        if (placeLabel(text, pathBoxes[static_cast<size_t>(k)])) {
            const box& r = placed.back();
            auto* label = new LiteLabel(text, LiteLabel::AlignLeft, font, Color::black,
                                        Color::transparent, Color::white);
            auto* frame = new LiteFrame(label, Color::black, 2.0f);
            const box fb = frame->getBounds();
            frame->translate({r.xmin - fb.xmin, r.ymin - fb.ymin});
            auto* button = new LiteButton(frame);
            button->addObserver(this);
            labelNodes.push_back(node);
            addChild(button);
        }
        --k;
        // A negative node, an absent parent column or a row past its end yields 0, which stops the
        // climb.
        node = known && parents && n < parents->size() ? static_cast<int>((*parents)[n]) : 0;
    }
}

bool LabelTreemap::placeLabel(const std::string& text, const box& b) {
    if (!font || pathBoxes.empty()) return false;
    const box r = font->stringBounds(text);
    const float w = r.xmax - r.xmin;
    const float h = r.ymax - r.ymin;

    const box tl{b.xmin, b.ymax - h, b.xmin + w, b.ymax};
    const box bl{b.xmin, b.ymin, b.xmin + w, b.ymin + h};
    const box tr{b.xmax, b.ymax - h, b.xmax + w, b.ymax};
    const box br{b.xmax, b.ymin, b.xmax + w, b.ymin + h};
    const bool fits = b.xmax - b.xmin >= w && b.ymax - b.ymin >= h;
    const box* order[4] = {&tl, &bl, &tr, &br};
    // For a box from 0 to 40 and a text 60 wide, the spots from 40 to 100 are tried before those
    // from 0 to 60, which would run past the box.
    if (!fits) {
        order[0] = &tr;
        order[1] = &br;
        order[2] = &tl;
        order[3] = &bl;
    }

    const box& rootBox = pathBoxes.front();
    for (const box* c : order) {
        if (!inside(*c, rootBox)) continue;
        bool free = true;
        for (const box& p : placed) {
            if (overlaps(*c, p)) {
                free = false;
                break;
            }
        }
        if (!free) continue;
        // Recorded at once so that later labels avoid this spot; updateLabels also reads it back
        // as the last entry.
        placed.push_back(*c);
        return true;
    }
    return false;
}

void LabelTreemap::changed(ChangeObservable* o) {
    std::cout << "changed called\n";
    const int n = getChildCount();
    for (int i = 0; i < n; ++i) {
        auto* button = dynamic_cast<LiteButton*>(getChild(i));
        if (!button || static_cast<ChangeObservable*>(button) != o) continue;
        if (static_cast<size_t>(i) >= labelNodes.size()) break;
        const int node = labelNodes[static_cast<size_t>(i)];
        std::cout << "found root=" << node << '\n';
        if (treemap) treemap->setRoot(node);
        repaint();
        return;
    }
    std::cout << "found no root\n";
}

}  // namespace lumara
