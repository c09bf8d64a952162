// The name a person reads for a node, the same wherever names are shown (box
// labels, the path labels, the top strip, the path pop-up, the hover
// details): the name column's text when the node has one; else, for an
// element of an XML document, its tag followed by its first id-like
// attribute ("item #42", "item \"foo\""); else nothing.
//
// It runs once per label, so the columns are looked up once and again only
// when the table's number of columns changes.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "table/column.h"
#include "table/table.h"

namespace lumara {

class NodeNames {
  public:
    // The attributes that identify an element, in the order they are tried.
    static constexpr std::array<const char*, 5> idAttributes = {"id", "name", "key", "title",
                                                                "label"};

    NodeNames() = default;
    explicit NodeNames(const table* t, std::string nameColumn = "name")
        : t(t), nameName(std::move(nameColumn)) {}

    // The display name of `node`; empty when it has none (or is no row).
    std::string operator()(unsigned node) const;
    // The element as the document writes it, `<item id="42">`, with its tag
    // and first id-like attribute; empty for a node without a tag.
    std::string element(unsigned node) const;
    // The name column's own text (empty when missing).
    std::string_view plainName(unsigned node) const;

    // True when `node` holds a value of its own in c: defined, or (an
    // interior row, which preparation marks undefined in every column)
    // holding something else than the column's default in a column that is
    // not summed (a summed one holds the sum of the leaves there).
    static bool holds(const column_of<float>& c, unsigned node);
    static bool holds(const column_of<std::string>& c, unsigned node);

  private:
    struct Attribute {
        const char* name = nullptr;
        const column_of<std::string>* text = nullptr;
        const column_of<float>* number = nullptr;
    };

    const table* t = nullptr;
    std::string nameName = "name";
    mutable size_t seenColumns = static_cast<size_t>(-1);
    mutable const column_of<std::string>* names = nullptr;
    mutable const column_of<std::string>* tag = nullptr;
    mutable std::array<Attribute, idAttributes.size()> attributes{};

    void lookUp() const;
    // The first id-like attribute `node` holds, with its value as text; null
    // when it holds none.
    const Attribute* identity(unsigned node, std::string& value) const;
};

}  // namespace lumara
