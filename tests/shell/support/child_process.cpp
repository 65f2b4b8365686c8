/*
 * Starts a program with pipes on its standard streams, talks to it in lines and makes sure that it
 * and its process group end. The constructor forks; reads poll against a deadline, and standard
 * output read past a line is kept in `pending_` for the next read. `status_` is set once the child
 * has been reaped, and from then on wait() returns it while stop() and kill() do nothing. The
 * destructor kills and reaps a child that is still unreaped.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "../../support/wait_for.hpp"

extern char** environ;

namespace corvena::testing {
namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // poll() takes a negative timeout as "wait for ever", so a deadline 5 ms past must give 0, not
    // -5.
    return static_cast<int>(std::max<long long>(0, left.count()));
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// `text` followed by what `fd` gives until it ends or `timeout` passes.
std::string read_to_end(int fd, std::string text, std::chrono::milliseconds timeout) {
    // Without captured stderr the descriptor is -1, which poll() ignores: it would merely sit out
    // the timeout.
    if (fd < 0) return text;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        pollfd watch{fd, POLLIN, 0};
        const int ready = ::poll(&watch, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) continue;
        // A timeout returns what has come so far, so the caller cannot tell it from the end of the
        // stream.
        if (ready <= 0) return text;
        char buffer[65536];
        const auto got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

ChildProcess::ChildProcess(const Options& options) {
    int in[2], out[2], err[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of other programs started later; a write end held
    // there would delay the end of the stream. The copies that dup2 makes in the child do not
    // carry the flag and survive execve.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        (options.capture_stderr && ::pipe2(err, O_CLOEXEC) != 0)) {
        throw std::runtime_error("pipe failed");
    }
    // Environment and argument vectors are built before fork: only async-signal-safe calls after.
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : options.environment) {
        // A name without a value is removed from the inherited environment, which differs from
        // setting it to an empty text.
        if (value) {
            environment[name] = *value;
        } else {
            environment.erase(name);
        }
    }
    std::vector<std::string> env_text;
    for (const auto& [name, value] : environment) env_text.push_back(name + "=" + value);
    std::vector<char*> envp, argv;
    // Pointers are taken only once `env_text` is complete, since growing the vector could move the
    // strings they point into.
    for (auto& text : env_text) envp.push_back(text.data());
    envp.push_back(nullptr);
    auto arguments = options.arguments;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // execve does not search `PATH`, so the first argument must be a path to the program. If it
    // fails, `_exit` leaves with 127 without running the parent's exit handlers or flushing its
    // copied buffers.
    if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        if (options.capture_stderr) ::dup2(err[1], 2);
        ::setpgid(0, 0);  // its own group, so that kill() reaches what it started
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // While the parent held a write end, reading that pipe would never reach its end.
    if (options.capture_stderr) ::close(err[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
    ::signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
    if (!status_) {
        kill();
        wait(std::chrono::seconds(10));
    }
    close_fd(stdin_);
    close_fd(stdout_);
    close_fd(stderr_);
}

bool ChildProcess::write_line(const std::string& line) {
    std::string text = line + "\n";
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const auto written = ::write(stdin_, data, left);
        // A pipe may take only part of the text, hence the loop. With SIGPIPE ignored by the
        // constructor, a child that has gone shows up as an error here instead of killing the
        // tests.
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Looks at the buffer before the pipe: if one read brings `a\nb\nc`, this call returns
        // `a`, the next returns `b` without polling, and `c` waits for its newline or for
        // read_all_stdout().
        if (const auto newline = pending_.find('\n'); newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        pollfd fd{stdout_, POLLIN, 0};
        const int ready = ::poll(&fd, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char buffer[65536];
        const auto got = ::read(stdout_, buffer, sizeof buffer);
        if (got <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string ChildProcess::read_all_stdout(std::chrono::milliseconds timeout) {
    return read_to_end(stdout_, std::exchange(pending_, {}), timeout);
}

std::string ChildProcess::read_all_stderr(std::chrono::milliseconds timeout) {
    return read_to_end(stderr_, {}, timeout);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    const auto ended = wait_for(
        [&] {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
            // Folds both endings into one number as shells do: exit 3 gives 3, death by SIGKILL
            // (9) gives 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        "end of the child process", timeout);
    // On a timeout `status_` stays empty, so the child can still be killed and waited for again.
    if (!ended) return std::nullopt;
    // What it started (the engine's processes) may still be finishing its work, as after any
    // exit; whatever is left after that goes.
    static_cast<void>(wait_for([&] { return ::kill(-pid_, 0) != 0; },
                               "end of the child's process group", std::chrono::seconds(5)));
    ::kill(-pid_, SIGKILL);
    return status_;
}

void ChildProcess::stop(std::chrono::milliseconds timeout) {
    // Once reaped, the process id may be given to an unrelated process, so it must not be
    // signalled.
    if (pid_ <= 0 || status_) return;
    ::kill(pid_, SIGTERM);
    if (!wait(timeout)) {
        kill();
        wait(std::chrono::seconds(10));
    }
}

void ChildProcess::kill() {
    // The minus sign addresses the whole group; with a `pid_` of 0 that would be the tests' own
    // group. This does not reap the child, so callers follow it with wait().
    if (pid_ > 0 && !status_) ::kill(-pid_, SIGKILL);
}

}  // namespace corvena::testing
