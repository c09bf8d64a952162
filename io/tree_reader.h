// The readers of hierarchies behind one interface, and the one place that
// lists them in the order they are tried.
//
// A path is offered to every registered reader in turn; a reader whose
// sniff() turns the path down is skipped, and the next one is tried when a
// reader reads nothing. XML comes before directories and both take any
// path but "-" (standard input, for listings), as loading always has: the XML reader opens only
// regular files, and the directory reader names what a path that is no folder is. A listing of
// sizes and paths goes first when its first bytes show it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "table/tree.h"

namespace lumara {

// What a load asks of every reader.
struct read_options {
    // Levels below the root that get nodes; 0 for all. Readers that honour
    // it (listings, CSV, disk-usage exports) sum what lies deeper into the
    // ancestor at that level; the others read everything.
    unsigned depth = 0;
    // Columns of one number a row that the step after loading will add: a
    // reader that warms its columns' memory ahead warms theirs too (see
    // take_rows_warmed_ahead in io/memory_guard.h).
    unsigned later_columns = 0;
    // Told the row count each time more rows are read whole (their values
    // set, though children may still follow), by a reader that fills the
    // tree on a thread of its own (XML) and on that thread, between the rows
    // it adds: it may read the rows so far and write memory of its own, but
    // makes no collected objects and changes nothing else of the tree.
    std::function<void(size_t rows)> rows_read;
};

class tree_reader {
  public:
    virtual ~tree_reader() = default;
    // Its short name, as "--format" takes it: "xml", "directory", "listing",
    // "csv", "ncdu", "json".
    virtual std::string name() const = 0;
    // Its name in messages: "XML" ("Not XML, trying as a directory").
    virtual std::string format() const = 0;
    // What a path is tried as: "an xml file", "a directory".
    virtual std::string tried_as() const = 0;
    // Whether to try this reader on `path`, given `head`, the first bytes of
    // the path when it is a regular file (inflated when gzip-compressed;
    // empty for anything else).
    virtual bool sniff(const std::string& path, std::string_view head) const = 0;
    // Reads `path` into t, whose root exists, and returns the node count
    // afterwards: 1 (the root alone) when nothing could be read.
    virtual int read(const std::string& path, tree& t, const read_options& options) const = 0;
    int read(const std::string& path, tree& t) const { return read(path, t, read_options()); }
};

// Every reader, in the order they are tried.
const std::vector<const tree_reader*>& tree_readers();
// The reader of that format() name, or null.
const tree_reader* find_tree_reader(std::string_view format);
// The reader of that short name(), or null.
const tree_reader* tree_reader_named(std::string_view name);
// The short names of every reader, as "xml, directory, ...".
std::string tree_reader_names();

// Up to `limit` first bytes of the regular file at path, inflated when it is
// gzip-compressed; empty for anything else (nothing but regular files is
// opened, so a named pipe never blocks).
std::string read_head(const std::string& path, size_t limit = 512);

// The readers to try on path, in order: those whose sniff() takes it.
std::vector<const tree_reader*> readers_for(const std::string& path);

}  // namespace lumara
