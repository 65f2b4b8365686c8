// open_in_browser on Windows: "explorer" with the normalised address, started without waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "support/windows_test_support.hpp"

namespace {

namespace fs = std::filesystem;
using corvena::testing::call_command;
using corvena::testing::EnvironmentOverride;
using nlohmann::json;

// The explorer.exe beside the test program logs its calls into a scratch folder.
class OpenInBrowser : public ::testing::Test {
  protected:
    fs::path log() const { return scratch_.path() / "calls.jsonl"; }
    std::vector<json> calls() const { return corvena::testing::logged_calls(log()); }

    // Must stay declared before log_, whose initialiser calls log() and so reads this folder's
    // path. Destruction runs the other way round: the variable is restored before the folder
    // object goes.
    corvena::testing::ScratchFolder scratch_{L"open in browser"};
    EnvironmentOverride log_{L"CORVENA_FAKE_LOG", log().wstring()};
};

TEST_F(OpenInBrowser, StartsExplorerWithTheNormalisedAddressAsItsOneArgument) {
    // In the first case the outer spaces go, scheme and host become lower case, the default port
    // 443 is dropped and the inner space becomes %20. The third keeps its port 8443, as that is
    // not the default for https.
    const std::pair<const char*, const char*> cases[] = {
        {"  HTTPS://192.168.1.10:443/a b  ", "https://192.168.1.10/a%20b"},
        {"HTTP://192.168.1.10", "http://192.168.1.10/"},
        {"https://Schule.Example:8443/s/\"x\"?q=a b#f",
         "https://schule.example:8443/s/%22x%22?q=a%20b#f"},
    };
    for (const auto& [address, opened] : cases) {
        EXPECT_EQ(call_command("open_in_browser", {{"address", address}}),
                  std::pair(true, std::string("null")));
    }
    // The command does not wait for the programs, so their log lines may come late and in any
    // order. Hence the wait for the full count and the comparison as multisets.
    ASSERT_TRUE(corvena::testing::eventually([&] { return calls().size() == std::size(cases); }));
    std::multiset<std::string> opened;
    for (const auto& call : calls()) {
        // Exactly one argument shows that no address was split, whatever spaces it came with.
        ASSERT_EQ(call["args"].size(), 1u) << call;
        opened.insert(call["args"][0].get<std::string>());
        EXPECT_TRUE(
            fs::equivalent(corvena::testing::path_from_utf8(call["program"].get<std::string>()),
                           corvena::testing::executable_folder() / "explorer.exe"));
    }
    std::multiset<std::string> expected;
    for (const auto& c : cases) expected.insert(c.second);
    EXPECT_EQ(opened, expected);
}

TEST_F(OpenInBrowser, AnswersAtOnceWhileTheBrowserIsStillStarting) {
    // The started program inherits this environment, so the override has to be in place before the
    // call.
    const EnvironmentOverride delay(L"CORVENA_FAKE_DELAY_MS", L"2000");
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(call_command("open_in_browser", {{"address", "https://example.org/"}}),
              std::pair(true, std::string("null")));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(corvena::testing::eventually([&] { return calls().size() == 1; }));
}

TEST_F(OpenInBrowser, RefusesWhatIsNotAWebAddressWithoutStartingAnything) {
    // The two texts mark two stages. An address that does not parse, such as one without a scheme
    // or with port 99999 above 65535, is no web address. One that parses with another scheme is
    // refused for the scheme, and "server:8080" belongs there because "server" reads as a scheme.
    const std::pair<json, const char*> cases[] = {
        {"192.168.1.10/login", "Not a web address."},
        {"", "Not a web address."},
        {"http://", "Not a web address."},
        {"http://host:99999/", "Not a web address."},
        {"ftp://192.168.1.10/", "Only web addresses."},
        {"file:///C:/Windows", "Only web addresses."},
        {"server:8080", "Only web addresses."},
        {5,
         "invalid args `address` for command `open_in_browser`: invalid type: integer `5`, "
         "expected a string"},
    };
    for (const auto& [address, text] : cases) {
        EXPECT_EQ(call_command("open_in_browser", {{"address", address}}),
                  std::pair(false, json(text).dump()))
            << address;
    }
    EXPECT_EQ(call_command("open_in_browser", json::object()),
              std::pair(false, json("invalid args `address` for command `open_in_browser`: command "
                                    "open_in_browser missing required key address")
                                   .dump()));
    // That nothing happens cannot be polled for, so a program started by mistake gets 300 ms to
    // write its log.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(log()));
}

}  // namespace
