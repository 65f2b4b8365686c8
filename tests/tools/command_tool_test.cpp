// tools/command as a program: what it prints and its exit status for text that is not UTF-8.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
    int status = -1;
    std::string output;  // standard output
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << "exit " << outcome.status << ", output \"" << outcome.output << '"';
}

// Runs the tool with `args` and gives its exit status and standard output.
Outcome run_tool(std::vector<std::string> args) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = COMMAND_TOOL;
    std::vector<char*> argv{program.data()};
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    Outcome outcome;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        outcome.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    if (spawned != 0) return outcome;
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

// nlohmann's writer throws on such text; the tool once ended with an uncaught exception.
TEST(CommandTool, AnswersForNamesAndArgumentsThatAreNotUtf8) {
    const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD
    const struct {
        std::vector<std::string> args;
        Outcome expected;
    } cases[] = {
        {{"pro\xFF\xFE"}, {1, "err \"Command pro" + replacement + replacement + " not found\"\n"}},
        {{"\xC3"}, {1, "err \"Command " + replacement + " not found\"\n"}},
        // Not JSON: refused before any command runs.
        {{"open_in_browser", "{\"address\":\"https://\xFF/\"}"}, {2, ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(run_tool(c.args), c.expected) << c.args[0];
}

}  // namespace
