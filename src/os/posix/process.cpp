#include "os/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "os/error_text.hpp"

extern char** environ;

namespace corvena::os {
namespace {

bool is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// A name with a "/" is used as given; a bare name is looked for in the folders of PATH, in order.
// Empty PATH entries (the current folder) are not searched.
std::optional<std::string> find_program(std::string_view program) {
    if (program.empty()) return std::nullopt;
    if (program.find('/') != std::string_view::npos) {
        std::string path(program);
        return is_executable_file(path) ? std::optional(path) : std::nullopt;
    }
    const char* env = std::getenv("PATH");
    std::string_view dirs = env ? env : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        if (!dir.empty()) {
            std::string candidate(dir);
            candidate.push_back('/');
            candidate.append(program);
            if (is_executable_file(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        dirs.remove_prefix(colon + 1);
    }
}

std::vector<char*> make_argv(std::string& path, std::span<const std::string> args,
                             std::vector<std::string>& storage) {
    storage.assign(args.begin(), args.end());
    std::vector<char*> argv;
    argv.push_back(path.data());
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// The number past the highest descriptor this process may have, for marking them one by one
// where the kernel cannot mark a range.
int descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 65536;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
}

// Marks every descriptor above standard error close-on-exec, whoever opened it and however.
// Async-signal-safe, for a child between fork and exec.
void close_on_exec_beyond_standard(int limit) {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    for (int fd = 3; fd < limit; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

std::string_view browser_opener() {
    return "xdg-open";
}

std::expected<void, std::string> start_detached(std::string_view program,
                                                std::span<const std::string> args) {
    auto path = find_program(program);
    if (!path) return std::unexpected(std::string(kProgramNotFound));
    std::vector<std::string> storage;
    auto argv = make_argv(*path, args, storage);

    const int limit = descriptor_limit();
    // The exec's errno comes back through a close-on-exec pipe: end of file means it succeeded.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(last_error_text());

    // Double fork: the intermediate child exits at once and is reaped here, so the program is
    // adopted by init and never becomes our zombie. Only async-signal-safe calls after fork.
    const pid_t child = ::fork();
    if (child < 0) {
        const int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        return std::unexpected(error_text(err));
    }
    if (child == 0) {
        ::close(report[0]);
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::setsid();
            close_on_exec_beyond_standard(limit);
            ::execve(argv[0], argv.data(), environ);
            const int err = errno;
            [[maybe_unused]] auto n = ::write(report[1], &err, sizeof err);
            ::_exit(127);
        }
        if (grandchild < 0) {
            const int err = errno;
            [[maybe_unused]] auto n = ::write(report[1], &err, sizeof err);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof err)) return std::unexpected(error_text(err));
    return {};
}

std::expected<int, std::string> run_and_wait(std::string_view program,
                                             std::span<const std::string> args) {
    auto path = find_program(program);
    if (!path) return std::unexpected(std::string(kProgramNotFound));
    std::vector<std::string> storage;
    auto argv = make_argv(*path, args, storage);
    posix_spawn_file_actions_t actions;
    if (const int rc = ::posix_spawn_file_actions_init(&actions); rc != 0) {
        return std::unexpected(error_text(rc));
    }
    pid_t pid = 0;
    int rc = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (rc == 0) rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return std::unexpected(error_text(rc));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(last_error_text());
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

}  // namespace corvena::os
