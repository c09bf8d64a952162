/*
 * Turns choices made by name or number into calls on a target. The constructor builds the menu
 * lists once from the table's queryable columns; each select method then checks its argument,
 * changes the tree or the kept state where needed, and passes the choice on with its place in
 * those lists. Sort order, ramp and layout are remembered, so choosing the current one again does
 * nothing.
 */
#include "app/ViewSelection.h"

#include <algorithm>

#include "app/QueryFilter.h"
#include "drawing/ColorRamp.h"
#include "table/tree.h"

namespace lumara {

ViewSelection::ViewSelection(tree& rows, ViewTarget* target) : rows(rows), target(target) {
    sorts.push_back("original");
    for (size_t i = 0; i < rows.column_count(); ++i) {
        column* c = rows.get_column(i);
        if (!QueryFilter::isQueryable(c)) continue;
        const bool sum = c->get_property(meta::aggregate) == meta::sum;
        // Sizes and columns grow together, so one index means the same column in both. In the sort
        // list, column k has "<" at 2k+1 and ">" at 2k+2, after "original" at 0.
        sizes.push_back(sum ? c->name : "*" + c->name);
        columns.push_back(c->name);
        sorts.push_back("<" + c->name);
        sorts.push_back(">" + c->name);
    }
}

int ViewSelection::itemOf(const std::vector<std::string>& items, const std::string& text) {
    const auto it = std::find(items.begin(), items.end(), text);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

std::vector<std::string> ViewSelection::rampItems() {
    std::vector<std::string> items;
    for (unsigned i = 0; i < rampCount; ++i) items.push_back(rampLabel(i));
    return items;
}

std::vector<std::string> ViewSelection::layoutItems() {
    std::vector<std::string> items;
    for (const LayoutRow& row : layoutTable()) items.push_back(row.label);
    return items;
}

void ViewSelection::selectSizeAttribute(const std::string& name) {
    const std::string bare = !name.empty() && name[0] == '*' ? name.substr(1) : name;
    if (!rows.find_column_of<float>(bare)) return;
    // The exact text is tried first, then the bare and starred forms: "time" finds "*time" when
    // only that is listed. The target gets the bare name in every case.
    int item = itemOf(sizes, name);
    if (item < 0) item = itemOf(sizes, bare);
    if (item < 0) item = itemOf(sizes, "*" + bare);
    target->showSize(bare, item);
}

void ViewSelection::selectXAttribute(const std::string& name) {
    if (name.empty()) return;
    // The name is not checked against the table: an unlisted one still reaches the target, with
    // item -1.
    target->showXAttribute(name, itemOf(columns, name));
}

void ViewSelection::selectYAttribute(const std::string& name) {
    if (name.empty()) return;
    target->showYAttribute(name, itemOf(columns, name));
}

void ViewSelection::selectColorAttribute(const std::string& name) {
    column_of<float>* c = rows.find_column_of<float>(name);
    if (!c) return;
    const float lo = c->get_min();
    const float hi = c->get_max();
    target->showColor(*c, lo, hi, itemOf(columns, name));
}

void ViewSelection::selectColorRamp(int index) {
    if (index == currentRamp || index < 0 || index >= static_cast<int>(rampCount)) return;
    // Stored before the target is told, so a target that calls back with the same index returns at
    // the check above.
    currentRamp = index;
    target->showColorRamp(index);
}

void ViewSelection::selectColorRange(float value, float extent) {
    target->showColorRange(value, extent);
}

void ViewSelection::selectSortOrder(const std::string& name) {
    if (name == currentSort) return;
    const unsigned nodes = rows.node_count();
    if (name == "original") {
        for (unsigned n = 0; n < nodes; ++n)
            if (!rows.is_leaf(n)) rows.sort_children(n);
    } else {
        const bool marked = !name.empty() && (name[0] == '<' || name[0] == '>');
        const bool increasing = marked && name[0] == '<';
        const std::string columnName = marked ? name.substr(1) : name;
        // No column can be named by nothing.
        if (columnName.empty()) return;
        column_of<float>* c = rows.find_column_of<float>(columnName);
        // A column made here is not added to the menu lists, so sorting by it reports item -1.
        if (!c) {
            // The name belongs to a column of another kind: no order by it.
            if (rows.find_column(columnName)) return;
            c = new column_of<float>(columnName, 10, 0.0f);
            rows.add_column(c);
            for (size_t r = 0; r < c->size(); ++r) c->set(r) = 0.0f;
        }
        // The column may have fewer rows than the tree has nodes; it is lengthened before the sort
        // uses it as key.
        if (c->size() < nodes) c->resize(nodes);
        rows.sort_all_children(*c, increasing);
    }
    // Reached only after a sort: the early returns keep the previous order's name. A bare "time"
    // sorts like ">time" but is stored as given, so ">time" afterwards sorts again.
    currentSort = name;
    target->showSortOrder(itemOf(sorts, name));
}

void ViewSelection::selectLayout(LayoutKind kind) {
    const LayoutRow* row = findLayout(kind);
    if (kind == currentLayout || !row) return;
    currentLayout = kind;
    // The subtraction needs findLayout to return a pointer into layoutTable()'s own storage, not
    // to a copy.
    target->showLayout(kind, static_cast<int>(row - layoutTable().data()));
}

}  // namespace lumara
