// Reads any well-formed XML document, plain or gzip-compressed, into a tree:
// every element becomes a node nested as in the document, its name goes into
// the column "tag", and every attribute goes into the column of its name
// (a float column when its first value is a number, else a text column).
// The column "type" is kept for the program's file categories: a document's
// "type" attribute fills the column "type_attr" instead (and "type_attr"
// fills "type_attr_attr", and so on, so that no two attributes meet).
// A document the program exported (io/tree_export.h) is read by its own
// declarations instead: its document element is the root, its columns keep
// their names, kinds and properties, and its escaped text values are
// unescaped.
#pragma once

#include <functional>
#include <string>

#include "table/tree.h"

namespace lumara {

class memory_guard;

// Reads the file at path into tree and returns the node count afterwards;
// 1 (the root alone) when the path is no regular file (a named pipe or a
// device is not opened), cannot be opened or holds no element. After a parse
// error, a damaged compressed stream or a lack of memory, the nodes read so
// far stay (of a damaged stream, every element that inflated whole) and one
// line on standard error says why reading stopped. Memory is watched by a
// guard made at the start, or by `guard`: the nodes, and any single value
// the parser must hold whole, stay within its budget. Progress follows the
// style of io/report.h: on a terminal the share of the file read, then a
// summary; through a pipe nothing. The nodes are added, and the progress
// told, on a second thread while this one parses (observers of the tree
// hear of its nodes there); the call returns once both are done. With
// `later_columns`, the memory of that many columns of one number a row is
// warmed for the step after loading, when a document is large enough to
// warm its own columns (see take_rows_warmed_ahead in io/memory_guard.h).
// `rows_read`, when given, is told the node count on the filling thread
// after every piece of the document whose elements are in (see
// read_options::rows_read).
int read_xml_tree(const std::string& path, tree& t, unsigned later_columns = 0,
                  const std::function<void(size_t)>& rows_read = {});
int read_xml_tree(const std::string& path, tree& t, const memory_guard& guard,
                  unsigned later_columns = 0, const std::function<void(size_t)>& rows_read = {});

}  // namespace lumara
