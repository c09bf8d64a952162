/*
 * Chooses which readers to try on a path and adapts each format's reading function to one
 * interface. readers_for reads the start of the file once through read_head, then asks each reader
 * in the order of tree_readers whether it takes the path, judging by those bytes, the extension or
 * both. The readers themselves hold no state, and the lookups by name or format search the same
 * list. Reading happens later, when a caller calls read on a chosen reader.
 */
#include "io/tree_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>

#include "io/csv_reader.h"
#include "io/directory_reader.h"
#include "io/json_reader.h"
#include "io/listing_reader.h"
#include "io/xml_reader.h"

namespace lumara {

namespace {

// Hands on later_columns and rows_read but not depth, so the whole document is read whatever depth
// was asked for.
class xml_tree_reader final : public tree_reader {
  public:
    std::string name() const override { return "xml"; }
    std::string format() const override { return "XML"; }
    std::string tried_as() const override { return "an xml file"; }
    bool sniff(const std::string& path, std::string_view) const override { return path != "-"; }
    int read(const std::string& path, tree& t, const read_options& options) const override {
        return read_xml_tree(path, t, options.later_columns, options.rows_read);
    }
};

// Sizes and paths, one a line or NUL-terminated: the first bytes tell
// (digits, then a tab), else the extension ".du"; "-" is standard input.
class listing_tree_reader final : public tree_reader {
  public:
    std::string name() const override { return "listing"; }
    std::string format() const override { return "size listing"; }
    std::string tried_as() const override { return "a size listing"; }
    bool sniff(const std::string& path, std::string_view head) const override {
        // Standard input is accepted before the bytes are looked at, since read_head reads nothing
        // from it.
        if (path == "-" || looks_like_listing(head)) return true;
        return path.ends_with(".du") || path.ends_with(".du.gz");
    }
    int read(const std::string& path, tree& t, const read_options& options) const override {
        return read_listing_tree(path, t, options.depth);
    }
};

// Tables with a header naming a path column: the first line tells, else
// the extensions ".csv" and ".tsv".
class csv_tree_reader final : public tree_reader {
  public:
    std::string name() const override { return "csv"; }
    std::string format() const override { return "CSV"; }
    std::string tried_as() const override { return "a CSV table"; }
    bool sniff(const std::string& path, std::string_view head) const override {
        if (looks_like_csv(head)) return true;
        for (const char* extension : {".csv", ".tsv", ".csv.gz", ".tsv.gz"})
            if (path.ends_with(extension)) return true;
        return false;
    }
    int read(const std::string& path, tree& t, const read_options& options) const override {
        return read_csv_tree(path, t, options.depth);
    }
};

// Disk-usage exports in JSON: found by their first bytes only.
class ncdu_tree_reader final : public tree_reader {
  public:
    std::string name() const override { return "ncdu"; }
    std::string format() const override { return "disk-usage export"; }
    std::string tried_as() const override { return "a disk-usage export"; }
    bool sniff(const std::string&, std::string_view head) const override {
        return looks_like_ncdu(head);
    }
    int read(const std::string& path, tree& t, const read_options& options) const override {
        // Works on a copy, so the depth of this load does not change the shared settings; the
        // other settings are kept.
        ncdu_options chosen = ncdu_settings();
        chosen.depth = options.depth;
        return read_ncdu_tree(path, t, chosen);
    }
};

// Hierarchies of nested JSON objects: the first bytes tell, else the
// extension ".json".
class json_hierarchy_reader final : public tree_reader {
  public:
    std::string name() const override { return "json"; }
    std::string format() const override { return "JSON"; }
    std::string tried_as() const override { return "a JSON hierarchy"; }
    bool sniff(const std::string& path, std::string_view head) const override {
        if (looks_like_json_hierarchy(head)) return true;
        // A disk-usage export is JSON as well, and one named ".json" would otherwise be offered to
        // this reader after its own.
        return !looks_like_ncdu(head) && (path.ends_with(".json") || path.ends_with(".json.gz"));
    }
    int read(const std::string& path, tree& t, const read_options&) const override {
        return read_json_hierarchy(path, t);
    }
};

// Uses none of the options. The result is the tree's node count, so a path that added no nodes
// leaves just the root and returns 1.
class directory_tree_reader final : public tree_reader {
  public:
    std::string name() const override { return "directory"; }
    std::string format() const override { return "directory"; }
    std::string tried_as() const override { return "a directory"; }
    bool sniff(const std::string& path, std::string_view) const override { return path != "-"; }
    int read(const std::string& path, tree& t, const read_options&) const override {
        read_directory_tree(path, t);
        return static_cast<int>(t.node_count());
    }
};

// Reads up to `limit` bytes of fd into out.
void read_fully(int fd, std::string& out, size_t limit) {
    out.resize(limit);
    size_t done = 0;
    while (done < limit) {
        const ssize_t n = ::read(fd, out.data() + done, limit - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    out.resize(done);
}

// The start of a gzip stream's content, as much as inflates from `raw`.
std::string inflate_head(const std::string& raw, size_t limit) {
    z_stream z{};
    // 15 is the largest window and the added 16 makes zlib accept a gzip header and nothing else.
    if (inflateInit2(&z, 15 + 16) != Z_OK) return {};
    std::string out(limit, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(limit);
    // The result is not needed: raw is usually only the start of a file, so stopping before the
    // end of the stream is normal. What came out is measured by avail_out; with a limit of 512 and
    // 100 left, 412 bytes are kept.
    inflate(&z, Z_SYNC_FLUSH);
    out.resize(limit - z.avail_out);
    inflateEnd(&z);
    return out;
}

}  // namespace

// The readers are built at the first call and live until the program ends, so the pointers handed
// out stay valid and are not the caller's to delete. The order is part of the behaviour: XML and
// directory take nearly any path, so the readers that look for signs of their format stand before
// them.
const std::vector<const tree_reader*>& tree_readers() {
    static const xml_tree_reader xml;
    static const directory_tree_reader directory;
    static const listing_tree_reader listing;
    static const ncdu_tree_reader ncdu;
    static const json_hierarchy_reader json;
    static const csv_tree_reader csv;
    static const std::vector<const tree_reader*> readers{&listing, &ncdu, &json,
                                                         &csv,     &xml,  &directory};
    return readers;
}

// Compares format() exactly, including case: "XML" finds a reader here, while "xml" is what
// tree_reader_named expects.
const tree_reader* find_tree_reader(std::string_view format) {
    for (const tree_reader* r : tree_readers())
        if (r->format() == format) return r;
    return nullptr;
}

const tree_reader* tree_reader_named(std::string_view name) {
    for (const tree_reader* r : tree_readers())
        if (r->name() == name) return r;
    return nullptr;
}

std::string tree_reader_names() {
    std::string names;
    // The separator goes before each name but the first, giving "listing, ncdu, json, csv, xml,
    // directory".
    for (const tree_reader* r : tree_readers()) names += (names.empty() ? "" : ", ") + r->name();
    return names;
}

std::string read_head(const std::string& path, size_t limit) {
    struct stat st {};
    // Checked before opening, because merely opening a pipe or a device can block or have effects
    // of its own.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    // The path may have come to name something else since stat: O_NONBLOCK keeps a pipe from
    // stalling the open, O_NOCTTY keeps a terminal from becoming the controlling one, and fstat
    // then checks what was really opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {};
    std::string head;
    // Up to 65536 raw bytes are read whatever the limit, as it is not yet known whether they are
    // compressed and how many are needed to inflate enough.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) read_fully(fd, head, 64 << 10);
    ::close(fd);
    // The casts matter where char is signed: 0x8b would be negative there and never compare equal.
    if (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0x1f &&
        static_cast<unsigned char>(head[1]) == 0x8b)
        return inflate_head(head, limit);
    if (head.size() > limit) head.resize(limit);
    return head;
}

// The result is never empty: "-" is taken by the listing reader, and other paths at least by XML
// and directory. A folder or an unreadable file gives an empty head, which leaves the choice to
// the path alone.
std::vector<const tree_reader*> readers_for(const std::string& path) {
    const std::string head = read_head(path);
    std::vector<const tree_reader*> chosen;
    for (const tree_reader* r : tree_readers())
        if (r->sniff(path, head)) chosen.push_back(r);
    return chosen;
}

}  // namespace lumara
