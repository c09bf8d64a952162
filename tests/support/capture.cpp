/*
 * Points a descriptor at an unnamed temporary file while the callback runs, then restores it and
 * returns the file's contents. A file, unlike a pipe, needs no reader while the callback writes.
 */
#include "tests/support/capture.h"

#include <stdio.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "tests/support/fixtures.h"

namespace lumara::testing_support {

std::string capture_fd(int fd, const std::function<void()>& body) {
    // Text buffered earlier must leave for the real descriptor now, or it would turn up in the
    // capture.
    std::fflush(nullptr);
    std::cout.flush();
    std::cerr.flush();
    FILE* tmp = std::tmpfile();
    if (!tmp) throw std::runtime_error("tmpfile failed");
    int saved = dup(fd);
    dup2(fileno(tmp), fd);
    try {
        body();
    } catch (...) {
        std::fflush(nullptr);
        std::cout.flush();
        dup2(saved, fd);
        close(saved);
        std::fclose(tmp);
        throw;
    }
    std::fflush(nullptr);
    std::cout.flush();
    std::cerr.flush();
    dup2(saved, fd);
    close(saved);
    std::string out;
    std::rewind(tmp);
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) out.append(buf, n);
    std::fclose(tmp);
    return out;
}

}  // namespace lumara::testing_support
