// The colour legend of the treemap, in its lower right corner: for a
// categorical colour column, each category present under the display root
// with its colour and its share of the area drawn; for a numeric one, the
// colour ramp with the values at its two ends in the column's units.
//
// The swatches are filled by the treemap's own drawer (same ramp texture,
// same mapping of values to the ramp, same fog as the boxes at depth 1, the
// display root's children), so a swatch has exactly the colours of a box of
// its category. The shares take one pass over the leaves, made again only
// when the display root, the filter, the size or the colour column change.
#pragma once

#include <string>
#include <vector>

#include "table/box.h"
#include "table/column.h"
#include "table/tree.h"

namespace lumara {

struct FastDrawer;
class Font;
class LiteTreemap;

struct CategoryShare {
    float value = 0;
    double area = 0;
};

struct CategoryShares {
    // Largest area first (ties: smaller value first).
    std::vector<CategoryShare> categories;
    double total = 0;
};

// The area (the size column's value) of the leaves under `root` that pass
// the filter, by colour value, in one pass over them. Leaves without a
// positive, finite size take no area.
CategoryShares categoryShares(const tree& t, unsigned root, const column_of<float>* size,
                              const column_of<float>* colour, const column_of<unsigned>* filter);

// True for a column of categories: its "type" property is "categorical" or
// it names its categories.
bool isCategorical(const column& c);

class TreemapLegend {
  public:
    // Rows of categories at most; the rest are summed on one more row.
    static constexpr size_t maxRows = 12;

    // Shown by default when the colour column is categorical; the key turns
    // it on and off from then on.
    bool isShown(const LiteTreemap& owner) const;
    void toggle(const LiteTreemap& owner) { mode = isShown(owner) ? Hidden : Shown; }

    // Draws the legend into the owner's lower right corner (when shown).
    void draw(LiteTreemap& owner);
    // Where it was drawn last (empty when it was not).
    const box& getBounds() const { return drawn; }
    // The shares of the last drawing.
    const CategoryShares& getShares() const { return shares; }
    // The text rows of the last drawing, the title first.
    const std::vector<std::string>& getRows() const { return rows; }
    // The swatches of the last drawing, one per category row, and the
    // colour value each was filled with.
    const std::vector<box>& getSwatches() const { return swatches; }
    const std::vector<float>& getSwatchValues() const { return swatchValues; }

  private:
    enum Mode { Automatic, Shown, Hidden } mode = Automatic;
    // The owner's view generation the shares were computed for.
    unsigned long generation = static_cast<unsigned long>(-1);
    const column* sharesColumn = nullptr;
    CategoryShares shares;
    box drawn;
    std::vector<std::string> rows;
    std::vector<box> swatches;
    std::vector<float> swatchValues;

    void drawCategories(LiteTreemap& owner, const column_of<float>& colour, Font& font);
    void drawRamp(LiteTreemap& owner, const column_of<float>& colour, Font& font);
    // The panel: background and frame of a w x h box in the owner's corner.
    box place(const LiteTreemap& owner, float w, float h) const;
};

}  // namespace lumara
