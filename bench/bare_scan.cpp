// The least a directory scan can do: a single-threaded readdir + fstatat walk
// summing apparent sizes, as a floor to compare the directory reader with.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    const char* root = argc > 1 ? argv[1] : ".";
    std::vector<int> stack;
    int fd = open(root, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return 1;
    stack.push_back(fd);
    unsigned long long total = 0, entries = 0;
    while (!stack.empty()) {
        int dfd = stack.back();
        stack.pop_back();
        DIR* d = fdopendir(dfd);
        if (!d) {
            close(dfd);
            continue;
        }
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            struct stat st;
            if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            ++entries;
            total += static_cast<unsigned long long>(st.st_size);
            if (S_ISDIR(st.st_mode)) {
                int sub = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY);
                if (sub >= 0) stack.push_back(sub);
            }
        }
        closedir(d);
    }
    std::printf("%llu entries, %llu bytes\n", entries, total);
    return 0;
}
