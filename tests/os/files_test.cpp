// Whole-file reads that take regular files only, within a size limit, and replacing a file in one
// step.
#include "os/files.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>

#include "os/error_text.hpp"

namespace corvena::os {
namespace {

namespace fs = std::filesystem;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class Files : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "corvena-os-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path write(const std::string& name, const std::string& content) const {
        const auto path = folder / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    fs::path folder;
};

// Each of these once kept the reader waiting for ever or filling memory.
TEST_F(Files, ReadsNothingButARegularFileWithinTheLimit) {
    const struct {
        const char* what;
        std::function<fs::path(const fs::path&)> make;
        std::string_view error;
    } cases[] = {
        {"a FIFO without a writer",
         [](const fs::path& path) {
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             return path;
         },
         kNotARegularFile},
        {"a folder",
         [](const fs::path& path) {
             fs::create_directory(path);
             return path;
         },
         kNotARegularFile},
        {"a link to /dev/zero",
         [](const fs::path& path) {
             fs::create_symlink("/dev/zero", path);
             return path;
         },
         kNotARegularFile},
        {"a file one byte over the limit",
         [](const fs::path& path) {
             std::ofstream(path, std::ios::binary) << std::string(kReadFileLimit + 1, 'x');
             return path;
         },
         kFileTooLarge},
    };
    for (const auto& c : cases) {
        const auto path = c.make(folder / "state.json");
        const auto read = read_file(path);
        EXPECT_EQ(read, std::unexpected(std::string(c.error))) << c.what;
        fs::remove_all(path);
    }

    const std::string most(kReadFileLimit, 'x');
    EXPECT_EQ(read_file(write("most", most)), most);
    EXPECT_EQ(read_file(write("empty", "")), "");
    EXPECT_EQ(read_file(write("small", "0123456789"), 10), "0123456789");
    EXPECT_EQ(read_file(folder / "small", 9), std::unexpected(std::string(kFileTooLarge)));
    EXPECT_EQ(read_file(folder / "missing"), std::unexpected(error_text(ENOENT)));
}

// Files of /proc report a size of 0; the limit still holds while reading.
TEST_F(Files, HoldsTheLimitForFilesThatReportNoSize) {
    EXPECT_EQ(fs::file_size("/proc/self/status"), 0u);
    const auto whole = read_file("/proc/self/status");
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_TRUE(whole->starts_with("Name:")) << *whole;
    EXPECT_EQ(read_file("/proc/self/status", 16), std::unexpected(std::string(kFileTooLarge)));
}

TEST_F(Files, ReplaceCreatesTheFolderForTheUserAloneAndLeavesNothingElse) {
    const auto file = folder / "nested" / "app" / ".window-state.json";
    ASSERT_TRUE(replace_file(file, bytes_of("first")));
    ASSERT_TRUE(replace_file(file, bytes_of("second")));
    EXPECT_EQ(read_file(file), "second");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);

    write("plain-file", "x");
    EXPECT_EQ(replace_file(folder / "plain-file" / "state.json", bytes_of("{}")),
              std::unexpected(error_text(ENOTDIR)));
}

// A process killed at any moment while replacing the file leaves one of the complete versions.
TEST_F(Files, ReplaceSurvivesACrashWhileWriting) {
    const auto file = folder / ".window-state.json";
    const std::string versions[] = {std::string(4 << 20, 'a'), std::string(4 << 20, 'b')};
    constexpr std::size_t kLimit = 8 << 20;
    ASSERT_TRUE(replace_file(file, bytes_of(versions[0])));
    for (int round = 0; round < 12; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 1;; ++i) (void)replace_file(file, bytes_of(versions[i % 2]));
        }
        ::usleep(static_cast<useconds_t>(3000 + round * 7000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const auto content = read_file(file, kLimit);
        ASSERT_TRUE(content) << content.error();
        EXPECT_TRUE(*content == versions[0] || *content == versions[1])
            << "round " << round << ": " << content->size() << " bytes";
    }
}

}  // namespace
}  // namespace corvena::os
