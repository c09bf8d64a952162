/*
 * Reads delimited text into a tree, one record per path, without holding the whole file. The first
 * pieces are buffered until the header line is complete, since it decides the separator; then
 * every byte goes through a state machine that builds fields, then records. The first record that
 * is not blank names the columns, and later ones are placed by path, with numbers handed to the
 * path tree and texts set on the node. A bad record or value is reported and passed over, while a
 * header with no path column ends the reading.
 */
#include "io/csv_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "io/columns.h"
#include "io/path_tree.h"
#include "io/report.h"
#include "table/number.h"
#include "table/units.h"

namespace lumara {

namespace {

// The header names that can name the path column, the first preferred.
constexpr std::array<std::string_view, 6> path_names{"path",   "file", "filename",
                                                     "prefix", "key",  "name"};
// Column names the program keeps for itself.
constexpr std::array<std::string_view, 5> reserved{"name", "type", "items", "depth", "degree"};

bool same_letters(std::string_view a, std::string_view b) {
    // The casts are needed because tolower is undefined for negative char values, which bytes
    // above 127 can be.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // A carriage return is taken off the end as well, so the last name of a CRLF header still
    // matches.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The separator of a header line: the most frequent of comma, tab and
// semicolon outside quotes; 0 when there is none.
char separator_of(std::string_view line) {
    size_t comma = 0, tab = 0, semicolon = 0;
    bool quoted = false;
    for (char c : line) {
        // A doubled quote flips this twice and so leaves it unchanged.
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        comma += c == ',';
        tab += c == '\t';
        semicolon += c == ';';
    }
    if (comma == 0 && tab == 0 && semicolon == 0) return 0;
    // Ties go to tab, then comma: one comma and one semicolon give a comma, while "path;a;b,c"
    // gives a semicolon by 2 to 1.
    if (tab >= comma && tab >= semicolon) return '\t';
    return comma >= semicolon ? ',' : ';';
}

// The index of the path column among the header's fields, or -1.
int path_column(const std::vector<std::string>& header) {
    // The outer loop runs over the preferences, so "name,size,path" yields 2: path beats name
    // although name stands first.
    for (std::string_view wanted : path_names)
        for (size_t i = 0; i < header.size(); ++i)
            if (same_letters(trimmed(header[i]), wanted)) return static_cast<int>(i);
    return -1;
}

// The fields of one line split on sep, quotes taken off (for sniffing).
std::vector<std::string> split_line(std::string_view line, char sep) {
    // Starting with one field makes an empty line one empty field, and a trailing separator adds
    // another.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == sep && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// A column of the table being made from a column of the file.
struct target {
    // Neither column pointer is set until the first value that is not blank decides the type. The
    // path column's entry stays unnamed and undecided.
    std::string name;
    bool decided = false;
    column_of<float>* number = nullptr;
    size_t sum = 0;  // its index among the summed columns
    column_of<std::string>* text = nullptr;
};

// Everything about the record in progress lives in members, so a field, a doubled quote or a CRLF
// may be split between two calls of feed().
class csv_state {
  public:
    csv_state(tree& t, std::string file, unsigned depth, char separator)
        : paths_(t, std::move(file), depth), sep_(separator) {}

    // Bytes of the file in order.
    void feed(const char* data, size_t n) {
        for (size_t i = 0; i < n; ++i) step(data[i]);
    }

    // The end of the file: the last record, unended, or the open quote.
    void finish() {
        // A record being skipped has already been reported, so its tail is dropped silently. After
        // a final line end nothing is pending and no branch applies.
        if (skipping_) {
        } else if (state_ == in_quotes) {
            paths_.line = start_line_;
            paths_.complain(
                "a quoted field is not closed at the end of the file; the record is "
                "skipped");
        } else if (count_ > 0 || !field_.empty() || state_ != field_start) {
            // The quote just seen was the closing one; marking the field quoted keeps a carriage
            // return that stood inside it.
            if (state_ == quote_seen) quoted_ = true;
            end_field();
            end_record();
        }
        if (!header_seen_) {
            paths_.line = 1;
            paths_.complain("no header line naming a path column");
        }
        paths_.finish();
    }

    unsigned long line() const { return line_; }
    path_tree& paths() { return paths_; }
    bool refused() const { return refused_; }

  private:
    // quote_seen follows a quote inside a quoted field, which may be the closing one or half of a
    // doubled one: "a""b" reads as a"b.
    enum state { field_start, plain, in_quotes, quote_seen };

    void step(char c) {
        if (refused_) return;
        if (skipping_) {
            if (c == '\n') {
                ++line_;
                skipping_ = false;
                start_record();
            }
            return;
        }
        // Counts separators and quotes too, and bounds what an unclosed quote can gather in
        // memory.
        if (++record_bytes_ > longest_record) {
            paths_.line = start_line_;
            paths_.complain(
                "a record longer than 1 MiB (a quote never closed?); skipped up to the next line "
                "end");
            skipping_ = true;
            // If the byte over the limit is itself a line end, it must be handled again to end the
            // skipping; otherwise the next line would be lost too.
            if (c == '\n') step(c);
            return;
        }
        switch (state_) {
            case field_start:
                if (c == '"') {
                    state_ = in_quotes;
                    return;
                }
                // Falling through lets a separator or line end here close an empty field. Once in
                // plain, a quote is an ordinary character.
                state_ = plain;
                [[fallthrough]];
            case plain:
                if (c == sep_) {
                    end_field();
                } else if (c == '\n') {
                    end_field();
                    end_record();
                } else {
                    field_ += c;
                }
                return;
            case in_quotes:
                if (c == '"') {
                    state_ = quote_seen;
                } else {
                    // The line end belongs to the field, so only the line count moves; complaints
                    // still name the line where the record began.
                    if (c == '\n') ++line_;
                    field_ += c;
                }
                return;
            // A carriage return here matches no branch and is dropped, so CRLF works after a
            // closing quote.
            case quote_seen:
                if (c == '"') {
                    field_ += '"';
                    state_ = in_quotes;
                } else if (c == sep_) {
                    quoted_ = true;
                    end_field();
                } else if (c == '\n') {
                    quoted_ = true;
                    end_field();
                    end_record();
                } else if (c != '\r') {
                    field_ += c;  // text after the closing quote is kept
                    state_ = plain;
                }
                return;
        }
    }

    void end_field() {
        // Just one carriage return goes, the one from CRLF; inside quotes it is data.
        if (!quoted_ && !field_.empty() && field_.back() == '\r') field_.pop_back();
        if (count_ == fields_.size()) fields_.emplace_back();
        // Swapping hands the old string's storage to the next field, hence the clear. fields_
        // never shrinks, so just its first count_ entries belong to the current record.
        fields_[count_++].swap(field_);
        field_.clear();
        quoted_ = false;
        state_ = field_start;
    }

    void start_record() {
        count_ = 0;
        field_.clear();
        quoted_ = false;
        state_ = field_start;
        record_bytes_ = 0;
        start_line_ = line_;
    }

    void end_record() {
        paths_.line = start_line_;
        // An empty line arrives as one empty field. It is passed over even before the header.
        const bool blank = count_ == 1 && fields_[0].empty();
        if (!blank) {
            if (header_seen_)
                record();
            else
                header();
        }
        ++line_;
        start_record();
    }

    void header() {
        header_seen_ = true;
        std::vector<std::string> names(fields_.begin(), fields_.begin() + count_);
        path_ = path_column(names);
        if (path_ < 0) {
            std::string expected;
            for (std::string_view n : path_names)
                expected += (expected.empty() ? "" : ", ") + std::string(n);
            paths_.complain("the header names no path column (expected one of " + expected +
                            "); nothing is read");
            refused_ = true;
            return;
        }
        // One entry per header field, the path included, so the same index serves columns_ and
        // fields_.
        columns_.assign(count_, {});
        for (size_t i = 0; i < count_; ++i) {
            if (static_cast<int>(i) == path_) continue;
            std::string name(trimmed(names[i]));
            if (name.empty()) name = "column " + std::to_string(i + 1);
            if (name.starts_with('$')) name.insert(0, 1, '_');  // "$" starts the program's own
            // Each longer name is tested again: three columns called "size" become size, size_attr
            // and size_attr_attr. The comparison is exact, so "Name" is not reserved.
            while (std::find(reserved.begin(), reserved.end(), name) != reserved.end() ||
                   taken(name))
                name += "_attr";
            columns_[i].name = name;
        }
        values_.clear();
    }

    bool taken(const std::string& name) const {
        for (const target& c : columns_)
            if (c.name == name) return true;
        return false;
    }

    // Fixes a column's type for good from its first value that is not blank. If that is "12", a
    // later "n/a" is reported and left out; if "n/a" comes first, a later "12" is kept as text.
    void decide(target& c, std::string_view value) {
        c.decided = true;
        double v = 0;
        if (parse_double(value, v) == value.size() && std::isfinite(v)) {
            c.number = ensure_column<float>(paths_.t, c.name);
            if (same_letters(c.name, "size") || same_letters(c.name, "bytes"))
                c.number->add_property(meta::unit, meta::bytes);
            // Read before add_sum, so it is the index the new column will get; values_ grows along
            // with it so that the same index works there.
            c.sum = paths_.sums();
            paths_.add_sum(c.number);
            values_.push_back(0);
        } else {
            c.text = ensure_column<std::string>(paths_.t, c.name);
            c.text->add_property(meta::type, meta::nominal);
        }
    }

    void record() {
        // Fields are matched to columns by position alone, so a record with a different count
        // cannot be assigned.
        if (count_ != columns_.size()) {
            paths_.complain(std::to_string(count_) + (count_ == 1 ? " field" : " fields") +
                            " where the header names " + std::to_string(columns_.size()) +
                            "; skipped");
            return;
        }
        // NaN marks a column without a value in this record, as distinct from a real 0.
        std::fill(values_.begin(), values_.end(), std::numeric_limits<double>::quiet_NaN());
        for (size_t i = 0; i < count_; ++i) {
            target& c = columns_[i];
            const std::string_view value = trimmed(fields_[i]);
            if (static_cast<int>(i) == path_ || value.empty()) continue;
            if (!c.decided) decide(c, value);
            if (!c.number) continue;
            double v = 0;
            if (parse_double(value, v) != value.size() || !std::isfinite(v)) {
                std::string what(1, '"');
                what += printable(value) + "\" in the column " + printable(c.name);
                paths_.complain(what + " is not a number; left empty");
            } else if (std::fabs(v) > std::numeric_limits<float>::max()) {
                paths_.complain(printable(value) + " in the column " + printable(c.name) +
                                " is out of range; left empty");
            } else {
                values_[c.sum] = v;
            }
        }
        const std::string& path = fields_[static_cast<size_t>(path_)];
        path_tree::place where;
        // The order matters: give() needs the place that locate() fills in. With where.deeper set,
        // the numbers have been given but the texts are not stored.
        if (!paths_.locate(path, where) || !paths_.give(where, values_.data(), path) ||
            where.deeper)
            return;
        // Texts are stored untrimmed. Trimming serves the type decision and the parsing of
        // numbers.
        for (size_t i = 0; i < count_; ++i)
            if (columns_[i].text && !fields_[i].empty())
                columns_[i].text->set(where.node) = fields_[i];
    }

    path_tree paths_;
    char sep_;
    state state_ = field_start;
    std::string field_;
    std::vector<std::string> fields_;
    size_t count_ = 0;
    bool quoted_ = false, skipping_ = false, header_seen_ = false, refused_ = false;
    size_t record_bytes_ = 0;
    // line_ is where reading stands, start_line_ where the current record began; a quoted field
    // with line ends sets them apart.
    unsigned long line_ = 1, start_line_ = 1;
    int path_ = -1;
    std::vector<target> columns_;
    std::vector<double> values_;
};

}  // namespace

// Without a separator the answer is no, so a lone "path" line is not recognised here, although
// read_csv_tree can read such a file.
bool looks_like_csv(std::string_view head) {
    const std::string_view line = head.substr(0, head.find('\n'));
    const char sep = separator_of(line);
    return sep != 0 && path_column(split_line(line, sep)) >= 0;
}

int read_csv_tree(const std::string& path, tree& t, unsigned depth) {
    const bool standard_input = path == "-";
    const std::string file = standard_input ? std::string("standard input") : printable(path);
    gz_input input(path, file);
    if (!input.is_open()) return static_cast<int>(t.node_count());
    load_progress progress;
    std::vector<char> buffer(size_t{64} << 10);
    // The separator comes from the header line, which the first pieces hold.
    std::string first;
    size_t n = 0;
    // Also stops at the end of input or past the record limit, so a file without line ends is not
    // gathered whole.
    while (first.find('\n') == std::string::npos && first.size() <= longest_record &&
           (n = input.read(buffer.data(), buffer.size(), 1)) > 0)
        first.append(buffer.data(), n);
    const char sep = separator_of(std::string_view(first).substr(0, first.find('\n')));
    // A header of one column has no separator; the comma then serves for the rest of the file.
    csv_state state(t, file, depth, sep ? sep : ',');
    double bytes = static_cast<double>(first.size());
    try {
        state.feed(first.data(), first.size());
        // Assigning a new string gives up the buffer, which clear() would keep.
        first = std::string();
        while (!state.refused() &&
               (n = input.read(buffer.data(), buffer.size(), state.line())) > 0) {
            const unsigned before = t.node_count();
            state.feed(buffer.data(), n);
            bytes += static_cast<double>(n);
            progress.items(t.node_count() - before, static_cast<double>(n));
        }
        state.finish();
    } catch (const std::bad_alloc&) {
        report_line("Stopped reading " + file + " at line " + std::to_string(state.line()) +
                    ": out of memory");
        // Closes the path tree directly, because state.finish() would first try to add the
        // half-read record.
        state.paths().finish();
    }
    progress.finish(bytes);
    if (standard_input && t.node_count() == 1)
        t.note_read_error(0, "cannot read standard input: no record with a path");
    return static_cast<int>(t.node_count());
}

}  // namespace lumara
