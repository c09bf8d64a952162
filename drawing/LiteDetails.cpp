/*
 * Draws the hover panel and works out where it goes. Each drawing asks the treemap for the node
 * under the pointer, shortens its path to fit, adds the detail lines, measures them all, and
 * places the panel beside the pick point. The text and box are kept for the getters until the next
 * drawing. Coordinates grow upwards, so "below" means a smaller y.
 */
#include "drawing/LiteDetails.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "drawing/LiteTreemap.h"
#include "fonts/Font.h"
#include "table/color.h"

namespace lumara {

namespace {

// Space around the text, and the widest panel.
constexpr float pad = 4;
constexpr float widest = 560;
// Names looked at for the path at most (a longer path is cut at its start).
constexpr size_t longestPath = 240;

// Strict comparisons: boxes that merely share an edge do not overlap, whereas `inside` accepts
// touching edges.
bool overlaps(const box& a, const box& b) {
    return a.xmax > b.xmin && a.xmin < b.xmax && a.ymax > b.ymin && a.ymin < b.ymax;
}

bool inside(const box& a, const box& area) {
    return a.xmin >= area.xmin && a.xmax <= area.xmax && a.ymin >= area.ymin && a.ymax <= area.ymax;
}

}  // namespace

// The pushed bits bring back the enable flags but not the current colour, so the frame colour
// stays set and callers choose their own colour before drawing text.
void drawFramedBox(const box& r, const Color& fill, const Color& frame) {
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
    glDisable(GL_FOG);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    glColor4ub(fill.r, fill.g, fill.b, fill.a);
    glRectf(r.xmin, r.ymin, r.xmax, r.ymax);
    glColor4ub(frame.r, frame.g, frame.b, frame.a);
    glBegin(GL_LINE_LOOP);
    // Half a pixel inwards puts the lines on pixel centres: a box from 10 to 20 is outlined from
    // 10.5 to 19.5, within its own pixels.
    glVertex2f(r.xmin + 0.5f, r.ymin + 0.5f);
    glVertex2f(r.xmax - 0.5f, r.ymin + 0.5f);
    glVertex2f(r.xmax - 0.5f, r.ymax - 0.5f);
    glVertex2f(r.xmin + 0.5f, r.ymax - 0.5f);
    glEnd();
    glPopAttrib();
}

LiteDetails::LiteDetails(LiteTreemap* treemap, Font* font) : treemap(treemap), font(font) {}

// The copy shares the treemap and font but starts with no lines, an empty box and node 0.
Lite* LiteDetails::clone() const {
    return new LiteDetails(treemap, font);
}

box LiteDetails::placeBeside(float px, float py, float w, float h, const box& target,
                             const box& area) {
    const box candidates[4] = {
        {px + offset, py - offset - h, px + offset + w, py - offset},  // below right
        {px + offset, py + offset, px + offset + w, py + offset + h},  // above right
        {px - offset - w, py - offset - h, px - offset, py - offset},  // below left
        {px - offset - w, py + offset, px - offset, py + offset + h},  // above left
    };
    // The order of the candidates is the order of preference. A pointer at (100, 100) with a 50 x
    // 20 panel first tries x 116 to 166, y 64 to 84.
    for (const box& c : candidates)
        if (inside(c, area) && !overlaps(c, target)) return c;
    for (const box& c : candidates)
        if (inside(c, area)) return c;
    // Too big for any side: below right, pushed back inside the area (its
    // top left corner wins when the area is smaller still).
    box c = candidates[0];
    // dx can only move the panel left and dy only up. In an area from 0 to 100 both ways, a 120 x
    // 30 panel for a pointer at (50, 50) starts at x 66, moves to -20, and the next test sets it
    // to 0, letting it run over on the right.
    const float dx = std::min(0.0f, area.xmax - c.xmax), dy = std::max(0.0f, area.ymin - c.ymin);
    c = {c.xmin + dx, c.ymin + dy, c.xmax + dx, c.ymax + dy};
    if (c.xmin < area.xmin) c = {area.xmin, c.ymin, area.xmin + w, c.ymax};
    if (c.ymax > area.ymax) c = {c.xmin, area.ymax - h, c.xmax, area.ymax};
    return c;
}

void LiteDetails::drawSelf(const RenderContext* context) {
    // Cleared before any early return, so the getters never report the panel of an earlier
    // drawing.
    lines.clear();
    shown = box{};
    // Never hit by picking: the pointer is over the treemap below.
    if ((context && context->picking) || !treemap || !font) return;
    box target;
    if (!treemap->hoverTarget(node, target)) return;
    const box area = treemap->getBounds();
    const NodeDetails& details = treemap->getDetails();

    // The path, cut at its start until it fits.
    const float maxWidth = std::min(widest, area.xmax - area.xmin - 2 * pad - 2);
    size_t chars = longestPath;
    std::string path = details.path(node, chars);
    // Shrinks the length in proportion to the excess: 200 characters measuring 800 against 400 are
    // cut to 100. Taking at least one off each time ensures progress; after 8 tries, or at 8
    // characters or fewer, the path is used as it is.
    for (int tries = 0; tries < 8 && chars > 8; ++tries) {
        const float w = font->stringWidth(path);
        if (w <= maxWidth) break;
        chars = std::min(chars - 1,
                         static_cast<size_t>(static_cast<float>(path.size()) * maxWidth / w));
        path = details.path(node, chars);
    }
    lines.push_back(path);
    for (std::string& l : details.lines(node, treemap->getRoot())) lines.push_back(std::move(l));

    float textWidth = 0;
    // The widest line sets the panel's width; only the path was shortened to fit.
    for (const std::string& l : lines) textWidth = std::max(textWidth, font->stringWidth(l));
    const float line = std::ceil(font->height());
    const float w = std::ceil(textWidth) + 2 * pad;
    const float h = line * static_cast<float>(lines.size()) + 2 * pad;
    const PickCollector& pick = treemap->getCollector();
    shown = placeBeside(static_cast<float>(pick.getPickX()), static_cast<float>(pick.getPickY()), w,
                        h, target, area);
    // Only the lower left corner is rounded. The width and height are already whole numbers, so
    // all four edges land on whole pixels.
    shown = {std::floor(shown.xmin), std::floor(shown.ymin), std::floor(shown.xmin) + w,
             std::floor(shown.ymin) + h};

    drawFramedBox(shown, Color{255, 255, 225, 255}, Color{64, 64, 64, 255});
    glColor4ub(0, 0, 0, 255);
    const float descent = font->descent();
    for (size_t i = 0; i < lines.size(); ++i) {
        // Lines run downwards from the top edge. With ymax 200, line height 14 and descent 3, the
        // first baseline is at 185 and the second at 171.
        const float top = shown.ymax - pad - line * static_cast<float>(i);
        font->draw(lines[i], shown.xmin + pad, std::floor(top - line + descent));
    }
}

}  // namespace lumara
