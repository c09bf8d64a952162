// What the treemap tells a person about its nodes, as text: the hover
// details of the node under the pointer (path, size in its unit, shares of
// the parent and of the display root, items under it, category, dates, the
// XML element), the summary of the display root in the top strip, and which
// column gives the area. Values go through table/units.h.
//
// Sizes are read from the weight column, whose interior rows hold the sums
// of their leaves (preparation marks interior rows undefined, but their
// values stay); the number of items from "degree", which holds the number
// of leaves under each node the same way.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "drawing/NodeNames.h"
#include "table/column.h"
#include "table/tree.h"

namespace lumara {

class NodeDetails {
  public:
    NodeDetails() = default;
    NodeDetails(const tree* t, const NodeNames* names) : t(t), names(names) {}

    // The column whose sums are the sizes shown (the weight).
    void setWeightName(const std::string& name);
    const std::string& getWeightName() const { return weightName; }
    // The colour column: when categorical and there is no "type" column, it
    // names the categories.
    void setColorName(const std::string& name);

    // The names from the tree's root down to `node` joined by "/" (none
    // doubled). When the text would pass `maxChars` characters its start is
    // dropped for "..." (up to a separator when the rest has one: ".../b/c");
    // only that many names are looked at, so a node a million levels deep
    // costs no more than a shallow one.
    std::string path(unsigned node, size_t maxChars) const;
    // The lines under the path: size and shares, items, category, dates,
    // XML element; a line is left out when the node has no such value.
    std::vector<std::string> lines(unsigned node, unsigned root) const;
    // The display root, its size and its items: "/usr  2.7 GiB  123,456 items".
    std::string summary(unsigned root) const;
    // The size of `node` in the weight column (NaN without one).
    double size(unsigned node) const;
    // The leaves under `node` (NaN without a "degree" column).
    double items(unsigned node) const;

    // Which column gives the area, said plainly: "area: size (log)" for the
    // weight's logarithm, "area: size (square root)", "area: NAME" otherwise.
    static std::string areaText(const std::string& sizeName, const std::string& weightName);
    // part / whole in percent with one decimal ("12.5%", "<0.1%"); empty when
    // the whole is not a positive number.
    static std::string percent(double part, double whole);
    // "1 item", "12,345 items".
    static std::string itemsText(double count);

  private:
    const tree* t = nullptr;
    const NodeNames* names = nullptr;
    std::string weightName;
    std::string colorName;
    // Looked up again when the table's number of columns changes.
    mutable size_t seenColumns = static_cast<size_t>(-1);
    mutable const column_of<float>* weight = nullptr;
    mutable const column_of<float>* degree = nullptr;
    mutable const column_of<float>* category = nullptr;
    mutable std::vector<const column_of<float>*> times;

    void lookUp() const;
    std::string name(unsigned node) const;
};

}  // namespace lumara
