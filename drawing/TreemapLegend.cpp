/*
 * Sums leaf areas by colour value and draws the result, or a colour ramp, as a panel in the
 * treemap's corner. Each drawing first clears the results of the previous one, then picks the
 * category or the ramp layout from the colour column. Both layouts build their text rows first,
 * because the text widths decide the panel size; then come the panel, the coloured boxes through
 * the owner's drawer, and the text on top. The shares alone survive between drawings, as a cache
 * tied to the view generation and the colour column.
 */
#include "drawing/TreemapLegend.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "drawing/FastDrawer.h"
#include "drawing/LiteDetails.h"
#include "drawing/LiteTreemap.h"
#include "drawing/NodeDetails.h"
#include "fonts/Font.h"
#include "table/color.h"
#include "table/units.h"

namespace lumara {

namespace {

// Colour values that are small whole numbers (categories) are counted in a
// table by value; others in a map.
constexpr float tableLimit = 65536;

// Space between the legend and the treemap's edges, around its contents,
// and between a swatch or a name and what follows.
constexpr float margin = 6, pad = 4, gap = 6;
// Width of the ramp of a numeric colour column.
constexpr float rampWidth = 160;

void setColour(const Color& c) {
    glColor4ub(c.r, c.g, c.b, c.a);
}

}  // namespace

bool isCategorical(const column& c) {
    return c.get_property(meta::type) == meta::categorical ||
           !c.get_property(meta::category_names).empty();
}

// Entries are collected from the table in ascending value, then from the map in ascending value;
// the stable sort keeps that order among equal areas.
CategoryShares categoryShares(const tree& t, unsigned root, const column_of<float>* size,
                              const column_of<float>* colour, const column_of<unsigned>* filter) {
    CategoryShares out;
    // An invalid root or a missing size column yields no categories and a total of 0, which
    // drawCategories shows as a single text row.
    if (root >= t.node_count() || !size) return out;
    std::vector<double> byIndex;
    std::map<float, double> others;
    const float* sizes = size->values.data();
    // Lengths are kept beside the pointers because a column may have fewer rows than the tree has
    // nodes; each read below is checked against its own column.
    const size_t sized = size->values.size();
    const float* colours = colour ? colour->values.data() : nullptr;
    const size_t coloured = colour ? colour->values.size() : 0;
    const unsigned* filters = filter ? filter->values.data() : nullptr;
    const size_t filtered = filter ? filter->values.size() : 0;
    const unsigned* child = t.child.values.data();
    // Under the tree's root every row is a node: the rows in order read the
    // columns in sequence, where the walk's order jumps through them.
    std::vector<unsigned> order;
    if (root != 0) order = t.preorder(root);
    const size_t count = root == 0 ? t.node_count() : order.size();
    for (size_t k = 0; k < count; ++k) {
        const unsigned n = root == 0 ? static_cast<unsigned>(k) : order[k];
        // Only childless nodes count, and a leaf beyond the end of the size column adds nothing.
        if (child[n] != 0 || n >= sized) continue;
        // A non-zero filter value excludes the leaf; a leaf beyond the end of the filter column
        // passes.
        if (filters && n < filtered && filters[n] != 0) continue;
        const double a = sizes[n];
        // Written as a negation so that a NaN size is rejected too; a <= 0 would let it through.
        if (!(a > 0) || !std::isfinite(a)) continue;
        // A leaf without a colour value is counted under value 0.
        const float v = colours && n < coloured ? colours[n] : 0.0f;
        out.total += a;
        // 3.0 goes to slot 3 of the table, while 2.5, -1 and 70000 go to the map. The range is
        // tested before the conversion to an index, and the limit keeps the table to 65536 entries
        // at most.
        if (v >= 0 && v < tableLimit && v == std::floor(v)) {
            const auto i = static_cast<size_t>(v);
            if (i >= byIndex.size()) byIndex.resize(i + 1, 0.0);
            byIndex[i] += a;
        } else {
            others[v] += a;
        }
    }
    // Only positive areas are added, so a slot still at 0 is a value that no counted leaf had.
    for (size_t i = 0; i < byIndex.size(); ++i)
        if (byIndex[i] > 0) out.categories.push_back({static_cast<float>(i), byIndex[i]});
    for (const auto& [v, a] : others) out.categories.push_back({v, a});
    std::stable_sort(
        out.categories.begin(), out.categories.end(),
        [](const CategoryShare& a, const CategoryShare& b) { return a.area > b.area; });
    return out;
}

bool TreemapLegend::isShown(const LiteTreemap& owner) const {
    // A mode set by toggle overrides the column test. Since toggle stores the opposite of this
    // result, its first use on a categorical column hides the legend.
    if (mode != Automatic) return mode == Shown;
    const column* c = owner.getTree().find_column(owner.getColorName());
    return c && isCategorical(*c);
}

void TreemapLegend::draw(LiteTreemap& owner) {
    // Cleared before the early returns, so that a legend not drawn reports empty bounds and no
    // rows. The shares are left alone, since drawCategories may reuse them.
    drawn = box{};
    rows.clear();
    swatches.clear();
    swatchValues.clear();
    if (!isShown(owner)) return;
    Font* font = owner.getLabelFont();
    const auto* colour = owner.getTree().find_column_of<float>(owner.getColorName());
    if (!font || !colour || !owner.getDrawer()) return;
    if (isCategorical(*colour))
        drawCategories(owner, *colour, *font);
    else
        drawRamp(owner, *colour, *font);
}

// The right and bottom edges are fixed and the panel grows to the left and up. With bounds ending
// at x = 800 and starting at y = 0, a 200 x 90 panel covers x 594 to 794 and y 6 to 96. The left
// edge is rounded down and the top up, so rounding never makes it smaller than asked.
box TreemapLegend::place(const LiteTreemap& owner, float w, float h) const {
    const box b = owner.getBounds();
    const float x1 = std::floor(b.xmax - margin), y0 = std::floor(b.ymin + margin);
    const box r{std::floor(x1 - w), y0, x1, std::ceil(y0 + h)};
    drawFramedBox(r, Color::white, Color::black);
    return r;
}

void TreemapLegend::drawCategories(LiteTreemap& owner, const column_of<float>& colour, Font& font) {
    const auto* size = owner.getTree().find_column_of<float>(owner.getSizeName());
    // The column is compared by address, so a change of root, size column or filter is noticed
    // only through the view generation. The null initial column forces the computation on the
    // first drawing.
    if (generation != owner.getViewGeneration() || sharesColumn != &colour) {
        shares = categoryShares(owner.getTree(), owner.getRoot(), size, &colour,
                                owner.getTree().find_column_of<unsigned>("$filter"));
        generation = owner.getViewGeneration();
        sharesColumn = &colour;
    }
    const float line = std::ceil(font.height());
    const box bounds = owner.getBounds();
    // As many rows as fit in the treemap's height, the title included.
    size_t fit = static_cast<size_t>(
        std::max(0.0f, (bounds.ymax - bounds.ymin - 2 * margin - 2 * pad) / line));
    // There must be room for the title and one row; otherwise nothing is drawn and the bounds stay
    // empty. This also keeps the limit below at 1 or more, so that limit - 1 cannot wrap around.
    if (fit < 2) return;
    // With fit = 6 the limit is 5; nine categories then give four rows of their own and a fifth
    // reading "5 more".
    const size_t limit = std::min(maxRows, fit - 1);
    const size_t count = shares.categories.size();
    // One row sums what does not fit.
    const size_t shown = count <= limit ? count : limit - 1;

    // The title takes rows[0], so percents[i] belongs to rows[i + 1]; the drawing loop below
    // relies on this shift.
    rows.push_back(colour.name + ": share of area");
    std::vector<std::string> percents;
    double rest = 0;
    for (size_t i = 0; i < count; ++i) {
        const CategoryShare& c = shares.categories[i];
        if (i < shown) {
            rows.push_back(category_name(colour, c.value));
            percents.push_back(NodeDetails::percent(c.area, shares.total));
        } else {
            rest += c.area;
        }
    }
    if (shown < count) {
        rows.push_back(format_count(static_cast<double>(count - shown)) + " more");
        percents.push_back(NodeDetails::percent(rest, shares.total));
    }
    // This row gets neither a percentage nor a swatch.
    if (count == 0) rows.push_back("nothing drawn");

    const float swatch = line - 2;
    float nameWidth = 0, percentWidth = 0;
    for (size_t i = 1; i < rows.size(); ++i)
        nameWidth = std::max(nameWidth, font.stringWidth(rows[i]));
    for (const std::string& p : percents)
        percentWidth = std::max(percentWidth, font.stringWidth(p));
    // The wider of the title and a full row decides. With a swatch of 12, names up to 80 and
    // percentages up to 30, a row needs 12 + 6 + 80 + 6 + 30 = 134, and padding makes it 142.
    const float w =
        std::max(font.stringWidth(rows[0]), swatch + gap + nameWidth + gap + percentWidth) +
        2 * pad;
    const float h = static_cast<float>(rows.size()) * line + 2 * pad;
    const box r = place(owner, std::ceil(w), h);
    drawn = r;

    // Row i (0 the title) has its top at r.ymax - pad - i * line.
    const auto rowTop = [&](size_t i) { return r.ymax - pad - static_cast<float>(i) * line; };
    // Covers the named categories only; the summed row stands for several colours and gets no
    // swatch. With the panel top at 96 and lines of 14, the first category row starts at 78 and
    // its swatch spans y 65 to 77.
    for (size_t i = 0; i < shown; ++i) {
        const float top = std::floor(rowTop(i + 1)) - 1;
        swatches.push_back({r.xmin + pad, top - swatch, r.xmin + pad + swatch, top});
        swatchValues.push_back(shares.categories[i].value);
    }
    FastDrawer& drawer = *owner.getDrawer();
    drawThrough(drawer, [&] {
        for (size_t i = 0; i < swatches.size(); ++i) drawer.fill(swatches[i], swatchValues[i], 1);
        return 0;
    });

    setColour(Color::black);
    const float descent = font.descent();
    for (size_t i = 0; i < rows.size(); ++i) {
        // The row's bottom raised by the descent and rounded down: a row starting at 78 with lines
        // of 14 and a descent of 3 gives 67.
        const float y = std::floor(rowTop(i) - line + descent);
        if (i == 0) {
            font.draw(rows[i], r.xmin + pad, y);
            continue;
        }
        font.draw(rows[i], r.xmin + pad + swatch + gap, y);
        // The size test skips the row shown when there are no categories. Subtracting each text's
        // own width aligns the percentages at the right.
        if (i - 1 < percents.size())
            font.draw(percents[i - 1], r.xmax - pad - font.stringWidth(percents[i - 1]), y);
    }
}

void TreemapLegend::drawRamp(LiteTreemap& owner, const column_of<float>& colour, Font& font) {
    FastDrawer& drawer = *owner.getDrawer();
    float lo = 0, range = 0;
    drawer.getColorRange(lo, range);
    // A range of 0 spans the ramp one unit per colour.
    if (range == 0) range = static_cast<float>(std::max<size_t>(drawer.getRamp().size(), 2) - 1);
    // Taken after the fallback above: with 8 ramp colours and a range of 0, the range becomes 7
    // and the end label reads lo + 7. Counting at least two colours keeps the range above 0.
    const float hi = lo + range;
    const value_unit unit = unit_of(colour);
    rows.push_back(colour.name);
    rows.push_back(format_value(unit, lo));
    rows.push_back(format_value(unit, hi));

    const float line = std::ceil(font.height());
    const float w = std::max({font.stringWidth(rows[0]), rampWidth,
                              font.stringWidth(rows[1]) + gap + font.stringWidth(rows[2])}) +
                    2 * pad;
    // Three lines: the title, the bar and the two end values.
    const float h = 3 * line + 2 * pad;
    const box r = place(owner, std::ceil(w), h);
    drawn = r;

    const float top = std::floor(r.ymax - pad - line) - 1;
    const box bar{r.xmin + pad, top - (line - 2), r.xmax - pad, top};
    // One narrow box per two pixels, each of the value at its middle.
    const int steps = std::max(1, static_cast<int>((bar.xmax - bar.xmin) / 2));
    const float step = (bar.xmax - bar.xmin) / static_cast<float>(steps);
    drawThrough(drawer, [&] {
        for (int i = 0; i < steps; ++i) {
            const float x0 = bar.xmin + step * static_cast<float>(i);
            const float v = lo + range * (static_cast<float>(i) + 0.5f) / static_cast<float>(steps);
            drawer.fill({x0, bar.ymin, x0 + step, bar.ymax}, v, 1);
        }
        return 0;
    });
    // The whole bar is recorded as a single swatch, paired with the value at its low end.
    swatches.push_back(bar);
    swatchValues.push_back(lo);

    setColour(Color::black);
    const float descent = font.descent();
    font.draw(rows[0], r.xmin + pad, std::floor(r.ymax - pad - line + descent));
    // Measured from the panel's bottom, which puts both end values on the last of the three lines.
    const float y = std::floor(r.ymin + pad + descent);
    font.draw(rows[1], r.xmin + pad, y);
    font.draw(rows[2], r.xmax - pad - font.stringWidth(rows[2]), y);
}

}  // namespace lumara
