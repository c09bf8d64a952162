#include "io/directory_listing.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace lumara {

namespace {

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
            end = path.rfind('/', pos + piece_limit);
            if (end == std::string::npos || end <= pos) {
                ::close(fd);
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        std::string piece = path.substr(pos, end - pos);
        int child = ::openat(fd, piece.c_str(), flags);
        int saved = errno;
        ::close(fd);
        errno = saved;
        fd = child;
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
    if (::fstat(fd, &st) == 0) device_ = st.st_dev;
    pseudo_ = pseudo_file_system(fd);
    dir_ = ::fdopendir(fd);
    if (!dir_) {
        error_ = errno;
        ::close(fd);
        return false;
    }
    return true;
}

bool directory_listing::open_child(int parent_fd, const std::string& name,
                                   unsigned long long device) {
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
    dir_ = ::fdopendir(fd);
    if (!dir_) {
        error_ = errno;
        ::close(fd);
        return false;
    }
    return true;
}

bool directory_listing::next(directory_entry& entry) {
    if (!dir_) return false;
    for (;;) {
        errno = 0;
        dirent* d = ::readdir(dir_);
        if (!d) {
            error_ = errno;
            return false;
        }
        const char* name = d->d_name;
        if (name[0] == '.' && (skip_hidden_ || name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        entry.name = name;
        entry.pseudo = false;
        entry.pseudo_kind = "";
        entry.status = file_status{};
        struct stat st {};
        const int dfd = ::dirfd(dir_);
        if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            fill(entry.status, st);
            entry.is_directory = entry.status.is_directory;
            if (entry.is_directory && static_cast<unsigned long long>(st.st_dev) != device_) {
                // A mount point: look at what is mounted there.
                int sub = ::openat(dfd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0) {
                    if (const char* kind = pseudo_file_system(sub)) {
                        entry.pseudo = true;
                        entry.pseudo_kind = kind;
                    }
                    ::close(sub);
                }
            }
        } else {
            // Vanished (or unreadable) since the listing was taken: keep what
            // the listing itself knows.
            entry.status.error = errno;
            entry.is_directory = d->d_type == DT_DIR;
        }
        if (entry.is_directory && pseudo_) {
            entry.pseudo = true;
            entry.pseudo_kind = pseudo_;
        }
        return true;
    }
}

void directory_listing::close() {
    if (dir_) ::closedir(dir_);
    dir_ = nullptr;
}

}  // namespace lumara
