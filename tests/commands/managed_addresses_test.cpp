// The administrator's addresses from the Linux file: what is passed to the page, and what is not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commands/command_frame.hpp"
#include "commands/commands.hpp"

namespace corvena::commands {
namespace {

namespace fs = std::filesystem;

// Points the managed_addresses command at a file in a fresh temporary folder. The file does not
// exist at first; each test puts there what the command should meet.
class ManagedAddresses : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "corvena-managed-XXXXXX").string();
        // mkdtemp fills in the name within the string's own buffer. A failed ASSERT in SetUp keeps
        // the test body from running, so nothing is written to a folder that was not made.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        use_managed_address_source({.file = file_(), .policy_key = ""});
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path file_() const { return folder_ / "addresses.json"; }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // command reads it.
    void write(const std::string& text) const { std::ofstream(file_()) << text; }

    // The command as the bridge calls it, and what it wrote on standard error.
    std::pair<std::string, std::string> answer() const {
        ::testing::internal::CaptureStderr();
        CommandCall call{.command = "managed_addresses", .body = nlohmann::json::object()};
        // Stays in place if the command never replies, which makes a missing answer visible in the
        // comparison.
        std::string reply_text = "(no answer)";
        CommandReply reply([&](bool ok, std::string text) {
            reply_text = (ok ? "" : "error: ") + std::move(text);
        });
        EXPECT_TRUE(handle_command(call, reply));
        return {reply_text, ::testing::internal::GetCapturedStderr()};
    }

    fs::path folder_;
};

TEST_F(ManagedAddresses, PassesWebAddressesAndLeavesOutTheRest) {
    struct Case {
        const char* file;  // null: no file
        const char* reply;
        bool complains;
    };
    const Case cases[] = {
        {nullptr, "null", false},
        {R"({"lan":"https://192.168.1.10","internet":"https://school.example/s/x/"})",
         R"({"lan":"https://192.168.1.10/","internet":"https://school.example/s/x/"})", false},
        {R"({"lan":" HTTP://School.Lan:80 "})", R"({"lan":"http://school.lan/","internet":""})",
         false},
        {R"({"internet":"https://school.example"})",
         R"({"lan":"","internet":"https://school.example/"})", false},
        {R"({"lan":"","internet":null})", "null", false},
        {R"({})", "null", false},
        // Not web addresses: left out, with a line on standard error.
        {R"({"lan":"ftp://192.168.1.10","internet":"https://school.example"})",
         R"({"lan":"","internet":"https://school.example/"})", true},
        {R"({"lan":"192.168.1.10"})", "null", true},
        {R"x({"lan":"javascript:alert(1)"})x", "null", true},
        {R"({"lan":5,"internet":["https://x.test"]})", "null", true},
        {"not json", "null", true},
        {R"(["https://192.168.1.10"])", "null", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        // Clears the previous round's file, so that the case without a file really has none;
        // removing a missing file is no error.
        fs::remove(file_());
        if (c.file) write(c.file);
        const auto [reply, errors] = answer();
        EXPECT_EQ(reply, c.reply);
        EXPECT_EQ(!errors.empty(), c.complains) << errors;
    }
}

TEST_F(ManagedAddresses, AFileThatCannotBeReadCountsAsNoneAndIsReported) {
    fs::create_directory(file_());  // a folder in its place
    auto [reply, errors] = answer();
    EXPECT_EQ(reply, "null");
    EXPECT_NE(errors.find("not a regular file"), std::string::npos) << errors;

    // remove also deletes an empty folder, which frees the name for the pipe.
    fs::remove(file_());
    // A plain open for reading would block on this pipe until a writer came, so a regression would
    // show as a hanging test.
    ASSERT_EQ(::mkfifo(file_().c_str(), 0600), 0);  // a pipe that nobody writes: never waited for
    std::tie(reply, errors) = answer();
    EXPECT_EQ(reply, "null");
    EXPECT_FALSE(errors.empty());
}

}  // namespace
}  // namespace corvena::commands
