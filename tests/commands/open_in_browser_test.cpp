#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "commands/command_frame.hpp"
#include "os/process.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A PATH holding only a fake browser opener that appends its arguments, one call per line.
class OpenInBrowser : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("open-in-browser-" + std::to_string(::getpid()));
        // Process numbers are reused, so an earlier run that broke off may have left a folder with
        // this name.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bin");
        record_ = dir_ / "calls.txt";
        // Copied before PATH is replaced; getenv may return null, which must not reach
        // std::string.
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (dir_ / "bin").c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        fs::remove_all(dir_);
    }

    void install_fake_opener() {
        const auto path = dir_ / "bin" / "xdg-open";
        // printf repeats its format for each argument, so a call with one address writes
        // "1|address|" and a line end. The leading count would reveal an address split in two.
        // printf and echo are shell built-ins and need no PATH.
        std::ofstream(path) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> '" << record_.string()
                            << "'\necho >> '" << record_.string() << "'\n";
        fs::permissions(path, fs::perms::owner_all);
    }

    // An opener that records its open descriptors as `ls -l` shows them, then a line "end".
    void install_descriptor_listing_opener() {
        const auto path = dir_ / "bin" / "xdg-open";
        // The listing is written under another name and then moved, so a reader sees either no
        // record or a complete one. ls and mv are given with full paths because PATH holds only
        // the fake opener.
        std::ofstream(path) << "#!/bin/sh\n/bin/ls -l /proc/self/fd > '" << record_.string()
                            << ".part'\necho end >> '" << record_.string() << ".part'\n/bin/mv '"
                            << record_.string() << ".part' '" << record_.string() << "'\n";
        fs::permissions(path, fs::perms::owner_all);
    }

    // Waits for at least that many finished lines, trying 200 times at 25 ms, about five seconds.
    // Counting line ends keeps a half-written last line from passing, and a record that does not
    // exist yet reads as empty.
    std::string recorded_after_calls(size_t lines) {
        for (int i = 0; i < 200; ++i) {
            std::ifstream in(record_);
            std::stringstream text;
            text << in.rdbuf();
            const auto s = text.str();
            if (static_cast<size_t>(std::count(s.begin(), s.end(), '\n')) >= lines) return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return "(timed out)";
    }

    // Hides the system call of the same name inside the fixture, which is why the descriptor test
    // writes ::open.
    static std::pair<bool, std::string> open(const json& body) {
        corvena::CommandCall call{.command = "open_in_browser", .body = body};
        std::pair<bool, std::string> answer;
        corvena::CommandReply reply([&](bool ok, std::string text) { answer = {ok, text}; });
        EXPECT_TRUE(corvena::handle_command(call, reply));
        return answer;
    }

    fs::path dir_, record_;
    std::string old_path_;
};

TEST_F(OpenInBrowser, StartsTheOpenerWithTheNormalisedAddressAndLeavesNoZombie) {
    install_fake_opener();
    // Outer spaces go, the scheme becomes lower case, port 443 is dropped as the default for
    // https, and the inner space becomes %20.
    EXPECT_EQ(open({{"address", "  HTTPS://192.168.1.10:443/a b  "}}),
              std::pair(true, std::string("null")));
    EXPECT_EQ(recorded_after_calls(1), "1|https://192.168.1.10/a%20b|\n");
    EXPECT_EQ(open({{"address", "HTTP://192.168.1.10"}}), std::pair(true, std::string("null")));
    EXPECT_EQ(recorded_after_calls(2), "1|https://192.168.1.10/a%20b|\n1|http://192.168.1.10/|\n");
    // The opener was started by a child that has already been reaped: nothing left to wait for.
    errno = 0;
    // With -1 and ECHILD there is no child at all. A result of 0 would mean one still running, and
    // a process number one that had ended unreaped.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// Descriptors that this process opened, with or without close-on-exec, stay here.
TEST_F(OpenInBrowser, TheOpenerInheritsNoDescriptorBeyondTheStandardThree) {
    install_descriptor_listing_opener();
    const int null = ::open("/dev/null", O_RDONLY);
    // F_DUPFD takes the lowest free number from 3 upwards and leaves close-on-exec off, so this
    // descriptor would reach the opener unless the command closes it.
    const int inheritable = ::fcntl(null, F_DUPFD, 3);
    ASSERT_GE(inheritable, 3);
    // The standard three that this process has (the opener's output goes to the record).
    std::vector<std::string> standard;
    for (int fd = 0; fd < 3; ++fd) {
        // Descriptor 1 always counts, because the script redirects its own output; the others
        // count only if this process has them open.
        if (fd == 1 || ::fcntl(fd, F_GETFD) != -1) standard.push_back(std::to_string(fd));
    }
    EXPECT_EQ(open({{"address", "https://192.168.1.10/"}}), std::pair(true, std::string("null")));
    ::close(inheritable);
    ::close(null);

    const std::string listing = recorded_after_calls(1);
    ASSERT_TRUE(listing.ends_with("end\n")) << listing;
    std::istringstream lines(listing);
    std::vector<std::string> descriptors;
    for (std::string line; std::getline(lines, line);) {
        // "lr-x------ 1 user group 64 date 0 -> /dev/null"
        const auto arrow = line.find(" -> ");
        // Drops the lines that are no links, such as the total and the closing "end".
        if (arrow == std::string::npos) continue;
        // ls's own view of the folder it lists is no inherited descriptor.
        if (line.substr(arrow + 4).ends_with("/fd")) continue;
        // Searches back from just before the arrow for the space in front of the number: in "00:00
        // 0 -> /dev/null" that leaves "0". ls sorts by name, so the result is in the same order as
        // the expected list.
        const auto name_start = line.rfind(' ', arrow - 1) + 1;
        descriptors.push_back(line.substr(name_start, arrow - name_start));
    }
    EXPECT_EQ(descriptors, standard) << listing;
}

TEST_F(OpenInBrowser, RefusesWhatIsNotAWebAddressWithoutStartingAnything) {
    install_fake_opener();
    // Text that does not parse as an address and a parsed address with another scheme get
    // different messages. "server:8080" falls in the second group because "server" reads as its
    // scheme; port 99999 fails to parse, being above 65535.
    const std::pair<const char*, const char*> cases[] = {
        {"192.168.1.10/login", "Not a web address."},
        {"", "Not a web address."},
        {"http://", "Not a web address."},
        {"https://exa mple.org/", "Not a web address."},
        {"http://host:99999/", "Not a web address."},
        {"ftp://192.168.1.10/", "Only web addresses."},
        {"file:///C:/Windows", "Only web addresses."},
        {"server:8080", "Only web addresses."},
        {"javascript:alert(1)", "Only web addresses."},
    };
    for (const auto& [address, text] : cases) {
        EXPECT_EQ(open({{"address", address}}), std::pair(false, json(text).dump())) << address;
    }
    EXPECT_EQ(open(json::object()),
              std::pair(false, json("invalid args `address` for command `open_in_browser`: command "
                                    "open_in_browser missing required key address")
                                   .dump()));
    EXPECT_EQ(open({{"address", 5}}),
              std::pair(false, json("invalid args `address` for command `open_in_browser`: "
                                    "invalid type: integer `5`, expected a string")
                                   .dump()));
    // An opener started by mistake would run on its own and write late, so the check for a missing
    // record allows it some time.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(record_));
}

TEST_F(OpenInBrowser, ReportsAMissingOrUnstartableOpener) {
    EXPECT_EQ(open({{"address", "https://example.org/"}}),
              std::pair(false, json(corvena::os::kProgramNotFound).dump()));
    // Present and executable, but not a program the system can run.
    const auto path = dir_ / "bin" / "xdg-open";
    // The literal is split because E is a hex digit and would otherwise become part of the \x7f
    // escape. The file has the ELF signature but no valid header, so the system refuses it with
    // ENOEXEC, error 8.
    std::ofstream(path) << "\x7f"
                           "ELF garbage";
    fs::permissions(path, fs::perms::owner_all);
    EXPECT_EQ(open({{"address", "https://example.org/"}}),
              std::pair(false, json("Exec format error (os error 8)").dump()));
    // Not executable: not taken for the program.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(open({{"address", "https://example.org/"}}),
              std::pair(false, json(corvena::os::kProgramNotFound).dump()));
}

}  // namespace
