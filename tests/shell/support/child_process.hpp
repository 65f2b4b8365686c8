#pragma once
// A child program with pipes to its stdin and stdout (and optionally stderr), for tests.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvena::testing {

class ChildProcess {
  public:
    struct Options {
        std::vector<std::string> arguments;  // the program first
        // Changes to the inherited environment; a value of std::nullopt removes the variable.
        std::map<std::string, std::optional<std::string>> environment;
        bool capture_stderr = false;
    };

    explicit ChildProcess(const Options& options);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills the child if it still runs.
    ~ChildProcess();

    pid_t pid() const { return pid_; }

    // Writes one line (a line break is added).
    bool write_line(const std::string& line);
    // The next line of stdout, without its line break; no value on timeout or end of output.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout);
    // Everything (else) on stdout until the child closes it.
    std::string read_all_stdout(std::chrono::milliseconds timeout);
    // Everything on stderr until the child closes it (only with capture_stderr).
    std::string read_all_stderr(std::chrono::milliseconds timeout);

    // The exit status (128 + signal for a signal), or no value when it has not ended in time.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // Asks the child to end (SIGTERM), and kills it when it has not ended in time.
    void stop(std::chrono::milliseconds timeout);
    void kill();

  private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    std::string pending_;
    std::optional<int> status_;
};

}  // namespace corvena::testing
