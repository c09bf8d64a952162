#pragma once

#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumara {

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
    ~document_bytes();

    // False when path is not a regular file or cannot be opened. Nothing
    // else is opened: a named pipe would wait for a writer, a device might
    // act on being opened.
    bool open(const std::string& path);

    // Fills `out` with up to `size` bytes of the document; fewer only at the
    // end of the document or where reading stopped (damage() then says why).
    size_t read(char* out, size_t size);

    // Why the bytes ended early ("cannot read the compressed data: ..."),
    // empty when they did not.
    const std::string& damage() const { return damage_; }

    // The share of the file read so far.
    double share() const;

    // The length of the document in bytes as far as known beforehand: a
    // plain file's size, what a compressed file states it inflates to, or 0.
    uint64_t known_length() const { return compressed_ ? inflated_length_ : file_size_; }

    // Reads on to the end of a compressed file, to find damage that the
    // parser met first as garbage.
    void drain();

  private:
    struct inflated_piece {
        std::vector<char> bytes;
        size_t length = 0;
    };

    uint64_t stated_length() const;
    ssize_t read_raw(unsigned char* to, size_t size, std::string& damage);
    bool fill(std::string& damage);
    bool fill() { return fill(damage_); }
    size_t copy_into(char* out, size_t size);
    size_t inflate_into(char* out, size_t size, std::string& damage);
    bool next_member(std::string& damage);
    void inflate_ahead();
    size_t take_inflated(char* out, size_t size);

    int fd_ = -1;
    uint64_t file_size_ = 0, inflated_length_ = 0;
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

}  // namespace lumara
