// Trust through the certificate tool, with a stand-in "certutil" found on PATH.
#include "commands/certutil_trust.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "os/error_text.hpp"
#include "os/process.hpp"

namespace corvena::commands {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// A temporary folder whose name holds blanks, and a "certutil" that logs its arguments one per
// line, copies the file that it is given and exits with the code in exit-code.
class CertutilTrust : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/certutil-trust-XXXXXX";
        root_ = fs::path(::mkdtemp(pattern));
        temp_ = root_ / "user temp folder";
        bin_ = root_ / "bin";
        fs::create_directories(temp_);
        fs::create_directories(bin_);
        std::ofstream(bin_ / "certutil") << "#!/bin/sh\n"
                                            "log=\"$(dirname \"$0\")/..\"\n"
                                            "printf '%s\\n' \"$@\" > \"$log/arguments\"\n"
                                            "cp \"$4\" \"$log/offered\"\n"
                                            "exit $(cat \"$log/exit-code\")\n";
        fs::permissions(bin_ / "certutil", fs::perms::owner_all);
        set_exit_code(0);
        saved_path_ = getenv("PATH") ? getenv("PATH") : "";
        saved_tmpdir_ =
            getenv("TMPDIR") ? std::optional<std::string>(getenv("TMPDIR")) : std::nullopt;
        setenv("PATH", (bin_.string() + ":/usr/bin:/bin").c_str(), 1);
        setenv("TMPDIR", temp_.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", saved_path_.c_str(), 1);
        if (saved_tmpdir_)
            setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
        else
            unsetenv("TMPDIR");
        fs::remove_all(root_);
    }
    void set_exit_code(int code) { std::ofstream(root_ / "exit-code") << code; }
    fs::path file() const { return temp_ / "corvena-school-server.cer"; }

    fs::path root_, temp_, bin_;
    std::string saved_path_;
    std::optional<std::string> saved_tmpdir_;
};

TEST_F(CertutilTrust, OffersTheBytesToTheToolAsOneArgumentPathAndDeletesTheFile) {
    constexpr char kBytes[] = "\x30\x82\x01\x00 certificate \0 bytes\r\n";
    const auto der = bytes_of(std::string_view(kBytes, sizeof kBytes - 1));
    EXPECT_EQ(add_with_certutil(der), TrustOutcome::added);
    EXPECT_EQ(read(root_ / "arguments"), "-user\n-addstore\nRoot\n" + file().string() + "\n");
    EXPECT_EQ(read(root_ / "offered"), std::string(der.begin(), der.end()));
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(CertutilTrust, AnyOtherExitCodeIsARefusalAndTheFileGoesAllTheSame) {
    for (const int code : {1, 2, 255}) {
        set_exit_code(code);
        EXPECT_EQ(add_with_certutil(bytes_of("ABC")), TrustOutcome::refused) << code;
        EXPECT_FALSE(fs::exists(file()));
    }
}

TEST_F(CertutilTrust, EmptiesAnEarlierFileAndOffersEvenNoBytes) {
    std::ofstream(file()) << std::string(5000, 'x');
    set_exit_code(3);
    EXPECT_EQ(add_with_certutil(bytes_of("ABC")), TrustOutcome::refused);
    EXPECT_EQ(read(root_ / "offered"), "ABC");

    std::ofstream(file()) << "leftover";
    set_exit_code(0);
    EXPECT_EQ(add_with_certutil({}), TrustOutcome::added);
    EXPECT_EQ(read(root_ / "offered"), "");
}

TEST_F(CertutilTrust, WithoutTheToolTheFileStays) {
    fs::remove(bin_ / "certutil");
    EXPECT_EQ(add_with_certutil(bytes_of("ABC")),
              std::unexpected(std::string(os::kProgramNotFound)));
    EXPECT_EQ(read(file()), "ABC");
}

TEST_F(CertutilTrust, AFileThatCannotBeWrittenGivesTheSystemsText) {
    setenv("TMPDIR", (root_ / "missing").c_str(), 1);
    EXPECT_EQ(add_with_certutil(bytes_of("ABC")), std::unexpected(os::error_text(ENOENT)));
    EXPECT_FALSE(fs::exists(root_ / "arguments")) << "the tool ran";
}

}  // namespace
}  // namespace corvena::commands
