// Captures what a piece of code writes to standard error or output (file
// descriptor level, so write(2) is caught as well as stdio and iostreams).
#pragma once

#include <functional>
#include <string>

namespace lumara::testing_support {

std::string capture_fd(int fd, const std::function<void()>& body);
inline std::string capture_stderr(const std::function<void()>& body) {
    return capture_fd(2, body);
}
inline std::string capture_stdout(const std::function<void()>& body) {
    return capture_fd(1, body);
}

}  // namespace lumara::testing_support
