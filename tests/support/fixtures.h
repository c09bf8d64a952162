// Helpers shared by the tests: temporary folders, files and child processes.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

namespace lumara::testing_support {

// A fresh directory under the system's temporary folder, removed (with all
// it holds) when the object goes away.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Path of a name inside the directory.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file (creating the folders on the way) and returns its path.
    std::string write(const std::string& name, const std::string& content) const;
    std::string mkdir(const std::string& name) const;

  private:
    std::string path_;
};

struct RunResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

// Runs argv (argv[0] looked up in PATH) with `cwd` as working directory and
// the given extra environment, waits at most `timeout_s` seconds (killing the
// child after that) and collects both output streams.
RunResult run(const std::vector<std::string>& argv, const std::string& cwd = ".",
              const std::vector<std::string>& env = {}, int timeout_s = 120);

// Runs `body` in a forked child of this test and returns what it returned,
// as the child's exit status; -1 when no child could be made or it did not
// exit normally. `usage`, when given, receives the child's resource use.
int run_in_child(const std::function<int()>& body, rusage* usage = nullptr);
// In such a child: a process running as root becomes the user and group
// "nobody", so that file permissions apply to it. False when it cannot.
bool give_up_privileges();

// The program under test (from the LUMARA_BINARY environment variable).
std::string lumara_binary();

std::string read_file(const std::string& path);

}  // namespace lumara::testing_support
