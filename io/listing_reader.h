// Reads a flat listing of sizes and paths into a tree: one record per line
// (or per NUL-terminated record), the size in bytes, a tab, then the path,
// as written by `du -ab` (also `du -ab0`) and `find -printf '%s\t%p\n'`.
// The file may be gzip-compressed; "-" reads standard input.
#pragma once

#include <string>
#include <string_view>

#include "table/tree.h"

namespace lumara {

// Whether the first bytes look like a listing: digits, then a tab.
bool looks_like_listing(std::string_view head);

// Fills tree (whose root must exist) with the columns "name" and "size"
// (bytes, summed) and returns the node count afterwards. Paths become nodes
// as io/path_tree.h says; folders are named with a trailing "/". A folder's
// size is the sum of its contents unless the listing gives it: a size given
// after its contents (du) is the folder's total and stays, one given before
// them (find) is the folder's own and the contents are added to it. A record without a tab,
// with a size that is no number, an empty path or a ".." part is skipped
// with a message naming the file and the line; a path listed again keeps
// its first size, with a message. Everything read before a problem stays.
// Standard input that gives no node is noted on the root ("cannot read
// standard input: no record of a size and a path").
// A record longer than 1 MiB is skipped with a message. With depth N > 0
// (see path_tree) no node is made more than N levels below the root: deeper
// records are summed into their ancestor at level N, and the column "items"
// counts the records at or below every node.
int read_listing_tree(const std::string& path, tree& t, unsigned depth = 0);

}  // namespace lumara
