// The least a directory scan can do: a readdir + fstatat walk summing
// apparent sizes, as a floor to compare the directory reader with.
//
//     bare_scan [--threads N] ROOT
//
// With one thread (the default) a plain depth-first walk; with N threads
// the same walk with the open folders on one shared stack, each thread
// taking the next one as it is done, as the most two cores can give.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct totals {
    unsigned long long bytes = 0, entries = 0;
};

// Lists the open folder dfd (and closes it); the folders found in it are
// opened and handed to `found`.
template <class Found>
void list_folder(int dfd, totals& sum, Found&& found) {
    DIR* d = fdopendir(dfd);
    if (!d) {
        close(dfd);
        return;
    }
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        ++sum.entries;
        sum.bytes += static_cast<unsigned long long>(st.st_size);
        if (S_ISDIR(st.st_mode)) {
            int sub = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY);
            if (sub >= 0) found(sub);
        }
    }
    closedir(d);
}

totals walk_alone(int root) {
    totals sum;
    std::vector<int> stack{root};
    while (!stack.empty()) {
        const int dfd = stack.back();
        stack.pop_back();
        list_folder(dfd, sum, [&](int sub) { stack.push_back(sub); });
    }
    return sum;
}

totals walk_together(int root, unsigned threads) {
    std::mutex mutex;
    std::condition_variable more;
    std::vector<int> stack{root};
    unsigned busy = 0;
    totals all;
    auto work = [&] {
        totals sum;
        std::vector<int> found;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            more.wait(lock, [&] { return !stack.empty() || busy == 0; });
            if (stack.empty()) break;
            const int dfd = stack.back();
            stack.pop_back();
            ++busy;
            lock.unlock();
            list_folder(dfd, sum, [&](int sub) { found.push_back(sub); });
            lock.lock();
            --busy;
            stack.insert(stack.end(), found.begin(), found.end());
            found.clear();
            more.notify_all();
        }
        all.bytes += sum.bytes;
        all.entries += sum.entries;
    };
    std::vector<std::thread> crew;
    for (unsigned i = 1; i < threads; ++i) crew.emplace_back(work);
    work();
    for (auto& t : crew) t.join();
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned threads = 1;
    const char* root = ".";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else
            root = argv[i];
    }
    const int fd = open(root, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return 1;
    const totals sum = threads > 1 ? walk_together(fd, threads) : walk_alone(fd);
    std::printf("%llu entries, %llu bytes\n", sum.entries, sum.bytes);
    return 0;
}
