/*
 * Gives tests scratch folders, child processes and whole-file reading. The core is run, which
 * forks, ties the child's output to two pipes, executes the program and collects both streams
 * until they close; TempDir's destructor uses it to clean up with external commands. run_in_child
 * instead goes on with this process's own code in the fork, where give_up_privileges can drop root
 * without affecting the parent.
 */
#include "tests/support/fixtures.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace lumara::testing_support {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/lumara-test-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
    // mkdtemp creates the folder with mode 0700; a child that has dropped root could not enter it
    // without this.
    chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
    // rm copes with trees deeper than PATH_MAX and with folders a test made
    // unreadable.
    run({"chmod", "-R", "u+rwx", path_}, "/", {}, 60);
    run({"rm", "-rf", path_}, "/", {}, 60);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
    std::string p = path_ + "/" + name;
    // The search starts just past the slash after path_, so for "a/b/c.txt" it creates a, then
    // a/b. Results of mkdir are ignored because a folder may exist already; a real failure shows
    // when the file cannot be written.
    for (size_t slash = p.find('/', path_.size() + 1); slash != std::string::npos;
         slash = p.find('/', slash + 1))
        ::mkdir(p.substr(0, slash).c_str(), 0755);
    std::ofstream out(p, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + p);
    return p;
}

std::string TempDir::mkdir(const std::string& name) const {
    std::string p = path_ + "/" + name;
    for (size_t slash = p.find('/', path_.size() + 1); slash != std::string::npos;
         slash = p.find('/', slash + 1))
        ::mkdir(p.substr(0, slash).c_str(), 0755);
    ::mkdir(p.c_str(), 0755);
    return p;
}

int run_in_child(const std::function<int()>& body, rusage* usage) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    // _exit skips the exit handlers and static destructors inherited from the test program. The
    // parent sees the low 8 bits of the result, so 256 reads as 0.
    if (pid == 0) _exit(body());
    int status = 0;
    rusage ignored{};
    if (wait4(pid, &status, 0, usage ? usage : &ignored) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool give_up_privileges() {
    // The user goes last: after setuid the process may no longer change its groups.
    return geteuid() != 0 ||
           (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0);
}

RunResult run(const std::vector<std::string>& argv, const std::string& cwd,
              const std::vector<std::string>& env, int timeout_s) {
    RunResult result;
    int out_pipe[2], err_pipe[2];
    // Close-on-exec drops the original pipe ends in the program; the copies dup2 makes on 1 and 2
    // stay open.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    for (const std::string& e : env) environment.push_back(e);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        // A process group of its own lets the timeout kill reach the program's children too.
        setpgid(0, 0);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    // While the parent held a write end, read would never report end of file and the loop below
    // would not finish.
    close(out_pipe[1]);
    close(err_pipe[1]);

    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    bool killed = false;
    char buf[65536];
    while (open_count > 0) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (!killed && now.tv_sec - start.tv_sec >= timeout_s) {
            kill(-pid, SIGKILL);
            killed = true;
        }
        // Waking every 200 ms lets the time limit be checked even when the child writes nothing.
        int r = poll(fds, 2, 200);
        if (r < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so the other stream can go on alone.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed at the time limit gives 128 + 9 = 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string lumara_binary() {
    if (const char* b = std::getenv("LUMARA_BINARY")) return b;
    // Run by hand from the build folder: build/tests/<area>/<test> -> build/app/lumara.
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "lumara";
    std::string exe(self, static_cast<size_t>(n));
    std::string dir = exe.substr(0, exe.rfind('/'));
    return dir.substr(0, dir.rfind('/')) + "/../app/lumara";
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace lumara::testing_support
