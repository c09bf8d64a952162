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
//
// Without such a table the categories come from the shared MIME-info
// database of the system (see mime_globs below).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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
    bool load(const std::string& file_name, std::ostream& messages);
    // Adds the pairs of `text`; `source` names it in messages (on standard
    // error, or `messages`).
    void load_text(std::string_view text, const std::string& source);
    void load_text(std::string_view text, const std::string& source, std::ostream& messages);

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

// The categories files fall into when the MIME database names them; the
// value is what the "type" column holds. 0 and 1 mean what they mean with a
// table: a name nothing is known of, and a folder.
namespace file_category {
enum : int {
    other = 0,
    folder = 1,
    archive,
    image,
    audio,
    video,
    document,
    source,
    program,  // executables and libraries
    font,
    count
};
// "other\nfolder\narchive\n...": the value of each category's line is its
// index (the "category_names" property of the "type" column).
const std::string& names();
}  // namespace file_category

// The category of a media type ("image/png" gives image, "text/x-csrc"
// source); other for a type of no category.
int category_of_media_type(std::string_view media_type);

// The file name patterns of the shared MIME-info database ("globs2" files:
// lines of a weight, a media type, a pattern and optional flags, separated
// by colons). Understood patterns: a whole file name ("Makefile"), "*."
// followed by a suffix without wildcards ("*.png", "*.tar.gz") and a
// versioned suffix "*.SUFFIX.[0-9]*" ("*.so.[0-9]*"); other patterns are
// ignored. Patterns match regardless of ASCII case unless flagged "cs".
class mime_globs;

// Working room for classifying many names one after another: a lower-case
// copy of a name, and the last name's part from its first dot with what it
// matched, which the next name with the same part and no whole-name match
// matches too (names in a folder often share their suffix).
struct name_scratch {
    std::string lower;
    std::string tail;
    const void* match = nullptr;
    std::uint64_t of = 0;  // the patterns it was found among (0: no tail kept)
};

class mime_globs {
  public:
    // Adds the patterns of a globs2 file; false when it cannot be opened.
    // Patterns already known from a file read earlier keep their type, and a
    // type that such a file cleared ("__NOGLOBS__") gets no patterns from the
    // files read after it: read the most important file first.
    bool load(const std::string& path);
    void load_text(std::string_view text);

    // Reads mime/globs2 under $XDG_DATA_HOME (default ~/.local/share), then
    // under each folder of $XDG_DATA_DIRS (default /usr/local/share and
    // /usr/share); the files read, in order.
    std::vector<std::string> load_system();

    // The media type of a file name ("application/x-compressed-tar" for
    // "a.tar.gz"), or an empty view when no pattern matches. A whole name
    // beats a suffix, a longer suffix a shorter one, and a heavier pattern
    // a lighter one for the same suffix.
    std::string_view media_type(std::string_view name) const;
    std::string_view media_type(std::string_view name, name_scratch& scratch) const;
    // The category of a file name: folder when it ends with '/', otherwise
    // that of its media type (other when none). `scratch` is working room
    // that a caller classifying many names reuses.
    int category(std::string_view name, name_scratch& scratch) const;
    int category(std::string_view name) const;

    // Number of patterns understood.
    size_t size() const;

  private:
    struct match {
        int weight;
        unsigned generation;  // the file it came from
        std::uint32_t type;   // index into types_
    };
    struct key_hash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
    };
    // The patterns of one key in lower case: the one that ignores case, and
    // those that match only their own spelling (few: "*.C" and "*.c").
    struct patterns {
        bool any_case = false;
        match ignoring_case{};
        std::vector<std::pair<std::string, match>> exact;
        const match* find(std::string_view spelling) const;
        void add(std::string_view spelling, bool case_sensitive, const match& m);
    };
    using pattern_map = std::unordered_map<std::string, patterns, key_hash, std::equal_to<>>;
    // Which keys a map may hold, by length (31 for any longer) and the low
    // six bits of the first byte: most names are turned away without a
    // hash. A key that is there always passes.
    using key_filter = std::array<std::uint64_t, 32>;
    static std::pair<size_t, std::uint64_t> filter_bit(std::string_view key);

    const match* find(std::string_view name, name_scratch& scratch) const;
    void add(std::string_view pattern, bool case_sensitive, const match& m);

    // One lookup per key whatever its case: whole names, suffixes after
    // "*." and versioned suffixes ("so" of "*.so.[0-9]*").
    pattern_map whole_, suffix_, versioned_;
    key_filter whole_keys_{}, suffix_keys_{}, versioned_keys_{};
    // Names these patterns among all patterns of the process, for a
    // name_scratch: a copy gets a name of its own, and so do the patterns
    // once one is added.
    struct patterns_name {
        std::uint64_t value = next();
        patterns_name() = default;
        patterns_name(const patterns_name&) : value(next()) {}
        patterns_name& operator=(const patterns_name&) {
            value = next();
            return *this;
        }
        static std::uint64_t next();
    } name_;
    std::vector<std::string> types_;
    std::vector<signed char> categories_;  // by type
    std::unordered_map<std::string, std::uint32_t> type_index_;
    std::unordered_set<std::string> cleared_;  // "__NOGLOBS__" types
    unsigned generation_ = 0;
};

// Where the categories of files come from: the user's table when there is
// one ("file_types.txt", numbered as described at the top), otherwise the
// MIME database (numbered as file_category).
class file_categories {
  public:
    // The table "file_types.txt" of the working directory, else that of
    // $XDG_CONFIG_HOME/lumara (default ~/.config/lumara), else the MIME
    // database; when even that is missing, every file is "other" and one
    // line on standard error says so, or in `complaint` when given (empty
    // otherwise), for the caller to write when the categories are used.
    static file_categories find(std::string* complaint = nullptr);
    static file_categories of_table(file_type_table table, std::string path);
    static file_categories of_globs(mime_globs globs, std::vector<std::string> files);

    // True when the categories are those of file_category (from the MIME
    // database, or nothing at all), false with a table.
    bool named() const { return !table_; }
    // The table's path, or the database files read.
    const std::vector<std::string>& sources() const { return sources_; }
    // The value the "type" column holds for a name.
    float value(std::string_view name, name_scratch& scratch) const;

  private:
    std::shared_ptr<const file_type_table> table_;  // null: the database
    std::shared_ptr<const mime_globs> globs_;
    std::vector<std::string> sources_;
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
// on a second thread while nothing else touches the two columns. A "type"
// column made here reserves `rows` rows when more than the names (to take
// memory warmed for that many: see take_rows_warmed_ahead).
column_of<float>* type_column(tree& t, size_t rows = 0);
void classify_names(column_of<std::string>& names, column_of<float>& type,
                    const file_type_table& types);
void classify_names(column_of<std::string>& names, column_of<float>& type,
                    const file_categories& categories);

}  // namespace lumara
