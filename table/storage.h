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
//  - chunked_array (texts) stores elements in fixed chunks that never move
//    once full, so growing never moves a string.
// Both index like an array; pod_array is contiguous (data()), chunked_array
// is not.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>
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
    // Rows [first_row, first_row + rows) of one array, at `data`, each
    // `bytes / rows` bytes.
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
    void push_back(const T& v) {
        if (size_ >= ready_) make_ready(size_ + 1);
        data_[size_++] = v;
    }
    void resize(size_t n, const T& fill = T()) {
        if (n > ready_) make_ready(n);
        for (size_t i = size_; i < n; ++i) data_[i] = fill;
        size_ = n;
    }
    void clear() { size_ = 0; }

    // The reserved room as one block for a page_warmer.
    void add_blocks(std::vector<page_warmer::block>& blocks) {
        if (capacity_) blocks.push_back({data_, capacity_ * sizeof(T), 0, capacity_});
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
    void make_ready(size_t n) {
        if (n > capacity_) regrow(grown(n));
        if (n <= ready_) return;
        size_t target = ready_ + storage_detail::ready_step / sizeof(T);
        if (target < n) target = n;
        if (target > capacity_) target = capacity_;
        storage_detail::make_writable(data_ + ready_, (target - ready_) * sizeof(T));
        ready_ = target;
    }
};

template <class T>
class chunked_array {
  public:
    static constexpr size_t chunk_bits = 16;
    static constexpr size_t chunk_size = size_t(1) << chunk_bits;
    static constexpr size_t chunk_mask = chunk_size - 1;
    using value_type = T;

    template <class Owner, class Ref>
    class basic_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::remove_reference_t<Ref>*;
        using reference = Ref;
        basic_iterator() = default;
        basic_iterator(Owner* a, size_t i) : a_(a), i_(i) {}
        Ref operator*() const { return (*a_)[i_]; }
        pointer operator->() const { return &(*a_)[i_]; }
        basic_iterator& operator++() {
            ++i_;
            return *this;
        }
        basic_iterator operator++(int) {
            auto t = *this;
            ++i_;
            return t;
        }
        basic_iterator& operator--() {
            --i_;
            return *this;
        }
        basic_iterator& operator+=(difference_type d) {
            i_ += d;
            return *this;
        }
        basic_iterator operator+(difference_type d) const { return {a_, i_ + d}; }
        basic_iterator operator-(difference_type d) const { return {a_, i_ - d}; }
        difference_type operator-(const basic_iterator& o) const {
            return static_cast<difference_type>(i_) - static_cast<difference_type>(o.i_);
        }
        Ref operator[](difference_type d) const { return (*a_)[i_ + d]; }
        bool operator==(const basic_iterator& o) const { return i_ == o.i_; }
        auto operator<=>(const basic_iterator& o) const { return i_ <=> o.i_; }

      private:
        Owner* a_ = nullptr;
        size_t i_ = 0;
    };
    using iterator = basic_iterator<chunked_array, T&>;
    using const_iterator = basic_iterator<const chunked_array, const T&>;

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

template <class T>
using column_storage =
    std::conditional_t<std::is_trivially_copyable_v<T>, pod_array<T>, chunked_array<T>>;

}  // namespace lumara
