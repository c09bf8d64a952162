/*
 * Lists directories on Linux by reading raw entries with getdents64 into one 64 KiB buffer and
 * taking each entry's status relative to the open descriptor. Both open functions reset the object
 * through close; next and next_batch then draw on the same next_name and read_status, so they
 * share one position in the buffer. The device and pseudo file system noted at opening decide
 * later which subfolders are marked as not to be entered. Failures travel as errno values: the
 * free functions leave them in errno or file_status, the class in error_.
 */
#include "io/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace lumara {

namespace {

// The nanoseconds are dropped, so times are whole seconds.
double seconds(const timespec& t) {
    return static_cast<double>(t.tv_sec);
}

void fill(file_status& s, const struct stat& st) {
    s.ok = true;
    s.error = 0;
    s.is_directory = S_ISDIR(st.st_mode);
    s.size = static_cast<uint64_t>(st.st_size);
    s.mtime = seconds(st.st_mtim);
    s.atime = seconds(st.st_atim);
    s.ctime = seconds(st.st_ctim);
    s.device = static_cast<unsigned long long>(st.st_dev);
}

// Opens a directory whatever the length of its path: a path longer than the
// kernel accepts in one call is walked in pieces with openat.
int open_directory(const std::string& path) {
    // Stays below PATH_MAX, which counts the terminating null as well: with 4096, a piece has at
    // most 4000 bytes.
    constexpr size_t piece_limit = PATH_MAX - 96;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (path.size() < piece_limit) return ::open(path.c_str(), flags);
    size_t pos = 0;
    int fd = -1;
    if (path[0] == '/') {
        fd = ::open("/", flags);
        pos = 1;
    } else {
        fd = ::open(".", flags);
    }
    while (fd >= 0 && pos < path.size()) {
        size_t end = path.size();
        if (end - pos > piece_limit) {
            // Cuts at the last slash within reach, so that no name is split. For a 9000-byte
            // absolute path, pos is 1 and the first piece ends at or before offset 4001.
            end = path.rfind('/', pos + piece_limit);
            // No slash beyond pos means that a single name fills the whole piece, so there is
            // nowhere to cut.
            if (end == std::string::npos || end <= pos) {
                ::close(fd);
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        std::string piece = path.substr(pos, end - pos);
        int child = ::openat(fd, piece.c_str(), flags);
        // close may overwrite errno, which the caller reads when openat has failed.
        int saved = errno;
        ::close(fd);
        errno = saved;
        fd = child;
        // Steps over the slash. After the last piece pos is size + 1, which ends the loop; a
        // failed openat ends it through fd being -1.
        pos = end + 1;
    }
    return fd;
}

}  // namespace

file_status stat_path(const std::string& path) {
    file_status s;
    struct stat st {};
    int r = path.size() < PATH_MAX ? ::stat(path.c_str(), &st) : -1;
    if (r != 0 && path.size() >= PATH_MAX) {
        // Too long for stat, so the path is opened piecewise and asked through its descriptor.
        // O_DIRECTORY limits this to directories; any failure to open is reported as ENAMETOOLONG.
        int fd = open_directory(path);
        if (fd >= 0) {
            r = ::fstat(fd, &st);
            ::close(fd);
        } else {
            errno = ENAMETOOLONG;
        }
    }
    if (r == 0)
        fill(s, st);
    else
        s.error = errno;
    return s;
}

const char* pseudo_file_system(int fd) {
    struct statfs fs {};
    // A failed query counts as an ordinary file system.
    if (::fstatfs(fd, &fs) != 0) return nullptr;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case PROC_SUPER_MAGIC:
            return "proc";
        case SYSFS_MAGIC:
            return "sysfs";
        case CGROUP_SUPER_MAGIC:
            return "cgroup";
        case CGROUP2_SUPER_MAGIC:
            return "cgroup2";
        case DEBUGFS_MAGIC:
            return "debugfs";
        case TRACEFS_MAGIC:
            return "tracefs";
        case SECURITYFS_MAGIC:
            return "securityfs";
        case PSTOREFS_MAGIC:
            return "pstore";
        case BPF_FS_MAGIC:
            return "bpf";
        case SELINUX_MAGIC:
            return "selinuxfs";
        case SMACK_MAGIC:
            return "smackfs";
        case EFIVARFS_MAGIC:
            return "efivarfs";
        case BINFMTFS_MAGIC:
            return "binfmt_misc";
        case DEVPTS_SUPER_MAGIC:
            return "devpts";
        case NSFS_MAGIC:
            return "nsfs";
        case AUTOFS_SUPER_MAGIC:
            return "autofs";
        case 0x62656570UL:
            return "configfs";
        case 0x65735543UL:
            return "fusectl";
        case 0x19800202UL:
            return "mqueue";
        default:
            return nullptr;
    }
}

bool directory_listing::open(const std::string& path) {
    close();
    error_ = 0;
    int fd = open_directory(path);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    struct stat st {};
    // read_status compares each subfolder's device with this one to notice mount points.
    if (::fstat(fd, &st) == 0) device_ = st.st_dev;
    pseudo_ = pseudo_file_system(fd);
    fd_ = fd;
    return true;
}

bool directory_listing::open_child(int parent_fd, const std::string& name,
                                   unsigned long long device) {
    // Runs before parent_fd is used, so parent_fd must not be this object's own descriptor.
    close();
    error_ = 0;
    // O_NOFOLLOW: a folder replaced by a link since it was listed is not
    // followed.
    int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    device_ = device;
    pseudo_ = nullptr;  // folders on pseudo file systems are never entered
    fd_ = fd;
    return true;
}

// The name returned points into buffer_ and holds only until a later call refills it, so callers
// copy it first.
bool directory_listing::next_name(const char*& name, size_t& length, unsigned char& type) {
    for (;;) {
        if (position_ >= buffered_) {
            // Once the end or an error is met, further calls keep answering false until the
            // listing is reopened.
            if (at_end_ || fd_ < 0) return false;
            // Read straight into a large buffer: a folder of a few thousand
            // entries takes one call, and the names are used where they lie.
            if (!buffer_) buffer_.reset(new char[buffer_size]);
            const ssize_t n = ::getdents64(fd_, buffer_.get(), buffer_size);
            if (n <= 0) {
                at_end_ = true;
                if (n < 0) error_ = errno;
                return false;
            }
            buffered_ = static_cast<size_t>(n);
            position_ = 0;
        }
        const auto* d = reinterpret_cast<const dirent64*>(buffer_.get() + position_);
        // Records vary in length. Advancing before the filter lets `continue` go on to the next
        // one.
        position_ += d->d_reclen;
        const char* n = d->d_name;
        // "." and ".." are always dropped, ".x" only when hidden names are skipped, and "..." is
        // otherwise kept. n[2] is read only after n[1] proved to be a dot, so the test never
        // passes the terminator.
        if (n[0] == '.' && (skip_hidden_ || n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        name = n;
        length = std::strlen(n);
        type = d->d_type;
        return true;
    }
}

void directory_listing::read_status(const char* name, unsigned char type, file_status& status,
                                    bool& is_directory, bool& pseudo,
                                    const char*& pseudo_kind) const {
    pseudo = false;
    pseudo_kind = "";
    struct stat st {};
    if (::fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        fill(status, st);
        is_directory = status.is_directory;
        if (is_directory && static_cast<unsigned long long>(st.st_dev) != device_) {
            // A mount point: look at what is mounted there.
            int sub = ::openat(fd_, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // When the mount cannot be opened, or its type is not a listed one, the entry stays an
            // ordinary directory.
            if (sub >= 0) {
                if (const char* kind = pseudo_file_system(sub)) {
                    pseudo = true;
                    pseudo_kind = kind;
                }
                ::close(sub);
            }
        }
    } else {
        // Vanished (or unreadable) since the listing was taken: keep what
        // the listing itself knows.
        status.error = errno;
        // A type of DT_UNKNOWN therefore counts as no directory.
        is_directory = type == DT_DIR;
    }
    // Everything below a pseudo file system is marked too, and the listing's own kind replaces one
    // found at a mount point.
    if (is_directory && pseudo_) {
        pseudo = true;
        pseudo_kind = pseudo_;
    }
}

bool directory_listing::next(directory_entry& entry) {
    const char* name = nullptr;
    size_t length = 0;
    unsigned char type = DT_UNKNOWN;
    if (!next_name(name, length, type)) return false;
    entry.name.assign(name, length);
    // A failed status call sets only the error, so values from the previous entry must be cleared
    // here.
    entry.status = file_status{};
    read_status(name, type, entry.status, entry.is_directory, entry.pseudo, entry.pseudo_kind);
    return true;
}

bool directory_listing::next_batch(listed_folder& out) {
    const char* name = nullptr;
    size_t length = 0;
    unsigned char type = DT_UNKNOWN;
    if (!next_name(name, length, type)) return false;
    do {
        // Keeps every offset within 32 bits; the 1 is for the terminating null.
        if (out.names.size() + length + 1 > UINT32_MAX) {
            // Names beyond what a listing records; not met in practice.
            error_ = EOVERFLOW;
            // Marks the listing as ended and the buffer as used up, so the next call answers false
            // as well.
            at_end_ = true;
            position_ = buffered_;
            return false;
        }
        const auto offset = static_cast<uint32_t>(out.names.size());
        // Copies the null too, which c_name relies on. Entries store offsets because growing the
        // vector may move the names.
        out.names.insert(out.names.end(), name, name + length + 1);
        listed_entry& e = out.entries.emplace_back();
        e.name_offset = offset;
        e.name_length = static_cast<uint32_t>(length);
        read_status(name, type, e.status, e.is_directory, e.pseudo, e.pseudo_kind);
    } while (position_ < buffered_ && next_name(name, length, type));
    // If next_name met the end or an error inside the loop, the entries gathered still count;
    // at_end_ and error_ make the next call report it.
    return true;
}

int directory_listing::release() {
    const int fd = fd_;
    // Cleared first, so that close resets the reading state without closing the descriptor handed
    // over.
    fd_ = -1;
    close();
    return fd;
}

// May be called repeatedly. It leaves error_ readable and keeps buffer_ for the next folder.
void directory_listing::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffered_ = position_ = 0;
    at_end_ = false;
}

}  // namespace lumara
