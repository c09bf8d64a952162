// File categories: a table from file name extensions (or whole file names) to
// small category numbers, read from "file_types.txt", and the "type" column
// that colours the nodes of a tree by default.
//
// The file holds white-space separated pairs of a word and a decimal integer;
// line breaks have no special meaning and a later pair replaces an earlier
// one with the same word. Reading stops at the first pair that cannot be read
// completely.
//
// Numbers with a meaning of their own:
//   0  no entry (the result for a name whose key is absent)
//   1  a wrapper extension (as "gz"): the extension before it decides
//   2  the directory class; also the result for a name ending with '/'
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "table/tree.h"

namespace lumara {

class file_type_table {
  public:
    static constexpr int none = 0;
    static constexpr int wrapper = 1;
    static constexpr int directory = 2;

    // Adds the pairs of a file; false when it cannot be opened (silently).
    // Garbage ends the reading with a message on standard error; the pairs
    // before it stay.
    bool load(const std::string& file_name);
    // Adds the pairs of `text`; `source` names it in messages.
    void load_text(std::string_view text, const std::string& source);

    void set(std::string_view key, int number);
    // The number stored for key, or null. Keys compare byte for byte.
    const int* find(std::string_view key) const;
    size_t size() const { return entries_.size(); }

    // The type number of a file name: by its last extension (or the whole
    // name when it has no dot), unwrapping one wrapper extension.
    int classify(std::string_view name) const;

  private:
    // Looked up by views of the names without copying them.
    struct key_hash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
    };
    std::unordered_map<std::string, int, key_hash, std::equal_to<>> entries_;
};

// Fills the float column "type" of t (created when absent, default 0, with the
// metadata "type" = "categorical") from the "name" column: 0 for a name the
// table does not know, the type number minus 1 otherwise, so names ending
// with '/' get 1. The table is read from "file_types.txt" in the current
// directory, or from table_path. False, with nothing changed, when t has no
// string column "name".
bool apply_file_types(tree& t);
bool apply_file_types(tree& t, const std::string& table_path);

// The two halves of apply_file_types. type_column makes the "type" column
// ready for every name (null, with nothing changed, when t has no string
// column "name"); classify_names then fills it and marks every name defined.
// classify_names allocates nothing that the collector manages, so it may run
// on a second thread while nothing else touches the two columns.
column_of<float>* type_column(tree& t);
void classify_names(column_of<std::string>& names, column_of<float>& type,
                    const file_type_table& types);

}  // namespace lumara
