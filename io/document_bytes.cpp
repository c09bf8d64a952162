#include "io/document_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace lumara {

document_bytes::~document_bytes() {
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

bool document_bytes::open(const std::string& path) {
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
        inflated_length_ = stated_length();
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

size_t document_bytes::read(char* out, size_t size) {
    if (!compressed_) return copy_into(out, size);
    if (!inflater_.joinable()) return inflate_into(out, size, damage_);
    return take_inflated(out, size);
}

double document_bytes::share() const {
    const auto read = raw_read_.load(std::memory_order_relaxed);
    return file_size_ > 0 ? std::min(1.0, static_cast<double>(read) / file_size_) : 1.0;
}

void document_bytes::drain() {
    if (!compressed_) return;
    std::vector<char> sink(piece);
    while (read(sink.data(), sink.size()) == sink.size()) {
    }
}

// The length a compressed file's last member states it inflates to (its
// last four bytes, modulo 2^32), or 0 when that cannot be right: shorter
// than the file, or more than a document of text inflates to. The whole
// document may be longer (several members, or beyond 4 GiB), never
// shorter, unless bytes that are not compressed data end the file.
uint64_t document_bytes::stated_length() const {
    constexpr uint64_t most_inflated = 64;  // times the compressed size
    unsigned char tail[4];
    if (file_size_ < 18 || ::pread(fd_, tail, sizeof tail, static_cast<off_t>(file_size_ - 4)) !=
                               static_cast<ssize_t>(sizeof tail))
        return 0;
    const uint64_t stated = uint64_t{tail[0]} | uint64_t{tail[1]} << 8 | uint64_t{tail[2]} << 16 |
                            uint64_t{tail[3]} << 24;
    return stated >= file_size_ && stated <= file_size_ * most_inflated ? stated : 0;
}

// Reads raw bytes at `to`: their count, 0 at the end of the file, -1 on
// an error (noted in `damage`).
ssize_t document_bytes::read_raw(unsigned char* to, size_t size, std::string& damage) {
    for (;;) {
        const ssize_t n = ::read(fd_, to, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            damage =
                std::string(compressed_ ? "cannot read the compressed data: " : "cannot read: ") +
                std::strerror(errno);
            return -1;
        }
        raw_read_.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
        return n;
    }
}

// Appends raw bytes after the in_length_ kept; false at the end of the
// file or on an error (then noted in `damage`).
bool document_bytes::fill(std::string& damage) {
    const ssize_t n = read_raw(in_.data() + in_length_, in_.size() - in_length_, damage);
    if (n <= 0) return false;
    in_length_ += static_cast<size_t>(n);
    return true;
}

// A plain file: what the first look kept, then straight from the file.
size_t document_bytes::copy_into(char* out, size_t size) {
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
size_t document_bytes::inflate_into(char* out, size_t size, std::string& damage) {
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
bool document_bytes::next_member(std::string& damage) {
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

// The inflating thread: pieces into the queue until the end, damage or
// the reader's going.
void document_bytes::inflate_ahead() {
    std::string damage;
    for (;;) {
        std::vector<char> bytes;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Once ahead by the most, wait until the reader has taken half:
            // one wake-up for several pieces.
            if (ready_.size() >= pieces_ahead)
                changed_.wait(lock,
                              [this] { return stopping_ || ready_.size() <= pieces_ahead / 2; });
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
size_t document_bytes::take_inflated(char* out, size_t size) {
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

}  // namespace lumara
