// Readers of hierarchies written as JSON, plain or gzip-compressed, read as
// a stream of events (no document held in memory, no recursion over depth).
//
// Disk-usage exports (ncdu's JSON, version 1): [1, 0, {metadata}, DIR] where
// DIR is an array of the folder's info object followed by file info objects
// and nested DIR arrays. Columns: "name" (folders end with "/"), "size" (the
// apparent size "asize", bytes, summed), "dsize" (disk usage, bytes, summed)
// and "mtime" (unix time) when some entry has one. A hard-linked file
// ("hlnkc") seen again under the same (dev, ino) counts no size when
// hardlinks_once is set; "read_error" and "excluded" are noted on the node.
//
// Hierarchies of nested objects ({"name": ..., "children": [...], ...}):
// every object a node, "children" its children, numeric fields float
// columns, string fields text columns; "value" is summed into folders when
// only leaves give it.
//
// Bad JSON stops the reading with a message naming the file and the byte
// offset; everything read before it stays. So does a disk-usage export that
// runs past the memory guard's budget.
#pragma once

#include <string>
#include <string_view>

#include "table/tree.h"

namespace lumara {

class memory_guard;

struct ncdu_options {
    bool hardlinks_once = true;  // the setting "ncdu.hardlinks.once"
    // Levels below the root that get nodes (0: all); deeper entries are
    // summed into their ancestor at that level and the column "items"
    // counts the entries at or below every node.
    unsigned depth = 0;
    // The JSON parsed on a second thread while the tree is built on this
    // one (the same tree and messages either way). Off: on two cores, with
    // the page warming on the second, handing the events over cost more
    // than it saved.
    bool parse_beside = false;
};

// The options the registered disk-usage reader uses; the application sets
// them from its settings before loading.
ncdu_options& ncdu_settings();

// Whether the first bytes look like a disk-usage export: "[1," then a
// number and an object naming its "progname".
bool looks_like_ncdu(std::string_view head);
// Whether the first bytes look like a hierarchy of objects: "{" first and a
// "children" or "name" key near the start.
bool looks_like_json_hierarchy(std::string_view head);

// Both fill tree (whose root must exist) and return the node count
// afterwards: 1 when nothing could be read. Reading stops, keeping what was
// read, when the memory guard's budget is spent.
int read_ncdu_tree(const std::string& path, tree& t, const ncdu_options& options = {});
int read_ncdu_tree(const std::string& path, tree& t, const ncdu_options& options,
                   const memory_guard& guard);
int read_json_hierarchy(const std::string& path, tree& t);
int read_json_hierarchy(const std::string& path, tree& t, const memory_guard& guard);

}  // namespace lumara
