#include "io/directory_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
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

    // Appends the row of an entry to every column (each must hold exactly
    // one row per node so far); on failure the columns keep the rows they
    // had.
    void push(const file_status& s, bool is_directory, std::string_view entry_name) {
        const size_t rows = name->values.size();
        try {
            push(*size, s.ok ? static_cast<float>(s.size) : 0.0f, true);
            push(*type, is_directory ? 1.0f : 0.0f, true);
            push(*mtime, static_cast<float>(s.mtime), s.ok);
            push(*atime, static_cast<float>(s.atime), s.ok);
            push(*ctime, static_cast<float>(s.ctime), s.ok);
            name->values.push_back(entry_name);
            name->defined.push_back(true);
        } catch (const std::bad_alloc&) {
            truncate(rows);
            throw;
        }
    }
    // Every column back to `rows` rows (or fewer when it has fewer).
    void truncate(size_t rows) {
        for (column* c : all())
            if (c->size() > rows || c->defined.size() > rows) c->resize(std::min(rows, c->size()));
    }
    // Makes every column hold exactly `rows` rows, the rows added undefined.
    void fit(size_t rows) {
        for (column* c : all())
            if (c->size() != rows || c->defined.size() != rows) c->resize(rows);
    }
    std::array<column*, 6> all() const { return {name, size, type, mtime, atime, ctime}; }

    void store(unsigned node, const file_status& s, bool is_directory) {
        size->set(node) = s.ok ? static_cast<float>(s.size) : 0.0f;
        type->set(node) = is_directory ? 1.0f : 0.0f;
        if (s.ok) {
            mtime->set(node) = static_cast<float>(s.mtime);
            atime->set(node) = static_cast<float>(s.atime);
            ctime->set(node) = static_cast<float>(s.ctime);
        }
    }

    static void push(column_of<float>& c, float value, bool defined) {
        c.values.push_back(defined ? value : c.default_value);
        c.defined.push_back(defined);
    }

    void invalidate_ranges() {
        for (auto* c : {size, type, mtime, atime, ctime}) c->invalidate_range();
        name->invalidate_range();
    }
};

// An open folder kept for its subfolders still waiting to be listed, so
// that each is opened relative to it instead of by its whole path. Only a
// bounded number stay open; beyond that, paths are used. The listing hands
// its descriptor over once it is done (-1 until then, or when it could not).
class shared_folder {
  public:
    static constexpr int most_open = 256;
    shared_folder() { ++open_count; }
    ~shared_folder() {
        if (fd_ >= 0) ::close(fd_);
        --open_count;
    }
    shared_folder(const shared_folder&) = delete;
    shared_folder& operator=(const shared_folder&) = delete;
    int fd() const { return fd_; }
    void adopt(int fd) { fd_ = fd; }
    static inline std::atomic<int> open_count = 0;

  private:
    int fd_ = -1;
};

// Where a folder is opened from.
struct folder_place {
    std::string path;                       // ends with "/"
    std::shared_ptr<shared_folder> parent;  // null: open by path
    std::string name;
    unsigned long long device = 0;
};

bool open_folder(directory_listing& listing, folder_place& folder) {
    const bool opened = folder.parent && folder.parent->fd() >= 0
                            ? listing.open_child(folder.parent->fd(), folder.name, folder.device)
                            : !folder.path.empty() && listing.open(folder.path);
    folder.parent.reset();
    return opened;
}

// Places the subfolders found in one open folder: relative to it while few
// folders are kept open, else by path.
class subfolder_placer {
  public:
    folder_place place(const std::string& dir, std::string_view name, const file_status& status) {
        if (!tried_ && status.ok) {
            tried_ = true;
            if (shared_folder::open_count < shared_folder::most_open)
                self_ = std::make_shared<shared_folder>();
        }
        folder_place sub{dir, nullptr, std::string(), 0};
        sub.path.append(name).push_back('/');
        if (self_ && status.ok) {
            sub.parent = self_;
            sub.name = name;
            sub.device = status.device;
        }
        return sub;
    }
    // The folder is listed: its descriptor stays open for the subfolders
    // placed relative to it, or is closed when there are none.
    void done(directory_listing& listing) {
        if (self_)
            self_->adopt(listing.release());
        else
            listing.close();
    }

  private:
    std::shared_ptr<shared_folder> self_;
    bool tried_ = false;
};

bool to_enter(const listed_entry& entry) {
    return entry.is_directory && !entry.pseudo;
}

// The lines of a scan for standard error, in their order, written many at
// a time rather than one write each: a scan of many small folders otherwise
// spends a good share of its time on writes. What is held is written once
// enough has gathered or a tenth of a second after the first line held, and
// when the scan ends, so nothing waits long. A status line on a terminal
// (report.h) is drawn over by each line: then every line goes out at once.
class held_lines {
  public:
    explicit held_lines(bool hold) : hold_(hold) {}
    ~held_lines() {
        try {
            flush();
        } catch (const std::bad_alloc&) {
            // Lost with the memory; the scan's own messages said why.
        }
    }
    held_lines(const held_lines&) = delete;
    held_lines& operator=(const held_lines&) = delete;

    void add(std::string_view first, std::string_view second = {}) {
        if (!hold_) {
            report_line(std::string(first).append(second));
            return;
        }
        if (text_.empty()) since_ = std::chrono::steady_clock::now();
        text_.append(first).append(second).push_back('\n');
        if (text_.size() >= most_held ||
            std::chrono::steady_clock::now() - since_ >= std::chrono::milliseconds(100))
            flush();
    }

    void flush() {
        if (text_.empty()) return;
        text_.pop_back();  // report_line ends the text with the last newline
        report_line(text_);
        text_.clear();
    }

  private:
    static constexpr size_t most_held = size_t{1} << 16;
    bool hold_;
    std::string text_;
    std::chrono::steady_clock::time_point since_;
};

// Makes the tree from the entries in the order of the walk, with the
// progress and the messages.
class tree_builder {
  public:
    tree_builder(const std::string& path, tree& t)
        : t_(t),
          cols_(t),
          path_(path),
          root_(path.empty() || path.back() == '/' ? path : path + "/"),
          lines_(get_progress_style() != progress_style::status_line) {
        file_status root_status = stat_path(path);
        if (path.empty()) root_status.error = ENOENT;
        cols_.name->set(0) = root_;
        cols_.store(0, root_status, root_status.ok && root_status.is_directory);
        // Rows are appended to the link columns and to the scan's own below,
        // the other columns grown once at the end. Room for a scan of some
        // size is taken at once, so that the arrays do not move (and copy
        // themselves) as they double: pages untouched cost nothing.
        try {
            std::vector<column*> grown = {&t_.child, &t_.next, &t_.last, &t_.parent};
            for (column* c : cols_.all()) grown.push_back(c);
            for (column* c : grown)
                if (c->capacity() < reserved_rows) c->reserve(reserved_rows);
        } catch (const std::bad_alloc&) {
            // Grown as needed instead.
        }
        cols_.fit(t_.node_count());
    }

    const std::string& root() const { return root_; }
    const memory_guard& guard() const { return guard_; }

    void folder(const std::string& dir) {
        if (const std::string line = progress_.folder(dir); !line.empty()) lines_.add(line);
    }

    void unreadable(unsigned node, const std::string& dir, int error) {
        const char* reason = std::strerror(dir.empty() ? ENOENT : error);
        lines_.add("Cannot read directory " + printable(dir) + ": ", reason);
        // The root names the path: nothing else says what was asked.
        t_.note_read_error(node, node == 0 ? "cannot read " + printable(path_) + ": " + reason
                                           : std::string("cannot read: ") + reason);
        progress_.unreadable();
    }

    // Adds an entry of the folder `dir` at `node` and returns its node, or
    // 0 when the walk must stop for lack of memory.
    unsigned add(unsigned node, const std::string& dir, const listed_folder& folder,
                 const listed_entry& entry) {
        if (guard_.due() && guard_.exceeded()) {
            out_of_room();
            return 0;
        }
        const std::string_view name = folder.name(entry);
        std::string_view shown = name;
        if (entry.is_directory) {
            folder_name_.assign(name).push_back('/');
            shown = folder_name_;
        }
        // Counted once added: an allocation that fails here is no entry.
        const size_t rows = t_.node_count();
        cols_.push(entry.status, entry.is_directory, shown);
        unsigned child = 0;
        try {
            child = t_.append_child(node);
        } catch (const std::bad_alloc&) {
            cols_.truncate(rows);
            for (column_of<unsigned>* c : {&t_.child, &t_.next, &t_.last, &t_.parent})
                if (c->size() > rows || c->defined.size() > rows) c->resize(rows);
            throw;
        }
        ++count_;
        progress_.items(1, entry.status.ok ? static_cast<double>(entry.status.size) : 0.0);
        if (!entry.status.ok)
            lines_.add("Cannot read status of " + printable(std::string(dir).append(name)) + ": ",
                       std::strerror(entry.status.error));
        if (!entry.is_directory) return child;
        if (entry.pseudo)
            lines_.add("Not entering " + printable(dir + folder_name_) + " (" + entry.pseudo_kind +
                       " pseudo file system)");
        return child;
    }

    void out_of_room() {
        lines_.add("Stopped reading " + printable(root_) + " after " + std::to_string(count_) +
                   " entries: memory is running out (" + guard_.describe() + ")");
    }

    void incomplete(unsigned node, const std::string& dir, int error) {
        lines_.add("Cannot read all of " + printable(dir) + ": ", std::strerror(error));
        t_.note_read_error(node, std::string("cannot read all: ") + std::strerror(error));
        progress_.unreadable();
    }

    void out_of_memory() {
        lines_.add("Stopped reading " + printable(root_) + " after " + std::to_string(count_) +
                   " entries: out of memory");
    }

    int finish() {
        try {
            t_.grow_columns();
            t_.parent.invalidate_range();
        } catch (const std::bad_alloc&) {
            out_of_memory();
        }
        try {
            t_.aggregate_sum(0, *cols_.size);
        } catch (const std::bad_alloc&) {
            lines_.add("Out of memory while summing the sizes of " + printable(root_));
        }
        lines_.flush();
        cols_.invalidate_ranges();
        progress_.finish(cols_.size->size() > 0 ? static_cast<double>((*cols_.size)[0]) : 0.0);
        return count_;
    }

  private:
    tree& t_;
    directory_columns cols_;
    std::string path_, root_;
    static constexpr size_t reserved_rows = size_t{1} << 18;
    std::string folder_name_;  // a folder's name with its "/", reused
    int count_ = 0;
    held_lines lines_;
    load_progress progress_;
    memory_guard guard_;
};

// One folder of the walk: where it is, then, once listed, its entries and
// the folders among them to enter.
struct folder_job {
    folder_place place;
    enum class state { waiting, listing, listed } now = state::waiting;
    bool opened = false;
    int error = 0;           // of opening, or of reading the entries
    bool cut_short = false;  // memory ran out while listing
    bool out_of_memory = false;
    listed_folder listed;
    std::vector<std::shared_ptr<folder_job>> subfolders;  // of to_enter entries, in order

    folder_job() = default;
    folder_job(const folder_job&) = delete;
    folder_job& operator=(const folder_job&) = delete;
    // Jobs listed ahead down a deep chain hold each other: they are let go
    // one after another, not by nested destructors.
    ~folder_job() {
        std::vector<std::shared_ptr<folder_job>> held = std::move(subfolders);
        while (!held.empty()) {
            std::shared_ptr<folder_job> job = std::move(held.back());
            held.pop_back();
            if (job.use_count() != 1) continue;
            try {
                held.reserve(held.size() + job->subfolders.size());
            } catch (const std::bad_alloc&) {
                continue;  // let go the usual way
            }
            for (auto& sub : job->subfolders) held.push_back(std::move(sub));
            job->subfolders.clear();
        }
    }

    // Lists the folder (no lock held), a batch of entries at a time.
    void list(directory_listing& listing, memory_guard& guard, const std::atomic<bool>& stopping) {
        try {
            const std::string& dir = place.path;
            opened = open_folder(listing, place);
            if (!opened) {
                error = dir.empty() ? ENOENT : listing.error();
                return;
            }
            subfolder_placer placer;
            size_t seen = 0;
            while (!cut_short && listing.next_batch(listed)) {
                for (; seen < listed.entries.size(); ++seen) {
                    const listed_entry& entry = listed.entries[seen];
                    if (guard.due() && guard.exceeded()) cut_short = true;
                    if (to_enter(entry)) {
                        auto sub = std::make_shared<folder_job>();
                        sub->place = placer.place(dir, listed.name(entry), entry.status);
                        subfolders.push_back(std::move(sub));
                    }
                }
                if (stopping.load(std::memory_order_relaxed)) cut_short = true;
            }
            if (!cut_short) error = listing.error();
            placer.done(listing);
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
            listed.discard();
            std::vector<std::shared_ptr<folder_job>>().swap(subfolders);
        }
        listing.close();
    }
};

// The threads that list folders ahead of the walk, nearest to it first, and
// the walk itself, which lists what none has taken and, while the folder
// it needs is being listed elsewhere, the next one waiting. The folders are
// taken from a stack that grows as the walk's own does, so the folder
// listed next is usually the one the walk reaches next; the entries listed
// but not yet taken by the walk are bounded. The threads touch no
// collected memory: the walk alone makes the tree.
class listing_crew {
  public:
    // Entries listed ahead of the walk, at most (a single folder may pass it).
    static constexpr size_t most_ahead = size_t{1} << 18;

    // `helpers` threads besides the walk (none: the walk lists every folder
    // as it reaches it).
    listing_crew(unsigned helpers, const memory_guard& guard) : guard_(guard) {
        listing_.skip_hidden(true);
        spare_.reserve(most_spare);
        try {
            for (unsigned i = 0; i < helpers; ++i) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer threads: the walk lists what none has taken.
        }
    }
    ~listing_crew() { stop(); }
    listing_crew(const listing_crew&) = delete;
    listing_crew& operator=(const listing_crew&) = delete;

    void add(const std::shared_ptr<folder_job>& job) {
        if (threads_.empty()) return;
        std::lock_guard<std::mutex> lock(mutex_);
        stack_.push_back(job);
        more_work_.notify_one();
    }

    // Returns once the job is listed: lists it here when no thread has
    // taken it yet, and the next folders waiting while another thread
    // lists it.
    void await(folder_job& job) {
        if (threads_.empty()) {
            lend_spare(job);
            job.list(listing_, guard_, stopping_);
            job.now = folder_job::state::listed;
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        while (job.now != folder_job::state::listed) {
            std::shared_ptr<folder_job> other;
            folder_job* next = &job;
            if (job.now != folder_job::state::waiting) {
                other = take();
                if (!other) {
                    listed_.wait(lock);
                    continue;
                }
                next = other.get();
            }
            next->now = folder_job::state::listing;
            lend_spare(*next);
            lock.unlock();
            next->list(listing_, guard_, stopping_);
            lock.lock();
            finished(*next);
        }
    }

    // The walk has taken the job's entries: they are let go.
    void taken(folder_job& job) {
        const size_t count = job.listed.entries.size();
        std::vector<std::shared_ptr<folder_job>>().swap(job.subfolders);
        if (threads_.empty()) {
            keep_spare(job.listed);
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        keep_spare(job.listed);
        const bool was_full = ahead_ >= most_ahead;
        ahead_ -= count;
        if (was_full && ahead_ < most_ahead) more_work_.notify_all();
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            stack_.clear();
            more_work_.notify_all();
        }
        for (auto& thread : threads_) thread.join();
        threads_.clear();
    }

  private:
    // Listings the walk is done with are kept, emptied, for the folders
    // listed next: their arrays are already of a folder's size, so listing
    // takes no allocation, copy or fresh page for most folders. The largest
    // are given back.
    static constexpr size_t most_spare = 16;
    static constexpr size_t largest_spare = size_t{1} << 20;  // bytes

    // With the lock held (or no helpers): a spare listing for a job about
    // to be listed.
    void lend_spare(folder_job& job) {
        if (spare_.empty()) return;
        job.listed = std::move(spare_.back());
        spare_.pop_back();
    }
    // With the lock held (or no helpers).
    void keep_spare(listed_folder& listed) {
        const size_t bytes =
            listed.entries.capacity() * sizeof(listed_entry) + listed.names.capacity();
        if (spare_.size() < most_spare && bytes <= largest_spare) {
            listed.clear();
            spare_.push_back(std::move(listed));
        }
        listed.discard();
    }

    // With the lock held: the nearest folder no thread has taken, within
    // the bound on entries ahead (null when none).
    std::shared_ptr<folder_job> take() {
        while (!stack_.empty() && ahead_ < most_ahead) {
            std::shared_ptr<folder_job> job = std::move(stack_.back());
            stack_.pop_back();
            if (job->now == folder_job::state::waiting) return job;
        }
        return nullptr;
    }

    void work() {
        directory_listing listing;
        listing.skip_hidden(true);
        memory_guard guard = guard_;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            more_work_.wait(
                lock, [this] { return stopping_ || (!stack_.empty() && ahead_ < most_ahead); });
            if (stopping_) return;
            std::shared_ptr<folder_job> job = take();
            if (!job) continue;
            job->now = folder_job::state::listing;
            lend_spare(*job);
            lock.unlock();
            job->list(listing, guard, stopping_);
            lock.lock();
            finished(*job);
        }
    }

    // With the lock held.
    void finished(folder_job& job) {
        job.now = folder_job::state::listed;
        ahead_ += job.listed.entries.size();
        if (!stopping_ && !job.subfolders.empty()) {
            try {
                // The last subfolder found is the walk's next folder.
                stack_.insert(stack_.end(), job.subfolders.begin(), job.subfolders.end());
                more_work_.notify_all();
            } catch (const std::bad_alloc&) {
                // Not taken ahead: the walk lists them as it reaches them.
            }
        }
        listed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable more_work_, listed_;
    std::vector<std::shared_ptr<folder_job>> stack_;
    std::vector<listed_folder> spare_;  // of capacity most_spare
    size_t ahead_ = 0;
    std::atomic<bool> stopping_ = false;
    std::vector<std::thread> threads_;
    memory_guard guard_;
    directory_listing listing_;  // the walk's own
};

// The walk, with the folders listed by `threads` threads in all (the walk's
// among them): whatever their number, the same order, tree and messages.
void walk(tree_builder& builder, unsigned threads) {
    struct pending_folder {
        std::shared_ptr<folder_job> job;
        unsigned node;
    };
    try {
        listing_crew crew(threads - 1, builder.guard());
        std::vector<pending_folder> stack;
        auto root = std::make_shared<folder_job>();
        root->place.path = builder.root();
        crew.add(root);
        stack.push_back({std::move(root), 0u});
        while (!stack.empty()) {
            pending_folder folder = std::move(stack.back());
            stack.pop_back();
            folder_job& job = *folder.job;
            const std::string& dir = job.place.path;
            builder.folder(dir);
            crew.await(job);
            if (job.out_of_memory) throw std::bad_alloc();
            if (!job.opened) {
                builder.unreadable(folder.node, dir, job.error);
                continue;
            }
            bool stopped = false;
            size_t next_subfolder = 0;
            for (const listed_entry& entry : job.listed.entries) {
                const unsigned child = builder.add(folder.node, dir, job.listed, entry);
                if (child == 0) {
                    stopped = true;
                    break;
                }
                if (to_enter(entry)) stack.push_back({job.subfolders[next_subfolder++], child});
            }
            if (!stopped && job.cut_short) {
                builder.out_of_room();
                stopped = true;
            }
            if (stopped) break;
            if (job.error != 0) builder.incomplete(folder.node, dir, job.error);
            crew.taken(job);
        }
    } catch (const std::bad_alloc&) {
        builder.out_of_memory();
    }
}

}  // namespace

unsigned scan_threads() {
    if (const char* text = std::getenv("LUMARA_SCAN_THREADS"); text && *text) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (*end == 0 && n > 0) return static_cast<unsigned>(std::min(n, 256L));
    }
    return std::max(2u, std::thread::hardware_concurrency());
}

int read_directory_tree(const std::string& path, tree& t) {
    return read_directory_tree(path, t, scan_threads());
}

int read_directory_tree(const std::string& path, tree& t, unsigned threads) {
    tree_builder builder(path, t);
    walk(builder, std::max(threads, 1u));
    return builder.finish();
}

}  // namespace lumara
