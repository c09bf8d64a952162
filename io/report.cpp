#include "io/report.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace lumara {

void report_line(const std::string& text) {
    std::fflush(stderr);
    std::string line = text + "\n";
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(2, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace lumara
