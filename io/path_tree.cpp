#include "io/path_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "io/columns.h"
#include "io/memory_guard.h"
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

// The length of the longest common prefix of a and b, eight bytes at a time.
size_t common_prefix(const char* a, const char* b, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) {
            const uint64_t d = x ^ y;
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(d)
                                                                       : std::countl_zero(d);
            return i + static_cast<size_t>(bit) / 8;
        }
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// The offset of the first '/' in text[from, length), or length; eight bytes
// at a time (parts are short: a library search costs more than it saves).
size_t next_slash(const char* text, size_t from, size_t length) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        for (; from + 8 <= length; from += 8) {
            uint64_t x;
            std::memcpy(&x, text + from, 8);
            const uint64_t v = x ^ (ones * '/');
            const uint64_t zero = (v - ones) & ~v & highs;  // exact for the lowest zero byte
            if (zero != 0) return from + static_cast<size_t>(std::countr_zero(zero)) / 8;
        }
    }
    while (from < length && text[from] != '/') ++from;
    return from;
}

// A hash of (parent, part) eight bytes at a time: names are short, and a
// general string hash costs more than the table lookup it serves.
uint32_t hash_of(unsigned parent, std::string_view part) {
    constexpr uint64_t k = 0x9e3779b97f4a7c15ull;
    const char* p = part.data();
    size_t n = part.size();
    uint64_t h = (uint64_t{parent} << 16 ^ n) * k;
    auto mix = [&h](uint64_t w) {
        h = (h ^ w) * k;
        h ^= h >> 29;
    };
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        mix(w);
    }
    if (n >= 4) {  // the last 4 to 7 bytes as two words that may overlap
        uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        mix(a | uint64_t{b} << 32);
    } else if (n > 0) {
        mix(static_cast<unsigned char>(p[0]) |
            static_cast<unsigned>(static_cast<unsigned char>(p[n / 2])) << 8 |
            static_cast<unsigned>(static_cast<unsigned char>(p[n - 1])) << 16);
    }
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

void path_tree::expect(size_t nodes) {
    if (depth_ > 0 || nodes <= t.node_count()) return;
    // Only what the system has: a quarter of the memory available, at the
    // bytes a node takes here.
    constexpr size_t bytes_per_node = 96;
    const size_t affordable = read_memory_figures().available / 4 / bytes_per_node;
    if (nodes > affordable) nodes = affordable;
    if (nodes <= t.node_count()) return;
    std::vector<page_warmer::block> blocks;
    try {
        t.reserve(nodes);
        line_of_.reserve(nodes);
        flags_.reserve(nodes);
        for (summed& s : sums_) s.given.reserve(nodes);
        // Long names take about as many bytes a node as so far.
        const size_t rows = nodes - t.node_count();
        name_->values.reserve_arena(
            static_cast<size_t>(static_cast<double>(name_->values.arena_used()) /
                                static_cast<double>(t.node_count()) * static_cast<double>(rows)),
            rows);
    } catch (const std::bad_alloc&) {
        return;  // no room reserved ahead: the arrays grow as they are written
    }
    each_reserved([&blocks](auto& array) { array.add_blocks(blocks); });
    expected_ = nodes;
    warmer_.start(std::move(blocks));
}

template <class Visit>
void path_tree::each_reserved(Visit visit) {
    for (column_of<unsigned>* c : {&t.child, &t.next, &t.last, &t.parent}) {
        visit(c->values);
        visit(c->defined);
    }
    visit(name_->values);
    visit(name_->defined);
    for (summed& s : sums_) {
        visit(s.column->values);
        visit(s.column->defined);
        visit(s.given);
    }
    visit(line_of_);
    visit(flags_);
}

void path_tree::stop_warming() {
    if (expected_ == 0) return;
    warmer_.stop();
    expected_ = 0;
}

void path_tree::child_index::reset() {
    // A small table is kept at its size and emptied: tables of folders
    // with a few dozen children would otherwise be made anew for each.
    if (slots.size() < 16 || slots.size() > 64)
        slots.assign(16, slot{});
    else
        std::fill(slots.begin(), slots.end(), slot{});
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
    child_index* index = &all_;
    if (!global_) {
        // The table of a level holds the children of one folder, the one
        // the walk is in: a walk entering another starts it afresh.
        index = &levels_[level];
        if (index->owner != parent) {
            index->reset();
            index->owner = parent;
        }
    }
    const uint32_t hash = hash_of(parent, part);
    const size_t at = index->find(*this, parent, part, hash);
    if (index->slots[at].node != 0) {
        const unsigned found = index->slots[at].node;
        // A folder the walk left comes back: its children are indexed no
        // more, so every node is, from now on.
        if (!global_ && !t.is_leaf(found)) index_every_node();
        return found;
    }
    if (t.node_count() >= expected_) stop_warming();  // the arrays grow from here on
    // The other columns of the tree grow in finish() (or as they are set).
    const unsigned node = t.append_child(parent);
    if (name_->values.size() == node && name_->defined.size() == node) {
        name_->values.push_back(part);
        name_->defined.push_back(true);
    } else {
        name_->set(node).assign(part.data(), part.size());
    }
    index->add({node, hash});
    if (line_of_.size() + 1 == t.node_count()) {  // one row more, as always while reading
        line_of_.push_back(0);
        flags_.push_back(0);
        if (depth_ > 0) items_.push_back(0.0);
        for (summed& s : sums_) {
            s.given.push_back(not_given);
            if (depth_ > 0) s.deeper.push_back(0.0);
        }
    } else {
        grow_nodes();
    }
    return node;
}

bool path_tree::locate(std::string_view path, place& where) {
    if (path.empty()) {
        complain("an empty path");
        return false;
    }
    // Listings come in tree order: the leading parts this path shares, byte
    // for byte, with the previous one are the nodes found for that one.
    const size_t common = common_prefix(path.data(), previous_text_.data(),
                                        std::min(path.size(), previous_text_.size()));
    const bool part_ends_there = common == path.size() || path[common] == '/';
    // The parts ending before the prefix does (the offsets rise: they are
    // the first ones, counted without a branch), and the one ending with
    // it when a part of this path ends there too.
    const size_t known = previous_.size();
    size_t same = 0;
    for (size_t i = 0; i < known; ++i) same += previous_ends_[i] < common;
    if (same < known && previous_ends_[same] == common && part_ends_there) ++same;
    // The parts after those, each with the offset where it ends.
    parts_.clear();
    part_ends_.clear();
    const char* const text = path.data();
    const size_t length = path.size();
    for (size_t from = same == 0 ? 0 : previous_ends_[same - 1] + 1; from <= length;) {
        const size_t slash = next_slash(text, from, length);
        const std::string_view part(text + from, slash - from);
        if (part.size() == 2 && part[0] == '.' && part[1] == '.') {
            complain("\"..\" in the path " + printable(path));
            return false;
        }
        if (!part.empty() && !(part.size() == 1 && part[0] == '.')) {
            parts_.push_back(part);
            part_ends_.push_back(slash);
        }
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
    where.deeper = depth_ > 0 && same + parts_.size() > depth_;
    if (where.deeper) parts_.resize(depth_ - same);
    previous_.resize(same);
    previous_ends_.resize(same);
    unsigned node = same == 0 ? 0 : previous_[same - 1];
    if (!global_ && levels_.size() < same + parts_.size() + 1)
        levels_.resize(same + parts_.size() + 1);
    for (size_t i = 0; i < parts_.size(); ++i) {
        node = child(same + i, node, parts_[i]);
        previous_.push_back(node);
        previous_ends_.push_back(part_ends_[i]);
    }
    previous_text_.assign(path.data(), path.size());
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
        const uint32_t first = line_of_[node];
        complain(printable(path) + " is listed again (first on line " + std::to_string(first) +
                 (first == std::numeric_limits<uint32_t>::max() ? " or later" : "") +
                 "); the first " + (sums_.size() == 1 ? "size stays" : "values stay"));
        if (depth_ > 0) items_[node] -= 1;
        return false;
    }
    line_of_[node] =
        static_cast<uint32_t>(std::min<unsigned long>(line, std::numeric_limits<uint32_t>::max()));
    if (t.is_leaf(node) && !(flags_[node] & below_flag)) flags_[node] |= own_flag;
    for (size_t i = 0; i < sums_.size(); ++i) sums_[i].given[node] = values[i];
    return true;
}

bool path_tree::sum_in_row_order(summed& s) {
    const unsigned nodes = t.node_count();
    pod_array<double>& total = s.given;
    // Whole numbers whose magnitudes sum to less than 2^53: every partial
    // sum is exact, in any order.
    double magnitude = 0;
    for (unsigned n = 0; n < nodes; ++n) {
        const double v = total[n];
        if (std::isnan(v)) continue;
        if (v != std::trunc(v)) return false;
        magnitude += std::fabs(v);
    }
    if (!(magnitude < 0x1p53)) return false;
    // The nodes whose contents add to them: those given nothing (their
    // total is their contents) and those given their own value first.
    bit_array adds;
    adds.resize(nodes, false);
    for (unsigned n = 0; n < nodes; ++n) {
        if (std::isnan(total[n])) {
            total[n] = 0.0;
            adds.set(n);
        } else if (flags_[n] & own_flag) {
            total[n] += 0.0;  // as contents are added to it: -0 becomes +0
            adds.set(n);
        }
    }
    // Bottom-up: a node's total is complete once the rows after it were
    // added.
    const unsigned* parent = t.parent.values.data();
    float* out = s.column->values.data();
    for (unsigned n = nodes; n-- > 1;) {
        out[n] = static_cast<float>(total[n]);
        if (adds[parent[n]]) total[parent[n]] += total[n];
    }
    if (nodes > 0) out[0] = static_cast<float>(total[0]);
    s.column->defined.fill(0, nodes, true);
    return true;
}

void path_tree::finish() {
    const bool reserved = expected_ != 0;  // and not outgrown
    stop_warming();
    t.grow_columns();
    grow_nodes();
    const unsigned nodes = t.node_count();
    // Bottom-up, a node after all its descendants (they come after it): a
    // node's given value is replaced by its total once its children's are
    // known, and its children's totals are added last child first.
    std::vector<unsigned> children;
    for (summed& s : sums_) {
        pod_array<double>& total = s.given;
        const bool summed_in_order = depth_ == 0 && sum_in_row_order(s);
        for (unsigned n = summed_in_order ? 0 : nodes; n-- > 0;) {
            children.clear();
            for (unsigned c = t.child[n]; c != 0; c = t.next[c]) children.push_back(c);
            double contents = 0.0;
            for (size_t k = children.size(); k-- > 0;) contents += total[children[k]];
            if (depth_ > 0) contents += s.deeper[n];
            const double given = total[n];
            double sum = contents;
            if (!std::isnan(given)) sum = (flags_[n] & own_flag) ? given + contents : given;
            s.column->set(n) = static_cast<float>(sum);
            total[n] = sum;
        }
        s.column->add_property(meta::aggregate, meta::sum);
        s.column->invalidate_range();
        s.given = pod_array<double>();
        s.deeper = pod_array<double>();
    }
    // Room reserved ahead and left unused goes back (the arrays emptied
    // above have none).
    if (reserved) each_reserved([](auto& array) { array.release_unused(); });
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
    struct stat status;
    if (path != "-" && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        file_size_ = static_cast<size_t>(status.st_size);
    in_ = gzdopen(fd, "rb");
    if (!in_) {
        ::close(fd);
        report_line("Cannot read " + file + ": out of memory");
    }
}

size_t gz_input::plain_size() const {
    return in_ && gzdirect(static_cast<gzFile>(in_)) ? file_size_ : 0;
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
