#include "io/json_reader.h"

#include <fcntl.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "io/columns.h"
#include "io/memory_guard.h"
#include "io/path_tree.h"
#include "io/report.h"
#include "table/number.h"
#include "table/units.h"

namespace lumara {

namespace {

constexpr unsigned shown_complaints = 20;

// The bytes of a file, inflated when it is gzip-compressed, for the JSON
// reader, read a piece at a time. The next piece comes in when the last byte
// of the one before is taken, and the end of the input reads as '\0' (a
// byte stored after the last), so that looking at the next byte needs no
// check.
class gz_stream {
  public:
    using Ch = char;
    static constexpr size_t piece_size = size_t{64} << 10;
    explicit gz_stream(gzFile in) : in_(in), buffer_(piece_size + 1) { next_piece(); }
    Ch Peek() const { return *at_; }
    Ch Take() {
        const Ch c = *at_;
        if (at_ < last_) [[likely]]
            ++at_;
        else
            next_piece();
        return c;
    }
    size_t Tell() const { return base_ + static_cast<size_t>(at_ - buffer_.data()); }
    bool at_end() const { return done_ && at_ == last_; }
    // Whether the input is read as it is (not inflated).
    bool plain() const { return gzdirect(in_) == 1; }
    // The piece being read.
    std::string_view piece() const { return {buffer_.data(), got_}; }
    // The bytes from the next on that a string holds as they are (not a
    // quote, a backslash or a control byte), within the piece but for its
    // last byte (taken alone, to bring in the next piece).
    std::string_view plain_run() const {
        const char* p = at_;
#ifdef __SSE2__
        // Sixteen bytes at a time while they all lie before the last.
        const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
        const __m128i last_control = _mm_set1_epi8(0x1f);
        while (last_ - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i stop =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                             _mm_cmpeq_epi8(_mm_max_epu8(v, last_control), last_control));
            if (const int mask = _mm_movemask_epi8(stop)) {
                p += __builtin_ctz(static_cast<unsigned>(mask));
                return {at_, static_cast<size_t>(p - at_)};
            }
            p += 16;
        }
#endif
        while (p < last_ && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
        return {at_, static_cast<size_t>(p - at_)};
    }
    void skip(size_t n) {
        at_ += n;
    }
    // Past the blanks from the next byte on.
    [[gnu::always_inline]] void skip_blanks() {
        while (__builtin_expect(blank(*at_), 0)) {
            const char* p = at_ + 1;
            while (p < last_ && blank(*p)) ++p;
            at_ = p < last_ ? p : last_;
            if (p < last_ || !blank(*at_)) return;
            next_piece();  // the piece's last byte was a blank too
        }
    }
    static bool blank(char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t';
    }
    // Never written.
    Ch* PutBegin() {
        return nullptr;
    }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) {
        return 0;
    }

    std::string failure;  // why reading stopped early, if it did
    bool failed = false;  // failure was set

  private:
    [[gnu::noinline]] void next_piece() {
        if (done_) return;
        base_ += got_;
        const int n = gzread(in_, buffer_.data(), static_cast<unsigned>(piece_size));
        got_ = n > 0 ? static_cast<size_t>(n) : 0;
        at_ = buffer_.data();
        last_ = at_ + got_ - 1;
        if (n <= 0) {
            buffer_[0] = '\0';
            last_ = at_;
            done_ = true;
        }
        if (n < 0) {
            int code = 0;
            const char* why = gzerror(in_, &code);
            failure = code == Z_ERRNO ? std::strerror(errno) : why;
            failed = !failure.empty();
        }
    }

    gzFile in_;
    std::vector<char> buffer_;
    const char* at_ = nullptr;    // the next byte
    const char* last_ = nullptr;  // the piece's last byte, or the end mark
    size_t got_ = 0;              // bytes in the piece
    size_t base_ = 0;             // the offset of buffer_[0]
    bool done_ = false;           // at_ reaches the end mark at most
};

}  // namespace
}  // namespace lumara

namespace lumara {
namespace {
constexpr unsigned parse_flags = rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag;
static_assert(!(parse_flags & rapidjson::kParseCommentsFlag));
}  // namespace
}  // namespace lumara

// Blanks are skipped within the piece, without a call a byte, and in line
// (there are about as many skips as tokens, most of them of nothing).
template <>
[[gnu::always_inline]] inline void rapidjson::SkipWhitespace(lumara::gz_stream& is) {
    is.skip_blanks();
}
template <>
template <>
[[gnu::always_inline]] inline void
rapidjson::Reader::SkipWhitespaceAndComments<lumara::parse_flags>(lumara::gz_stream& is) {
    is.skip_blanks();
}

// Strings are copied from the stream a run of plain bytes at a time, as the
// library does from memory, rather than a byte at a time; a short run (most
// keys and names) in two fixed-size moves that may overlap.
template <>
template <>
inline void rapidjson::Reader::ScanCopyUnescapedString(lumara::gz_stream& is,
                                                       Reader::StackStream<char>& os) {
    const std::string_view run = is.plain_run();
    const size_t n = run.size();
    if (n == 0) return;
    char* to = static_cast<char*>(os.Push(static_cast<rapidjson::SizeType>(n)));
    const char* from = run.data();
    if (n >= 8 && n <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
        std::memcpy(to, from, n);
    }
    is.skip(n);
}

namespace lumara {
namespace {

// What both readers share: the file's name, complaints with their byte
// offsets, and the stream for the offset.
struct json_state {
    tree& t;
    std::string file;
    // The stream being parsed on this thread, if one is; else `at` is the
    // offset of the event being handled.
    gz_stream* stream = nullptr;
    size_t at = 0;
    unsigned long complaints = 0;

    json_state(tree& tr, std::string f) : t(tr), file(std::move(f)) {}

    size_t offset() const { return stream ? stream->Tell() : at; }
    void complain(const std::string& what) {
        if (++complaints <= shown_complaints)
            report_line(file + ": byte " + std::to_string(offset()) + ": " + what);
    }
    void finish_complaints() {
        if (complaints > shown_complaints)
            report_line(file + ": " + std::to_string(complaints - shown_complaints) +
                        " more problems");
    }
};

// A number as the parser gives it: as a double, and exactly when it is an
// unsigned integer.
struct json_number {
    double value;
    bool exact = false;
    uint64_t integer = 0;
};

// The SAX handler's scalar events funnelled into number(), text() and
// other() of Derived.
template <class Derived>
struct json_events {
    Derived& self() { return static_cast<Derived&>(*this); }
    bool Null() { return self().other(); }
    bool Bool(bool b) { return self().boolean(b); }
    bool Int(int i) { return self().number({static_cast<double>(i)}); }
    bool Uint(unsigned u) { return self().number({static_cast<double>(u), true, u}); }
    bool Int64(int64_t i) { return self().number({static_cast<double>(i)}); }
    bool Uint64(uint64_t u) { return self().number({static_cast<double>(u), true, u}); }
    bool Double(double d) { return self().number({d}); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return self().other(); }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        return self().text(std::string_view(s, n));
    }
};

// What ends a parse: the message naming the file and byte offset of what
// stopped it (empty when nothing did), and the offset reached.
struct parse_end {
    std::string message;
    size_t offset = 0;
};

std::string at_byte(const json_state& state, size_t offset, const std::string& what) {
    return state.file + ": byte " + std::to_string(offset) + ": " + what;
}

// The end of the parse of stream that gave result, past the blanks after a
// whole value.
parse_end end_of_parse(const json_state& state, gz_stream& stream,
                       const rapidjson::ParseResult& result) {
    parse_end end;
    if (!stream.failure.empty())
        end.message = at_byte(state, stream.Tell(), "reading stopped: " + stream.failure);
    else if (result.IsError() && result.Code() != rapidjson::kParseErrorTermination &&
             stream.at_end())
        end.message = at_byte(state, stream.Tell(), "the JSON ends early (the file is cut short)");
    else if (result.IsError() && result.Code() != rapidjson::kParseErrorTermination)
        end.message =
            at_byte(state, result.Offset(),
                    result.Code() == rapidjson::kParseErrorValueInvalid
                        ? std::string("not a JSON value (NaN and infinities are not read)")
                        : std::string(rapidjson::GetParseError_En(result.Code())));
    else if (!result.IsError()) {
        while (std::isspace(static_cast<unsigned char>(stream.Peek()))) stream.Take();
        if (stream.Peek() != '\0')
            end.message =
                at_byte(state, stream.Tell(), "more after the end of the JSON value; not read");
    }
    end.offset = stream.Tell();
    return end;
}

parse_end out_of_memory(const json_state& state, size_t offset) {
    return {at_byte(state, offset, "stopped reading: out of memory"), offset};
}

// Parses stream with handler h on this thread.
template <class Handler>
parse_end parse_here(json_state& state, gz_stream& stream, Handler& h) {
    rapidjson::Reader reader;
    state.stream = &stream;
    parse_end end;
    try {
        const auto result = reader.Parse<parse_flags>(stream, h);
        end = end_of_parse(state, stream, result);
    } catch (const std::bad_alloc&) {
        end = out_of_memory(state, stream.Tell());
    }
    state.stream = nullptr;
    return end;
}

// ---- parsing on a second thread
//
// The parse runs on a thread of its own, which records its events in
// batches of bytes handed over to this thread through a few reusable
// buffers; this thread handles them as they come, so that building the
// tree takes the time of parsing. Each event is a tag byte and the growth of
// the byte offset since the event before (4 bytes), then its value; the
// handler sees the offset of every event as it would parsing in line. The
// parsing thread touches nothing of the collector's.

enum class event : uint8_t {
    start_array,
    end_array,
    start_object,
    end_object,
    key,    // a byte: the handler's code of the key
    whole,  // an unsigned integer (8 bytes)
    real,   // any other number, as a double (8 bytes)
    text,   // its length (4 bytes), then its bytes
    yes,
    no,
    other,   // null
    failed,  // the stream failed before the next event
    jump,    // the offset grows by 8 bytes' worth before the next event
};

struct event_batch {
    std::vector<char> bytes;
    size_t used = 0;
};

// Batches handed from the parsing thread to the handling thread, in order,
// a few at most: the parse runs that far ahead.
class batch_queue {
  public:
    static constexpr size_t count = 4;
    static constexpr size_t batch_bytes = size_t{128} << 10;

    batch_queue() {
        for (event_batch& b : batches_) b.bytes.resize(batch_bytes);
    }

    // The parsing thread's: the next batch to fill, null once the handling
    // thread stopped; then hands it over.
    event_batch* to_fill() {
        std::unique_lock lock(mutex_);
        while (filled_ - handled_ == count && !stopped_) wait(lock, filler_waits_);
        if (stopped_) return nullptr;
        event_batch* b = &batches_[filled_ % count];
        b->used = 0;
        return b;
    }
    void filled() { count_up(filled_, handler_waits_); }
    // After the last batch.
    void done() {
        std::lock_guard lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }
    // The handling thread's: the next batch, null after the last; then gives
    // it back.
    event_batch* to_handle() {
        std::unique_lock lock(mutex_);
        while (filled_ == handled_ && !done_) wait(lock, handler_waits_);
        return filled_ == handled_ ? nullptr : &batches_[handled_ % count];
    }
    void handled() { count_up(handled_, filler_waits_); }
    // No more batches are wanted.
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

  private:
    // One more batch filled or handled; the other side woken if it waits.
    void count_up(size_t& batches, bool other_waits) {
        std::lock_guard lock(mutex_);
        ++batches;
        if (other_waits) changed_.notify_all();
    }
    void wait(std::unique_lock<std::mutex>& lock, bool& waiting) {
        waiting = true;
        changed_.wait(lock);
        waiting = false;
    }

    event_batch batches_[count];
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t filled_ = 0, handled_ = 0;
    bool done_ = false, stopped_ = false;
    bool filler_waits_ = false, handler_waits_ = false;
};

// The SAX handler of the parsing thread: records every event. Keys are
// coded by Handler::key_code.
template <class Handler>
class event_recorder {
  public:
    event_recorder(gz_stream& stream, batch_queue& queue) : stream_(stream), queue_(queue) {}

    bool Null() { return put(event::other) != nullptr; }
    bool Bool(bool b) { return put(b ? event::yes : event::no) != nullptr; }
    bool Int(int i) { return real(i); }
    bool Uint(unsigned u) { return whole(u); }
    bool Int64(int64_t i) { return real(static_cast<double>(i)); }
    bool Uint64(uint64_t u) { return whole(u); }
    bool Double(double d) { return real(d); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return Null(); }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        char* to = put(event::text, 4 + n);
        if (!to) return false;
        const uint32_t length = n;
        std::memcpy(to, &length, 4);
        std::memcpy(to + 4, s, n);
        return true;
    }
    bool StartObject() { return put(event::start_object) != nullptr; }
    bool Key(const char* k, rapidjson::SizeType n, bool) {
        char* to = put(event::key, 1);
        if (!to) return false;
        *to = static_cast<char>(Handler::key_code({k, n}));
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return put(event::end_object) != nullptr; }
    bool StartArray() { return put(event::start_array) != nullptr; }
    bool EndArray(rapidjson::SizeType) { return put(event::end_array) != nullptr; }

    // Hands over the batch being filled.
    void flush() {
        if (batch_) {
            batch_->used = static_cast<size_t>(at_ - batch_->bytes.data());
            queue_.filled();
            batch_ = nullptr;
            at_ = end_ = nullptr;
        }
    }

  private:
    bool real(double d) {
        char* to = put(event::real, 8);
        if (to) std::memcpy(to, &d, 8);
        return to != nullptr;
    }
    bool whole(uint64_t u) {
        char* to = put(event::whole, 8);
        if (to) std::memcpy(to, &u, 8);
        return to != nullptr;
    }
    // Records event e at the stream's offset with room for `value` bytes
    // after it, which it returns; null when the handling thread stopped.
    [[gnu::always_inline]] char* put(event e, size_t value = 0) {
        const size_t now = stream_.Tell();
        const uint64_t growth = now - offset_;
        if (static_cast<size_t>(end_ - at_) < 5 + value || growth > UINT32_MAX ||
            stream_.failed != failure_told_) [[unlikely]]
            return put_slowly(e, value);
        offset_ = now;
        return head(e, static_cast<uint32_t>(growth), value);
    }
    [[gnu::noinline]] char* put_slowly(event e, size_t value) {
        const size_t now = stream_.Tell();
        uint64_t growth = now - offset_;
        offset_ = now;
        if (stream_.failed != failure_told_) {
            failure_told_ = true;
            if (!room(5)) return nullptr;
            head(event::failed, 0, 0);
        }
        if (growth > UINT32_MAX) {
            if (!room(13)) return nullptr;
            std::memcpy(head(event::jump, 0, 8), &growth, 8);
            growth = 0;
        }
        if (!room(5 + value)) return nullptr;
        return head(e, static_cast<uint32_t>(growth), value);
    }
    // A tag, a growth and room for `value` bytes, which it returns.
    char* head(event e, uint32_t growth, size_t value) {
        char* to = at_;
        *to = static_cast<char>(e);
        std::memcpy(to + 1, &growth, 4);
        at_ += 5 + value;
        return to + 5;
    }
    // Makes room for `need` bytes in the batch, handing over a full one;
    // false when the handling thread stopped.
    bool room(size_t need) {
        if (static_cast<size_t>(end_ - at_) >= need) return true;
        flush();
        batch_ = queue_.to_fill();
        if (!batch_) return false;
        if (batch_->bytes.size() < need) batch_->bytes.resize(need);
        at_ = batch_->bytes.data();
        end_ = at_ + batch_->bytes.size();
        return true;
    }

    gz_stream& stream_;
    batch_queue& queue_;
    event_batch* batch_ = nullptr;
    char* at_ = nullptr;
    char* end_ = nullptr;
    size_t offset_ = 0;
    bool failure_told_ = false;
};

// The value of type T recorded at `at`, which moves past it.
template <class T>
T take(const char*& at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

// Parses stream on a second thread while handler h gets its events here;
// false, with nothing read, when no thread can be started.
template <class Handler>
bool parse_beside(json_state& state, gz_stream& stream, Handler& h, parse_end& end) {
    batch_queue queue;
    parse_end parsed;
    std::thread parser;
    try {
        parser = std::thread([&] {
            event_recorder<Handler> recorder(stream, queue);
            rapidjson::Reader reader;
            try {
                const auto result = reader.Parse<parse_flags>(stream, recorder);
                recorder.flush();
                parsed = end_of_parse(state, stream, result);
            } catch (const std::bad_alloc&) {
                recorder.flush();
                parsed = out_of_memory(state, stream.Tell());
            }
            queue.done();
        });
    } catch (const std::system_error&) {
        return false;
    }
    // The handler stopped the parse (returned false, or ran out of memory)
    // at state.at; whether the stream had failed before.
    bool stopped = false, failed = false;
    state.at = 0;
    try {
        while (!stopped) {
            event_batch* b = queue.to_handle();
            if (!b) break;
            const char* at = b->bytes.data();
            const char* const last = at + b->used;
            while (at < last) {
                const auto e = static_cast<event>(*at++);
                state.at += take<uint32_t>(at);
                bool go = true;
                switch (e) {
                    case event::start_array:
                        go = h.StartArray();
                        break;
                    case event::end_array:
                        go = h.EndArray(0);
                        break;
                    case event::start_object:
                        go = h.StartObject();
                        break;
                    case event::end_object:
                        go = h.EndObject(0);
                        break;
                    case event::key:
                        go = h.key(take<uint8_t>(at));
                        break;
                    case event::whole:
                        go = h.whole(take<uint64_t>(at));
                        break;
                    case event::real:
                        go = h.number({take<double>(at)});
                        break;
                    case event::text: {
                        const auto n = take<uint32_t>(at);
                        go = h.text({at, n});
                        at += n;
                        break;
                    }
                    case event::yes:
                    case event::no:
                        go = h.boolean(e == event::yes);
                        break;
                    case event::other:
                        go = h.other();
                        break;
                    case event::failed:
                        failed = true;
                        break;
                    case event::jump:
                        state.at += take<uint64_t>(at);
                        break;
                }
                if (!go) {
                    stopped = true;
                    break;
                }
            }
            queue.handled();
        }
    } catch (const std::bad_alloc&) {
        queue.stop();
        parser.join();
        end = out_of_memory(state, state.at);
        state.at = 0;
        return true;
    } catch (...) {
        queue.stop();
        parser.join();
        throw;
    }
    if (stopped) queue.stop();
    parser.join();
    if (!stopped)
        end = std::move(parsed);
    else if (failed)
        end = {at_byte(state, state.at, "reading stopped: " + stream.failure), state.at};
    else
        end = {std::string(), state.at};
    state.at = 0;
    return true;
}

// Parses the file at path with handler h (a json_events) iteratively, and
// names the file and the byte offset of what stops it; on a second thread
// when `beside` is set and the handler takes recorded events.
template <class Handler>
void parse_json(const std::string& path, json_state& state, Handler& h, bool beside) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        report_line("Cannot read " + state.file + ": " + std::strerror(errno));
        return;
    }
    struct stat info;
    const size_t file_bytes =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size) : 0;
    gzFile in = gzdopen(fd, "rb");
    if (!in) {
        ::close(fd);
        report_line("Cannot read " + state.file + ": out of memory");
        return;
    }
    gz_stream stream(in);
    h.prepare(stream.piece(), stream.plain() ? file_bytes : 0);
    load_progress progress;
    parse_end end;
    bool parsed = false;
    if constexpr (Handler::recorded_events)
        if (beside && std::thread::hardware_concurrency() > 1)
            parsed = parse_beside(state, stream, h, end);
    if (!parsed) end = parse_here(state, stream, h);
    if (!end.message.empty()) report_line(end.message);
    gzclose(in);
    progress.items(state.t.node_count() - 1, static_cast<double>(end.offset));
    progress.finish(static_cast<double>(end.offset));
}

std::string number_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Skips blanks in text from `at`; returns where the next byte is.
size_t skip_blanks(std::string_view text, size_t at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

// ---- disk-usage exports

class ncdu_handler : public json_events<ncdu_handler> {
  public:
    ncdu_handler(json_state& state, const ncdu_options& options, const memory_guard& guard)
        : s_(state),
          options_(options),
          guard_(guard),
          name_(ensure_column<std::string>(state.t, "name")) {
        name_->add_property(meta::type, meta::nominal);
        grow();
    }
    static constexpr bool recorded_events = true;
    ncdu_handler(const ncdu_handler&) = delete;
    ncdu_handler& operator=(const ncdu_handler&) = delete;
    ~ncdu_handler() {
        if (rows_) release_warm_blocks();
    }

    // Estimates the entries of a file of file_bytes (0: unknown) from those
    // in its first piece, and has the memory of that many rows made ready
    // meanwhile: fresh memory costs the kernel's zeroing of its pages, a
    // large share of a big load. A few rows in, the arrays move into it;
    // rows beyond the estimate grow as usual.
    void prepare(std::string_view piece, size_t file_bytes) {
        const auto entries = static_cast<size_t>(std::count(piece.begin(), piece.end(), '{'));
        if (file_bytes == 0 || entries == 0) return;
        // Kept low: memory beyond the rows read would be made ready for
        // nothing.
        size_t rows =
            static_cast<size_t>(0.95 * static_cast<double>(file_bytes) /
                                static_cast<double>(piece.size()) * static_cast<double>(entries));
        const bool mtimes = piece.find("\"mtime\"") != std::string_view::npos;
        const double name_bytes = static_cast<double>(long_name_bytes(piece)) /
                                  static_cast<double>(entries) * static_cast<double>(rows);
        // At most half the memory the load may still take.
        double bytes = 0;
        for (size_t b : block_sizes(rows, mtimes, static_cast<size_t>(name_bytes)))
            bytes += static_cast<double>(b);
        const memory_guard guard;
        const double room = static_cast<double>(guard.room(read_memory_figures())) / 2;
        double share = 1;
        if (bytes > room) share = room / bytes;
        rows = static_cast<size_t>(static_cast<double>(rows) * share);
        if (rows < 4 * moved_at) return;
        rows_ = rows;
        warm_blocks(block_sizes(rows, mtimes, static_cast<size_t>(name_bytes * share)));
    }

    bool StartArray() {
        const frame* top = stack_.empty() ? nullptr : &stack_.back();
        const size_t at = top ? stack_.back().elements++ : 0;
        if (!top) {
            push(kind::top);
        } else if (top->k == kind::top && at == 3) {
            push(kind::dir);
        } else if (top->k == kind::dir && at > 0) {
            if (below_limit(*top)) {
                push(kind::dir, top->node, top->device, top->level, true);
            } else {
                const unsigned node = add(top->node);
                folders_.push_back(node);
                push(kind::dir, node, top->device, top->level + 1);
            }
        } else {
            if (top->k == kind::dir) s_.complain("a folder's first element is not its info object");
            push(kind::skip);
        }
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        const frame f = stack_.back();
        stack_.pop_back();
        if (f.k == kind::top && f.elements < 4) s_.complain("the export holds no folder");
        return true;
    }
    bool StartObject() {
        if (stack_.empty()) return not_an_export();
        frame& top = stack_.back();
        const size_t at = top.elements++;
        if (top.k == kind::dir) {
            if (guard_.due() && guard_.exceeded()) return out_of_room();
            ++entries_;
            // A deeper entry is summed into the folder at the depth limit.
            const bool deep = at == 0 ? top.deep : below_limit(top);
            const unsigned node = at == 0 || deep ? top.node : add(top.node);
            if (at == 0) folders_.push_back(node);
            info_.clear(top.device);
            push(kind::info, node, top.device, top.level, deep);
        } else {
            if (top.k == kind::top && at != 2) s_.complain("an object where none was expected");
            push(kind::skip);
        }
        return true;
    }
    bool Key(const char* k, rapidjson::SizeType n, bool) { return key(key_code({k, n})); }
    // Keys as events recorded on another thread give them.
    static uint8_t key_code(std::string_view key) { return static_cast<uint8_t>(field_of(key)); }
    bool key(uint8_t code) {
        if (stack_.back().k == kind::info) field_ = static_cast<field>(code);
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        const frame f = stack_.back();
        stack_.pop_back();
        if (f.k == kind::info) {
            apply(f.node, f.deep);
            // A folder's own device is the default of its contents.
            if (stack_.back().k == kind::dir && stack_.back().node == f.node)
                stack_.back().device = info_.device;
        }
        return true;
    }

    // Whole numbers, the common case, straight into the entry's fields.
    bool Uint(unsigned u) { return whole(u); }
    bool Uint64(uint64_t u) { return whole(u); }
    [[gnu::always_inline]] bool whole(uint64_t u) {
        if (!stack_.empty() && stack_.back().k == kind::info) [[likely]] {
            switch (field_) {
                case field::asize:
                    info_.asize = static_cast<double>(u);
                    break;
                case field::dsize:
                    info_.dsize = static_cast<double>(u);
                    break;
                case field::mtime:
                    info_.mtime = static_cast<double>(u);
                    break;
                case field::dev:
                    info_.device = u;
                    break;
                case field::ino:
                    info_.inode = u;
                    info_.has_inode = true;
                    break;
                default:
                    break;
            }
            return true;
        }
        return number({static_cast<double>(u), true, u});
    }
    bool number(json_number v) {
        if (stack_.empty()) return not_an_export();
        frame& top = stack_.back();
        if (top.k == kind::info) [[likely]] {
            switch (field_) {
                case field::asize:
                case field::dsize:
                case field::mtime:
                    if (!(v.value >= 0) || v.value > std::numeric_limits<float>::max()) {
                        s_.complain(quoted(field_) + " " + number_text(v.value) +
                                    " is out of range");
                        break;
                    }
                    if (field_ == field::mtime)
                        info_.mtime = v.value;
                    else  // sizes are summed from +0 (-0 + 0 is +0): the same in any order
                        (field_ == field::asize ? info_.asize : info_.dsize) = v.value + 0.0;
                    break;
                case field::dev:
                case field::ino:
                    if (!v.exact) {
                        s_.complain(quoted(field_) + " is not a whole number");
                        break;
                    }
                    (field_ == field::dev ? info_.device : info_.inode) = v.integer;
                    if (field_ == field::ino) info_.has_inode = true;
                    break;
                default:
                    break;
            }
            return true;
        }
        if (top.k == kind::top) {
            if (top.elements++ == 0 && v.value != 1) {
                s_.complain("major version " + number_text(v.value) +
                            " of the disk-usage export is not read (only 1)");
                return false;
            }
            return true;
        }
        return top.k == kind::dir ? scalar_in_folder() : true;
    }
    bool text(std::string_view v) {
        if (stack_.empty()) return not_an_export();
        frame& top = stack_.back();
        if (top.k == kind::top) ++top.elements;
        if (top.k == kind::dir) return scalar_in_folder();
        if (top.k != kind::info) return true;
        if (field_ == field::name) {
            // Straight into the column (an entry below the depth limit has
            // no row of its own).
            if (!top.deep) {
                if (name_->values.size() == top.node && name_->defined.size() == top.node) {
                    name_->values.push_back(v);  // a new row's, the common case
                    name_->defined.push_back(true);
                } else {
                    name_->set(top.node) = v;
                }
            }
            info_.named = true;
        }
        if (field_ == field::excluded)
            info_.excluded = v.empty() ? std::string("yes") : std::string(v);
        return true;
    }
    bool boolean(bool b) {
        if (stack_.empty()) return not_an_export();
        frame& top = stack_.back();
        if (top.k == kind::top) ++top.elements;
        if (top.k == kind::dir) return scalar_in_folder();
        if (top.k != kind::info) return true;
        if (field_ == field::hlnkc) info_.hard_linked = b;
        if (field_ == field::read_error) info_.read_error = b;
        if (field_ == field::excluded && b) info_.excluded = "yes";
        return true;
    }
    bool other() {
        if (stack_.empty()) return not_an_export();
        frame& top = stack_.back();
        if (top.k == kind::top) ++top.elements;
        return top.k == kind::dir ? scalar_in_folder() : true;
    }

    // The size columns (sizes summed bottom-up: children come after their
    // parents), the times, folder names and the columns' ranges.
    void finish() {
        auto& t = s_.t;
        const unsigned nodes = t.node_count();
        t.grow_columns();
        grow();
        // The arrays made here take memory made ready when it is there.
        const size_t rows = rows_ ? rows_ : nodes;
        pod_array<float> size, dsize;
        size.reserve(rows);
        dsize.reserve(rows);
        size.resize_unwritten(nodes);  // every one written below
        dsize.resize_unwritten(nodes);
        if (whole_) {
            // Whole numbers summing to less than 2^53: every sum is exact in
            // any order, so the sums can gather in the entries' own sizes.
            const unsigned* parent = t.parent.values.data();
            own* o = own_.data();
            float* to_a = size.data();
            float* to_d = dsize.data();
            for (unsigned n = nodes; n-- > 1;) {
                to_a[n] = static_cast<float>(o[n].asize);
                to_d[n] = static_cast<float>(o[n].dsize);
                o[parent[n]].asize += o[n].asize;
                o[parent[n]].dsize += o[n].dsize;
            }
            to_a[0] = static_cast<float>(o[0].asize);
            to_d[0] = static_cast<float>(o[0].dsize);
        } else {
            // Each folder's children first, then its own size.
            pod_array<double> sum, dsum;
            sum.resize(nodes, 0.0);
            dsum.resize(nodes, 0.0);
            for (unsigned n = nodes; n-- > 0;) {
                sum[n] += own_[n].asize;
                dsum[n] += own_[n].dsize;
                size[n] = static_cast<float>(sum[n]);
                dsize[n] = static_cast<float>(dsum[n]);
                if (n > 0) sum[t.parent[n]] += sum[n], dsum[t.parent[n]] += dsum[n];
            }
        }
        auto flags = [&](bool value) {
            bit_array f;
            f.reserve(rows_ ? flag_rows(rows) : nodes);
            f.resize(nodes, value);
            return f;
        };
        for (auto [name, values] : {std::pair{"size", &size}, std::pair{"dsize", &dsize}}) {
            auto* c = install(name, std::move(*values), flags(true));
            c->add_property(meta::type, meta::ordinal);
            c->add_property(meta::unit, meta::bytes);
            c->add_property(meta::aggregate, meta::sum);
        }
        if (mtimes_) {
            bit_array defined = flags(false);
            for (unsigned n = 0; n < nodes; ++n) {
                if (mtime_v_[n] >= 0)
                    defined.set(n);
                else
                    mtime_v_[n] = 0;
            }
            auto* c = install("mtime", std::move(mtime_v_), std::move(defined));
            c->add_property(meta::type, meta::ordinal);
            c->add_property(meta::user_type, meta::unix_time);
        }
        if (options_.depth > 0) fill_items_column(t, items_);
        for (unsigned n : folders_)
            if (!(*name_)[n].ends_with("/")) name_->set(n) += "/";
        name_->invalidate_range();
        s_.finish_complaints();
    }

  private:
    enum class kind { top, dir, info, skip };
    struct frame {
        kind k;
        unsigned node;
        uint64_t device;  // of the folder, the default of its contents
        size_t elements;
        unsigned level;  // of node, below the root
        bool deep;       // below the depth limit: summed into node
    };
    // Written in place field by field (the values are taken by value: the
    // frame below, where they come from, may move as the stack grows).
    void push(kind k, unsigned node = 0, uint64_t device = 0, unsigned level = 0,
              bool deep = false) {
        frame& f = stack_.append();
        f.k = k;
        f.node = node;
        f.device = device;
        f.elements = 0;
        f.level = level;
        f.deep = deep;
    }
    struct info {
        std::string excluded;
        bool named = false;
        double asize = 0, dsize = 0, mtime = -1;
        uint64_t device = 0, inode = 0;
        bool has_inode = false, hard_linked = false, read_error = false;

        // As new, but for the room of the name; on the given device.
        void clear(uint64_t on_device) {
            named = false;
            if (!excluded.empty()) excluded.clear();
            asize = dsize = 0;
            mtime = -1;
            device = on_device;
            inode = 0;
            has_inode = hard_linked = read_error = false;
        }
    };

    // The key of the value being read in an info object names a field.
    enum class field { other, name, asize, dsize, mtime, dev, ino, hlnkc, read_error, excluded };
    static constexpr std::string_view field_names[] = {
        "", "name", "asize", "dsize", "mtime", "dev", "ino", "hlnkc", "read_error", "excluded"};
    // Told apart by length and first letter, then compared whole.
    static field field_of(std::string_view key) {
        auto is = [&key](const char* name, size_t n) {
            return std::memcmp(key.data(), name, n) == 0;
        };
        switch (key.size()) {
            case 3:
                return is("dev", 3) ? field::dev : is("ino", 3) ? field::ino : field::other;
            case 4:
                return is("name", 4) ? field::name : field::other;
            case 5:
                return is("asize", 5)   ? field::asize
                       : is("dsize", 5) ? field::dsize
                       : is("mtime", 5) ? field::mtime
                       : is("hlnkc", 5) ? field::hlnkc
                                        : field::other;
            case 8:
                return is("excluded", 8) ? field::excluded : field::other;
            case 10:
                return is("read_error", 10) ? field::read_error : field::other;
            default:
                return field::other;
        }
    }
    static std::string quoted(field f) {
        return "\"" + std::string(field_names[static_cast<int>(f)]) + "\"";
    }

    // The float column `name` with these values and defined flags (one of
    // each per node): made from them when absent, else written into it.
    column_of<float>* install(const std::string& name, pod_array<float>&& values,
                              bit_array&& defined) {
        tree& t = s_.t;
        if (auto* c = t.find_column_of<float>(name)) {
            for (unsigned n = 0; n < values.size(); ++n)
                if (defined[n]) c->set(n) = values[n];
            c->invalidate_range();
            return c;
        }
        auto* c = new column_of<float>(name, 0);
        c->values = std::move(values);
        c->defined = std::move(defined);
        t.add_column(c);
        return c;
    }

    // The room for flags of that many rows: at least what has a mapping of
    // its own, which alone can be made ready.
    static size_t flag_rows(size_t rows) { return std::max(rows, storage_detail::mapped_from * 8); }

    // Rows read before the arrays move into the memory made ready for them:
    // few enough that none has a mapping of its own yet, which would grow
    // in place rather than take its block.
    static constexpr size_t moved_at = size_t(1) << 15;

    // The bytes of the names in text too long for a text's slot (those kept
    // in its arena).
    static size_t long_name_bytes(std::string_view text) {
        constexpr std::string_view key = "\"name\":\"";
        size_t total = 0;
        for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at)) {
            at += key.size();
            const size_t end = text.find('"', at);
            if (end == std::string_view::npos) break;
            if (end - at > string_store::inline_bytes) total += end - at;
            at = end;
        }
        return total;
    }

    // The blocks for the arrays of `rows` rows with name_bytes of long
    // names, in the order they are taken: those that grow with every entry,
    // the chunks of texts, those made at the end.
    std::vector<size_t> block_sizes(size_t rows, bool mtimes, size_t name_bytes) const {
        std::vector<size_t> sizes;
        std::vector<size_t> texts;
        for (size_t i = 0; i < s_.t.column_count(); ++i) {
            column* c = s_.t.get_column(i);
            sizes.push_back(bit_array::bytes_for(flag_rows(rows)));  // defined flags
            if (dynamic_cast<column_of<unsigned>*>(c) || dynamic_cast<column_of<float>*>(c))
                sizes.push_back(rows * 4);
            else if (auto* text = dynamic_cast<column_of<std::string>*>(c))
                text->values.chunks_to_reserve(rows, texts);
        }
        string_store::arena_chunks_to_reserve(name_bytes, texts);
        sizes.push_back(rows * sizeof(own));
        if (options_.depth > 0) sizes.push_back(rows * sizeof(double));
        if (mtimes) sizes.push_back(rows * sizeof(float));
        sizes.insert(sizes.end(), texts.begin(), texts.end());
        for (size_t n = mtimes ? 3 : 2; n-- > 0;)
            sizes.push_back(bit_array::bytes_for(flag_rows(rows)));
        sizes.push_back(rows * sizeof(float));  // the size columns
        sizes.push_back(rows * sizeof(float));
        return sizes;
    }
    // The arrays move into the memory made ready for rows_ rows.
    void move_arrays() {
        tree& t = s_.t;
        for (size_t i = 0; i < t.column_count(); ++i) {
            column* c = t.get_column(i);
            c->defined.reserve(flag_rows(rows_));
            if (auto* u = dynamic_cast<column_of<unsigned>*>(c))
                u->values.reserve(rows_);
            else if (auto* f = dynamic_cast<column_of<float>*>(c))
                f->values.reserve(rows_);
        }
        own_.reserve(rows_);
        if (options_.depth > 0) items_.reserve(rows_);
        if (mtimes_) mtime_v_.reserve(rows_);
    }

    bool out_of_room() {
        report_line("Stopped reading " + s_.file + " after " + std::to_string(entries_) +
                    " entries: memory is running out (" + guard_.describe() + ")");
        return false;
    }
    bool not_an_export() {
        s_.complain("not a disk-usage export: it does not start with an array");
        return false;
    }
    bool scalar_in_folder() {
        s_.complain("a value in a folder that is neither an info object nor a folder; skipped");
        return true;
    }
    // Whether the contents of folder frame f lie below the depth limit.
    bool below_limit(const frame& f) const {
        return f.deep || (options_.depth > 0 && f.level >= options_.depth);
    }
    // The columns of the tree but its links grow as they are set, and all
    // of them in finish().
    unsigned add(unsigned parent) {
        const unsigned node = s_.t.append_child(parent);
        if (node == moved_at && rows_) move_arrays();
        grow();
        return node;
    }
    void grow() {
        const unsigned nodes = s_.t.node_count();
        if (own_.size() + 1 == nodes) {
            // The common case: one node more (the arrays grow together).
            own_.push_back({0.0, 0.0});
            if (mtimes_) mtime_v_.push_back(-1.0f);
            if (options_.depth > 0) items_.push_back(0.0);
            return;
        }
        own_.resize(nodes, {0.0, 0.0});
        if (mtimes_) mtime_v_.resize(nodes, -1.0f);
        if (options_.depth > 0) items_.resize(nodes, 0.0);
    }
    void apply(unsigned node, bool deep) {
        if (info_.hard_linked && info_.has_inode && options_.hardlinks_once &&
            !seen_.emplace(info_.device, info_.inode).second)
            info_.asize = info_.dsize = 0;
        if (options_.depth > 0) items_[node] += 1;
        if (whole_) {
            total_ += info_.asize + info_.dsize;
            whole_ = info_.asize == std::trunc(info_.asize) &&
                     info_.dsize == std::trunc(info_.dsize) && total_ < 0x1p53;
        }
        if (deep) {
            own_[node].asize += info_.asize;
            own_[node].dsize += info_.dsize;
            if (info_.read_error || !info_.excluded.empty())
                s_.t.note_read_error(node, "some entries below were not read in the scan");
            return;
        }
        if (!info_.named) name_->set(node) = std::string_view();
        own_[node] = {info_.asize, info_.dsize};
        if (info_.mtime >= 0) {
            if (!mtimes_) {
                mtimes_ = true;
                grow();
            }
            mtime_v_[node] = static_cast<float>(info_.mtime);
        }
        if (info_.read_error) s_.t.note_read_error(node, "cannot read: read error in the scan");
        if (!info_.excluded.empty()) s_.t.note_read_error(node, "excluded: " + info_.excluded);
    }

    json_state& s_;
    ncdu_options options_;
    memory_guard guard_;
    unsigned long entries_ = 0;  // info objects read
    column_of<std::string>* name_;
    pod_array<frame> stack_;
    field field_ = field::other;
    info info_;
    // By node, while reading: sizes, times (-1: none) and, with a depth
    // limit, entries at or below; the folders.
    struct own {
        double asize, dsize;
    };
    // Still in small blocks at moved_at rows.
    static_assert(moved_at * sizeof(own) < storage_detail::mapped_from);
    pod_array<own> own_;
    pod_array<float> mtime_v_;  // once some entry has one
    pod_array<double> items_;
    pod_array<unsigned> folders_;  // a folder can come twice
    bool mtimes_ = false;          // some entry has a time
    // Every size a whole number and their total below 2^53 (then sums are
    // exact whatever their order).
    bool whole_ = true;
    double total_ = 0;
    size_t rows_ = 0;                               // the rows memory is made ready for, if any
    std::set<std::pair<uint64_t, uint64_t>> seen_;  // hard-linked (dev, ino)
};

// ---- hierarchies of objects

class hierarchy_handler : public json_events<hierarchy_handler> {
  public:
    hierarchy_handler(json_state& state, const memory_guard& guard)
        : s_(state), guard_(guard), name_(ensure_column<std::string>(state.t, "name")) {
        name_->add_property(meta::type, meta::nominal);
    }
    static constexpr bool recorded_events = false;
    void prepare(std::string_view, size_t) {}

    bool StartObject() {
        if (stack_.empty()) {
            stack_.push_back({kind::node, 0});
        } else if (stack_.back().k == kind::children) {
            if (guard_.due() && guard_.exceeded()) return out_of_room();
            stack_.push_back({kind::node, s_.t.add_node(stack_.back().node)});
        } else {
            stack_.push_back({kind::skip, 0});
        }
        return true;
    }
    bool StartArray() {
        if (stack_.empty()) {
            s_.complain("not a hierarchy: it does not start with an object");
            return false;
        }
        if (stack_.back().k == kind::node && key_ == "children")
            stack_.push_back({kind::children, stack_.back().node});
        else
            stack_.push_back({kind::skip, 0});
        return true;
    }
    bool Key(const char* k, rapidjson::SizeType n, bool) {
        if (stack_.back().k == kind::node) key_.assign(k, n);
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return pop(); }
    bool EndArray(rapidjson::SizeType) { return pop(); }

    bool number(json_number v) {
        if (!in_node()) return true;
        if (!(std::fabs(v.value) <= std::numeric_limits<float>::max())) {
            s_.complain("\"" + printable(key_) + "\" " + number_text(v.value) + " is out of range");
            return true;
        }
        if (auto* c = column_for<float>()) {
            c->set(stack_.back().node) = static_cast<float>(v.value);
            if (key_ == "value") {
                given_.resize(s_.t.node_count(), 0);
                given_[stack_.back().node] = 1;
            }
        }
        return true;
    }
    bool text(std::string_view v) {
        if (!in_node()) return true;
        if (auto* c = column_for<std::string>()) c->set(stack_.back().node) = std::string(v);
        return true;
    }
    bool boolean(bool) { return other(); }
    bool other() {
        if (!stack_.empty() && stack_.back().k == kind::children)
            s_.complain("a child that is not an object; skipped");
        return true;
    }

    // "value" summed into folders when only leaves give it.
    void finish() {
        auto& t = s_.t;
        auto* value = t.find_column_of<float>("value");
        given_.resize(t.node_count(), 0);
        bool folders_give = false;
        for (unsigned n = 0; n < t.node_count(); ++n) folders_give |= given_[n] && !t.is_leaf(n);
        if (value && !folders_give) {
            std::vector<double> sum(t.node_count(), 0.0);
            for (unsigned n = t.node_count(); n-- > 0;) {
                if (t.is_leaf(n)) sum[n] = (*value)[n];
                value->set(n) = static_cast<float>(sum[n]);
                if (n > 0) sum[t.parent[n]] += sum[n];
            }
            value->add_property(meta::aggregate, meta::sum);
        }
        for (auto& [key, c] : columns_) {
            if (auto* f = dynamic_cast<column_of<float>*>(c)) f->invalidate_range();
            if (auto* w = dynamic_cast<column_of<std::string>*>(c)) w->invalidate_range();
        }
        name_->invalidate_range();
        s_.finish_complaints();
    }

  private:
    enum class kind { node, children, skip };
    struct frame {
        kind k;
        unsigned node;
    };

    bool pop() {
        stack_.pop_back();
        return true;
    }
    bool out_of_room() {
        report_line("Stopped reading " + s_.file + " after " + std::to_string(s_.t.node_count()) +
                    " objects: memory is running out (" + guard_.describe() + ")");
        return false;
    }
    bool in_node() {
        if (stack_.empty()) {
            s_.complain("not a hierarchy: it does not start with an object");
            return false;
        }
        other();
        return stack_.back().k == kind::node;
    }
    // The column of the current key and type T, made on first sight; null
    // (with a complaint) when the name holds values of another type.
    template <class T>
    column_of<T>* column_for() {
        auto it = columns_.find(key_);
        if (it == columns_.end()) {
            if (s_.t.find_column(key_) && !s_.t.find_column_of<T>(key_)) {
                it = columns_.emplace(key_, s_.t.find_column(key_)).first;
            } else {
                auto* c = ensure_column<T>(s_.t, key_);
                if (std::is_same_v<T, float>) c->add_property(meta::type, meta::ordinal);
                it = columns_.emplace(key_, c).first;
            }
        }
        auto* c = dynamic_cast<column_of<T>*>(it->second);
        if (!c)
            s_.complain("\"" + printable(key_) +
                        "\" holds both numbers and text; the value is skipped");
        return c;
    }

    json_state& s_;
    memory_guard guard_;
    column_of<std::string>* name_;
    std::vector<frame> stack_;
    std::string key_;
    std::unordered_map<std::string, column*> columns_;
    std::vector<unsigned char> given_;  // by node: a "value" was given
};

template <class Handler, class... Extra>
int read_json(const std::string& path, tree& t, bool beside, Extra&&... extra) {
    json_state state(t, printable(path));
    Handler h(state, std::forward<Extra>(extra)...);
    parse_json(path, state, h, beside);
    h.finish();
    return static_cast<int>(t.node_count());
}

}  // namespace

ncdu_options& ncdu_settings() {
    static ncdu_options options;
    return options;
}

bool looks_like_ncdu(std::string_view head) {
    size_t at = skip_blanks(head, 0);
    if (at >= head.size() || head[at] != '[') return false;
    at = skip_blanks(head, at + 1);
    if (at >= head.size() || head[at] != '1') return false;
    at = skip_blanks(head, at + 1);
    if (at >= head.size() || head[at] != ',') return false;
    at = skip_blanks(head, at + 1);
    if (at >= head.size() || !std::isdigit(static_cast<unsigned char>(head[at]))) return false;
    const size_t brace = head.find('{', at);
    return brace != std::string_view::npos &&
           head.find("\"progname\"", brace) != std::string_view::npos;
}

bool looks_like_json_hierarchy(std::string_view head) {
    const size_t at = skip_blanks(head, 0);
    if (at >= head.size() || head[at] != '{') return false;
    return head.find("\"children\"") != std::string_view::npos ||
           head.find("\"name\"") != std::string_view::npos;
}

int read_ncdu_tree(const std::string& path, tree& t, const ncdu_options& options) {
    return read_ncdu_tree(path, t, options, memory_guard());
}

int read_ncdu_tree(const std::string& path, tree& t, const ncdu_options& options,
                   const memory_guard& guard) {
    return read_json<ncdu_handler>(path, t, options.parse_beside, options, guard);
}

int read_json_hierarchy(const std::string& path, tree& t) {
    return read_json_hierarchy(path, t, memory_guard());
}

int read_json_hierarchy(const std::string& path, tree& t, const memory_guard& guard) {
    return read_json<hierarchy_handler>(path, t, false, guard);
}

}  // namespace lumara
