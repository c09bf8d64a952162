// Trees made from records that name their node by a path ("a/b/c"), as flat
// listings and CSV give them: the folders on the way are made on first
// sight, the values of summed columns are added up into folders unless a
// record gives a folder's own, and a depth limit sums the records below it
// into their ancestor at the limit instead of making nodes for them.
//
// Paths split on "/"; "." and empty parts are skipped, so "./a", "a" and
// "a/" are the same node and "." or "/" is the root. Nodes with contents,
// and those a path ending in "/" names, are folders: their names end in "/". A value given for a
// folder after something inside it was seen (du) is the folder's total and
// stays; one given before (find) is the folder's own and its contents are
// added to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table/storage.h"
#include "table/tree.h"

namespace lumara {

// Records longer than this are skipped with a message (no path is that
// long; a file without line ends would otherwise be held whole).
constexpr size_t longest_record = size_t{1} << 20;

// The column "items" of a load with a depth limit: records[n] counts the
// records node n stands for itself; the column holds those at or below each
// node (records is summed up in place).
void fill_items_column(tree& t, pod_array<double>& records);

class path_tree {
  public:
    // `file` names the input in messages ("FILE:LINE: ..."); depth 0 means
    // no limit, else nodes are made down to that many levels below the root.
    path_tree(tree& t, std::string file, unsigned depth);

    // Sums the float column c into folders; values() takes one value per
    // column added, in the order added. A column may be added after
    // records were given (its values for them are not given).
    void add_sum(column_of<float>* c);
    size_t sums() const { return sums_.size(); }

    // The line of the record being read; the readers set it.
    unsigned long line = 0;

    // "FILE:LINE: what" on standard error, the first twenty only.
    void complain(const std::string& what);

    struct place {
        unsigned node = 0;
        bool deeper = false;  // below the depth limit: node is its ancestor there
    };
    // Where path goes, its folders made on first sight; false after a
    // complaint (an empty path, a ".." part). A path that is absolute among
    // relative ones, or the reverse, is read from the same root after one
    // message.
    bool locate(std::string_view path, place& where);

    // Gives a record's values (one per summed column, NaN for none) to its
    // place; false after a complaint when the node was given before.
    bool give(const place& where, const double* values, std::string_view path);

    // Room for about `nodes` nodes in the tree's links, the names, the
    // summed columns and the bookkeeping here, whose pages a second thread
    // faults in ahead of the reading (what is left unused is given back at
    // the end). Without a depth limit only; does nothing when the room
    // cannot be had.
    void expect(size_t nodes);

    // Folder sums, folder names ending in "/", the columns' ranges, the
    // "items" column (records at or below each node) when a depth limit is
    // set, and the count of complaints not shown.
    void finish();

    tree& t;
    const std::string file;

  private:
    // The child of parent (at `level` of the walk) named part, made when
    // there is none.
    unsigned child(size_t level, unsigned parent, std::string_view part);
    void index_every_node();
    void grow_nodes();
    void stop_warming();
    struct summed;
    // The totals of s (its given values summed bottom-up into its column),
    // in one pass in reverse row order, when whole numbers make them exact
    // whatever the order of the additions; false, with nothing done, when
    // they do not. Without a depth limit.
    bool sum_in_row_order(summed& s);
    // Calls visit on every array expect() reserves.
    template <class Visit>
    void each_reserved(Visit visit);

    struct summed {
        column_of<float>* column;
        pod_array<double> given;   // by node; NaN when not given
        pod_array<double> deeper;  // by node: records below the limit, if there is one
    };
    column_of<std::string>* name_;
    unsigned depth_;
    std::vector<summed> sums_;
    // By node: the line where it was given, 0 if not; lines past the
    // largest 32-bit number are held as that number.
    pod_array<uint32_t> line_of_;
    pod_array<unsigned char> flags_;  // by node: own, below
    pod_array<double> items_;         // by node, with a depth limit
    // Children by (parent, name): node numbers with their hashes in an
    // open-addressed table, compared through the tree and the name column
    // when the hashes are equal.
    struct slot {
        unsigned node = 0;
        uint32_t hash = 0;
    };
    struct child_index {
        std::vector<slot> slots;  // a power of two of them, at most half used
        size_t used = 0;
        unsigned owner = ~0u;  // the parent of the children indexed, in a level's table
        void reset();
        // Where (parent, part) is, or the empty slot where it would go.
        size_t find(const path_tree& p, unsigned parent, std::string_view part,
                    uint32_t hash) const;
        void add(slot s);
        void place(slot s);
    };
    // Listings come in tree order: only the children of the folders on the
    // previous path are indexed, one small table per level, which stays in
    // the cache. When a folder the walk has left comes back (records out of
    // tree order), every node is indexed in one table from then on.
    std::vector<child_index> levels_;
    child_index all_;
    bool global_ = false;
    // The nodes of the previous path, level by level: listings come in tree
    // order, so most of a path is found here.
    std::vector<unsigned> previous_;
    std::vector<size_t> previous_ends_;  // where each of those parts ends in previous_text_
    std::string previous_text_;
    std::vector<std::string_view> parts_;
    std::vector<size_t> part_ends_;
    int absolute_ = -1;  // of the first path: 1 absolute, 0 relative
    bool mixed_told_ = false;
    unsigned long complaints_ = 0;
    // Faulting in the room of expect(); stopped before the arrays outgrow
    // it. Last, so that it stops before the arrays it writes go away.
    size_t expected_ = 0;
    page_warmer warmer_;
};

// The bytes of a file, inflated when it is gzip-compressed; "-" reads
// standard input.
class gz_input {
  public:
    // `file` names the input in messages; a file that cannot be opened is
    // reported ("Cannot read FILE: REASON") and reads nothing.
    gz_input(const std::string& path, const std::string& file);
    ~gz_input();
    gz_input(const gz_input&) = delete;
    gz_input& operator=(const gz_input&) = delete;
    bool is_open() const { return in_ != nullptr; }
    // The size of a plain (not compressed) file, once something was read;
    // 0 for compressed input, standard input and anything not a file.
    size_t plain_size() const;
    // Up to `size` bytes; 0 at the end, or after a failure reported as
    // "Stopped reading FILE after line LINE: REASON".
    size_t read(char* buffer, size_t size, unsigned long line);

  private:
    void* in_ = nullptr;  // gzFile
    std::string file_;
    size_t file_size_ = 0;  // of a regular file
};

}  // namespace lumara
