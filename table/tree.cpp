#include "table/tree.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lumara {

tree::tree(size_t initial_reserve) {
    child.reserve(initial_reserve);
    next.reserve(initial_reserve);
    last.reserve(initial_reserve);
    parent.reserve(initial_reserve);
    add_link_columns();
}

tree::~tree() = default;

void tree::add_link_columns() {
    for (column_of<unsigned>* c : {&child, &next, &last, &parent}) {
        c->clear();
        c->defined.clear();
        c->resize(1);  // the root: link 0, undefined
        columns_.push_back(c);
    }
}

void tree::clear() {
    columns_.clear();
    add_link_columns();
}

unsigned tree::add_node(unsigned parent_node) {
    const size_t n = child.size();
    if (parent_node >= n) throw std::out_of_range("tree::add_node");
    size_t done = 0;
    try {
        for (; done < columns_.size(); ++done) columns_[done]->resize(n + 1);
    } catch (...) {
        // Out of memory part way: put back the columns already grown so that
        // every column still has one row per node.
        for (size_t k = 0; k < done; ++k) columns_[k]->resize(n);
        throw;
    }
    // Every column of the list now has row n. A link column taken out of the
    // list (remove_column) was not grown: grow it here.
    const unsigned node = static_cast<unsigned>(n);
    for (column_of<unsigned>* link : {&child, &next, &last, &parent})
        if (link->size() <= n || link->defined.size() <= n) link->resize(n + 1);
    parent.values[node] = parent_node;
    parent.defined[node] = 1;
    next.values[node] = 0;
    const unsigned previous = last[parent_node];
    if (previous != 0) {
        next.values[previous] = node;
        next.defined[previous] = 1;
    } else {
        child.values[parent_node] = node;
        child.defined[parent_node] = 1;
    }
    last.values[parent_node] = node;
    last.defined[parent_node] = 1;
    child.invalidate_range();
    next.invalidate_range();
    last.invalidate_range();
    parent.invalidate_range();
    return node;
}

unsigned tree::depth(unsigned n) const {
    unsigned d = 0;
    const unsigned limit = node_count();
    while (n != 0 && d <= limit) {
        n = parent[n];
        ++d;
    }
    return d;
}

std::vector<unsigned> tree::preorder(unsigned node) const {
    std::vector<unsigned> order;
    walk(node, [&](unsigned n, unsigned) { order.push_back(n); });
    return order;
}

void tree::aggregate_sum(unsigned node, column_of<float>& c) {
    if (c.size() < child.size()) c.resize(child.size());
    const std::vector<unsigned> order = preorder(node);
    // In reverse pre-order every node comes after all of its descendants.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const unsigned n = *it;
        if (child[n] == 0) continue;
        double sum = 0;
        for (unsigned k = child[n]; k != 0; k = next[k]) sum += c[k];
        c.set(n) = static_cast<float>(sum);
    }
    c.invalidate_range();
}

std::vector<unsigned> tree::child_list(unsigned node) const {
    std::vector<unsigned> list;
    for (unsigned k = child[node]; k != 0; k = next[k]) list.push_back(k);
    return list;
}

void tree::relink_children(unsigned node, const std::vector<unsigned>& order) {
    child.set(node) = order.front();
    last.set(node) = order.back();
    for (size_t i = 0; i + 1 < order.size(); ++i) next.set(order[i]) = order[i + 1];
    next.set(order.back()) = 0;
    child.invalidate_range();
    last.invalidate_range();
    next.invalidate_range();
}

void tree::sort_children(unsigned node) {
    std::vector<unsigned> list = child_list(node);
    if (list.empty()) return;
    std::sort(list.begin(), list.end());
    relink_children(node, list);
}

// NaN keys go last in both directions: a comparison that NaN breaks would
// not be a strict weak order, and std::sort may then run off the range.
void tree::sort_children_increasing(unsigned node, const column_of<float>& c) {
    std::vector<unsigned> list = child_list(node);
    if (list.empty()) return;
    std::sort(list.begin(), list.end(), [&](unsigned a, unsigned b) {
        return !std::isnan(c[a]) && (std::isnan(c[b]) || c[a] < c[b]);
    });
    relink_children(node, list);
}

void tree::sort_children_decreasing(unsigned node, const column_of<float>& c) {
    std::vector<unsigned> list = child_list(node);
    if (list.empty()) return;
    std::sort(list.begin(), list.end(), [&](unsigned a, unsigned b) {
        return !std::isnan(c[a]) && (std::isnan(c[b]) || c[b] < c[a]);
    });
    relink_children(node, list);
}

void tree::print(std::ostream& out) const {
    // One buffer of spaces for every indentation: a deep tree would otherwise
    // build a string as long as its level for each line.
    std::string spaces;
    auto indent = [&](size_t n) {
        if (spaces.size() < n) spaces.resize(std::max(n, 2 * spaces.size()), ' ');
        out.write(spaces.data(), static_cast<std::streamsize>(n));
    };
    walk(0, [&](unsigned n, unsigned level) {
        indent(level);
        out << n << '\n';
        out.flush();
        for (const column* col : columns_) {
            if (!col->is_defined(n)) continue;
            indent(level + 1);
            out << ": " << col->name << " = " << col->get_value_string(n) << '\n';
        }
    });
}

}  // namespace lumara
