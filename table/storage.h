// Row storage of the columns.
//
// A column of a million rows grows one row at a time while a file is read.
// std::vector would copy the whole array at every doubling and touch twice
// the memory it ends with. Here:
//  - pod_array (numbers, links, flags) keeps large arrays in their own
//    memory mappings and grows them with mremap: the kernel moves the pages,
//    nothing is copied, and capacity not yet used costs address space only;
//    large mappings ask for transparent huge pages, so filling them takes few
//    page faults;
//  - chunked_array stores elements in fixed chunks that never move once
//    full;
//  - bit_array (the defined flags) holds one bit a row in a pod_array of
//    words;
//  - string_store (texts) gives each row an 8-byte slot, in chunks that never
//    move: a short text lives in its slot, a longer one in an append-only
//    arena of chunks that never move either.
// All index like an array; pod_array is contiguous (data()), the others are
// not.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace lumara {

namespace storage_detail {
// Resizes a block of `old_bytes` (null for none) to `new_bytes`, keeping the
// first `used_bytes`. Throws std::bad_alloc when memory runs out.
void* resize_block(void* block, size_t old_bytes, size_t new_bytes, size_t used_bytes);
void free_block(void* block, size_t bytes);
// Blocks from this size on have mappings of their own.
constexpr size_t mapped_from = size_t(1) << 20;
// Mapped memory is made ready (page-faulted in one system call, which costs a
// fraction of one fault per page) this many bytes at a time, just ahead of use.
constexpr size_t ready_step = size_t(128) << 10;
void make_writable(void* from, size_t bytes);
// Gives back the whole pages within [from, from + bytes); they read as zeros
// when touched again.
void release_pages(void* from, size_t bytes);
}  // namespace storage_detail

// Memory made ready ahead of the columns that will take it. warm_blocks maps
// blocks of the given byte sizes at once and has a background thread fault
// their pages in, one block after the other, while the caller goes on; a
// pod_array that grows to one of those sizes from nothing, or from a block
// too small to have a mapping of its own (its few elements are copied), takes such a block
// (waiting for it when its pages are being faulted in that moment) instead of
// faulting fresh pages in itself. release_warm_blocks stops the thread and
// gives back the blocks nobody took. One batch at a time: warm_blocks gives
// back an earlier batch first. Sizes under storage_detail::mapped_from are
// left out.
void warm_blocks(const std::vector<size_t>& sizes);
void release_warm_blocks();

// Faults in, on a background thread, the pages of arrays reserved for rows a
// reader is about to write, a slice of rows at a time across all of them, so
// that the writer finds its rows' pages present. Faulting a fresh page means
// the kernel zeroing it, which is much of a big load's cost on one core. The
// owner stops the warmer before any of the arrays grows past its
// reservation or goes away (stop waits for the thread).
class page_warmer {
  public:
    // Rows [first_row, first_row + rows) of one array, at `data`, in
    // `bytes` (a row may take a fraction of a byte: a bit array).
    struct block {
        void* data;
        size_t bytes;
        size_t first_row;
        size_t rows;
    };
    page_warmer() = default;
    page_warmer(const page_warmer&) = delete;
    page_warmer& operator=(const page_warmer&) = delete;
    ~page_warmer() { stop(); }

    // Blocks under storage_detail::mapped_from are left out (they are
    // small and may share pages with other data). Stops an earlier start.
    void start(std::vector<block> blocks);
    void stop();

  private:
    std::thread worker_;
    std::atomic<bool> stop_{false};
};

template <class T>
class pod_array {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    pod_array() = default;
    pod_array(std::initializer_list<T> init) {
        reserve(init.size());
        for (const T& v : init) push_back(v);
    }
    pod_array(const pod_array& o) {
        reserve(o.size_);
        if (o.size_) std::memcpy(data_, o.data_, o.size_ * sizeof(T));
        size_ = o.size_;
        if (ready_ < size_) ready_ = size_;
    }
    pod_array(pod_array&& o) noexcept
        : data_(std::exchange(o.data_, nullptr)),
          size_(std::exchange(o.size_, 0)),
          capacity_(std::exchange(o.capacity_, 0)),
          ready_(std::exchange(o.ready_, 0)) {}
    pod_array& operator=(const pod_array& o) {
        if (this != &o) {
            size_ = 0;
            reserve(o.size_);
            if (o.size_) std::memcpy(data_, o.data_, o.size_ * sizeof(T));
            size_ = o.size_;
            if (ready_ < size_) ready_ = size_;
        }
        return *this;
    }
    pod_array& operator=(pod_array&& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(capacity_, o.capacity_);
        std::swap(ready_, o.ready_);
        return *this;
    }
    ~pod_array() { storage_detail::free_block(data_, capacity_ * sizeof(T)); }

    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }
    iterator begin() { return data_; }
    iterator end() { return data_ + size_; }
    const_iterator begin() const { return data_; }
    const_iterator end() const { return data_ + size_; }

    void reserve(size_t n) {
        if (n > capacity_) regrow(n);
    }
    // The common case (room ready) inline, growing out of line.
    [[gnu::always_inline]] void push_back(const T& v) {
        if (size_ >= ready_) [[unlikely]] {
            grow_by_one(v);
            return;
        }
        data_[size_++] = v;
    }
    void resize(size_t n, const T& fill = T()) {
        if (n > ready_) make_ready(n);
        for (size_t i = size_; i < n; ++i) data_[i] = fill;
        size_ = n;
    }
    // A new last element, left unwritten for the caller to fill in field by
    // field (a whole element built aside and copied in can stall on reading
    // back what was just stored).
    [[gnu::always_inline]] T& append() {
        if (size_ >= ready_) [[unlikely]]
            make_ready(size_ + 1);
        return data_[size_++];
    }
    // n elements, those past the old size left unwritten for the caller.
    void resize_unwritten(size_t n) {
        if (n > ready_) make_ready(n);
        size_ = n;
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }

    // The reserved room as one block for a page_warmer.
    void add_blocks(std::vector<page_warmer::block>& blocks) {
        if (capacity_) blocks.push_back({data_, capacity_ * sizeof(T), 0, capacity_});
    }
    // Moves the elements into a block of their own with room for `n` (at
    // least the size): one warmed for that many when there is one (see
    // warm_blocks), else a fresh mapping. An array grown a little at a time
    // keeps the ordinary pages its first megabytes were faulted in as; a
    // block taken whole gets huge ones, which a reader jumping about the
    // array translates far faster.
    void move_to_fresh_block(size_t n) {
        pod_array fresh;
        fresh.reserve(n < size_ ? size_ : n);
        if (size_) {
            fresh.make_ready(size_);
            std::memcpy(fresh.data_, data_, size_ * sizeof(T));
        }
        fresh.size_ = size_;
        *this = std::move(fresh);
    }
    // Gives back the pages of the reserved room past the last element (the
    // capacity stays: they come back as they are written).
    void release_unused() {
        if (capacity_ * sizeof(T) < storage_detail::mapped_from) return;
        storage_detail::release_pages(data_ + size_, (capacity_ - size_) * sizeof(T));
        if (ready_ > size_) ready_ = size_;
    }

    friend bool operator==(const pod_array& a, const pod_array& b) {
        if (a.size_ != b.size_) return false;
        for (size_t i = 0; i < a.size_; ++i)
            if (!(a.data_[i] == b.data_[i])) return false;
        return true;
    }

  private:
    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t ready_ = 0;  // elements that can be written without a page fault

    size_t grown(size_t needed) const {
        size_t c = capacity_ < 16 ? 16 : capacity_ * 2;
        return c < needed ? needed : c;
    }
    void regrow(size_t n) {
        const bool was_mapped = capacity_ * sizeof(T) >= storage_detail::mapped_from;
        data_ = static_cast<T*>(storage_detail::resize_block(data_, capacity_ * sizeof(T),
                                                             n * sizeof(T), size_ * sizeof(T)));
        capacity_ = n;
        if (capacity_ * sizeof(T) < storage_detail::mapped_from)
            ready_ = capacity_;
        else if (!was_mapped)
            ready_ = size_;  // a fresh mapping: only the copy is in
    }
    // v may be an element of the array, which growing moves.
    [[gnu::noinline]] void grow_by_one(const T& v) {
        const T copy = v;
        make_ready(size_ + 1);
        data_[size_++] = copy;
    }
    [[gnu::noinline]] void make_ready(size_t n) {
        if (n > capacity_) regrow(grown(n));
        if (n <= ready_) return;
        size_t target = ready_ + storage_detail::ready_step / sizeof(T);
        if (target < n) target = n;
        if (target > capacity_) target = capacity_;
        storage_detail::make_writable(data_ + ready_, (target - ready_) * sizeof(T));
        ready_ = target;
    }
};

// An iterator over an array indexed with operator[] (Ref being what it gives).
template <class Owner, class Ref>
class index_iterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::remove_cvref_t<Ref>;
    using difference_type = std::ptrdiff_t;
    using pointer = std::remove_reference_t<Ref>*;
    using reference = Ref;
    index_iterator() = default;
    index_iterator(Owner* a, size_t i) : a_(a), i_(i) {}
    Ref operator*() const { return (*a_)[i_]; }
    pointer operator->() const { return &(*a_)[i_]; }
    index_iterator& operator++() {
        ++i_;
        return *this;
    }
    index_iterator operator++(int) {
        auto t = *this;
        ++i_;
        return t;
    }
    index_iterator& operator--() {
        --i_;
        return *this;
    }
    index_iterator& operator+=(difference_type d) {
        i_ += d;
        return *this;
    }
    index_iterator operator+(difference_type d) const { return {a_, i_ + d}; }
    index_iterator operator-(difference_type d) const { return {a_, i_ - d}; }
    difference_type operator-(const index_iterator& o) const {
        return static_cast<difference_type>(i_) - static_cast<difference_type>(o.i_);
    }
    Ref operator[](difference_type d) const { return (*a_)[i_ + d]; }
    bool operator==(const index_iterator& o) const { return i_ == o.i_; }
    auto operator<=>(const index_iterator& o) const { return i_ <=> o.i_; }

  private:
    Owner* a_ = nullptr;
    size_t i_ = 0;
};

template <class T>
class chunked_array {
  public:
    static constexpr size_t chunk_bits = 16;
    static constexpr size_t chunk_size = size_t(1) << chunk_bits;
    static constexpr size_t chunk_mask = chunk_size - 1;
    using value_type = T;

    using iterator = index_iterator<chunked_array, T&>;
    using const_iterator = index_iterator<const chunked_array, const T&>;

    chunked_array() = default;
    chunked_array(std::initializer_list<T> init) {
        for (const T& v : init) push_back(v);
    }
    chunked_array(const chunked_array& o) {
        reserve(o.size_);
        for (size_t i = 0; i < o.size_; ++i) push_back(o[i]);
    }
    chunked_array(chunked_array&& o) noexcept
        : chunks_(std::move(o.chunks_)),
          size_(std::exchange(o.size_, 0)),
          first_capacity_(std::exchange(o.first_capacity_, 0)),
          ready_(std::exchange(o.ready_, 0)) {}
    chunked_array& operator=(const chunked_array& o) {
        if (this != &o) {
            chunked_array copy(o);
            swap(copy);
        }
        return *this;
    }
    chunked_array& operator=(chunked_array&& o) noexcept {
        swap(o);
        return *this;
    }
    ~chunked_array() { release(); }

    void swap(chunked_array& o) noexcept {
        chunks_.swap(o.chunks_);
        std::swap(size_, o.size_);
        std::swap(first_capacity_, o.first_capacity_);
        std::swap(ready_, o.ready_);
    }

    size_t size() const { return size_; }
    size_t capacity() const {
        return chunks_.empty() ? 0 : first_capacity_ + (chunks_.size() - 1) * chunk_size;
    }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t i) { return chunks_[i >> chunk_bits][i & chunk_mask]; }
    const T& operator[](size_t i) const { return chunks_[i >> chunk_bits][i & chunk_mask]; }
    T& back() { return (*this)[size_ - 1]; }
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size_}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    void reserve(size_t n) {
        while (capacity() < n) add_room(n);
    }
    void push_back(const T& v) {
        if (size_ >= ready_) make_ready(size_ + 1);
        new (&(*this)[size_]) T(v);
        ++size_;
    }
    void resize(size_t n, const T& fill = T()) {
        while (size_ > n) {
            --size_;
            (*this)[size_].~T();
        }
        reserve(n);
        while (size_ < n) {
            if (size_ >= ready_) make_ready(size_ + 1);
            new (&(*this)[size_]) T(fill);
            ++size_;
        }
    }
    void clear() { resize(0); }

    // The reserved chunks as blocks for a page_warmer.
    void add_blocks(std::vector<page_warmer::block>& blocks) {
        for (size_t c = 0; c < chunks_.size(); ++c)
            blocks.push_back(
                {chunks_[c], chunk_capacity(c) * sizeof(T), c << chunk_bits, chunk_capacity(c)});
    }
    // Gives back the chunks past the last element and the pages of the last
    // chunk's unused part.
    void release_unused() {
        const size_t keep = size_ == 0 ? 1 : ((size_ - 1) >> chunk_bits) + 1;
        while (chunks_.size() > keep) {
            deallocate(chunks_.back(), chunk_capacity(chunks_.size() - 1));
            chunks_.pop_back();
        }
        if (chunks_.empty()) return;
        const size_t last = chunks_.size() - 1;
        const size_t used = size_ - (last << chunk_bits);
        if (chunk_capacity(last) * sizeof(T) >= storage_detail::mapped_from)
            storage_detail::release_pages(chunks_[last] + used,
                                          (chunk_capacity(last) - used) * sizeof(T));
        if (ready_ > size_) ready_ = size_;
    }

    friend bool operator==(const chunked_array& a, const chunked_array& b) {
        if (a.size_ != b.size_) return false;
        for (size_t i = 0; i < a.size_; ++i)
            if (!(a[i] == b[i])) return false;
        return true;
    }

  private:
    std::vector<T*> chunks_;
    size_t size_ = 0;
    size_t first_capacity_ = 0;  // the first chunk grows up to chunk_size
    size_t ready_ = 0;           // elements that can be written without a page fault

    static T* allocate(size_t n) {
        return static_cast<T*>(storage_detail::resize_block(nullptr, 0, n * sizeof(T), 0));
    }
    static void deallocate(T* p, size_t n) { storage_detail::free_block(p, n * sizeof(T)); }
    size_t chunk_capacity(size_t c) const { return c == 0 ? first_capacity_ : chunk_size; }

    void make_ready(size_t n) {
        if (capacity() < n) reserve(n);
        if (n <= ready_) return;
        // Readiness runs within the chunk holding element ready_.
        const size_t chunk = ready_ >> chunk_bits;
        const size_t chunk_begin = chunk << chunk_bits;
        const size_t chunk_end = chunk_begin + chunk_capacity(chunk);
        if (chunk_capacity(chunk) * sizeof(T) < storage_detail::mapped_from) {
            ready_ = chunk_end;
        } else {
            size_t target = ready_ + storage_detail::ready_step / sizeof(T);
            if (target < n) target = n;
            if (target > chunk_end) target = chunk_end;
            storage_detail::make_writable(&(*this)[ready_], (target - ready_) * sizeof(T));
            ready_ = target;
        }
        if (ready_ < n) make_ready(n);
    }

    // More room: the first chunk doubles (moving its few elements) until it is
    // full size; after that whole chunks are added and nothing moves.
    void add_room(size_t needed) {
        if (chunks_.empty() || first_capacity_ < chunk_size) {
            size_t c = first_capacity_ < 8 ? 8 : first_capacity_ * 2;
            while (c < needed && c < chunk_size) c *= 2;
            if (c > chunk_size) c = chunk_size;
            T* fresh = allocate(c);
            if (!chunks_.empty()) {
                T* old = chunks_[0];
                for (size_t i = 0; i < size_; ++i) {
                    new (&fresh[i]) T(std::move(old[i]));
                    old[i].~T();
                }
                deallocate(old, first_capacity_);
                chunks_[0] = fresh;
            } else {
                chunks_.push_back(fresh);
            }
            first_capacity_ = c;
            if (c * sizeof(T) < storage_detail::mapped_from)
                ready_ = c;
            else if (ready_ > size_)
                ready_ = size_;
            return;
        }
        chunks_.reserve(chunks_.size() + 1);
        chunks_.push_back(allocate(chunk_size));
    }

    void release() {
        for (size_t i = 0; i < size_; ++i) (*this)[i].~T();
        for (size_t c = 0; c < chunks_.size(); ++c) deallocate(chunks_[c], chunk_capacity(c));
        chunks_.clear();
        size_ = 0;
        first_capacity_ = 0;
        ready_ = 0;
    }
};

// One bit a row, in a pod_array of words. Bits past the last row are zero,
// so whole words can be compared and read in block passes.
class bit_array {
  public:
    using word = uint64_t;
    static constexpr size_t word_bits = 64;

    class reference {
      public:
        reference(word& w, word mask) : w_(&w), mask_(mask) {}
        reference(const reference&) = default;
        operator bool() const { return (*w_ & mask_) != 0; }
        reference& operator=(bool b) {
            *w_ = b ? (*w_ | mask_) : (*w_ & ~mask_);
            return *this;
        }
        reference& operator=(const reference& o) { return *this = static_cast<bool>(o); }

      private:
        word* w_;
        word mask_;
    };

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return words_.capacity() * word_bits; }
    bool operator[](size_t i) const { return (words_[i / word_bits] >> (i % word_bits)) & 1; }
    reference operator[](size_t i) { return {words_[i / word_bits], bit(i)}; }
    void set(size_t i) { words_[i / word_bits] |= bit(i); }
    void reset(size_t i) { words_[i / word_bits] &= ~bit(i); }
    // set(i) while other threads set bits of the same array, nothing else.
    void set_shared(size_t i) {
        std::atomic_ref<word> w(words_[i / word_bits]);
        if (!(w.load(std::memory_order_relaxed) & bit(i)))
            w.fetch_or(bit(i), std::memory_order_relaxed);
    }
    // Sets (or resets) the bits of rows [from, to), to <= size().
    void fill(size_t from, size_t to, bool value) {
        while (from < to) {
            const size_t w = from / word_bits;
            const size_t end = std::min(to, (w + 1) * word_bits);
            const word mask = end - from == word_bits
                                  ? ~word(0)
                                  : ((word(1) << (end - from)) - 1) << (from % word_bits);
            words_[w] = value ? (words_[w] | mask) : (words_[w] & ~mask);
            from = end;
        }
    }

    void reserve(size_t n) { words_.reserve(words_for(n)); }
    // See pod_array::move_to_fresh_block; `n` in bits.
    void move_to_fresh_block(size_t n) { words_.move_to_fresh_block(words_for(n)); }
    [[gnu::always_inline]] void push_back(bool b) {
        if (size_ % word_bits == 0)
            words_.push_back(word(b));
        else if (b)
            set(size_);
        ++size_;
    }
    void resize(size_t n, bool value = false) {
        const size_t old = size_;
        words_.resize(words_for(n), value ? ~word(0) : word(0));
        size_ = n;
        if (value && n > old && old % word_bits) words_[old / word_bits] |= ~(bit(old) - 1);
        if (size_ % word_bits) words_[size_ / word_bits] &= bit(size_) - 1;
    }
    void clear() {
        words_.clear();
        size_ = 0;
    }

    // The words, bit i of row r in word r / word_bits at bit r % word_bits.
    const word* words() const { return words_.data(); }
    size_t word_count() const { return words_.size(); }
    static size_t words_for(size_t rows) { return (rows + word_bits - 1) / word_bits; }
    // The bytes an array reserving `rows` rows asks for.
    static size_t bytes_for(size_t rows) { return words_for(rows) * sizeof(word); }

    // The reserved room as one block for a page_warmer.
    void add_blocks(std::vector<page_warmer::block>& blocks) {
        if (words_.capacity())
            blocks.push_back({words_.data(), words_.capacity() * sizeof(word), 0,
                              words_.capacity() * word_bits});
    }
    void release_unused() { words_.release_unused(); }

    friend bool operator==(const bit_array& a, const bit_array& b) {
        return a.size_ == b.size_ &&
               (a.size_ == 0 ||
                std::memcmp(a.words_.data(), b.words_.data(), a.words_.size() * sizeof(word)) == 0);
    }

  private:
    pod_array<word> words_;
    size_t size_ = 0;

    static word bit(size_t i) { return word(1) << (i % word_bits); }
};

// Texts, one a row, each row in an 8-byte slot. A text of up to 7 bytes lives
// in its slot, its length in the last byte; a longer one is appended to an
// arena of byte chunks and its slot tells the chunk, the place and the length
// (a length too large for the slot is written in the arena before the
// bytes). Slot chunks grow in size and never move, nor do arena chunks: a
// text read as a std::string_view stays valid while the store grows, until
// its row is set again or the store is cleared. Setting a row again appends
// anew; the old bytes stay unused in the arena.
class string_store {
  public:
    static constexpr size_t inline_bytes = 7;

    // Row i as an assignable value.
    class reference {
      public:
        reference(string_store& s, size_t i) : store_(&s), i_(i) {}
        reference(const reference&) = default;
        std::string_view view() const { return std::as_const(*store_)[i_]; }
        operator std::string_view() const { return view(); }
        reference& operator=(std::string_view s) {
            store_->set(i_, s);
            return *this;
        }
        reference& operator=(const std::string& s) { return *this = std::string_view(s); }
        reference& operator=(const char* s) { return *this = std::string_view(s); }
        reference& operator=(const reference& o) { return *this = o.view(); }
        reference& assign(const char* s, size_t n) { return *this = std::string_view(s, n); }
        reference& operator+=(std::string_view s) {
            std::string joined(view());
            joined += s;
            return *this = joined;
        }
        friend bool operator==(const reference& a, std::string_view b) { return a.view() == b; }
        friend std::ostream& operator<<(std::ostream& out, const reference& r) {
            return out << r.view();
        }

      private:
        string_store* store_;
        size_t i_;
    };

    // Reads the rows in order, as std::string_view.
    using const_iterator = index_iterator<const string_store, std::string_view>;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    string_store() = default;
    string_store(const string_store& o) {
        reserve(o.size_);
        for (size_t i = 0; i < o.size_; ++i) push_back(o[i]);
    }
    string_store(string_store&& o) noexcept { swap(o); }
    string_store& operator=(const string_store& o) {
        if (this != &o) {
            string_store copy(o);
            swap(copy);
        }
        return *this;
    }
    string_store& operator=(string_store&& o) noexcept {
        swap(o);
        return *this;
    }
    ~string_store() { release(); }

    void swap(string_store& o) noexcept {
        chunks_.swap(o.chunks_);
        arena_.swap(o.arena_);
        std::swap(size_, o.size_);
        std::swap(ready_, o.ready_);
        std::swap(arena_used_, o.arena_used_);
        spare_.swap(o.spare_);
        std::swap(spare_rows_, o.spare_rows_);
        std::swap(arena_filled_, o.arena_filled_);
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return chunk_base(chunks_.size()); }
    std::string_view operator[](size_t i) const { return decode(*slot(i)); }
    reference operator[](size_t i) { return {*this, i}; }
    // Row i < size() holds s (which may be a text of this store).
    void set(size_t i, std::string_view s) { *slot(i) = encode(s); }

    void reserve(size_t n) {
        while (capacity() < n) add_chunk();
    }
    void push_back(std::string_view s) {
        const uint64_t v = encode(s);
        if (size_ >= ready_) [[unlikely]]
            make_ready(size_ + 1);
        *slot(size_++) = v;
    }
    void resize(size_t n, std::string_view fill = {}) {
        if (n <= size_) {
            size_ = n;
            return;
        }
        const uint64_t v = encode(fill);
        while (size_ < n) {
            if (size_ >= ready_) make_ready(n);
            *slot(size_++) = v;
        }
    }
    // Gives back every chunk.
    void clear() { release(); }

    // The bytes of the arena chunks (those reserved ahead included).
    size_t arena_bytes() const {
        size_t total = 0;
        for (const arena_chunk& a : arena_) total += a.bytes;
        for (char* c : spare_) total += c ? arena_chunk_max : 0;
        return total;
    }
    // The bytes the arena holds for texts (lengths written before long
    // texts included).
    size_t arena_used() const { return arena_filled_ + arena_used_; }
    // Maps arena chunks ahead for about `bytes` more bytes of long texts,
    // written over about `rows` more rows (for add_blocks, which hands them
    // to a page_warmer in that order). Throws std::bad_alloc when the room
    // cannot be had (what was mapped stays, and is used).
    void reserve_arena(size_t bytes, size_t rows) {
        const size_t chunks = (bytes + arena_chunk_max - 1) / arena_chunk_max;
        spare_rows_ = chunks == 0 ? 0 : std::max<size_t>(1, rows / chunks);
        spare_.reserve(spare_.size() + chunks);
        arena_.reserve(arena_.size() + spare_.size() + chunks);
        for (size_t k = 0; k < chunks; ++k)
            spare_.push_back(
                static_cast<char*>(storage_detail::resize_block(nullptr, 0, arena_chunk_max, 0)));
        std::reverse(spare_.begin(), spare_.end());  // taken from the back, first first
    }
    // Adds to `bytes` the size of each slot chunk reserve(rows) would add.
    void chunks_to_reserve(size_t rows, std::vector<size_t>& bytes) const {
        for (size_t c = chunks_.size(); chunk_base(c) < rows; ++c)
            bytes.push_back(chunk_rows(c) * sizeof(uint64_t));
    }
    // Adds to `bytes` the size of each arena chunk about `text_bytes` more
    // bytes of long texts fill (chunks that size take blocks warm_blocks
    // made ready).
    static void arena_chunks_to_reserve(size_t text_bytes, std::vector<size_t>& bytes) {
        for (size_t n = (text_bytes + arena_chunk_max - 1) / arena_chunk_max; n-- > 0;)
            bytes.push_back(arena_chunk_max);
    }
    // The slot chunks as blocks for a page_warmer, and the arena chunks
    // reserved ahead, each for its share of the rows from the last one on.
    void add_blocks(std::vector<page_warmer::block>& blocks) {
        for (size_t c = 0; c < chunks_.size(); ++c)
            blocks.push_back(
                {chunks_[c], chunk_rows(c) * sizeof(uint64_t), chunk_base(c), chunk_rows(c)});
        for (size_t k = spare_.size(); k-- > 0;)
            blocks.push_back({spare_[k], arena_chunk_max,
                              size_ + (spare_.size() - 1 - k) * spare_rows_, spare_rows_});
    }
    // Gives back the slot chunks past the last row, the pages of the last
    // one's unused part and the arena chunks reserved ahead and not used.
    void release_unused() {
        for (char* c : spare_) storage_detail::free_block(c, arena_chunk_max);
        spare_.clear();
        const size_t keep = size_ == 0 ? 0 : chunk_of(size_ - 1) + 1;
        while (chunks_.size() > keep) {
            storage_detail::free_block(chunks_.back(),
                                       chunk_rows(chunks_.size() - 1) * sizeof(uint64_t));
            chunks_.pop_back();
        }
        if (ready_ > size_) ready_ = size_;
        if (!arena_.empty() && arena_.back().bytes >= storage_detail::mapped_from)
            storage_detail::release_pages(arena_.back().data + arena_used_,
                                          arena_.back().bytes - arena_used_);
        if (chunks_.empty()) return;
        const size_t last = chunks_.size() - 1;
        const size_t used = size_ - chunk_base(last);
        if (chunk_rows(last) * sizeof(uint64_t) >= storage_detail::mapped_from)
            storage_detail::release_pages(chunks_[last] + used,
                                          (chunk_rows(last) - used) * sizeof(uint64_t));
    }

    friend bool operator==(const string_store& a, const string_store& b) {
        if (a.size_ != b.size_) return false;
        for (size_t i = 0; i < a.size_; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

  private:
    static_assert(std::endian::native == std::endian::little);
    // An arena slot: the top bit set, then the length, the chunk and the
    // place in the chunk.
    static constexpr unsigned place_bits = 21, chunk_bits = 22, length_bits = 20;
    static constexpr uint64_t arena_mark = uint64_t(1) << 63;
    static constexpr size_t arena_chunk_max = size_t(1) << place_bits;
    static constexpr size_t arena_chunk_min = 256;
    static constexpr size_t long_length = (size_t(1) << length_bits) - 1;
    static_assert(place_bits + chunk_bits + length_bits == 63);

    struct arena_chunk {
        char* data;
        size_t bytes;
    };
    std::vector<uint64_t*> chunks_;  // chunk c holds chunk_rows(c) rows from chunk_base(c)
    std::vector<arena_chunk> arena_;
    size_t size_ = 0;
    size_t ready_ = 0;       // rows that can be written without a page fault
    size_t arena_used_ = 0;  // bytes of the last arena chunk
    // Arena chunks of arena_chunk_max bytes mapped ahead, the next one
    // last, and the rows each is expected to serve.
    std::vector<char*> spare_;
    size_t spare_rows_ = 0;
    size_t arena_filled_ = 0;  // bytes used in the arena chunks before the last

    // Chunk 0 holds rows 0..15, chunk c > 0 rows [8 << c, 16 << c) up to
    // chunks of full_rows (2 MB, a huge page); from there on every chunk is
    // that large, so that room reserved past the last row stays small.
    static constexpr unsigned full_bits = 18;
    static constexpr size_t full_rows = size_t(1) << full_bits;
    static constexpr size_t first_full =
        full_bits - 3;  // the chunk of rows [full_rows, 2 full_rows)
    static size_t chunk_of(size_t i) {
        if (i >= full_rows) return first_full - 1 + (i >> full_bits);
        return i < 16 ? 0 : std::bit_width(i) - 4;
    }
    static size_t chunk_base(size_t c) {
        if (c >= first_full) return (c - first_full + 1) << full_bits;
        return c == 0 ? 0 : size_t(8) << c;
    }
    static size_t chunk_rows(size_t c) {
        if (c >= first_full) return full_rows;
        return c == 0 ? 16 : size_t(8) << c;
    }
    uint64_t* slot(size_t i) {
        const size_t c = chunk_of(i);
        return chunks_[c] + (i - chunk_base(c));
    }
    const uint64_t* slot(size_t i) const {
        const size_t c = chunk_of(i);
        return chunks_[c] + (i - chunk_base(c));
    }

    void add_chunk() {
        const size_t c = chunks_.size();
        chunks_.reserve(c + 1);
        chunks_.push_back(static_cast<uint64_t*>(
            storage_detail::resize_block(nullptr, 0, chunk_rows(c) * sizeof(uint64_t), 0)));
    }
    [[gnu::noinline]] void make_ready(size_t n) {
        reserve(n);
        while (ready_ < n) {
            const size_t c = chunk_of(ready_);
            const size_t end = chunk_base(c) + chunk_rows(c);
            if (chunk_rows(c) * sizeof(uint64_t) < storage_detail::mapped_from) {
                ready_ = end;
                continue;
            }
            size_t target = std::max(n, ready_ + storage_detail::ready_step / sizeof(uint64_t));
            if (target > end) target = end;
            storage_detail::make_writable(slot(ready_), (target - ready_) * sizeof(uint64_t));
            ready_ = target;
        }
    }

    uint64_t encode(std::string_view s) {
        if (s.size() > inline_bytes) return append(s);
        unsigned char b[8] = {};
        if (!s.empty()) std::memcpy(b, s.data(), s.size());
        b[7] = static_cast<unsigned char>(s.size());
        uint64_t v;
        std::memcpy(&v, b, sizeof v);
        return v;
    }
    std::string_view decode(const uint64_t& v) const {
        const char* b = reinterpret_cast<const char*>(&v);
        const auto last = static_cast<unsigned char>(b[7]);
        if (last < 0x80) return {b, last};
        const char* at = arena_[(v >> place_bits) & ((uint64_t(1) << chunk_bits) - 1)].data +
                         (v & (arena_chunk_max - 1));
        size_t length = (v >> (place_bits + chunk_bits)) & long_length;
        if (length == long_length) {
            uint64_t n;
            std::memcpy(&n, at, sizeof n);
            length = n;
            at += sizeof n;
        }
        return {at, length};
    }
    // Appends s to the arena (s may lie in the arena: chunks do not move).
    uint64_t append(std::string_view s) {
        const bool long_text = s.size() >= long_length;
        const size_t need = s.size() + (long_text ? sizeof(uint64_t) : 0);
        if (arena_.empty() || arena_.back().bytes - arena_used_ < need) {
            size_t bytes = arena_.empty() ? arena_chunk_min
                                          : std::min(arena_.back().bytes * 2, arena_chunk_max);
            if (bytes < need) bytes = need <= arena_chunk_max ? arena_chunk_max : need;
            if (arena_.size() >> chunk_bits) throw std::bad_alloc();
            arena_.reserve(arena_.size() + 1);
            if (!spare_.empty() && need <= arena_chunk_max) {
                arena_.push_back({spare_.back(), arena_chunk_max});
                spare_.pop_back();
            } else {
                arena_.push_back(
                    {static_cast<char*>(storage_detail::resize_block(nullptr, 0, bytes, 0)),
                     bytes});
            }
            arena_filled_ += arena_used_;
            arena_used_ = 0;
        }
        char* at = arena_.back().data + arena_used_;
        const uint64_t v =
            arena_mark | uint64_t(long_text ? long_length : s.size()) << (place_bits + chunk_bits) |
            uint64_t(arena_.size() - 1) << place_bits | arena_used_;
        if (long_text) {
            const uint64_t n = s.size();
            std::memcpy(at, &n, sizeof n);
            at += sizeof n;
        }
        std::memcpy(at, s.data(), s.size());
        arena_used_ += need;
        return v;
    }

    void release() {
        for (size_t c = 0; c < chunks_.size(); ++c)
            storage_detail::free_block(chunks_[c], chunk_rows(c) * sizeof(uint64_t));
        for (const arena_chunk& a : arena_) storage_detail::free_block(a.data, a.bytes);
        for (char* c : spare_) storage_detail::free_block(c, arena_chunk_max);
        chunks_.clear();
        arena_.clear();
        spare_.clear();
        size_ = ready_ = arena_used_ = arena_filled_ = 0;
    }
};

template <class T>
struct column_storage_of {
    using type =
        std::conditional_t<std::is_trivially_copyable_v<T>, pod_array<T>, chunked_array<T>>;
};
template <>
struct column_storage_of<std::string> {
    using type = string_store;
};
template <class T>
using column_storage = typename column_storage_of<T>::type;

}  // namespace lumara
