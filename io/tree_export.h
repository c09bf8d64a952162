// Writes a tree with every column as an XML document that the XML reader
// reads back to the same table and the same tree.
//
// The document starts with processing instructions that declare it and its
// columns, one per column in table order, so that a column keeps its name,
// its kind and its properties whatever its first value looks like:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <?lumara-export version="1"?>
//   <?lumara-column name="size" kind="number" aggregate="sum" unit="bytes"?>
//   <?lumara-column name="name" kind="text"?>
//   <node size="4096" name="docs">
//   <node size="12" name="a.txt"/>
//   </node>
//
// The document element is the root itself (row 0), every node one element
// named "node", nested as in the tree, in depth-first order. Each defined
// value is an attribute named after its column, exactly ("type" is "type",
// not moved aside as in other documents); an undefined value has no
// attribute. Numbers are written to the digits that read back to the same
// float. Text values that XML 1.0 cannot carry are escaped: a backslash is
// written "\\", and control characters (other than tab, line feed and
// carriage return, which go as character references) and bytes that are not
// valid UTF-8 as "\xHH". The values in the declarations use the same escape,
// with blanks, '=', '"' and '>' escaped too. A column whose name is no plain
// XML name (or repeats one) is written under the attribute "cN" (N its
// place), which its declaration names: attribute="cN". Float and unsigned
// columns are "number" columns (read back as float), the rest "text". The
// link columns of the tree are not written: the nesting is the tree.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "table/tree.h"

namespace lumara {

inline constexpr std::string_view export_target = "lumara-export";
inline constexpr std::string_view export_column_target = "lumara-column";

// Writes t to path (gzip-compressed when path ends in ".gz"). False, with
// the reason in `error` ("cannot write PATH: No space left on device"), when
// the file could not be written whole.
bool export_tree(const tree& t, const std::string& path, std::string& error);

// The escape of text values, and of the declarations' values when
// `in_declaration`.
std::string escape_export_text(std::string_view text, bool in_declaration = false);
// The inverse: "\\" and "\xHH" become the byte; any other backslash stays.
std::string unescape_export_text(std::string_view text);

// The pseudo-attributes of a declaration's data, key="value" separated by
// blanks, unescaped; a pair that does not parse ends the list.
std::vector<std::pair<std::string, std::string>> export_declaration_pairs(std::string_view data);

}  // namespace lumara
