/*
 * Shows a panel of help text in two columns. The constructor splits the lines and measures them
 * once, which fixes the panel's size; `placeIn` then only moves it, and `drawSelf` paints the
 * stored columns at the measured offset.
 */
#include "drawing/LiteHelp.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "drawing/LiteDetails.h"
#include "fonts/Font.h"
#include "table/color.h"

namespace lumara {

namespace {

// Splits at the first run of two or more spaces, so single spaces stay within a column: "Ctrl F
// find" gives "Ctrl F" and "find". A line that starts with two spaces has an empty first column.
std::pair<std::string, std::string> splitColumns(const std::string& line) {
    const size_t gap = line.find("  ");
    if (gap == std::string::npos) return {line, ""};
    const size_t text = line.find_first_not_of(' ', gap);
    return {line.substr(0, gap), text == std::string::npos ? "" : line.substr(text)};
}

}  // namespace

LiteHelp::LiteHelp(Font* font, std::vector<std::string> text) : font(font), lines(std::move(text)) {
    // Reads the member `lines`, because `text` has already been moved from. Without a font all
    // text measures 0 and only the padding is left.
    for (const std::string& l : lines) columns.push_back(splitColumns(l));
    float firstWidth = 0, secondWidth = 0;
    if (font)
        for (const auto& [key, effect] : columns) {
            firstWidth = std::max(firstWidth, font->stringWidth(key));
            secondWidth = std::max(secondWidth, font->stringWidth(effect));
        }
    const float gap = font ? std::ceil(font->stringWidth("    ")) : 0;
    // The second column starts at one offset for every line: a widest first column of 60.4 and a
    // gap of 12 give 73.
    second = std::ceil(firstWidth) + gap;
    const float textWidth = second + secondWidth;
    const float line = font ? std::ceil(font->height()) : 0;
    width = std::ceil(textWidth) + 2 * pad;
    height = line * static_cast<float>(lines.size()) + 2 * pad;
    bounds = box{0, 0, width, height};
}

Lite* LiteHelp::clone() const {
    auto* copy = new LiteHelp(font, lines);
    // The constructor puts the panel at the origin, so the position has to be copied separately.
    copy->setBounds(bounds);
    return copy;
}

void LiteHelp::placeIn(const box& area) {
    float x = std::floor((area.xmin + area.xmax - width) / 2);
    float y = std::floor((area.ymin + area.ymax - height) / 2);
    // A panel too big for the area keeps its left and top edges visible: at height 140 in an area
    // from 0 to 100, y goes from -20 to -40, which puts the top at 100.
    x = std::max(x, area.xmin);
    if (y + height > area.ymax) y = area.ymax - height;
    bounds = box{x, y, x + width, y + height};
}

void LiteHelp::drawSelf(const RenderContext* context) {
    if ((context && context->picking) || !font) return;
    drawFramedBox(bounds, Color{250, 250, 240, 255}, Color{64, 64, 64, 255});
    glColor4ub(0, 0, 0, 255);
    const float line = std::ceil(font->height());
    const float descent = font->descent();
    for (size_t i = 0; i < columns.size(); ++i) {
        const float top = bounds.ymax - pad - line * static_cast<float>(i);
        const float y = std::floor(top - line + descent);
        // An empty column is skipped but its line still takes up its height, so blank lines
        // separate groups.
        if (!columns[i].first.empty()) font->draw(columns[i].first, bounds.xmin + pad, y);
        if (!columns[i].second.empty())
            font->draw(columns[i].second, bounds.xmin + pad + second, y);
    }
}

}  // namespace lumara
