#include "io/directory_reader.h"

#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "io/directory_listing.h"
#include "io/memory_guard.h"
#include "io/report.h"

namespace lumara {

namespace {

template <class T>
column_of<T>* ensure_column(tree& t, const std::string& name) {
    if (auto* c = t.find_column_of<T>(name)) return c;
    auto* c = new column_of<T>(name, 10, T());
    t.add_column(c);
    return c;
}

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

}  // namespace

int read_directory_tree(const std::string& path, tree& t) {
    directory_columns cols(t);
    const std::string root = path.empty() || path.back() == '/' ? path : path + "/";

    file_status root_status = stat_path(path);
    if (path.empty()) root_status.error = ENOENT;
    cols.name->set(0) = root;
    cols.store(0, root_status, root_status.ok && root_status.is_directory);

    int count = 0;
    MemoryGuard guard;
    std::vector<std::pair<std::string, unsigned>> stack;
    stack.emplace_back(root, 0u);
    DirectoryListing listing;
    directory_entry entry;
    std::string current;
    try {
        while (!stack.empty()) {
            auto [dir, node] = std::move(stack.back());
            stack.pop_back();
            report_line("Reading dir " + printable(dir));
            if (dir.empty() || !listing.open(dir)) {
                report_line("Cannot read directory " + printable(dir) + ": " +
                            std::strerror(dir.empty() ? ENOENT : listing.error()));
                continue;
            }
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
                const unsigned child = t.add_node(node);
                cols.store(child, entry.status, entry.is_directory);
                if (!entry.status.ok)
                    report_line("Cannot read status of " + printable(dir + entry.name) + ": " +
                                std::strerror(entry.status.error));
                if (entry.is_directory) {
                    cols.name->set(child) = entry.name + "/";
                    if (entry.pseudo) {
                        report_line("Not entering " + printable(dir + entry.name) + "/ (" +
                                    entry.pseudo_kind + " pseudo file system)");
                    } else {
                        stack.emplace_back(dir + entry.name + "/", child);
                    }
                } else {
                    cols.name->set(child) = entry.name;
                }
            }
            if (listing.error() != 0)
                report_line("Cannot read all of " + printable(dir) + ": " +
                            std::strerror(listing.error()));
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
    return count;
}

}  // namespace lumara
