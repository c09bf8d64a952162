#include "io/xml_reader.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "io/memory_guard.h"
#include "io/report.h"
#include "io/tree_export.h"
#include "table/number.h"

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

struct reading_state {
    tree& t;
    column_of<std::string>* tag;
    XML_Parser parser = nullptr;
    std::vector<unsigned> open;
    // The column of every attribute seen so far (and every column that
    // existed), by column name.
    std::unordered_map<std::string, attribute_target, string_hash, std::equal_to<>> by_name;
    // The target of the attribute at each position of the last element seen
    // there: documents repeat their attributes in the same order, so this
    // usually answers with one string comparison.
    std::vector<std::pair<std::string, attribute_target>> by_position;
    memory_guard guard;
    std::string failure;  // why reading stopped early, empty while all is well
    size_t elements = 0;
    // A document the program exported (see io/tree_export.h): its
    // declarations name the columns, its document element is the root, its
    // text values are escaped and its element names carry nothing.
    bool exported = false;
    std::unordered_map<std::string, attribute_target> declared;  // by attribute
    bool tag_declared = false;

    reading_state(tree& tr, column_of<std::string>* tg, const memory_guard& g)
        : t(tr), tag(tg), guard(g) {
        for (size_t i = 0; i < t.column_count(); ++i) {
            column* c = t.get_column(i);
            attribute_target target;
            target.number = dynamic_cast<column_of<float>*>(c);
            target.text = dynamic_cast<column_of<std::string>*>(c);
            by_name.emplace(c->name, target);  // the first column of a name wins
        }
    }

    void stop(std::string why) {
        if (failure.empty()) failure = std::move(why);
        XML_StopParser(parser, XML_FALSE);
    }

    const attribute_target& target_of(size_t position, const char* name, const char* value) {
        if (position < by_position.size() &&
            std::strcmp(by_position[position].first.c_str(), name) == 0)
            return by_position[position].second;
        if (exported) {
            if (auto d = declared.find(name); d != declared.end()) {
                remember(position, name, d->second);
                return d->second;
            }
        }
        const std::string target_name = exported ? std::string(name) : column_name(name);
        auto it = by_name.find(target_name);
        if (it == by_name.end()) {
            attribute_target target;
            column* c;
            if (is_number(value)) {
                c = target.number = new column_of<float>(target_name, 10, 0.0f);
            } else {
                c = target.text = new column_of<std::string>(target_name, 10, std::string());
            }
            // add_node has just sized every column to the node count, which
            // is therefore the table's row count: size the new column to it
            // directly instead of scanning every column per new name.
            t.append_column(c);
            c->resize(t.node_count());
            it = by_name.emplace(target_name, target).first;
        }
        remember(position, name, it->second);
        return it->second;
    }

    void remember(size_t position, const char* name, const attribute_target& target) {
        if (position >= by_position.size()) by_position.resize(position + 1);
        by_position[position].first = name;
        by_position[position].second = target;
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

void XMLCALL on_instruction(void* data, const XML_Char* target, const XML_Char* text) {
    auto& s = *static_cast<reading_state*>(data);
    if (!s.failure.empty() || s.elements > 0) return;  // only before the document element
    try {
        if (target == export_target)
            s.exported = true;
        else if (s.exported && target == export_column_target)
            s.declare(text);
    } catch (const std::bad_alloc&) {
        s.stop("in the column declarations: out of memory");
    }
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& s = *static_cast<reading_state*>(data);
    if (!s.failure.empty()) return;
    try {
        if (s.guard.due() && s.guard.exceeded()) {
            s.stop("after " + std::to_string(s.elements) + " elements: memory is running out (" +
                   s.guard.describe() + ")");
            return;
        }
        // An exported document's element is the root itself.
        const bool root = s.exported && s.elements == 0;
        const unsigned n = root ? 0 : s.t.add_node(s.open.back());
        s.open.push_back(n);
        ++s.elements;
        if (!s.exported) s.tag->set(n) = name;
        for (size_t k = 0; attributes[2 * k]; ++k) {
            const char* value = attributes[2 * k + 1];
            const attribute_target& target = s.target_of(k, attributes[2 * k], value);
            if (target.number) {
                double d;
                parse_double(value, d);
                target.number->set(n) = static_cast<float>(d);
            } else if (target.text) {
                if (s.exported && std::strchr(value, '\\'))
                    target.text->set(n) = unescape_export_text(value);
                else
                    target.text->set(n) = value;
            }
        }
    } catch (const std::bad_alloc&) {
        s.stop("after " + std::to_string(s.elements) + " elements: out of memory");
    } catch (const std::exception& e) {
        s.stop("after " + std::to_string(s.elements) + " elements: " + e.what());
    }
}

void XMLCALL on_end(void* data, const XML_Char*) {
    auto& s = *static_cast<reading_state*>(data);
    if (s.open.size() > 1) s.open.pop_back();
}

// The bytes of a document in a regular file, as they are or inflated when
// the file is gzip-compressed (members joined one after another are read on;
// anything else after a member is ignored). Damage ends the bytes only after
// everything that inflated before it. A compressed file is inflated on a
// thread of its own, a few pieces ahead of the reader, so that inflating
// and parsing take their time side by side.
class document_bytes {
  public:
    static constexpr size_t piece = size_t{64} << 10;
    // Pieces inflated ahead of the reader, at most.
    static constexpr size_t pieces_ahead = 16;

    document_bytes() = default;
    document_bytes(const document_bytes&) = delete;
    document_bytes& operator=(const document_bytes&) = delete;
    ~document_bytes() {
        if (inflater_.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                stopping_ = true;
            }
            changed_.notify_all();
            inflater_.join();
        }
        if (inflating_) inflateEnd(&z_);
        if (fd_ >= 0) ::close(fd_);
    }

    // False when path is not a regular file or cannot be opened. Nothing
    // else is opened: a named pipe would wait for a writer, a device might
    // act on being opened.
    bool open(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        // The path may have changed in between.
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
        file_size_ = static_cast<uint64_t>(st.st_size);
        in_.resize(piece);
        fill();
        if (in_length_ >= 2 && in_[0] == 0x1f && in_[1] == 0x8b) {
            compressed_ = true;
            if (inflateInit2(&z_, 15 + 16) != Z_OK) {
                damage_ = "cannot read the compressed data: out of memory";
                return true;
            }
            inflating_ = true;
            z_.next_in = in_.data();
            z_.avail_in = static_cast<uInt>(in_length_);
            try {
                inflater_ = std::thread([this] { inflate_ahead(); });
            } catch (const std::system_error&) {
                // No thread to spare: the reader inflates as it reads.
            }
        }
        return true;
    }

    // Fills `out` with up to `size` bytes of the document; fewer only at the
    // end of the document or where reading stopped (damage() then says why).
    size_t read(char* out, size_t size) {
        if (!compressed_) return copy_into(out, size);
        if (!inflater_.joinable()) return inflate_into(out, size, damage_);
        return take_inflated(out, size);
    }

    // Why the bytes ended early ("cannot read the compressed data: ..."),
    // empty when they did not.
    const std::string& damage() const { return damage_; }

    // The share of the file read so far.
    double share() const {
        const auto read = raw_read_.load(std::memory_order_relaxed);
        return file_size_ > 0 ? std::min(1.0, static_cast<double>(read) / file_size_) : 1.0;
    }

    // Reads on to the end of a compressed file, to find damage that the
    // parser met first as garbage.
    void drain() {
        if (!compressed_) return;
        std::vector<char> sink(piece);
        while (read(sink.data(), sink.size()) == sink.size()) {
        }
    }

  private:
    // Reads raw bytes at `to`: their count, 0 at the end of the file, -1 on
    // an error (noted in `damage`).
    ssize_t read_raw(unsigned char* to, size_t size, std::string& damage) {
        for (;;) {
            const ssize_t n = ::read(fd_, to, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                damage = std::string(compressed_ ? "cannot read the compressed data: "
                                                 : "cannot read: ") +
                         std::strerror(errno);
                return -1;
            }
            raw_read_.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
            return n;
        }
    }

    // Appends raw bytes after the in_length_ kept; false at the end of the
    // file or on an error (then noted in `damage`).
    bool fill(std::string& damage) {
        const ssize_t n = read_raw(in_.data() + in_length_, in_.size() - in_length_, damage);
        if (n <= 0) return false;
        in_length_ += static_cast<size_t>(n);
        return true;
    }
    bool fill() { return fill(damage_); }

    // A plain file: what the first look kept, then straight from the file.
    size_t copy_into(char* out, size_t size) {
        size_t done = 0;
        while (done < size && damage_.empty() && !ended_) {
            if (in_start_ < in_length_) {
                const size_t n = std::min(size - done, in_length_ - in_start_);
                std::memcpy(out + done, in_.data() + in_start_, n);
                in_start_ += n;
                done += n;
                continue;
            }
            const ssize_t n =
                read_raw(reinterpret_cast<unsigned char*>(out) + done, size - done, damage_);
            if (n <= 0)
                ended_ = true;
            else
                done += static_cast<size_t>(n);
        }
        return done;
    }

    // Inflates into `out`; damage goes to `damage`.
    size_t inflate_into(char* out, size_t size, std::string& damage) {
        z_.next_out = reinterpret_cast<Bytef*>(out);
        z_.avail_out = static_cast<uInt>(size);
        while (z_.avail_out > 0 && !ended_ && damage.empty()) {
            if (z_.avail_in == 0) {
                in_length_ = 0;
                if (!fill(damage)) {
                    if (damage.empty() && in_member_)
                        damage = "cannot read the compressed data: unexpected end of file";
                    ended_ = true;
                    break;
                }
                z_.next_in = in_.data();
                z_.avail_in = static_cast<uInt>(in_length_);
            }
            const int status = inflate(&z_, Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                in_member_ = false;
                ended_ = !next_member(damage);
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                damage = std::string("cannot read the compressed data: ") + (z_.msg ? z_.msg
                                                                             : status == Z_MEM_ERROR
                                                                                 ? "out of memory"
                                                                                 : "damaged");
            }
        }
        return size - z_.avail_out;
    }

    // After the end of a member: true when another one follows.
    bool next_member(std::string& damage) {
        std::memmove(in_.data(), z_.next_in, z_.avail_in);
        in_length_ = z_.avail_in;
        while (in_length_ < 2 && fill(damage)) {
        }
        z_.next_in = in_.data();
        z_.avail_in = static_cast<uInt>(in_length_);
        if (in_length_ < 2 || in_[0] != 0x1f || in_[1] != 0x8b) return false;
        inflateReset(&z_);
        in_member_ = true;
        return true;
    }

    struct inflated_piece {
        std::vector<char> bytes;
        size_t length = 0;
    };

    // The inflating thread: pieces into the queue until the end, damage or
    // the reader's going.
    void inflate_ahead() {
        std::string damage;
        for (;;) {
            std::vector<char> bytes;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Once ahead by the most, wait until the reader has taken half:
                // one wake-up for several pieces.
                if (ready_.size() >= pieces_ahead)
                    changed_.wait(
                        lock, [this] { return stopping_ || ready_.size() <= pieces_ahead / 2; });
                if (stopping_) return;
                if (!spare_.empty()) {
                    bytes = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            size_t length = 0;
            try {
                bytes.resize(piece);
                length = inflate_into(bytes.data(), piece, damage);
            } catch (const std::bad_alloc&) {
                damage = "cannot read the compressed data: out of memory";
            }
            const bool end = length < piece || !damage.empty();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ready_.push_back({std::move(bytes), length});
                if (end) {
                    inflated_all_ = true;
                    final_damage_ = damage;
                }
            }
            changed_.notify_all();
            if (end) return;
        }
    }

    // The reader's side: bytes from the queue, and the damage once every
    // byte before it is taken.
    size_t take_inflated(char* out, size_t size) {
        size_t done = 0;
        while (done < size) {
            if (taking_.length > taken_) {
                const size_t n = std::min(size - done, taking_.length - taken_);
                std::memcpy(out + done, taking_.bytes.data() + taken_, n);
                taken_ += n;
                done += n;
                continue;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            if (!taking_.bytes.empty()) spare_.push_back(std::move(taking_.bytes));
            taking_ = inflated_piece{};
            taken_ = 0;
            changed_.wait(lock, [this] { return !ready_.empty() || inflated_all_; });
            if (ready_.empty()) {
                damage_ = final_damage_;
                break;
            }
            taking_ = std::move(ready_.front());
            ready_.pop_front();
            const bool room_made = ready_.size() <= pieces_ahead / 2;
            lock.unlock();
            if (room_made) changed_.notify_all();
        }
        return done;
    }

    int fd_ = -1;
    uint64_t file_size_ = 0;
    std::atomic<uint64_t> raw_read_ = 0;
    std::vector<unsigned char> in_;
    size_t in_start_ = 0, in_length_ = 0;  // the raw bytes kept
    bool compressed_ = false, inflating_ = false, in_member_ = true, ended_ = false;
    z_stream z_{};
    std::string damage_;

    std::thread inflater_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<inflated_piece> ready_;
    std::vector<std::vector<char>> spare_;
    bool stopping_ = false, inflated_all_ = false;
    std::string final_damage_;
    inflated_piece taking_;
    size_t taken_ = 0;
};

// The parser keeps a token (a start tag with its attributes, a comment)
// whole until its end arrives, and a value is copied twice more when it
// ends: a token is given up when that would not fit in the memory left.
constexpr uint64_t value_copies = 4;
constexpr uint64_t pending_checked_from = uint64_t{1} << 20;

void report_parse_failure(const reading_state& state, const std::string& path) {
    const auto line = static_cast<unsigned long>(XML_GetCurrentLineNumber(state.parser));
    if (!state.failure.empty()) {
        report_line("Stopped reading " + printable(path) + " " + state.failure);
    } else if (XML_GetErrorCode(state.parser) == XML_ERROR_NO_MEMORY) {
        report_line("Stopped reading " + printable(path) + " at line " + std::to_string(line) +
                    ": out of memory");
    } else {
        char text[512];
        std::snprintf(text, sizeof text, "%s at line %lu",
                      XML_ErrorString(XML_GetErrorCode(state.parser)), line);
        report_line(text);
    }
}

}  // namespace

int read_xml_tree(const std::string& path, tree& t) {
    return read_xml_tree(path, t, memory_guard());
}

int read_xml_tree(const std::string& path, tree& t, const memory_guard& guard) {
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

    reading_state state(t, tag, guard);
    state.open.push_back(0);
    state.parser = XML_ParserCreate(nullptr);
    if (!state.parser) {
        report_line("Stopped reading " + printable(path) + ": out of memory");
        return static_cast<int>(t.node_count());
    }
    XML_SetUserData(state.parser, &state);
    XML_SetElementHandler(state.parser, on_start, on_end);
    XML_SetProcessingInstructionHandler(state.parser, on_instruction);

    load_progress progress;
    std::vector<char> buffer(document_bytes::piece);
    uint64_t fed = 0, pending_from = 0, next_check = pending_checked_from;
    for (;;) {
        const size_t n = document.read(buffer.data(), buffer.size());
        const bool damaged = !document.damage().empty();
        const bool last = n < buffer.size() && !damaged;
        const size_t elements_before = state.elements;
        if (XML_Parse(state.parser, buffer.data(), static_cast<int>(n), last) == XML_STATUS_ERROR) {
            report_parse_failure(state, path);
            if (state.failure.empty()) {
                document.drain();
                if (!document.damage().empty())
                    report_line(printable(path) + ": " + document.damage());
            }
            break;
        }
        fed += n;
        progress.items(state.elements - elements_before, static_cast<double>(n));
        progress.share(document.share(), path);
        if (damaged) {
            report_line(printable(path) + ": " + document.damage());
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
            report_line("Stopped reading " + printable(path) + " at line " +
                        std::to_string(XML_GetCurrentLineNumber(state.parser)) +
                        ": a single value of more than " + std::to_string(pending >> 20) +
                        " MB does not fit in the memory left (" + guard.describe() + ")");
            break;
        }
    }
    XML_ParserFree(state.parser);

    // An export without element names to keep: no "tag" column of its own.
    if (state.exported && tag_made && !state.tag_declared) {
        state.by_name.erase("tag");
        t.remove_column(static_cast<size_t>(t.index_of_column("tag")));
    }
    if (!state.exported || state.tag_declared || !tag_made) tag->invalidate_range();
    for (auto& [name, target] : state.by_name) {
        if (target.number) target.number->invalidate_range();
        if (target.text) target.text->invalidate_range();
    }
    if (state.elements > 0) progress.finish(static_cast<double>(fed));
    return static_cast<int>(t.node_count());
}

}  // namespace lumara
