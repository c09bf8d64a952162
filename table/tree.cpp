#include "table/tree.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "table/parallel.h"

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
    read_errors_.clear();
    add_link_columns();
}

void tree::note_read_error(unsigned node, const std::string& reason) {
    read_errors_[node] = reason;
}

const std::string* tree::read_error(unsigned node) const {
    auto it = read_errors_.find(node);
    return it == read_errors_.end() ? nullptr : &it->second;
}

std::string tree::validate() const {
    const size_t n = child.size();
    if (n == 0) return "no root";
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i]->size() != n)
            return "column \"" + columns_[i]->name + "\" has " +
                   std::to_string(columns_[i]->size()) + " rows for " + std::to_string(n) +
                   " nodes";
    for (const column_of<unsigned>* c : {&next, &last, &parent})
        if (c->size() != n) return "link column \"" + c->name + "\" is not as long as the tree";
    if (parent[0] != 0 || next[0] != 0) return "the root has a parent or a sibling";
    std::vector<unsigned char> seen(n, 0);
    seen[0] = 1;
    size_t reached = 1;
    // Every chain is followed once; a node met twice ends the check, so a
    // cycle cannot run forever.
    for (size_t node = 0; node < n; ++node) {
        unsigned c = child[node], end = 0;
        while (c != 0) {
            if (c >= n)
                return "the children of node " + std::to_string(node) + " link to " +
                       std::to_string(c);
            if (seen[c]) return "node " + std::to_string(c) + " is reached twice";
            seen[c] = 1;
            ++reached;
            if (parent[c] != node)
                return "node " + std::to_string(c) + " has parent " + std::to_string(parent[c]) +
                       " but is a child of " + std::to_string(node);
            end = c;
            c = next[c];
        }
        if (last[node] != end)
            return "node " + std::to_string(node) + " has last child " +
                   std::to_string(last[node]) + " but its chain ends at " + std::to_string(end);
    }
    if (reached != n) return std::to_string(n - reached) + " nodes are not reached from the root";
    return std::string();
}

void tree::grow_columns() {
    const size_t n = child.values.size();
    for (column* c : columns_)
        if (c->size() < n || c->defined.size() < n) c->resize(n);
    invalidate_links();
    nodes_added();
}

unsigned tree::add_node(unsigned parent_node) {
    const size_t n = child.values.size();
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
        if (link->values.size() <= n || link->defined.size() <= n) link->resize(n + 1);
    next.values[node] = 0;
    link(node, parent_node);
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
    order.reserve(node < node_count() ? node_count() - node : 1);
    walk(node, [&](unsigned n, unsigned) { order.push_back(n); });
    return order;
}

void tree::aggregate_sum(unsigned node, column_of<float>& c) {
    aggregate_sums(preorder(node), {&c});
}

namespace {

// Every node with children gets the sums of its children's values in each
// column (in double, rounded once); `each` calls its argument with every
// node of the subtree, all of a node's descendants before the node.
template <class Each>
void sum_bottom_up(const tree& t, std::initializer_list<column_of<float>*> columns, Each each) {
    constexpr size_t at_once = 4;
    std::vector<column_of<float>*> all(columns);
    // Room for every node, and a defined flag for every value.
    for (column_of<float>* c : all) c->resize(std::max<size_t>(c->size(), t.node_count()));
    for (size_t first = 0; first < all.size(); first += at_once) {
        const size_t count = std::min(at_once, all.size() - first);
        float* values[at_once] = {};
        bit_array* defined[at_once] = {};
        for (size_t j = 0; j < count; ++j) {
            values[j] = all[first + j]->values.data();
            defined[j] = &all[first + j]->defined;
        }
        each([&](unsigned n) {
            if (t.child[n] == 0) return;
            double sum[at_once] = {};
            for (unsigned k = t.child[n]; k != 0; k = t.next[k])
                for (size_t j = 0; j < count; ++j) sum[j] += values[j][k];
            for (size_t j = 0; j < count; ++j) {
                values[j][n] = static_cast<float>(sum[j]);
                defined[j]->set(n);
            }
        });
        for (size_t j = 0; j < count; ++j) all[first + j]->invalidate_range();
    }
}

}  // namespace

void tree::aggregate_sums(const std::vector<unsigned>& order,
                          std::initializer_list<column_of<float>*> columns) {
    // In reverse pre-order every node comes after all of its descendants.
    sum_bottom_up(*this, columns, [&](auto&& visit) {
        for (auto it = order.rbegin(); it != order.rend(); ++it) visit(*it);
    });
}

void tree::aggregate_sums_by_rows(std::initializer_list<column_of<float>*> columns) {
    sum_bottom_up(*this, columns, [&](auto&& visit) {
        for (unsigned n = node_count(); n-- > 0;) visit(n);
    });
}

bool tree::rows_in_tree_order() const {
    const unsigned nodes = node_count();
    if (next.size() < nodes) return false;
    std::vector<bool> seen(nodes, false);
    unsigned children = 0;
    for (unsigned n = 0; n < nodes; ++n) {
        for (unsigned k = child[n]; k != 0; k = next[k]) {
            if (k <= n || k >= nodes || seen[k]) return false;
            seen[k] = true;
            ++children;
        }
    }
    return children + 1 == nodes;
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

namespace {

// The children of a node with their keys, sorted by key (NaN last) and
// linked in that order. The buffers are kept between calls: sorting every
// node of a big tree would otherwise allocate once per node.
struct keyed_child {
    float key;
    unsigned node;
};

struct keyed_scratch {
    std::vector<keyed_child> from, merged;
    std::vector<size_t> run_ends;
};

// Children that come in a few increasing runs (a folder sorted before, or
// written in a few sorted stretches) are merged run by run, which is much
// cheaper than sorting them afresh. Merging gives the one order there is
// when no two keys are equal; equal keys (NaN among them: every NaN is
// equal to every other) are left to std::sort, so that they end in the
// order std::sort gives them whichever way the children came.
template <class Less>
bool merge_runs(std::vector<keyed_child>& list, Less less, keyed_scratch& scratch) {
    std::vector<size_t>& ends = scratch.run_ends;
    ends.clear();
    for (size_t i = 1; i < list.size(); ++i) {
        if (less(list[i], list[i - 1]))
            ends.push_back(i);
        else if (!less(list[i - 1], list[i]))
            return false;  // equal neighbours
    }
    ends.push_back(list.size());
    // Short runs: sorting costs no more than merging them.
    if (ends.size() * 16 > list.size()) return false;
    std::vector<keyed_child>& from = scratch.from;
    std::vector<keyed_child>& merged = scratch.merged;
    from.assign(list.begin(), list.end());
    merged.resize(list.size());
    while (ends.size() > 1) {
        size_t begin = 0, kept = 0;
        for (size_t r = 0; r < ends.size(); r += 2) {
            const size_t middle = ends[r];
            const size_t end = r + 1 < ends.size() ? ends[r + 1] : middle;
            std::merge(from.begin() + begin, from.begin() + middle, from.begin() + middle,
                       from.begin() + end, merged.begin() + begin, less);
            ends[kept++] = end;
            begin = end;
        }
        ends.resize(kept);
        from.swap(merged);
    }
    for (size_t i = 1; i < from.size(); ++i)
        if (!less(from[i - 1], from[i])) return false;  // equal keys met across runs
    list.swap(from);
    return true;
}

template <class Before>
bool sort_keyed(const tree& t, unsigned node, const column_of<float>& c, Before before,
                std::vector<keyed_child>& list, keyed_scratch& scratch) {
    list.clear();
    for (unsigned k = t.child[node]; k != 0; k = t.next[k]) list.push_back({c[k], k});
    if (list.empty()) return false;
    // NaN keys go last in both directions: a comparison that NaN breaks would
    // not be a strict weak order, and std::sort may then run off the range.
    auto less = [&](const keyed_child& a, const keyed_child& b) {
        return !std::isnan(a.key) && (std::isnan(b.key) || before(a.key, b.key));
    };
    if (std::is_sorted(list.begin(), list.end(), less)) return false;
    if (merge_runs(list, less, scratch)) return true;
    std::sort(list.begin(), list.end(), less);
    return true;
}

thread_local std::vector<keyed_child> keyed_buffer;
thread_local keyed_scratch keyed_merge;

}  // namespace

void tree::sort_children_increasing(unsigned node, const column_of<float>& c) {
    if (sort_keyed(*this, node, c, std::less<float>(), keyed_buffer, keyed_merge))
        relink_keyed(node);
    invalidate_links();
}

void tree::sort_children_decreasing(unsigned node, const column_of<float>& c) {
    if (sort_keyed(*this, node, c, std::greater<float>(), keyed_buffer, keyed_merge))
        relink_keyed(node);
    invalidate_links();
}

void tree::sort_all_children(const column_of<float>& c, bool increasing) {
    // Every node needs a key (the caller sizes the column).
    if (c.size() < node_count()) return;
    const unsigned nodes = node_count();
    // Each node's sort writes only its own links and those of its children,
    // so the two halves of the nodes never touch the same link.
    auto sort_nodes = [&](unsigned from, unsigned to) {
        for (unsigned n = from; n < to; ++n) {
            if (child[n] == 0) continue;
            const bool moved =
                increasing
                    ? sort_keyed(*this, n, c, std::less<float>(), keyed_buffer, keyed_merge)
                    : sort_keyed(*this, n, c, std::greater<float>(), keyed_buffer, keyed_merge);
            if (moved) relink_keyed(n);
        }
    };
    const unsigned half = nodes / 2;
    if (nodes < 4096) {
        sort_nodes(0, nodes);
    } else {
        run_in_parallel([&] { sort_nodes(0, half); }, [&] { sort_nodes(half, nodes); });
    }
    // The merge buffers are as long as the widest folder: not kept for a
    // sort that may never come.
    keyed_merge = keyed_scratch();
    invalidate_links();
}

void tree::relink_keyed(unsigned node) {
    const std::vector<keyed_child>& order = keyed_buffer;
    // Straight into the arrays (no growth), each link marked defined; the
    // other half's sort sets flags in the same words.
    auto link = [](column_of<unsigned>& c, unsigned row, unsigned to) {
        c.values[row] = to;
        c.defined.set_shared(row);
    };
    link(child, node, order.front().node);
    link(last, node, order.back().node);
    for (size_t i = 0; i + 1 < order.size(); ++i) link(next, order[i].node, order[i + 1].node);
    link(next, order.back().node, 0);
}

void tree::invalidate_links() {
    child.invalidate_range();
    last.invalidate_range();
    next.invalidate_range();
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
