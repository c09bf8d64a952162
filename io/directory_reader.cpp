#include "io/directory_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "io/columns.h"
#include "io/directory_listing.h"
#include "io/memory_guard.h"
#include "io/report.h"
#include "table/units.h"

namespace lumara {

namespace {

struct directory_columns {
    column_of<std::string>* name;
    column_of<float>* size;
    column_of<float>* type;
    column_of<float>* mtime;
    column_of<float>* atime;
    column_of<float>* ctime;

    explicit directory_columns(tree& t)
        : name(ensure_column<std::string>(t, "name")),
          size(ensure_column<float>(t, "size")),
          type(ensure_column<float>(t, "type")),
          mtime(ensure_column<float>(t, "mtime")),
          atime(ensure_column<float>(t, "atime")),
          ctime(ensure_column<float>(t, "ctime")) {
        name->add_property(meta::type, meta::nominal);
        size->add_property(meta::type, meta::ordinal);
        size->add_property(meta::aggregate, meta::sum);
        size->add_property(meta::unit, meta::bytes);
        type->add_property(meta::type, meta::categorical);
        for (auto* c : {mtime, atime, ctime}) {
            c->add_property(meta::type, meta::ordinal);
            c->add_property(meta::user_type, meta::unix_time);
        }
    }

    void store(unsigned node, const file_status& s, bool is_directory) {
        size->set(node) = s.ok ? static_cast<float>(s.size) : 0.0f;
        type->set(node) = is_directory ? 1.0f : 0.0f;
        if (s.ok) {
            mtime->set(node) = static_cast<float>(s.mtime);
            atime->set(node) = static_cast<float>(s.atime);
            ctime->set(node) = static_cast<float>(s.ctime);
        }
    }

    void invalidate_ranges() {
        for (auto* c : {size, type, mtime, atime, ctime}) c->invalidate_range();
        name->invalidate_range();
    }
};

// An open folder kept for its subfolders still waiting on the work list, so
// that each is opened relative to it instead of by its whole path. Only a
// bounded number stay open; beyond that, paths are used.
class shared_folder {
  public:
    static constexpr int most_open = 256;
    explicit shared_folder(int fd) : fd_(fd) { ++open_count; }
    ~shared_folder() {
        ::close(fd_);
        --open_count;
    }
    shared_folder(const shared_folder&) = delete;
    shared_folder& operator=(const shared_folder&) = delete;
    int fd() const { return fd_; }
    static inline int open_count = 0;

  private:
    int fd_;
};

struct pending_folder {
    std::string path;  // ends with "/"
    unsigned node;
    std::shared_ptr<shared_folder> parent;  // null: open by path
    std::string name;
    unsigned long long device = 0;
};

}  // namespace

int read_directory_tree(const std::string& path, tree& t) {
    directory_columns cols(t);
    const std::string root = path.empty() || path.back() == '/' ? path : path + "/";

    file_status root_status = stat_path(path);
    if (path.empty()) root_status.error = ENOENT;
    cols.name->set(0) = root;
    cols.store(0, root_status, root_status.ok && root_status.is_directory);

    int count = 0;
    load_progress progress;
    MemoryGuard guard;
    std::vector<pending_folder> stack;
    stack.push_back({root, 0u, nullptr, std::string(), 0});
    DirectoryListing listing;
    directory_entry entry;
    try {
        while (!stack.empty()) {
            pending_folder folder = std::move(stack.back());
            stack.pop_back();
            const std::string& dir = folder.path;
            progress.folder(dir);
            const bool opened =
                folder.parent ? listing.open_child(folder.parent->fd(), folder.name, folder.device)
                              : !dir.empty() && listing.open(dir);
            folder.parent.reset();
            if (!opened) {
                const char* reason = std::strerror(dir.empty() ? ENOENT : listing.error());
                report_line("Cannot read directory " + printable(dir) + ": " + reason);
                // The root names the path: nothing else says what was asked.
                t.note_read_error(
                    folder.node, folder.node == 0 ? "cannot read " + printable(path) + ": " + reason
                                                  : std::string("cannot read: ") + reason);
                progress.unreadable();
                continue;
            }
            std::shared_ptr<shared_folder> self;
            bool share_tried = false;
            while (listing.next(entry)) {
                if (entry.name[0] == '.') continue;
                if (guard.due() && guard.exceeded()) {
                    report_line("Stopped reading " + printable(root) + " after " +
                                std::to_string(count) + " entries: memory is running out (" +
                                guard.describe() + ")");
                    stack.clear();
                    break;
                }
                ++count;
                const unsigned child = t.add_node(folder.node);
                cols.store(child, entry.status, entry.is_directory);
                progress.items(1, entry.status.ok ? static_cast<double>(entry.status.size) : 0.0);
                if (!entry.status.ok)
                    report_line("Cannot read status of " + printable(dir + entry.name) + ": " +
                                std::strerror(entry.status.error));
                if (!entry.is_directory) {
                    cols.name->set(child) = entry.name;
                    continue;
                }
                cols.name->set(child) = entry.name + "/";
                if (entry.pseudo) {
                    report_line("Not entering " + printable(dir + entry.name) + "/ (" +
                                entry.pseudo_kind + " pseudo file system)");
                    continue;
                }
                if (!share_tried && entry.status.ok) {
                    share_tried = true;
                    if (shared_folder::open_count < shared_folder::most_open) {
                        int fd = ::fcntl(listing.fd(), F_DUPFD_CLOEXEC, 0);
                        if (fd >= 0) self = std::make_shared<shared_folder>(fd);
                    }
                }
                pending_folder sub{dir + entry.name + "/", child, nullptr, std::string(), 0};
                if (self && entry.status.ok) {
                    sub.parent = self;
                    sub.name = entry.name;
                    sub.device = entry.status.device;
                }
                stack.push_back(std::move(sub));
            }
            if (listing.error() != 0) {
                report_line("Cannot read all of " + printable(dir) + ": " +
                            std::strerror(listing.error()));
                t.note_read_error(
                    folder.node, std::string("cannot read all: ") + std::strerror(listing.error()));
                progress.unreadable();
            }
            listing.close();
        }
    } catch (const std::bad_alloc&) {
        listing.close();
        report_line("Stopped reading " + printable(root) + " after " + std::to_string(count) +
                    " entries: out of memory");
    }
    try {
        t.aggregate_sum(0, *cols.size);
    } catch (const std::bad_alloc&) {
        report_line("Out of memory while summing the sizes of " + printable(root));
    }
    cols.invalidate_ranges();
    progress.finish(cols.size->size() > 0 ? static_cast<double>((*cols.size)[0]) : 0.0);
    return count;
}

}  // namespace lumara
