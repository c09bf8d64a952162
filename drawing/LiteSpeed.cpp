/*
 * Draws a strip with a breadcrumb trail on the left and frame figures on the right, and turns a
 * release on a crumb into a new treemap root. drawSelf records the crumbs' starts and nodes as it
 * draws them, and onRelease looks the pointer up in those records, so a click is judged by the
 * last ordinary drawing. The notice for a long frame goes through the same drawSelf, which returns
 * before it touches the records.
 */
#include "drawing/LiteSpeed.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "drawing/LiteTreemap.h"
#include "fonts/Font.h"
#include "lite/LitePath.h"
#include "table/units.h"

namespace lumara {

LiteSpeed::LiteSpeed(LiteTreemap* treemap, const box& bounds, Font* font)
    : LiteBounded(bounds), treemap(treemap), font(font) {}

Interactor* LiteSpeed::getInteractor(const std::string& n, bool flag) {
    return !flag && isNamed(n) ? static_cast<Interactor3States*>(this) : nullptr;
}

Lite* LiteSpeed::clone() const {
    return new LiteSpeed(treemap, bounds, font);
}

std::string LiteSpeed::speedText(float framesPerSecond, int count) {
    const double fps = framesPerSecond;
    const double spf = fps > 0 ? 1.0 / fps : 0.0;
    char text[256];
    // A rate of 40 with 12 items reads "Speed: 40.000fps/0.025spf 12 items".
    std::snprintf(text, sizeof text, "Speed: %03.3ffps/%03.3fspf %d items", fps, spf, count);
    return text;
}

std::string LiteSpeed::noticeText(double items) {
    return "Drawing " + format_count(items) + " items...";
}

void LiteSpeed::longFrameAhead(double items) {
    if (!isVisible()) return;
    notice = noticeText(items);
    GLint target = GL_BACK;
    // The draw buffer in use is remembered and set again below, so the long frame itself goes
    // where it would have gone without the notice.
    glGetIntegerv(GL_DRAW_BUFFER, &target);
    glDrawBuffer(GL_FRONT);
    drawSelf(nullptr);
    // Without the flush the notice could stay queued until the long frame's own commands are sent.
    glFlush();
    glDrawBuffer(static_cast<GLenum>(target));
    notice.clear();
}

// Climbs the parent links from the pop-up's node and reverses the result: node 7 under 3 under the
// root collects 7, 3, 0 and returns 0, 3, 7. It reads the treemap unchecked, so the caller must
// have one.
std::vector<unsigned> LiteSpeed::pathNodes() const {
    std::vector<unsigned> nodes;
    const tree& t = treemap->getTree();
    const unsigned total = t.node_count();
    const LitePath* popup = treemap->getPathPopup();
    const int p = popup ? popup->getNode() : 0;
    // No pop-up, a node of 0 or less, or a node past the tree's end gives the root alone.
    unsigned n = p > 0 && static_cast<unsigned>(p) < total ? static_cast<unsigned>(p) : 0;
    // A chain can hold each node once; a longer one is broken and stops.
    while (n != 0 && n < total && nodes.size() < total) {
        nodes.push_back(n);
        n = t.parent[n];
    }
    nodes.push_back(0);
    std::reverse(nodes.begin(), nodes.end());
    return nodes;
}

void LiteSpeed::drawSelf(const RenderContext* context) {
    if (context && context->picking) {
        glRectf(bounds.xmin, bounds.ymin, bounds.xmax, bounds.ymax);
        return;
    }
    glColor4ub(Color::white.r, Color::white.g, Color::white.b, Color::white.a);
    glRectf(bounds.xmin, bounds.ymin, bounds.xmax, bounds.ymax);
    glColor4ub(Color::black.r, Color::black.g, Color::black.b, Color::black.a);
    if (!treemap || !font) return;

    const float y = bounds.ymin + font->descent();
    if (!notice.empty()) {
        font->draw(notice, bounds.xmin + 1, y);
        return;
    }
    const std::string text = speedText(treemap->getFramesPerSecond(), treemap->getCount());
    const float speedX = bounds.xmax - font->stringWidth(text);
    font->draw(text, speedX, y);

    // Left of it, the display root's size and items and what the area
    // shows, when that leaves the crumbs two thirds of the strip. The crumbs
    // then stop where it starts, and it is drawn over the last one on a
    // white ground.
    float limit = bounds.xmax;
    std::string info;
    // On a strip from 0 to 900 with the speed text at 700, room is 700 - 300 = 400, and a wider
    // candidate is passed over.
    const float room = speedX - (bounds.xmin + (bounds.xmax - bounds.xmin) / 3);
    for (std::string& candidate : infoTexts()) {
        if (font->stringWidth(candidate) > room) continue;
        limit = std::floor(speedX - font->stringWidth(candidate));
        info = std::move(candidate);
        break;
    }

    const NodeNames& names = treemap->getNames();
    const std::vector<unsigned> path = pathNodes();
    positions.clear();
    crumbs.clear();
    float x = bounds.xmin;
    for (unsigned n : path) {
        // A crumb's start is tested, not its end, so the last one may run on past the limit.
        if (!(x < limit)) break;
        positions.push_back(x);
        crumbs.push_back(n);
        const std::string name = names(n);
        font->draw(name, x + 1, y);
        x += font->stringWidth(name) + 1;
        glRectf(x - 1, bounds.ymin, x, bounds.ymax);
    }
    // This makes positions one longer than crumbs: entry k + 1 is where crumb k ends.
    positions.push_back(x);

    if (info.empty()) return;
    glColor4ub(Color::white.r, Color::white.g, Color::white.b, Color::white.a);
    glRectf(limit - 4, bounds.ymin, speedX, bounds.ymax);
    glColor4ub(Color::black.r, Color::black.g, Color::black.b, Color::black.a);
    glRectf(limit - 4, bounds.ymin, limit - 3, bounds.ymax);
    font->draw(info, limit, y);
}

std::vector<std::string> LiteSpeed::infoTexts() const {
    if (!treemap) return {};
    const std::string summary = treemap->getDetails().summary(treemap->getRoot());
    const std::string area =
        NodeDetails::areaText(treemap->getSizeName(), treemap->getWeightName());
    return {summary + "  |  " + area + "  |  ", summary + "  |  "};
}

void LiteSpeed::onRelease(Field* event) {
    if (!treemap || positions.empty()) return;
    const float x = eventX(event);
    // With positions 0, 40, 90 and crumbs 0, 3, a release at 60 picks node 3, one at exactly 40
    // still picks node 0, and one at 95 lies past the trail and goes back to the tree's root.
    if (x > positions.back()) {
        treemap->setRoot(0);
        repaint();
        return;
    }
    // The breadcrumb whose start is the last one left of x.
    int k = static_cast<int>(crumbs.size()) - 1;
    while (k >= 0 && !(x > positions[static_cast<size_t>(k)])) --k;
    if (k < 0) return;
    treemap->setRoot(static_cast<int>(crumbs[static_cast<size_t>(k)]));
    repaint();
}

}  // namespace lumara
