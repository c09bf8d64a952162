/*
 * Keeps an ordered list of column pointers and derives the rest from it. No row count is stored:
 * row_count() scans for the longest column on each call, so columns may differ in length until
 * resize() evens them out. Removing or sorting columns changes the indices that callers may hold.
 */
#include "table/table.h"

#include <algorithm>
#include <stdexcept>

namespace lumara {

table::table(const table& other) : collected() {
    for (column* c : other.columns_) add_column(c->clone());
}

table::~table() = default;

column* table::get_column(size_t i) const {
    return i < columns_.size() ? columns_[i] : nullptr;
}

void table::set_column(size_t i, column* c) {
    if (i >= columns_.size()) throw std::out_of_range("column out of range");
    columns_[i] = c;
}

void table::add_column(column* c) {
    columns_.push_back(c);
    // c is already in the list, so row_count() is at least its own size: 3 rows joining 5 grow to
    // 5, while 5 joining 3 leave the older column at 3.
    c->resize(row_count());
}

void table::remove_column(size_t i) {
    if (i >= columns_.size()) throw std::out_of_range("column out of range");
    columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(i));
}

int table::index_of_column(const std::string& name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i]->name == name) return static_cast<int>(i);
    return -1;
}

column* table::find_column(const std::string& name) const {
    int i = index_of_column(name);
    return i < 0 ? nullptr : columns_[static_cast<size_t>(i)];
}

size_t table::column_count() const {
    return columns_.size();
}

void table::sort_columns() {
    // Stable, so among columns sharing a name the one index_of_column() finds stays the same.
    std::stable_sort(columns_.begin(), columns_.end(),
                     [](const column* a, const column* b) { return a->name < b->name; });
}

size_t table::row_count() const {
    size_t n = 0;
    for (const column* c : columns_) n = std::max(n, c->size());
    return n;
}

void table::resize(size_t n) {
    for (column* c : columns_) c->resize(n);
}

void table::reserve(size_t n) {
    for (column* c : columns_) c->reserve(n);
}

bool table::is_row_defined(size_t i) const {
    // With no columns, every row counts as defined.
    for (const column* c : columns_)
        if (!c->is_defined(i)) return false;
    return true;
}

void table::clear() {
    columns_.clear();
}

void table::print(std::ostream& out) const {
    for (size_t c = 0; c < columns_.size(); ++c) {
        if (c) out << "; ";
        out << columns_[c]->name;
    }
    out << '\n';
    // At least one row is written, so columns without rows are still asked for row 0.
    size_t rows = std::max<size_t>(row_count(), 1);
    for (size_t r = 0; r < rows; ++r) {
        for (size_t c = 0; c < columns_.size(); ++c) {
            if (c) out << "; ";
            out << columns_[c]->get_value_string(r);
        }
        out << '\n';
    }
}

void table::changed() {}

}  // namespace lumara
