// File system listing for the directory reader: the entries of a directory
// with their names, directory flags, sizes and times, one status call each.
//
// Find-first / find-next style: `open` a directory, call `next` until it
// answers false, then `close` (or let the object go). Paths of any length
// work (deep trees exceed PATH_MAX); symbolic links are reported as what they
// are, never followed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumara {

struct file_status {
    bool ok = false;  // false: the status could not be read (error holds errno)
    int error = 0;
    bool is_directory = false;
    uint64_t size = 0;
    double mtime = 0, atime = 0, ctime = 0;  // seconds since 1970
    unsigned long long device = 0;
};

struct directory_entry {
    std::string name;
    bool is_directory = false;
    file_status status;
    // A directory on a kernel pseudo file system (/proc, /sys, ...): listed,
    // never entered, because its sizes are not disk usage and it may be
    // endless. pseudo_kind names the file system then.
    bool pseudo = false;
    const char* pseudo_kind = "";
};

// One entry of a folder listed in bulk (see listed_folder).
struct listed_entry {
    uint32_t name_offset = 0;  // in listed_folder::names, followed by a '\0'
    uint32_t name_length = 0;
    bool is_directory = false;
    bool pseudo = false;
    const char* pseudo_kind = "";
    file_status status;
};

// The entries of a folder in the order listed, their names one after another
// in one buffer: no allocation per entry.
struct listed_folder {
    std::vector<char> names;
    std::vector<listed_entry> entries;

    std::string_view name(const listed_entry& e) const {
        return {names.data() + e.name_offset, e.name_length};
    }
    const char* c_name(const listed_entry& e) const { return names.data() + e.name_offset; }
    void clear() {
        names.clear();
        entries.clear();
    }
    // Empties it and gives its memory back.
    void discard() {
        std::vector<char>().swap(names);
        std::vector<listed_entry>().swap(entries);
    }
};

// Status of a path (following a final symbolic link, as for a path given by
// the user).
file_status stat_path(const std::string& path);

// Names the kernel pseudo file system the open file descriptor lies on, or
// returns null for an ordinary one.
const char* pseudo_file_system(int fd);

class directory_listing {
  public:
    directory_listing() = default;
    directory_listing(const directory_listing&) = delete;
    directory_listing& operator=(const directory_listing&) = delete;
    ~directory_listing() { close(); }

    // Opens path for listing; false with errno kept in error() on failure.
    bool open(const std::string& path);
    // Opens the folder `name` found in the folder open as `parent_fd`, on
    // the device the listing reported: no path to resolve again, no status
    // to read again.
    bool open_child(int parent_fd, const std::string& name, unsigned long long device);
    // The descriptor of the open folder (-1 when none).
    int fd() const { return fd_; }
    // The next entry other than "." and ".."; false at the end or on error
    // (error() then tells which).
    bool next(directory_entry& entry);
    // Appends to `out` the entries the kernel handed over in one go (a
    // buffer's worth, some thousands of short names), each with its status;
    // false once nothing more was appended because the end was reached or
    // reading failed (error() then tells which).
    bool next_batch(listed_folder& out);
    // Gives up the open folder's descriptor to the caller (who closes it)
    // and ends the listing.
    int release();
    // Leaves out every name beginning with "." (no status is read for them).
    void skip_hidden(bool skip) { skip_hidden_ = skip; }
    void close();

    int error() const { return error_; }
    // The listed directory itself lies on a pseudo file system.
    const char* pseudo() const { return pseudo_; }

  private:
    // The next raw entry other than "." and ".." (and hidden ones when
    // skipped): its name and type as the folder records them.
    bool next_name(const char*& name, size_t& length, unsigned char& type);
    // Reads the status of `name` in the open folder.
    void read_status(const char* name, unsigned char type, file_status& status, bool& is_directory,
                     bool& pseudo, const char*& pseudo_kind) const;

    static constexpr size_t buffer_size = size_t{1} << 16;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    size_t buffered_ = 0, position_ = 0;
    bool at_end_ = false;
    int error_ = 0;
    unsigned long long device_ = 0;
    const char* pseudo_ = nullptr;
    bool skip_hidden_ = false;
};

}  // namespace lumara
