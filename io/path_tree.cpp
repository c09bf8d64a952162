#include "io/path_tree.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "io/columns.h"
#include "io/report.h"
#include "table/number.h"
#include "table/units.h"

namespace lumara {

namespace {

constexpr unsigned shown_complaints = 20;
constexpr unsigned char own_flag = 1;     // given before anything inside it
constexpr unsigned char below_flag = 2;   // records below the depth limit were summed into it
constexpr unsigned char folder_flag = 4;  // named with a trailing "/"
const double not_given = std::numeric_limits<double>::quiet_NaN();

uint32_t hash_of(unsigned parent, std::string_view part) {
    const uint64_t h =
        std::hash<std::string_view>{}(part) ^ (uint64_t{parent} * 0x9e3779b97f4a7c15ull);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

void fill_items_column(tree& t, pod_array<double>& records) {
    auto* items = ensure_column<float>(t, "items");
    items->add_property(meta::type, meta::ordinal);
    for (unsigned n = t.node_count(); n-- > 0;) {
        items->set(n) = static_cast<float>(records[n]);
        if (n > 0) records[t.parent[n]] += records[n];
    }
    items->add_property(meta::aggregate, meta::sum);
    items->invalidate_range();
}

path_tree::path_tree(tree& tr, std::string f, unsigned depth)
    : t(tr), file(std::move(f)), name_(ensure_column<std::string>(tr, "name")), depth_(depth) {
    name_->add_property(meta::type, meta::nominal);
    levels_.resize(1);
    levels_[0].reset();
    grow_nodes();
}

void path_tree::add_sum(column_of<float>* c) {
    c->add_property(meta::type, meta::ordinal);
    sums_.push_back({c, {}, {}});
    grow_nodes();
}

void path_tree::complain(const std::string& what) {
    if (++complaints_ <= shown_complaints)
        report_line(file + ":" + std::to_string(line) + ": " + what);
}

void path_tree::grow_nodes() {
    const size_t nodes = t.node_count();
    line_of_.resize(nodes, 0);
    flags_.resize(nodes, 0);
    if (depth_ > 0) items_.resize(nodes, 0.0);
    for (summed& s : sums_) {
        s.given.resize(nodes, not_given);
        if (depth_ > 0) s.deeper.resize(nodes, 0.0);
    }
}

void path_tree::child_index::reset() {
    slots.assign(16, slot{});
    used = 0;
}

size_t path_tree::child_index::find(const path_tree& p, unsigned parent, std::string_view part,
                                    uint32_t hash) const {
    const size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const slot& s = slots[i];
        if (s.node == 0 ||
            (s.hash == hash && p.t.parent[s.node] == parent && (*p.name_)[s.node] == part))
            return i;
    }
}

void path_tree::child_index::add(slot s) {
    if (2 * (used + 1) > slots.size()) {
        std::vector<slot> old(slots.size() * 2);
        old.swap(slots);
        for (const slot& o : old)
            if (o.node != 0) place(o);
    }
    place(s);
    ++used;
}

void path_tree::child_index::place(slot s) {
    const size_t mask = slots.size() - 1;
    size_t i = s.hash & mask;
    while (slots[i].node != 0) i = (i + 1) & mask;
    slots[i] = s;
}

void path_tree::index_every_node() {
    global_ = true;
    levels_.clear();
    size_t size = 16;
    while (size < 2 * size_t{t.node_count()}) size *= 2;
    all_.slots.assign(size, slot{});
    all_.used = 0;
    for (unsigned n = 1; n < t.node_count(); ++n) all_.add({n, hash_of(t.parent[n], (*name_)[n])});
}

unsigned path_tree::child(size_t level, unsigned parent, std::string_view part) {
    child_index& index = global_ ? all_ : levels_[level];
    const uint32_t hash = hash_of(parent, part);
    const size_t at = index.find(*this, parent, part, hash);
    if (index.slots[at].node != 0) {
        const unsigned found = index.slots[at].node;
        // A folder the walk left comes back: its children are indexed no
        // more, so every node is, from now on.
        if (!global_ && !t.is_leaf(found)) index_every_node();
        return found;
    }
    const unsigned node = t.add_node(parent);
    name_->set(node) = std::string(part);
    index.add({node, hash});
    grow_nodes();
    return node;
}

bool path_tree::locate(std::string_view path, place& where) {
    if (path.empty()) {
        complain("an empty path");
        return false;
    }
    parts_.clear();
    for (size_t from = 0; from <= path.size();) {
        size_t slash = path.find('/', from);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view part = path.substr(from, slash - from);
        if (part == "..") {
            complain("\"..\" in the path " + printable(path));
            return false;
        }
        if (!part.empty() && part != ".") parts_.push_back(part);
        from = slash + 1;
    }
    const int absolute = path[0] == '/';
    if (absolute_ < 0) absolute_ = absolute;
    if (absolute != absolute_ && !mixed_told_) {
        mixed_told_ = true;
        complain(std::string(absolute ? "an absolute path among relative ones: "
                                      : "a relative path among absolute ones: ") +
                 printable(path) + "; both are read from the same root");
    }
    where.deeper = depth_ > 0 && parts_.size() > depth_;
    if (where.deeper) parts_.resize(depth_);
    // The part of the previous path that this one repeats.
    size_t same = 0;
    while (same < parts_.size() && same < previous_.size() &&
           (*name_)[previous_[same]] == parts_[same])
        ++same;
    previous_.resize(same);
    unsigned node = same == 0 ? 0 : previous_[same - 1];
    if (!global_ && levels_.size() < parts_.size() + 1) levels_.resize(parts_.size() + 1);
    for (size_t i = same; i < parts_.size(); ++i) {
        node = child(i, node, parts_[i]);
        previous_.push_back(node);
        if (!global_) levels_[i + 1].reset();
    }
    where.node = node;
    if (path.back() == '/') flags_[node] |= folder_flag;
    return true;
}

bool path_tree::give(const place& where, const double* values, std::string_view path) {
    const unsigned node = where.node;
    if (depth_ > 0) items_[node] += 1;
    if (where.deeper) {
        flags_[node] |= below_flag;
        for (size_t i = 0; i < sums_.size(); ++i)
            if (!std::isnan(values[i])) sums_[i].deeper[node] += values[i];
        return true;
    }
    if (line_of_[node] != 0) {
        complain(printable(path) + " is listed again (first on line " +
                 std::to_string(line_of_[node]) + "); the first " +
                 (sums_.size() == 1 ? "size stays" : "values stay"));
        if (depth_ > 0) items_[node] -= 1;
        return false;
    }
    line_of_[node] = line;
    if (t.is_leaf(node) && !(flags_[node] & below_flag)) flags_[node] |= own_flag;
    for (size_t i = 0; i < sums_.size(); ++i) sums_[i].given[node] = values[i];
    return true;
}

void path_tree::finish() {
    grow_nodes();
    const unsigned nodes = t.node_count();
    pod_array<double> sum;
    sum.resize(nodes, 0.0);
    for (summed& s : sums_) {
        std::fill(sum.begin(), sum.end(), 0.0);
        for (unsigned n = nodes; n-- > 0;) {
            const double contents = depth_ > 0 ? sum[n] + s.deeper[n] : sum[n];
            const double given = s.given[n];
            double total = contents;
            if (!std::isnan(given)) total = (flags_[n] & own_flag) ? given + contents : given;
            s.column->set(n) = static_cast<float>(total);
            if (n > 0) sum[t.parent[n]] += total;
        }
        s.column->add_property(meta::aggregate, meta::sum);
        s.column->invalidate_range();
        s.given = pod_array<double>();
        s.deeper = pod_array<double>();
    }
    if (depth_ > 0) fill_items_column(t, items_);
    for (unsigned n = 1; n < nodes; ++n)
        if (!t.is_leaf(n) || (flags_[n] & (below_flag | folder_flag))) name_->set(n) += "/";
    name_->invalidate_range();
    if (complaints_ > shown_complaints)
        report_line(file + ": " + std::to_string(complaints_ - shown_complaints) +
                    " more records skipped");
}

gz_input::gz_input(const std::string& path, const std::string& file) : file_(file) {
    const int fd = path == "-" ? ::dup(0) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        report_line("Cannot read " + file + ": " + std::strerror(errno));
        return;
    }
    in_ = gzdopen(fd, "rb");
    if (!in_) {
        ::close(fd);
        report_line("Cannot read " + file + ": out of memory");
    }
}

gz_input::~gz_input() {
    if (in_) gzclose(static_cast<gzFile>(in_));
}

size_t gz_input::read(char* buffer, size_t size, unsigned long line) {
    if (!in_) return 0;
    const int n = gzread(static_cast<gzFile>(in_), buffer, static_cast<unsigned>(size));
    if (n >= 0) return static_cast<size_t>(n);
    int code = 0;
    const char* why = gzerror(static_cast<gzFile>(in_), &code);
    report_line("Stopped reading " + file_ + " after line " + std::to_string(line) + ": " +
                (code == Z_ERRNO ? std::strerror(errno) : why));
    gzclose(static_cast<gzFile>(in_));
    in_ = nullptr;
    return 0;
}

}  // namespace lumara
