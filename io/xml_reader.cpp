#include "io/xml_reader.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "io/document_bytes.h"
#include "io/memory_guard.h"
#include "io/report.h"
#include "io/tree_export.h"
#include "table/number.h"
#include "table/storage.h"

namespace lumara {

namespace {

// Where the values of one attribute name go.
struct attribute_target {
    column_of<float>* number = nullptr;
    column_of<std::string>* text = nullptr;  // both null: ignored (link columns)
};

// The column an attribute fills: its own name, except that the program keeps
// "type" for the categories of files, so a document's "type" goes to
// "type_attr" and, to keep every attribute apart, any "type_attr",
// "type_attr_attr", ... gains one more "_attr".
std::string column_name(std::string_view attribute) {
    constexpr std::string_view reserved = "type", suffix = "_attr";
    if (!attribute.starts_with(reserved)) return std::string(attribute);
    std::string_view rest = attribute.substr(reserved.size());
    while (rest.starts_with(suffix)) rest.remove_prefix(suffix.size());
    std::string name(attribute);
    if (rest.empty()) name += suffix;
    return name;
}

struct string_hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Column memory made ready ahead of the reader. Once the first piece of a
// large document is parsed, its elements per byte give an estimate of the
// rows to come: the columns' blocks of that size are mapped and faulted in by
// a background thread (see warm_blocks) while parsing goes on, and a little
// later, once the first blocks are likely in, every column reserves its rows
// and takes its blocks. Texts take their chunks as they grow. The estimate
// leans low: rows beyond it grow as usual, rows short of it are memory
// faulted in for nothing.
class column_warming {
  public:
    // Documents smaller than this are read as they come.
    static constexpr uint64_t warmed_from = uint64_t{4} << 20;
    // Rows read before the columns take their blocks.
    static constexpr size_t reserve_after = size_t{1} << 16;

    // `later_columns`: columns of one number a row that the step after
    // loading adds, whose memory is warmed too, after the reader's own.
    explicit column_warming(unsigned later_columns) : later_columns_(later_columns) {}
    column_warming(const column_warming&) = delete;
    column_warming& operator=(const column_warming&) = delete;
    ~column_warming() {
        if (started_) release_warm_blocks();
    }

    // After `bytes` of a document of `document_size` bytes gave `elements`:
    // warms the columns of t for the whole document, within `room` bytes.
    void start(const tree& t, size_t elements, uint64_t bytes, uint64_t document_size,
               uint64_t room) {
        if (document_size < warmed_from) return;
        document_size_ = document_size;
        rows_ = estimate(elements, bytes);
        if (rows_ <= t.node_count()) return;
        std::vector<size_t> pods, chunks;
        for (size_t i = 0; i < t.column_count(); ++i) {
            column* c = t.get_column(i);
            pods.push_back(bit_array::bytes_for(rows_));  // the defined flags
            if (dynamic_cast<column_of<float>*>(c) || dynamic_cast<column_of<unsigned>*>(c)) {
                pods.push_back(rows_ * sizeof(float));
            } else if (auto* text = dynamic_cast<column_of<std::string>*>(c)) {
                text->values.chunks_to_reserve(rows_, chunks);  // every chunk it will add
            }
        }
        // The later columns' rows lean high: they are reserved only when
        // the whole tree fits in them.
        const size_t later_rows = later_columns_ ? rows_ + rows_ / later_margin : 0;
        std::vector<size_t> later;
        for (unsigned k = 0; k < later_columns_; ++k) {
            later.push_back(later_rows * sizeof(float));
            later.push_back(bit_array::bytes_for(later_rows));
        }
        uint64_t total = 0;
        for (const auto* sizes : {&pods, &chunks, &later})
            for (size_t b : *sizes) total += b;
        // Warming is a help only: never at the expense of the memory left.
        if (total > room / 4) return;
        // The columns take their blocks first, the chunks in turn, the
        // later columns' last.
        pods.insert(pods.end(), chunks.begin(), chunks.end());
        pods.insert(pods.end(), later.begin(), later.end());
        warm_blocks(pods);
        started_ = true;
        later_rows_ = later_rows;
    }

    // Every column reserves the estimated rows once the reader is far
    // enough, `elements` in `bytes`: a block is then taken warm. When the
    // document has turned out sparser than its start, nothing is reserved
    // and the blocks are given back.
    void reserve_when_due(tree& t, size_t elements, uint64_t bytes) {
        if (!started_ || reserved_ || elements < reserve_after) return;
        reserved_ = true;
        if (estimate(elements, bytes) < rows_ - rows_ / 4) {
            release_warm_blocks();
            started_ = false;
            later_rows_ = 0;
            return;
        }
        if (rows_ <= t.node_count()) return;
        for (size_t i = 0; i < t.column_count(); ++i) {
            column* c = t.get_column(i);
            c->defined.reserve(rows_);
            if (auto* f = dynamic_cast<column_of<float>*>(c))
                f->values.reserve(rows_);
            else if (auto* u = dynamic_cast<column_of<unsigned>*>(c))
                u->values.reserve(rows_);
        }
    }

    // After the last element: the columns give back the room they reserved
    // when much of it stayed unused (its memory is in, faulted ahead).
    void trim(tree& t) {
        // The later columns' blocks stay for the step that takes them (and
        // gives back the batch).
        if (started_ && later_rows_ == 0) release_warm_blocks();
        note_rows_warmed_ahead(later_rows_);
        started_ = false;
        if (!reserved_) return;
        for (size_t i = 0; i < t.column_count(); ++i) {
            column* c = t.get_column(i);
            trim(c->defined);
            if (auto* f = dynamic_cast<column_of<float>*>(c))
                trim(f->values);
            else if (auto* u = dynamic_cast<column_of<unsigned>*>(c))
                trim(u->values);
        }
    }

  private:
    // The share of the estimate warmed.
    static constexpr double lean = 0.97;
    // The later columns take 1/later_margin more rows than the estimate.
    static constexpr size_t later_margin = 16;

    template <class Array>
    void trim(Array& a) {
        if (a.capacity() >= rows_ && a.size() < rows_ - rows_ / 4) a = Array(a);
    }

    // The rows of the whole document, going by `elements` in its first
    // `bytes`, leaning low.
    size_t estimate(size_t elements, uint64_t bytes) const {
        if (bytes == 0) return 0;
        const double rows = static_cast<double>(elements) * static_cast<double>(document_size_) /
                            static_cast<double>(bytes) * lean;
        return rows < static_cast<double>(UINT32_MAX) ? static_cast<size_t>(rows) : 0;
    }

    uint64_t document_size_ = 0;
    size_t rows_ = 0, later_rows_ = 0;
    unsigned later_columns_ = 0;
    bool started_ = false, reserved_ = false;
};

// What the parser's thread knows of the columns: the column each attribute
// name goes to, made on first sight. Columns are made only while nothing
// fills the tree (see element_filler::wait_idle).
struct column_targets {
    tree& t;
    // The column of every attribute seen so far (and every column that
    // existed), by column name.
    std::unordered_map<std::string, attribute_target, string_hash, std::equal_to<>> by_name;
    // The target of the attribute at each position of the last element seen
    // there: documents repeat their attributes in the same order, so this
    // usually answers with one string comparison.
    std::vector<std::pair<std::string, attribute_target>> by_position;
    // Where the parser held that name: it keeps each attribute name once for
    // the whole document, so the same address is the same name, without
    // comparing the strings.
    std::vector<const char*> given_at;
    // A document the program exported (see io/tree_export.h): its
    // declarations name the columns, its document element is the root, its
    // text values are escaped and its element names carry nothing.
    bool exported = false;
    std::unordered_map<std::string, attribute_target> declared;  // by attribute
    bool tag_declared = false;

    explicit column_targets(tree& tr) : t(tr) {
        for (size_t i = 0; i < t.column_count(); ++i) {
            column* c = t.get_column(i);
            attribute_target target;
            target.number = dynamic_cast<column_of<float>*>(c);
            target.text = dynamic_cast<column_of<std::string>*>(c);
            by_name.emplace(c->name, target);  // the first column of a name wins
        }
    }

    // The target of the attribute `name` at `position`; null when its column
    // is still to be made and `make` is false.
    const attribute_target* target_of(size_t position, const char* name, const char* value,
                                      bool make) {
        if (known_at(position, name)) return &by_position[position].second;
        if (exported) {
            if (auto d = declared.find(name); d != declared.end()) {
                return remember(position, name, d->second);
            }
        }
        const std::string target_name = exported ? std::string(name) : column_name(name);
        auto it = by_name.find(target_name);
        if (it == by_name.end()) {
            if (!make) return nullptr;
            attribute_target target;
            column* c;
            if (is_number(value)) {
                c = target.number = new column_of<float>(target_name, 10, 0.0f);
            } else {
                c = target.text = new column_of<std::string>(target_name, 10, std::string());
            }
            // Every column is sized to the node count, which is therefore
            // the table's row count: size the new column to it directly
            // instead of scanning every column per new name.
            t.append_column(c);
            c->resize(t.node_count());
            it = by_name.emplace(target_name, target).first;
        }
        return remember(position, name, it->second);
    }

    // True when the attribute at `position` is `name`, as last time there.
    bool known_at(size_t position, const char* name) const {
        return position < by_position.size() &&
               (given_at[position] == name ||
                std::strcmp(by_position[position].first.c_str(), name) == 0);
    }

    const attribute_target* remember(size_t position, const char* name,
                                     const attribute_target& target) {
        if (position >= by_position.size()) {
            by_position.resize(position + 1);
            given_at.resize(position + 1);
        }
        by_position[position].first = name;
        by_position[position].second = target;
        given_at[position] = name;
        return &by_position[position].second;
    }

    // A column an exported document declares: made when absent, of its kind,
    // with its properties.
    void declare(std::string_view data) {
        std::string name, kind, attribute;
        std::vector<std::pair<std::string, std::string>> properties;
        for (auto& [key, value] : export_declaration_pairs(data)) {
            if (key == "name")
                name = value;
            else if (key == "kind")
                kind = value;
            else if (key == "attribute")
                attribute = value;
            else
                properties.emplace_back(key, value);
        }
        if (name.empty()) return;
        if (attribute.empty()) attribute = name;
        auto it = by_name.find(name);
        if (it == by_name.end()) {
            attribute_target target;
            column* c;
            if (kind == "number")
                c = target.number = new column_of<float>(name, 10, 0.0f);
            else
                c = target.text = new column_of<std::string>(name, 10, std::string());
            t.append_column(c);
            c->resize(t.node_count());
            it = by_name.emplace(name, target).first;
        }
        const attribute_target& target = it->second;
        column* c =
            target.number ? static_cast<column*>(target.number) : static_cast<column*>(target.text);
        if (c)
            for (auto& [key, value] : properties) c->add_property(key, value);
        if (name == "tag") tag_declared = true;
        declared[attribute] = target;
    }
};

// One start tag as the filler takes it: where the element goes, its name
// and its attributes' columns and values (`count` of each).
struct element_view {
    unsigned node, parent;  // node 0: the element is the root itself
    std::string_view name;
    size_t count;
    const attribute_target* targets;
    const std::string_view* values;
};

// The end of a piece of the document, for the progress.
struct piece_end {
    uint64_t bytes = 0;
    double share = 0;
    // False for the piece where the parser failed: it is not counted.
    bool counted = true;
};

// What fills the tree: nodes and their values, in document order. Runs on
// a thread of its own while the parser reads on (see element_filler), so it
// makes no collected objects: the parser's thread makes the columns.
struct tree_filling {
    tree& t;
    column_of<std::string>* tag;
    bool exported = false;
    memory_guard guard;
    // Why reading stopped early, empty while all is well; `stopped` tells
    // the parser's thread.
    std::string failure;
    // On a cache line of its own: the parser's thread reads it at every
    // tag, and the counts around it change at every element.
    alignas(64) std::atomic<bool> stopped = false;
    alignas(64) size_t elements = 0;
    // The progress, by the pieces of the document whose elements are in.
    load_progress& progress;
    const std::string& path;
    size_t counted = 0;
    uint64_t fed = 0;
    uint64_t document_length = 0;
    column_warming warming;
    const std::function<void(size_t)>& rows_read;

    tree_filling(tree& tr, column_of<std::string>* tg, const memory_guard& g, load_progress& p,
                 const std::string& pa, uint64_t length, unsigned later_columns,
                 const std::function<void(size_t)>& read)
        : t(tr),
          tag(tg),
          guard(g),
          progress(p),
          path(pa),
          document_length(length),
          warming(later_columns),
          rows_read(read) {}

    void stop(std::string why) {
        if (failure.empty()) failure = std::move(why);
        stopped.store(true, std::memory_order_relaxed);
    }

    void fill(const element_view& e) {
        if (!failure.empty()) return;
        try {
            if (guard.due() && guard.exceeded()) {
                stop("after " + std::to_string(elements) + " elements: memory is running out (" +
                     guard.describe() + ")");
                return;
            }
            const unsigned n = e.node == 0 ? 0 : t.add_node(e.parent);
            ++elements;
            if (!exported) tag->set(n).assign(e.name.data(), e.name.size());
            for (size_t k = 0; k < e.count; ++k) {
                const std::string_view value = e.values[k];
                const attribute_target& target = e.targets[k];
                if (target.number) {
                    double d;
                    parse_double(value, d);
                    target.number->set(n) = static_cast<float>(d);
                } else if (target.text) {
                    if (exported && value.find('\\') != std::string_view::npos)
                        target.text->set(n) = unescape_export_text(value);
                    else
                        target.text->set(n).assign(value.data(), value.size());
                }
            }
        } catch (const std::bad_alloc&) {
            stop("after " + std::to_string(elements) + " elements: out of memory");
        } catch (const std::exception& e) {
            stop("after " + std::to_string(elements) + " elements: " + e.what());
        }
    }

    // Every element of a piece is in: the progress counts it, and the
    // columns are warmed once the first piece tells how many rows to expect.
    void end_piece(const piece_end& piece) {
        if (!failure.empty() || !piece.counted) return;
        progress.items(elements - counted, static_cast<double>(piece.bytes));
        counted = elements;
        progress.share(piece.share, path);
        fed += piece.bytes;
        try {
            if (fed == piece.bytes)
                warming.start(t, elements, fed, document_length, guard.room(read_memory_figures()));
            else
                warming.reserve_when_due(t, elements, fed);
            if (rows_read) rows_read(t.node_count());
        } catch (const std::bad_alloc&) {
            stop("after " + std::to_string(elements) + " elements: out of memory");
        }
    }
};

// Takes the start tags from the parser's thread to a thread that fills the
// tree, so that parsing and filling take their time side by side. The
// parser's thread copies each tag into a buffer; at the end of each piece of
// the document the buffer goes to the filler, a few pieces ahead at most.
// When no thread can be had, or the columns keep changing (a document with
// ever new attribute names), or a tag is very large, elements are filled on
// the parser's thread instead, the filler idle.
class element_filler {
  public:
    // Pieces handed over ahead of the filler, at most.
    static constexpr size_t pieces_ahead = 32;
    // Pieces that wake a waiting filler.
    static constexpr size_t pieces_woken = 4;
    // Tags from this size on are filled in place, not copied.
    static constexpr size_t copied_below = size_t{1} << 20;
    // After this many waits for the filler (each new attribute name makes
    // one), the rest is filled in place.
    static constexpr unsigned waits_allowed = 256;

    explicit element_filler(tree_filling& f) : filling_(f) {
        try {
            worker_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to spare: elements are filled in place.
        }
    }
    element_filler(const element_filler&) = delete;
    element_filler& operator=(const element_filler&) = delete;
    ~element_filler() { finish(); }

    // True when the filler may be working: the tree must be left alone.
    bool threaded() const { return worker_.joinable() && !in_place_; }

    // Copies a start tag for the filler when every attribute goes where the
    // attribute at its position went last time, and the tag is not large;
    // else returns false, having copied nothing (see add).
    bool add_known(unsigned node, unsigned parent, const char* name, const char** attributes,
                   const column_targets& columns) {
        if (!threaded()) return false;
        for (;;) {
            switch (copy_known(node, parent, name, attributes, columns)) {
                case copied::all:
                    added_ = true;
                    return true;
                case copied::none:
                    return false;
                case copied::no_room:
                    out_.resize(std::max(out_.size() * 2, size_t{4096}));
            }
        }
    }

    // Fills a start tag, or copies it for the filler.
    void add(const element_view& e) {
        if (!threaded()) {
            filling_.fill(e);
            return;
        }
        added_ = true;
        // Node, parent, count, then every text with its length first.
        size_t bytes = 4 * sizeof(uint32_t) + e.name.size() + 1;
        for (size_t k = 0; k < e.count; ++k)
            bytes += sizeof(attribute_target) + sizeof(uint32_t) + e.values[k].size() + 1;
        if (bytes >= copied_below) {
            wait_idle();
            filling_.fill(e);
            return;
        }
        make_room(bytes);
        char* at = out_.data() + used_;
        put(at, static_cast<uint32_t>(e.node));
        put(at, static_cast<uint32_t>(e.parent));
        put(at, static_cast<uint32_t>(e.count));
        at = put_text(at, e.name.data(), e.name.size());
        for (size_t k = 0; k < e.count; ++k) {
            std::memcpy(at, &e.targets[k], sizeof(attribute_target));
            at += sizeof(attribute_target);
            at = put_text(at, e.values[k].data(), e.values[k].size());
        }
        used_ = static_cast<size_t>(at - out_.data());
    }

    // Hands over the tags of a piece.
    void end_piece(const piece_end& piece) {
        // Before the first element nothing is handed over: the filler is
        // idle.
        if (!threaded() || !added_) {
            filling_.end_piece(piece);
            return;
        }
        hand_over(true, piece, false);
    }

    // Returns once the filler has filled everything handed over, and hands
    // over what is pending first. Afterwards this thread may change the
    // tree until the next piece is handed over.
    void wait_idle() {
        if (!threaded()) return;
        hand_over(false, piece_end{}, true);
        wait_drained();
    }

    // Returns once the filler has filled everything handed over; what is
    // pending here is dropped (when memory ran out on this side).
    void drop_pending() {
        used_ = 0;
        if (threaded()) wait_drained();
    }

    // Waits for the filler as wait_idle does and counts it: after too many
    // waits, the rest is filled in place.
    void wait_for_new_columns() {
        wait_idle();
        if (++waits_ >= waits_allowed) in_place_ = true;
    }

    // Fills what is pending and lets the thread go.
    void finish() {
        wait_idle();
        if (worker_.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                closing_ = true;
            }
            changed_.notify_all();
            worker_.join();
        }
    }

  private:
    void make_room(size_t bytes) {
        if (used_ + bytes > out_.size()) out_.resize(std::max(out_.size() * 2, used_ + bytes));
    }

    void wait_drained() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ready_.empty() && filler_waiting_) {
            hurry_ = true;
            changed_.notify_all();
        }
        changed_.wait(lock, [this] { return ready_.empty() && !busy_; });
    }

    struct batch {
        std::vector<char> bytes;
        size_t used = 0;
        bool has_end = false;
        piece_end end;
    };

    static void put(char*& at, uint32_t v) {
        std::memcpy(at, &v, sizeof v);
        at += sizeof v;
    }
    static char* put_text(char* at, const char* text, size_t length) {
        put(at, static_cast<uint32_t>(length));
        std::memcpy(at, text, length);
        at[length] = 0;
        return at + length + 1;
    }

    enum class copied { all, none, no_room };

    // add_known's copy after the tags written so far, in one pass over each
    // text: `none` when an attribute is not known at its position or a text
    // is large, `no_room` when the buffer ends first.
    copied copy_known(unsigned node, unsigned parent, const char* name, const char** attributes,
                      const column_targets& columns) {
        char* at = out_.data() + used_;
        const char* const end = out_.data() + out_.size();
        if (end - at < static_cast<std::ptrdiff_t>(3 * sizeof(uint32_t))) return copied::no_room;
        put(at, static_cast<uint32_t>(node));
        put(at, static_cast<uint32_t>(parent));
        char* const count_at = at;
        at += sizeof(uint32_t);
        bool large = false;
        if (!(at = put_c_text(at, end, name, large))) return large ? copied::none : copied::no_room;
        uint32_t count = 0;
        for (; attributes[2 * count]; ++count) {
            if (!columns.known_at(count, attributes[2 * count])) return copied::none;
            if (end - at < static_cast<std::ptrdiff_t>(sizeof(attribute_target)))
                return copied::no_room;
            std::memcpy(at, &columns.by_position[count].second, sizeof(attribute_target));
            at += sizeof(attribute_target);
            if (!(at = put_c_text(at, end, attributes[2 * count + 1], large)))
                return large ? copied::none : copied::no_room;
        }
        std::memcpy(count_at, &count, sizeof count);
        used_ = static_cast<size_t>(at - out_.data());
        return copied::all;
    }

    // Writes a text up to its NUL as put_text does, copying it as it finds
    // its end. Null when the buffer ends first, or when the text reaches
    // copied_below bytes (`large` then true).
    static char* put_c_text(char* at, const char* end, const char* text, bool& large) {
        if (end - at <= static_cast<std::ptrdiff_t>(sizeof(uint32_t))) return nullptr;
        char* const first = at + sizeof(uint32_t);
        const bool buffer_ends_first = static_cast<size_t>(end - first) <= copied_below;
        const char* const stop = buffer_ends_first ? end : first + copied_below;
        for (char* to = first; to < stop; ++to, ++text) {
            if ((*to = *text) == 0) {
                put(at, static_cast<uint32_t>(to - first));
                return to + 1;
            }
        }
        large = !buffer_ends_first;
        return nullptr;
    }

    static uint32_t get(const char*& at) {
        uint32_t v;
        std::memcpy(&v, at, sizeof v);
        at += sizeof v;
        return v;
    }
    static std::string_view get_text(const char*& at) {
        const uint32_t length = get(at);
        const std::string_view text(at, length);
        at += length + 1;
        return text;
    }

    // Queues the tags written so far. The filler is woken once a few pieces
    // wait (it then fills until none is left), or at once when `now`.
    void hand_over(bool has_end, const piece_end& end, bool now) {
        batch b;
        const size_t size = out_.size();
        b.bytes = std::move(out_);
        b.used = std::exchange(used_, 0);
        b.has_end = has_end;
        b.end = end;
        bool wake;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Once ahead by the most, wait until the filler has taken half.
            if (ready_.size() >= pieces_ahead)
                changed_.wait(lock, [this] { return ready_.size() <= pieces_ahead / 2; });
            ready_.push_back(std::move(b));
            if (now) hurry_ = true;
            wake = filler_waiting_ && (hurry_ || ready_.size() >= pieces_woken);
            if (!spare_.empty()) {
                out_ = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        if (wake) changed_.notify_all();
        // No buffer back yet: a new one of the same size, not grown again.
        if (out_.empty()) out_.resize(size);
    }

    void run() {
        // Taken once: this object's other members change at every tag.
        tree_filling& filling = filling_;
        std::vector<attribute_target> targets;
        std::vector<std::string_view> values;
        for (;;) {
            batch b;
            bool room_made;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (ready_.empty()) {
                    hurry_ = false;
                    filler_waiting_ = true;
                    changed_.wait(lock, [this] {
                        return closing_ || ready_.size() >= pieces_woken ||
                               (hurry_ && !ready_.empty());
                    });
                    filler_waiting_ = false;
                }
                if (ready_.empty()) return;
                b = std::move(ready_.front());
                ready_.pop_front();
                busy_ = true;
                room_made = ready_.size() == pieces_ahead / 2;
            }
            if (room_made) changed_.notify_all();
            try {
                const char* at = b.bytes.data();
                const char* end = at + b.used;
                while (at < end && filling.failure.empty()) {
                    element_view e;
                    e.node = get(at);
                    e.parent = get(at);
                    e.count = get(at);
                    e.name = get_text(at);
                    targets.resize(e.count);
                    values.resize(e.count);
                    for (size_t k = 0; k < e.count; ++k) {
                        std::memcpy(&targets[k], at, sizeof(attribute_target));
                        at += sizeof(attribute_target);
                        values[k] = get_text(at);
                    }
                    e.targets = targets.data();
                    e.values = values.data();
                    filling.fill(e);
                }
                if (b.has_end) filling.end_piece(b.end);
            } catch (const std::bad_alloc&) {
                filling.stop("after " + std::to_string(filling.elements) +
                             " elements: out of memory");
            }
            bool drained;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                spare_.push_back(std::move(b.bytes));
                busy_ = false;
                drained = ready_.empty();
            }
            if (drained) changed_.notify_all();
        }
    }

    tree_filling& filling_;
    std::vector<char> out_;
    size_t used_ = 0;
    unsigned waits_ = 0;
    bool in_place_ = false, added_ = false;

    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<batch> ready_;
    std::vector<std::vector<char>> spare_;
    // The filler waits for work; it is to fill even a single piece.
    bool filler_waiting_ = false, hurry_ = false;
    bool busy_ = false, closing_ = false;
};

// The parser's side: the open elements, the node each start tag becomes,
// the columns of the attributes.
struct parsing_state {
    XML_Parser parser = nullptr;
    column_targets& columns;
    tree_filling& filling;
    element_filler& filler;
    std::vector<unsigned> open;
    size_t elements = 0;
    unsigned next_node;
    std::vector<attribute_target> targets;
    std::vector<std::string_view> values;

    parsing_state(column_targets& c, tree_filling& f, element_filler& e, unsigned nodes)
        : columns(c), filling(f), filler(e), next_node(nodes) {
        open.push_back(0);
    }

    void stop() { XML_StopParser(parser, XML_FALSE); }
};

void XMLCALL on_instruction(void* data, const XML_Char* target, const XML_Char* text) {
    auto& s = *static_cast<parsing_state*>(data);
    // Only before the document element: nothing is being filled yet.
    if (s.filling.stopped.load(std::memory_order_relaxed) || s.elements > 0) return;
    try {
        if (target == export_target)
            s.columns.exported = s.filling.exported = true;
        else if (s.columns.exported && target == export_column_target)
            s.columns.declare(text);
    } catch (const std::bad_alloc&) {
        s.filling.stop("in the column declarations: out of memory");
        s.stop();
    }
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& s = *static_cast<parsing_state*>(data);
    if (s.filling.stopped.load(std::memory_order_relaxed)) {
        s.stop();
        return;
    }
    try {
        // An exported document's element is the root itself.
        const bool root = s.columns.exported && s.elements == 0;
        const unsigned node = root ? 0 : s.next_node;
        if (s.filler.add_known(node, s.open.back(), name, attributes, s.columns)) {
            if (!root) ++s.next_node;
            s.open.push_back(node);
            ++s.elements;
            return;
        }
        size_t count = 0;
        while (attributes[2 * count]) ++count;
        s.targets.resize(count);
        s.values.resize(count);
        bool made = true;
        for (size_t k = 0; k < count; ++k) {
            s.values[k] = attributes[2 * k + 1];
            const attribute_target* target =
                s.columns.target_of(k, attributes[2 * k], attributes[2 * k + 1], false);
            if (target)
                s.targets[k] = *target;
            else
                made = false;
        }
        if (!made) {
            // New columns: made while nothing fills the tree.
            s.filler.wait_for_new_columns();
            for (size_t k = 0; k < count; ++k)
                s.targets[k] =
                    *s.columns.target_of(k, attributes[2 * k], attributes[2 * k + 1], true);
        }
        element_view e;
        e.node = node;
        if (!root) ++s.next_node;
        e.parent = s.open.back();
        e.name = name;
        e.count = count;
        e.targets = s.targets.data();
        e.values = s.values.data();
        s.open.push_back(e.node);
        ++s.elements;
        s.filler.add(e);
    } catch (const std::bad_alloc&) {
        s.filler.drop_pending();
        s.filling.stop("after " + std::to_string(s.filling.elements) + " elements: out of memory");
    }
    if (s.filling.stopped.load(std::memory_order_relaxed)) s.stop();
}

void XMLCALL on_end(void* data, const XML_Char*) {
    auto& s = *static_cast<parsing_state*>(data);
    if (s.open.size() > 1) s.open.pop_back();
}

// The parser keeps a token (a start tag with its attributes, a comment)
// whole until its end arrives, and a value is copied twice more when it
// ends: a token is given up when that would not fit in the memory left.
constexpr uint64_t value_copies = 4;
constexpr uint64_t pending_checked_from = uint64_t{1} << 20;

// The parser's complaint about the document.
void report_parse_error(XML_Parser parser, const std::string& path) {
    const auto line = static_cast<unsigned long>(XML_GetCurrentLineNumber(parser));
    if (XML_GetErrorCode(parser) == XML_ERROR_NO_MEMORY) {
        report_line("Stopped reading " + printable(path) + " at line " + std::to_string(line) +
                    ": out of memory");
    } else {
        char text[512];
        std::snprintf(text, sizeof text, "%s at line %lu",
                      XML_ErrorString(XML_GetErrorCode(parser)), line);
        report_line(text);
    }
}

}  // namespace

int read_xml_tree(const std::string& path, tree& t, unsigned later_columns,
                  const std::function<void(size_t)>& rows_read) {
    return read_xml_tree(path, t, memory_guard(), later_columns, rows_read);
}

int read_xml_tree(const std::string& path, tree& t, const memory_guard& guard,
                  unsigned later_columns, const std::function<void(size_t)>& rows_read) {
    note_rows_warmed_ahead(0);
    column_of<std::string>* tag = t.find_column_of<std::string>("tag");
    const bool tag_made = !tag;
    if (!tag) {
        tag = new column_of<std::string>("tag", 10, std::string());
        t.add_column(tag);
    }
    if (tag->size() == 0) tag->resize(1);
    tag->set(0) = path;

    document_bytes document;
    if (path.empty() || !document.open(path)) return static_cast<int>(t.node_count());

    load_progress progress;
    column_targets columns(t);
    tree_filling filling(t, tag, guard, progress, path, document.known_length(), later_columns,
                         rows_read);
    element_filler filler(filling);
    parsing_state state(columns, filling, filler, t.node_count());
    state.parser = XML_ParserCreate(nullptr);
    if (!state.parser) {
        report_line("Stopped reading " + printable(path) + ": out of memory");
        return static_cast<int>(t.node_count());
    }
    XML_SetUserData(state.parser, &state);
    XML_SetElementHandler(state.parser, on_start, on_end);
    XML_SetProcessingInstructionHandler(state.parser, on_instruction);

    // Why reading ended early on this side, told once the filler is done:
    // a stop of the filler comes first, as it came before in the document.
    std::string complaint;
    bool parse_failed = false;
    // Each piece is read straight into the parser's buffer (null when the
    // parser has no memory for it: a parse error, "out of memory").
    constexpr size_t piece_size = document_bytes::piece;
    uint64_t fed = 0, pending_from = 0, next_check = pending_checked_from;
    for (;;) {
        char* into = static_cast<char*>(XML_GetBuffer(state.parser, static_cast<int>(piece_size)));
        const size_t n = into ? document.read(into, piece_size) : 0;
        const bool damaged = !document.damage().empty();
        const bool last = n < piece_size && !damaged;
        piece_end piece;
        piece.bytes = n;
        piece.share = document.share();
        piece.counted =
            into && XML_ParseBuffer(state.parser, static_cast<int>(n), last) != XML_STATUS_ERROR;
        filler.end_piece(piece);
        if (!piece.counted) {
            parse_failed = true;
            break;
        }
        fed += n;
        if (damaged) {
            complaint = printable(path) + ": " + document.damage();
            break;
        }
        if (last) break;
        // Where the token the parser still holds began: known while it
        // parses, unchanged while it waits for more of a long token.
        if (const XML_Index at = XML_GetCurrentByteIndex(state.parser); at >= 0)
            pending_from = static_cast<uint64_t>(at);
        const uint64_t pending = fed - pending_from;
        if (pending < pending_checked_from) {
            next_check = pending_checked_from;
            continue;
        }
        if (pending < next_check) continue;
        next_check = pending + pending / 16;
        if (pending * value_copies > guard.room(read_memory_figures())) {
            complaint = "Stopped reading " + printable(path) + " at line " +
                        std::to_string(XML_GetCurrentLineNumber(state.parser)) +
                        ": a single value of more than " + std::to_string(pending >> 20) +
                        " MB does not fit in the memory left (" + guard.describe() + ")";
            break;
        }
    }
    filler.finish();
    filling.warming.trim(t);
    if (!filling.failure.empty()) {
        report_line("Stopped reading " + printable(path) + " " + filling.failure);
    } else if (parse_failed) {
        report_parse_error(state.parser, path);
        document.drain();
        if (!document.damage().empty()) report_line(printable(path) + ": " + document.damage());
    } else if (!complaint.empty()) {
        report_line(complaint);
    }
    XML_ParserFree(state.parser);

    // An export without element names to keep: no "tag" column of its own.
    if (columns.exported && tag_made && !columns.tag_declared) {
        columns.by_name.erase("tag");
        t.remove_column(static_cast<size_t>(t.index_of_column("tag")));
    }
    if (!columns.exported || columns.tag_declared || !tag_made) tag->invalidate_range();
    for (auto& [name, target] : columns.by_name) {
        if (target.number) target.number->invalidate_range();
        if (target.text) target.text->invalidate_range();
    }
    if (filling.elements > 0) progress.finish(static_cast<double>(filling.fed));
    return static_cast<int>(t.node_count());
}

}  // namespace lumara
