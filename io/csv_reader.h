// Reads a table of paths with values, as a query engine or a spreadsheet
// exports it, into a tree: a header line naming the columns, then one
// record per line, fields separated by commas, tabs or semicolons (whichever
// the header holds most of), quoted as RFC 4180 says ("a, b", "say ""hi""",
// a quoted field holding line ends). Plain or gzip-compressed; "-" reads
// standard input.
//
// The header names one path column: the first of "path", "file",
// "filename", "prefix", "key", "name" (in that order of preference, case
// ignored). Paths become nodes as io/path_tree.h says. Every other column
// becomes a column of the tree: numeric when its first non-empty value is a
// number (summed into folders that are not given, as sizes are; a column
// named "size" or "bytes" is in bytes), text otherwise. A header name the
// program keeps for itself ("name", "type", "items", "depth", "degree") gains
// "_attr", one that starts with "$" (the program's own columns) a "_" first.
//
// Bad input is named by file and line and what was expected, and what was
// read before stays: a header without a path column (nothing read), a record
// with too many or too few fields, a text in a numeric column (left empty),
// a path listed again, an empty path, a ".." part, a record longer than
// 1 MiB, a quoted field not closed at the end of the file.
#pragma once

#include <string>
#include <string_view>

#include "table/tree.h"

namespace lumara {

// Whether the first bytes look like such a table: a first line holding a
// separator and a path column's name as one of its fields.
bool looks_like_csv(std::string_view head);

// Fills tree (whose root must exist) and returns the node count afterwards:
// 1 when nothing could be read. Depth as for read_listing_tree.
int read_csv_tree(const std::string& path, tree& t, unsigned depth = 0);

}  // namespace lumara
