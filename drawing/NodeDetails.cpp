/*
 * Builds the texts shown about a node from the tree's columns. The private column search keeps
 * pointers to the weight, "degree", category and time columns, and the size, item, line and
 * summary texts run it before they read any of them. Changing the weight or colour name only marks
 * those pointers out of date, so the next text asked for searches again. A missing number travels
 * as NaN and a missing text as an empty string, and the callers drop that part instead of printing
 * it.
 */
#include "drawing/NodeDetails.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "table/units.h"

namespace lumara {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Either mark is enough: the type property says so, or the column carries category names.
bool categorical(const column& c) {
    return c.get_property(meta::type) == meta::categorical ||
           !c.get_property(meta::category_names).empty();
}

// Names longer than this are cut in the shares ("12% of /a/very/long/...").
constexpr size_t shortName = 24;

std::string shortened(const std::string& s) {
    // The dots count towards the limit: a 30-character name keeps its first 21 characters and
    // comes out 24 long.
    return s.size() <= shortName ? s : s.substr(0, shortName - 3) + "...";
}

}  // namespace

void NodeDetails::setWeightName(const std::string& name) {
    if (name == weightName) return;
    weightName = name;
    // No table has this many columns, so the next lookUp() cannot take its early return.
    seenColumns = static_cast<size_t>(-1);
}

void NodeDetails::setColorName(const std::string& name) {
    if (name == colorName) return;
    colorName = name;
    seenColumns = static_cast<size_t>(-1);
}

void NodeDetails::lookUp() const {
    if (!t) return;
    const size_t count = t->column_count();
    if (count == seenColumns) return;
    seenColumns = count;
    weight = t->find_column_of<float>(weightName);
    degree = t->find_column_of<float>("degree");
    category = t->find_column_of<float>(meta::type);
    if (!category) {
        // The colour column stands in only when categorical; a plain measure used as colour must
        // not be printed as a category.
        const auto* c = t->find_column_of<float>(colorName);
        category = c && categorical(*c) ? c : nullptr;
    }
    // The modification time when there is one (a folder's reader gives three
    // times), else the first time column.
    times.clear();
    // The name alone is not enough: an "mtime" column without the time unit is passed over and the
    // loop below searches by unit.
    if (const auto* m = t->find_column_of<float>("mtime"); m && unit_of(*m) == value_unit::time)
        times.push_back(m);
    // The loop ends as soon as times is filled, so at most one date column is kept.
    for (size_t i = 0; i < count && times.empty(); ++i)
        if (const auto* c = dynamic_cast<const column_of<float>*>(t->get_column(i)))
            if (unit_of(*c) == value_unit::time) times.push_back(c);
}

std::string NodeDetails::name(unsigned node) const {
    return names ? (*names)(node) : std::string();
}

double NodeDetails::size(unsigned node) const {
    lookUp();
    // The value is read without asking whether the row is defined, because interior rows are
    // marked undefined yet hold the sums wanted here.
    return weight && node < weight->values.size() ? weight->values[node] : nan;
}

double NodeDetails::items(unsigned node) const {
    lookUp();
    return degree && node < degree->values.size() ? degree->values[node] : nan;
}

std::string NodeDetails::path(unsigned node, size_t maxChars) const {
    if (!t || node >= t->node_count()) return std::string();
    // From the node upwards, as far as the text may go.
    std::vector<std::string> parts;
    size_t length = 0;
    bool cut = false;
    for (unsigned n = node;; n = t->parent[n]) {
        // Tested before a name is added, so the name that crosses the limit is still kept. Each
        // name counts at least 1 for its separator, so even empty names end the climb after
        // maxChars + 1 steps.
        if (length > maxChars) {
            cut = true;
            break;
        }
        parts.push_back(name(n));
        length += parts.back().size() + 1;
        // Node 0 is the top and has been added by now; leaving here also keeps parent[] from being
        // read out of range.
        if (n == 0 || n >= t->node_count()) break;
    }
    std::string text;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        // A root named "/" followed by "usr" gives "/usr", not "//usr".
        if (!text.empty() && text.back() != '/' && !(it->size() && it->front() == '/')) text += '/';
        text += *it;
    }
    // A path with names left off can still fit in maxChars, so the flag is tested too; otherwise
    // the missing start would go unmarked.
    if (cut || text.size() > maxChars) {
        // The end that fits after "...", from a separator when it has one.
        const size_t keep = maxChars > 3 ? maxChars - 3 : 0;
        std::string end = text.substr(text.size() > keep ? text.size() - keep : 0);
        const size_t slash = end.find('/');
        // With maxChars 10, "usr/share/doc" keeps its last 7 characters, "are/doc", and then drops
        // the partial name to give ".../doc". A separator in last place is ignored, since cutting
        // there would leave no name.
        if (slash != std::string::npos && slash + 1 < end.size()) end.erase(0, slash);
        text = "..." + end;
    }
    return text;
}

std::vector<std::string> NodeDetails::lines(unsigned node, unsigned root) const {
    std::vector<std::string> out;
    if (!t || node >= t->node_count()) return out;
    lookUp();
    // What kept the reader out of the node comes first.
    if (t->read_error_count() > 0)
        if (const std::string* reason = t->read_error(node)) out.push_back(*reason);

    // The size, then its share of the parent and of the display root.
    const double s = size(node);
    if (weight && std::isfinite(s)) {
        std::string line = weightName + ": " + format_value(unit_of(*weight), s);
        std::string shares;
        if (node != 0) {
            const std::string p = percent(s, size(t->parent[node]));
            if (!p.empty()) shares = p + " of parent";
        }
        // The display root gets no share of itself. A node of 50 under a parent of 200 and a root
        // of 1000 reads "25.0% of parent, 5.0% of" the root's name.
        if (node != root && root < t->node_count()) {
            const std::string r = percent(s, size(root));
            if (!r.empty())
                shares += (shares.empty() ? "" : ", ") + r + " of " + shortened(name(root));
        }
        if (!shares.empty()) line += "  (" + shares + ")";
        out.push_back(line);
    }
    if (!t->is_leaf(node)) {
        const double n = items(node);
        if (std::isfinite(n)) out.push_back(itemsText(n));
    }
    if (category && NodeNames::holds(*category, node))
        out.push_back(category->name + ": " + category_name(*category, category->values[node]));
    for (const column_of<float>* c : times)
        if (NodeNames::holds(*c, node))
            out.push_back(c->name + ": " + format_date(c->values[node]));
    // The root stands for the whole file, not for an element.
    if (names && node != 0) {
        const std::string element = names->element(node);
        if (!element.empty()) out.push_back(element);
    }
    return out;
}

std::string NodeDetails::summary(unsigned root) const {
    if (!t || root >= t->node_count()) return std::string();
    lookUp();
    std::string text = name(root);
    const double s = size(root);
    if (weight && std::isfinite(s)) text += "  " + format_value(unit_of(*weight), s);
    const double n = items(root);
    if (std::isfinite(n)) text += "  " + itemsText(n);
    return text;
}

std::string NodeDetails::areaText(const std::string& sizeName, const std::string& weightName) {
    // Without the test for an empty weight name, a column called "_log" would pass for the
    // logarithm of nothing.
    if (!weightName.empty() && sizeName == weightName + "_log")
        return "area: " + weightName + " (log)";
    if (!weightName.empty() && sizeName == weightName + "_sqrt")
        return "area: " + weightName + " (square root)";
    return "area: " + sizeName;
}

std::string NodeDetails::percent(double part, double whole) {
    // Written as a negation so that a NaN whole is refused along with zero and negative ones.
    if (!(whole > 0) || !std::isfinite(whole) || !std::isfinite(part)) return std::string();
    const double p = 100.0 * part / whole;
    // Such a share would round to "0.0%" and look like nothing: 1 of 5000 is 0.02%. A part of
    // exactly zero still prints "0.0%".
    if (p > 0 && p < 0.05) return "<0.1%";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f%%", p);
    return buffer;
}

std::string NodeDetails::itemsText(double count) {
    return format_count(count) + (count == 1 ? " item" : " items");
}

}  // namespace lumara
