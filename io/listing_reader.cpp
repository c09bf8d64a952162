#include "io/listing_reader.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "io/columns.h"
#include "io/report.h"
#include "table/number.h"
#include "table/units.h"

namespace lumara {

namespace {

constexpr unsigned shown_complaints = 20;

struct listing_state {
    tree& t;
    std::string file;  // for messages
    column_of<std::string>* name;
    column_of<float>* size;
    // Children by parent and name: the parent's node number, a NUL, the name.
    std::unordered_map<std::string, unsigned> children;
    std::vector<double> given;           // by node; negative when not given
    std::vector<unsigned char> own;      // the size came before any content
    std::vector<unsigned long> line_of;  // where the size was given
    unsigned long line = 0, complaints = 0;

    listing_state(tree& tr, std::string f)
        : t(tr),
          file(std::move(f)),
          name(ensure_column<std::string>(tr, "name")),
          size(ensure_column<float>(tr, "size")) {
        name->add_property(meta::type, meta::nominal);
        size->add_property(meta::type, meta::ordinal);
        size->add_property(meta::unit, meta::bytes);
        given.assign(t.node_count(), -1.0);
        own.assign(t.node_count(), 0);
        line_of.assign(t.node_count(), 0);
    }

    void complain(const std::string& what) {
        if (++complaints <= shown_complaints)
            report_line(file + ":" + std::to_string(line) + ": " + what);
    }

    unsigned child(unsigned parent, std::string_view part) {
        std::string key = std::to_string(parent);
        key += '\0';
        key += part;
        auto [it, added] = children.try_emplace(std::move(key), 0);
        if (added) {
            it->second = t.add_node(parent);
            name->set(it->second) = std::string(part);
            given.push_back(-1.0);
            own.push_back(0);
            line_of.push_back(0);
        }
        return it->second;
    }

    void record(std::string_view text) {
        ++line;
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (text.empty()) return;  // a blank line
        const size_t tab = text.find('\t');
        if (tab == std::string_view::npos) {
            complain("no tab between the size and the path");
            return;
        }
        const std::string_view number = text.substr(0, tab), path = text.substr(tab + 1);
        double value = 0;
        const bool digits =
            !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
        if (!digits || parse_double(number, value) != number.size()) {
            complain("the size \"" + printable(number) + "\" is not a number of bytes");
            return;
        }
        if (path.empty()) {
            complain("an empty path");
            return;
        }
        std::vector<std::string_view> parts;
        for (size_t from = 0; from <= path.size();) {
            size_t slash = path.find('/', from);
            if (slash == std::string_view::npos) slash = path.size();
            const std::string_view part = path.substr(from, slash - from);
            if (part == "..") {
                complain("\"..\" in the path " + printable(path));
                return;
            }
            if (!part.empty() && part != ".") parts.push_back(part);
            from = slash + 1;
        }
        unsigned node = 0;
        for (std::string_view part : parts) node = child(node, part);
        if (given[node] >= 0) {
            complain(printable(path) + " is listed again (first on line " +
                     std::to_string(line_of[node]) + "); the first size stays");
            return;
        }
        given[node] = value;
        own[node] = t.is_leaf(node);
        line_of[node] = line;
    }

    // Sizes bottom-up (the rows are in tree order) and folder names.
    void finish() {
        const unsigned nodes = t.node_count();
        std::vector<double> sum(nodes, 0.0);
        for (unsigned n = nodes; n-- > 0;) {
            double total = sum[n];
            if (t.is_leaf(n))
                total = given[n] >= 0 ? given[n] : 0.0;
            else if (given[n] >= 0)
                total = own[n] ? given[n] + sum[n] : given[n];
            size->set(n) = static_cast<float>(total);
            if (n > 0) sum[t.parent[n]] += total;
            if (n > 0 && !t.is_leaf(n)) name->set(n) += "/";
        }
        size->add_property(meta::aggregate, meta::sum);
        size->invalidate_range();
        name->invalidate_range();
        if (complaints > shown_complaints)
            report_line(file + ": " + std::to_string(complaints - shown_complaints) +
                        " more records skipped");
    }
};

}  // namespace

bool looks_like_listing(std::string_view head) {
    size_t digits = 0;
    while (digits < head.size() && head[digits] >= '0' && head[digits] <= '9') ++digits;
    return digits > 0 && digits < head.size() && head[digits] == '\t';
}

int read_listing_tree(const std::string& path, tree& t) {
    const bool standard_input = path == "-";
    const std::string file = standard_input ? std::string("standard input") : printable(path);
    const int fd = standard_input ? ::dup(0) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        report_line("Cannot read " + file + ": " + std::strerror(errno));
        return static_cast<int>(t.node_count());
    }
    gzFile in = gzdopen(fd, "rb");
    if (!in) {
        ::close(fd);
        report_line("Cannot read " + file + ": out of memory");
        return static_cast<int>(t.node_count());
    }
    listing_state state(t, file);
    load_progress progress;
    std::vector<char> buffer(size_t{64} << 10);
    std::string pending;
    char separator = '\n';  // or '\0', as the first record ends
    bool separated = false;
    double bytes = 0;
    try {
        for (;;) {
            const int n = gzread(in, buffer.data(), static_cast<unsigned>(buffer.size()));
            if (n < 0) {
                int code = 0;
                const char* why = gzerror(in, &code);
                report_line("Stopped reading " + file + " after line " +
                            std::to_string(state.line) + ": " +
                            (code == Z_ERRNO ? std::strerror(errno) : why));
                break;
            }
            if (n == 0) break;
            bytes += n;
            pending.append(buffer.data(), static_cast<size_t>(n));
            if (!separated) {
                const size_t end = pending.find_first_of(std::string_view("\n\0", 2));
                if (end == std::string::npos) continue;
                separator = pending[end];
                separated = true;
            }
            const unsigned before = t.node_count();
            size_t from = 0;
            for (size_t end; (end = pending.find(separator, from)) != std::string::npos;
                 from = end + 1)
                state.record(std::string_view(pending).substr(from, end - from));
            pending.erase(0, from);
            progress.items(t.node_count() - before, static_cast<double>(n));
        }
        if (!pending.empty()) state.record(pending);  // the last record, unended
        state.finish();
    } catch (const std::bad_alloc&) {
        report_line("Stopped reading " + file + " at line " + std::to_string(state.line) +
                    ": out of memory");
        state.finish();
    }
    gzclose(in);
    progress.finish(bytes);
    if (standard_input && t.node_count() == 1)
        t.note_read_error(0, "cannot read standard input: no record of a size and a path");
    return static_cast<int>(t.node_count());
}

}  // namespace lumara
