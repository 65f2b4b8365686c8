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

#include "commands/command_frame.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A PATH holding only a fake browser opener that appends its arguments, one call per line.
class OpenInBrowser : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("open-in-browser-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bin");
        record_ = dir_ / "calls.txt";
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (dir_ / "bin").c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        fs::remove_all(dir_);
    }

    void install_fake_opener() {
        const auto path = dir_ / "bin" / "xdg-open";
        std::ofstream(path) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> '" << record_.string()
                            << "'\necho >> '" << record_.string() << "'\n";
        fs::permissions(path, fs::perms::owner_all);
    }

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
    EXPECT_EQ(open({{"address", "  HTTPS://192.168.1.10:443/a b  "}}),
              std::pair(true, std::string("null")));
    EXPECT_EQ(recorded_after_calls(1), "1|https://192.168.1.10/a%20b|\n");
    EXPECT_EQ(open({{"address", "HTTP://192.168.1.10"}}), std::pair(true, std::string("null")));
    EXPECT_EQ(recorded_after_calls(2), "1|https://192.168.1.10/a%20b|\n1|http://192.168.1.10/|\n");
    // The opener was started by a child that has already been reaped: nothing left to wait for.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(OpenInBrowser, RefusesWhatIsNotAWebAddressWithoutStartingAnything) {
    install_fake_opener();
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
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(record_));
}

TEST_F(OpenInBrowser, ReportsAMissingOrUnstartableOpener) {
    EXPECT_EQ(open({{"address", "https://example.org/"}}),
              std::pair(false, json("program not found").dump()));
    // Present and executable, but not a program the system can run.
    const auto path = dir_ / "bin" / "xdg-open";
    std::ofstream(path) << "\x7f"
                           "ELF garbage";
    fs::permissions(path, fs::perms::owner_all);
    EXPECT_EQ(open({{"address", "https://example.org/"}}),
              std::pair(false, json("Exec format error (os error 8)").dump()));
    // Not executable: not taken for the program.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(open({{"address", "https://example.org/"}}),
              std::pair(false, json("program not found").dump()));
}

}  // namespace
