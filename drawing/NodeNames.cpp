/*
 * Chooses the text that names a node. Both the display name and the element form find the columns
 * first, then ask one shared search for the first identifying attribute the node holds. Whether a
 * node holds a value is decided by the two overloads of holds(), which keep defaults and sums out
 * of the names.
 */
#include "drawing/NodeNames.h"

#include <cmath>
#include <cstring>

#include "table/number.h"

namespace lumara {

bool NodeNames::holds(const column_of<float>& c, unsigned node) {
    if (node >= c.values.size()) return false;
    // A defined value counts even when it equals the column's default.
    if (c.is_defined(node)) return true;
    // A summed column holds the sum of the leaves there, not the node's own.
    if (c.get_property(meta::aggregate) == meta::sum) return false;
    const float v = c.values[node];
    // NaN never equals itself, so a NaN default needs its own test.
    return !(v == c.default_value || (std::isnan(v) && std::isnan(c.default_value)));
}

bool NodeNames::holds(const column_of<std::string>& c, unsigned node) {
    return node < c.values.size() && !c.values[node].empty();
}

void NodeNames::lookUp() const {
    if (!t) return;
    const size_t count = t->column_count();
    if (count == seenColumns) return;
    seenColumns = count;
    names = t->find_column_of<std::string>(nameName);
    tag = t->find_column_of<std::string>("tag");
    for (size_t i = 0; i < idAttributes.size(); ++i) {
        Attribute& a = attributes[i];
        a.name = idAttributes[i];
        // One search serves both types: at most one cast succeeds, and a missing attribute sets
        // both pointers to null, clearing what an earlier search left.
        const column* c = t->find_column(a.name);
        a.text = dynamic_cast<const column_of<std::string>*>(c);
        a.number = dynamic_cast<const column_of<float>*>(c);
    }
}

std::string_view NodeNames::plainName(unsigned node) const {
    lookUp();
    return names && node < names->values.size() ? names->values[node] : std::string_view();
}

// Relies on the caller having run lookUp(). `value` is written only when an attribute is returned.
const NodeNames::Attribute* NodeNames::identity(unsigned node, std::string& value) const {
    for (const Attribute& a : attributes) {
        if (a.text && holds(*a.text, node)) {
            value = a.text->values[node];
            return &a;
        }
        if (a.number && holds(*a.number, node)) {
            value = format_float(a.number->values[node]);
            return &a;
        }
    }
    return nullptr;
}

std::string NodeNames::operator()(unsigned node) const {
    // This call also runs lookUp(), so it must come before tag is read.
    const std::string_view own = plainName(node);
    if (!own.empty() || !tag || !holds(*tag, node)) return std::string(own);
    std::string text(tag->values[node]);
    std::string value;
    if (const Attribute* a = identity(node, value)) {
        // An identifier reads as "#42"; a name, title or label is quoted.
        const bool id = std::strcmp(a->name, "id") == 0 || std::strcmp(a->name, "key") == 0;
        text += id ? " #" + value : " \"" + value + "\"";
    }
    return text;
}

std::string NodeNames::element(unsigned node) const {
    lookUp();
    if (!tag || !holds(*tag, node)) return std::string();
    std::string text = "<";
    text += tag->values[node];
    std::string value;
    if (const Attribute* a = identity(node, value)) {
        text += ' ';
        text += a->name;
        text += "=\"" + value + "\"";
    }
    return text + ">";
}

}  // namespace lumara
