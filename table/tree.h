// A rooted tree over the rows of a table.
//
// Node = row index; row 0 is the root and the link value 0 means "no node".
// The structure lives in four unsigned link columns that are entries of the
// column list like any data column:
//   "#child"  first child (0 for a leaf)     "#next"   next sibling
//   "#last"   last child (O(1) append)       "#parent" parent
//
// Every walk here is iterative: a chain of a million single-child nodes must
// not exhaust the call stack.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "table/table.h"

namespace lumara {

class tree : public table {
  public:
    // The link columns, owned by the tree and also entries of its list.
    column_of<unsigned int> child{"#child", 10, 0};
    column_of<unsigned int> next{"#next", 10, 0};
    column_of<unsigned int> last{"#last", 10, 0};
    column_of<unsigned int> parent{"#parent", 10, 0};

    explicit tree(size_t initial_reserve = 10);
    tree(const tree&) = delete;
    ~tree() override;

    // Drops every data column from the list and leaves the root alone.
    void clear() override;
    // Depth-first: the node index indented by its level, then one line per
    // column in which the node is defined.
    void print(std::ostream& out) const override;
    // Appends a child to parent and returns it; throws
    // std::out_of_range("tree::add_node") for a parent outside the tree.
    virtual unsigned add_node(unsigned parent_node);
    // add_node for readers adding many nodes: grows the link columns alone
    // (no call through the column list), so every other column of the list
    // is left short until the reader grows it itself or calls grow_columns,
    // which it must before the tree is used otherwise. parent_node must be
    // in the tree.
    unsigned append_child(unsigned parent_node) {
        const unsigned node = static_cast<unsigned>(child.values.size());
        if (next.values.size() == node && last.values.size() == node &&
            parent.values.size() == node && child.defined.size() == node &&
            next.defined.size() == node && last.defined.size() == node &&
            parent.defined.size() == node) [[likely]] {
            for (column_of<unsigned>* c : {&child, &next, &last, &parent}) {
                c->values.push_back(0);
                c->defined.push_back(false);
            }
        } else {
            for (column_of<unsigned>* c : {&child, &next, &last, &parent}) c->resize(node + 1);
        }
        link(node, parent_node);
        return node;
    }
    // Grows every column of the list to node_count() (new rows undefined,
    // holding the column's default) after append_child, and tells what
    // add_node tells of the nodes added.
    void grow_columns();

    unsigned node_count() const { return static_cast<unsigned>(child.size()); }
    bool is_leaf(unsigned n) const { return child[n] == 0; }
    unsigned first_child(unsigned n) const { return child[n]; }
    unsigned next_sibling(unsigned n) const { return next[n]; }

    // Iteration over the children of a node: for (unsigned c : t.children(n)).
    class child_range {
      public:
        class iterator {
          public:
            iterator(const unsigned* next, unsigned n) : next_(next), n_(n) {}
            unsigned operator*() const { return n_; }
            iterator& operator++() {
                n_ = next_[n_];
                return *this;
            }
            bool operator!=(const iterator& o) const { return n_ != o.n_; }

          private:
            const unsigned* next_;
            unsigned n_;
        };
        child_range(const tree& t, unsigned n) : next_(t.next.values.data()), first_(t.child[n]) {}
        iterator begin() const { return {next_, first_}; }
        iterator end() const { return {next_, 0}; }

      private:
        const unsigned* next_;
        unsigned first_;
    };
    child_range children(unsigned n) const { return child_range(*this, n); }

    // Number of "#parent" steps from n to the root.
    unsigned depth(unsigned n) const;

    // Visits node and every node below it in depth-first order, children in
    // child order, calling visit(node, level) with level 0 for `node`.
    template <class Visit>
    void walk(unsigned node, Visit&& visit) const;

    // The nodes of the subtree of `node` in depth-first (pre-)order.
    std::vector<unsigned> preorder(unsigned node) const;

    // Bottom-up sum: every node with children gets the sum of its children's
    // values (defined); leaves keep their own values. The sum of each node is
    // accumulated in double precision and rounded once, so a node holds its
    // children's total as exactly as a float can.
    void aggregate_sum(unsigned node, column_of<float>& c);
    // The same sums for several columns in one pass over `order`, the
    // pre-order of a subtree (as preorder gives it): the links are followed
    // once for all of them.
    void aggregate_sums(const std::vector<unsigned>& order,
                        std::initializer_list<column_of<float>*> columns);
    // The same over the whole tree in reverse row order, without a list of
    // the nodes; only for a tree whose rows_in_tree_order() holds.
    void aggregate_sums_by_rows(std::initializer_list<column_of<float>*> columns);
    // Whether every node but the root is the child of exactly one node with
    // a smaller row number, as in a tree built by add_node (sorted or not):
    // then each node's row comes after its parent's, every node is reached
    // from the root, and the reverse row order visits children before their
    // parents.
    bool rows_in_tree_order() const;

    // Reorders the children of node by row number, or by the stored values of
    // a float column (not stable: equal keys end in an unspecified order).
    void sort_children(unsigned node);
    void sort_children_increasing(unsigned node, const column_of<float>& c);
    void sort_children_decreasing(unsigned node, const column_of<float>& c);
    // The children of every node sorted as above, the nodes shared between
    // two threads. A column shorter than the tree sorts nothing.
    void sort_all_children(const column_of<float>& c, bool increasing);

    // Checks the data model in O(nodes x columns): every column as long as
    // the tree, the root without parent or siblings, every node but the root
    // the child of exactly one node (reached once from the root, its parent
    // link pointing back), each node's last-child link on its chain's end.
    // Returns the first problem found, or an empty text.
    std::string validate() const;

    // Why a node could not be read (an unreadable folder, a path that does
    // not exist), as the readers found it: "cannot read: Permission
    // denied". Few nodes have one, so they are kept apart from the columns.
    void note_read_error(unsigned node, const std::string& reason);
    // The reason noted for `node`, or null.
    const std::string* read_error(unsigned node) const;
    size_t read_error_count() const { return read_errors_.size(); }

  protected:
    // Called once nodes were added with append_child and grow_columns.
    virtual void nodes_added() {}

  private:
    std::unordered_map<unsigned, std::string> read_errors_;

    // Makes node, a row of every link column, the last child of
    // parent_node.
    void link(unsigned node, unsigned parent_node) {
        parent.values[node] = parent_node;
        parent.defined.set(node);
        const unsigned previous = last.values[parent_node];
        if (previous != 0) {
            next.values[previous] = node;
            next.defined.set(previous);
        } else {
            child.values[parent_node] = node;
            child.defined.set(parent_node);
        }
        last.values[parent_node] = node;
        last.defined.set(parent_node);
    }

    void add_link_columns();
    void relink_children(unsigned node, const std::vector<unsigned>& order);
    // Links the children in the order the last keyed sort of this thread
    // left them. The link columns' ranges are left to the caller.
    void relink_keyed(unsigned node);
    void invalidate_links();
    std::vector<unsigned> child_list(unsigned node) const;
};

template <class Visit>
void tree::walk(unsigned node, Visit&& visit) const {
    visit(node, 0u);
    // `resume` holds, for each open ancestor, the sibling to continue with.
    std::vector<unsigned> resume;
    unsigned c = child[node];
    while (c != 0) {
        visit(c, static_cast<unsigned>(resume.size()) + 1);
        if (child[c] != 0) {
            resume.push_back(next[c]);
            c = child[c];
        } else {
            c = next[c];
        }
        while (c == 0 && !resume.empty()) {
            c = resume.back();
            resume.pop_back();
        }
    }
}

}  // namespace lumara
