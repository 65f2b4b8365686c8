// trust_certificate with the app's own store, the user's answer given by the test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "commands/app_certificate_store.hpp"
#include "commands/command_frame.hpp"
#include "commands/commands.hpp"
#include "core/base64.hpp"
#include "core/fingerprint.hpp"
#include "os/error_text.hpp"
#include "os/sha256.hpp"
#include "product/app_identity.hpp"
#include "support/fake_resolver.hpp"
#include "support/loopback_servers.hpp"
#include "support/test_certificates.hpp"

namespace corvena::commands {
namespace {

namespace fs = std::filesystem;
using Hosts = std::vector<std::string>;

// Refusal by the user, a missing confirmation, data that cannot be bound and an engine that
// declines all give this one text. The answer alone cannot tell them apart, so the tests also look
// at what was asked, applied and saved.
const std::string kNotAdded = "The certificate was not added (cancelled or refused).";

// Gives each test a data folder of its own and stands in for both the user and the engine. Tests
// steer the two hooks through answer_, defer_ and engine_takes_it_, then read requests_ and
// applied_ to see how far a call got.
class AppCertificateStore : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/app-certificate-store-XXXXXX";
        root_ = fs::path(::mkdtemp(pattern));
        // Only variables that are set get saved. The values are copied into strings here because a
        // later setenv may invalidate the pointer that getenv returned.
        for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
            if (const char* value = getenv(name)) saved_env_.emplace_back(name, value);
        }
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        // Records the question before anything else, then either answers inside the call or keeps
        // the callback for the test to run later.
        set_trust_confirmation([this](const TrustRequest& request, TrustDecided decided) {
            requests_.push_back(request);
            if (defer_) {
                deferred_ = std::move(decided);
            } else {
                decided(answer_);
            }
        });
        // Records the certificate even when it then reports failure, so applied_ counts attempts
        // and not successes.
        set_trust_applier([this](const TrustedCertificate& certificate) {
            applied_.push_back(certificate);
            return engine_takes_it_;
        });
    }
    void TearDown() override {
        // Both hooks capture this fixture, so they must be gone before it is destroyed; a later
        // call would otherwise write into dead members.
        set_trust_confirmation(nullptr);
        set_trust_applier(nullptr);
        // Unset first and then restored, so that a variable which was not set before the test is
        // not left pointing into the deleted folder.
        unsetenv("XDG_DATA_HOME");
        for (const auto& [name, value] : saved_env_) setenv(name.c_str(), value.c_str(), 1);
        fs::remove_all(root_);
    }

    fs::path folder() const {
        return root_ / "data" / std::string(APP_IDENTIFIER) / "trusted-certificates";
    }
    // Lists every entry, whatever its name, so that a leftover temporary file is counted too. A
    // folder that does not exist yet counts as empty, where directory_iterator would throw.
    std::vector<fs::path> saved_files() const {
        std::vector<fs::path> files;
        if (!fs::exists(folder())) return files;
        for (const auto& entry : fs::directory_iterator(folder())) files.push_back(entry.path());
        return files;
    }
    // Probes the server at `address` and gives the reply's der_b64.
    static std::string probe(const std::string& address) {
        // The error text is only evaluated when the expectation fails, since the macro streams it
        // in its failure branch. EXPECT does not stop the function, hence the second check before
        // parsing.
        const auto reply = server_certificate(address);
        EXPECT_TRUE(reply.has_value()) << reply.error();
        return reply ? nlohmann::json::parse(*reply)["der_b64"].get<std::string>() : "";
    }
    // Serves `certificate` on loopback for one probe, as the setup page does before it trusts.
    static std::string probed(const test::TestCertificate& certificate) {
        test::LoopbackServer server(test::tls_server(certificate));
        return probe(server.https_address());
    }
    // The command's answer, or none while it waits for the user.
    static std::optional<CommandResult> trust(std::string_view der_b64) {
        // The callback refers to this local, so the helper fits only answers given during the
        // call. With defer_ set, a late answer would write to a variable that is gone; such tests
        // call trust_certificate themselves.
        std::optional<CommandResult> result;
        trust_certificate(der_b64, [&](CommandResult answer) { result = std::move(answer); });
        return result;
    }

    fs::path root_;
    std::vector<std::pair<std::string, std::string>> saved_env_;
    bool answer_ = true;
    bool defer_ = false;
    // Filled only while defer_ is set. Running it delivers the user's decision to the waiting
    // command.
    TrustDecided deferred_;
    bool engine_takes_it_ = true;
    std::vector<TrustRequest> requests_;
    std::vector<TrustedCertificate> applied_;
};

TEST_F(AppCertificateStore, BindsTheCertificateOnlyToWhereItWasProbed) {
    const auto certificate = test::make_certificate(
        {.alt_names = "DNS:school.test,DNS:www.bank.example,IP:127.0.0.1,IP:fd00:0:0:0:0:0:a:1"});
    test::LoopbackServer server(test::tls_server(certificate));
    test::fake_resolve("lan-server.test", {{.port = server.port()}});
    const std::string der_b64 = probe("https://LAN-server.test:" + std::to_string(server.port()));
    probe(server.https_address());

    EXPECT_EQ(trust(der_b64), "null");

    // The names that the certificate lists but no probe connected to are left out.
    const Hosts hosts = {"lan-server.test", "127.0.0.1"};
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].hosts, hosts);
    EXPECT_EQ(requests_[0].sha256, test::openssl_fingerprint(certificate));
    ASSERT_EQ(applied_.size(), 1u);
    EXPECT_EQ(applied_[0].der, certificate.der);
    EXPECT_EQ(applied_[0].hosts, hosts);

    const auto saved = saved_trusted_certificates();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].der, certificate.der);
    EXPECT_EQ(saved[0].hosts, hosts);
    const auto files = saved_files();
    ASSERT_EQ(files.size(), 1u) << "no temporary file may stay behind";
    // The mask keeps the group and other bits alone: mode 0600 leaves nothing, while 0644 would
    // leave 0044 and fail.
    EXPECT_EQ((fs::status(files[0]).permissions() & (fs::perms::group_all | fs::perms::others_all)),
              fs::perms::none);
}

TEST_F(AppCertificateStore, AnswersOnceTheUserHasDecided) {
    const auto certificate = test::make_certificate();
    const auto der_b64 = probed(certificate);
    defer_ = true;
    // Refusal comes first, so the second round also shows that a refusal is not remembered and the
    // same certificate can still be trusted.
    for (const bool trusted : {false, true}) {
        SCOPED_TRACE(trusted);
        std::optional<CommandResult> result;
        trust_certificate(der_b64, [&](CommandResult answer) { result = std::move(answer); });
        EXPECT_FALSE(result.has_value()) << "answered before the user decided";
        EXPECT_TRUE(saved_files().empty());
        ASSERT_TRUE(deferred_);
        // Empties deferred_ before running the callback, so the check above proves in the next
        // round that a new question was asked. It has to run within this round, because the
        // callback writes to the round's own result.
        std::exchange(deferred_, nullptr)(trusted);
        EXPECT_EQ(result, trusted ? CommandResult("null") : std::unexpected(kNotAdded));
        EXPECT_EQ(saved_files().size(), trusted ? 1u : 0u);
    }
}

// The second call skips the question but still hands the certificate to the engine: one request,
// two applications, one file.
TEST_F(AppCertificateStore, DoesNotAskAgainForWhatIsTrustedAlready) {
    const auto certificate = test::make_certificate();
    const auto der_b64 = probed(certificate);
    EXPECT_EQ(trust(der_b64), "null");
    EXPECT_EQ(trust(der_b64), "null");
    EXPECT_EQ(requests_.size(), 1u);
    EXPECT_EQ(applied_.size(), 2u);
    EXPECT_EQ(saved_files().size(), 1u);
}

TEST_F(AppCertificateStore, DecliningChangesNothing) {
    const auto der_b64 = probed(test::make_certificate());
    answer_ = false;
    EXPECT_EQ(trust(der_b64), std::unexpected(kNotAdded));
    EXPECT_EQ(requests_.size(), 1u);
    EXPECT_TRUE(applied_.empty());
    EXPECT_TRUE(saved_files().empty());
}

TEST_F(AppCertificateStore, RefusesWithoutAskingWhatItCannotBind) {
    // DER states its own length, so the extra zero byte lies beyond the certificate's end. It is
    // refused only if the parser checks that it used up all the input.
    auto with_tail = test::make_certificate().der;
    with_tail.push_back(0);
    // All four are well-formed base64, so they pass the decoder and fail later with the general
    // text; faults in the base64 itself give the decoder's message. The last case is a valid
    // certificate, but without a probe there is no host to bind it to, and its own names do not
    // stand in for one.
    const std::pair<const char*, std::string> cases[] = {
        {"bytes that are no certificate", "QUJD"},
        {"no bytes at all", ""},
        {"a certificate followed by more bytes", base64::encode(with_tail)},
        {"a certificate with names that was never probed",
         base64::encode(test::make_certificate({.alt_names = "DNS:school.test"}).der)},
    };
    for (const auto& [what, der_b64] : cases) {
        EXPECT_EQ(trust(der_b64), std::unexpected(kNotAdded)) << what;
    }
    EXPECT_TRUE(requests_.empty());
    EXPECT_TRUE(saved_files().empty());
}

TEST_F(AppCertificateStore, WithoutAConfirmationNothingIsTrusted) {
    const auto der_b64 = probed(test::make_certificate());
    set_trust_confirmation(nullptr);
    EXPECT_EQ(trust(der_b64), std::unexpected(kNotAdded));
    EXPECT_TRUE(saved_files().empty());
}

// Read with the failed save below, this fixes the order: a save must succeed before the engine is
// tried, and no file may remain once the engine has declined.
TEST_F(AppCertificateStore, ACertificateTheEngineCannotTakeIsNotKept) {
    const auto der_b64 = probed(test::make_certificate());
    engine_takes_it_ = false;
    EXPECT_EQ(trust(der_b64), std::unexpected(kNotAdded));
    EXPECT_EQ(applied_.size(), 1u);
    EXPECT_TRUE(saved_files().empty());
}

TEST_F(AppCertificateStore, AFailedSaveGivesTheSystemsTextAndAppliesNothing) {
    const auto der_b64 = probed(test::make_certificate());
    std::ofstream(root_ / "plain-file") << "x";
    // The data home is now a plain file, so no folder can be created below it and the system
    // reports ENOTDIR. Unlike removed permissions, this also fails when the tests run as root.
    setenv("XDG_DATA_HOME", (root_ / "plain-file").c_str(), 1);
    EXPECT_EQ(trust(der_b64), std::unexpected(os::error_text(ENOTDIR)));
    EXPECT_TRUE(applied_.empty());
}

TEST_F(AppCertificateStore, TrustingAgainKeepsTheHostsTrustedBefore) {
    const auto certificate = test::make_certificate({.alt_names = "DNS:school.test"});
    const auto digest = os::sha256(certificate.der);
    ASSERT_TRUE(digest.has_value());
    fs::create_directories(folder());
    // Writes the file an earlier trust would have left. Its name is the lower-case hex SHA-256 of
    // the DER bytes, which is how trusting the same certificate again finds the old hosts. The
    // inner braces make a JSON array with one element.
    std::ofstream(folder() / (hex_lower(*digest) + ".json")) << nlohmann::json{
        {"hosts", {"old-name.test"}},
        {"der_b64", base64::encode(certificate.der)}}.dump();

    EXPECT_EQ(trust(probed(certificate)), "null");
    // The user is asked about the newly probed host alone; the saved file then holds both, the new
    // one first.
    EXPECT_EQ(requests_.at(0).hosts, Hosts{"127.0.0.1"});
    const auto saved = saved_trusted_certificates();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].hosts, (Hosts{"127.0.0.1", "old-name.test"}));
}

TEST_F(AppCertificateStore, SkipsSavedFilesThatCannotBeReadAndSaysSo) {
    const auto good = test::make_certificate();
    // Four entries must be reported: a folder with a .json name, cut-off JSON, base64 without its
    // padding, and hosts given as a string instead of an array. The dot file and the .txt file are
    // passed over silently, and none of them may keep a-good.json from loading.
    fs::create_directories(folder() / "folder.json");
    std::ofstream(folder() / "a-good.json")
        << nlohmann::json{{"hosts", {"school.test"}}, {"der_b64", base64::encode(good.der)}}.dump();
    std::ofstream(folder() / "broken.json") << "{\"hosts\":[\"school.test\"],\"der_b64\":";
    std::ofstream(folder() / "bad-base64.json") << R"({"hosts":["school.test"],"der_b64":"QQ"})";
    std::ofstream(folder() / "wrong-shape.json") << R"({"hosts":"school.test","der_b64":"QUJD"})";
    std::ofstream(folder() / ".half-written.json") << "{";
    std::ofstream(folder() / "notes.txt") << "not a certificate";

    testing::internal::CaptureStderr();
    const auto saved = saved_trusted_certificates();
    const std::string said = testing::internal::GetCapturedStderr();

    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].der, good.der);
    EXPECT_EQ(saved[0].hosts, Hosts{"school.test"});
    for (const char* name :
         {"broken.json", "bad-base64.json: Invalid padding", "wrong-shape.json", "folder.json"}) {
        EXPECT_NE(said.find(name), std::string::npos) << name << " in:\n" << said;
    }
    EXPECT_EQ(said.find("half-written"), std::string::npos);
    // One line for each of the four unreadable entries and none for the skipped ones.
    EXPECT_EQ(std::ranges::count(said, '\n'), 4);
}

TEST_F(AppCertificateStore, LivesInTheUsersDataFolder) {
    EXPECT_EQ(trusted_certificates_folder(), folder());
    // A relative XDG_DATA_HOME is no valid setting and is ignored.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    // HOME is the fallback, so it too must point into the test's folder; TearDown puts the saved
    // value back.
    setenv("HOME", root_.c_str(), 1);
    EXPECT_EQ(trusted_certificates_folder(),
              root_ / ".local/share" / std::string(APP_IDENTIFIER) / "trusted-certificates");
}

// Needs no fixture, because these inputs fail in decoding, before the store or a hook matters.
TEST(TrustCertificate, GivesTheDecodersFaultsUnchanged) {
    // Offsets count from zero. In "QR==" the R stands for 17, binary 010001, but a single byte
    // uses only its top two bits; the rest must be zero, so symbol 82 at offset 1 is rejected. In
    // "QQ===" the first = (61) is already wrong at offset 2, as the length is no multiple of four.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"QQ", "Invalid padding"},
        {"Q", "Invalid input length: 1"},
        {"QQ===", "Invalid symbol 61, offset 2."},
        {"QR==", "Invalid last symbol 82, offset 1."},
        {"QUJD\nQUJD", "Invalid symbol 10, offset 4."},
    };
    for (const auto& [text, message] : cases) {
        std::optional<CommandResult> result;
        trust_certificate(text, [&](CommandResult answer) { result = std::move(answer); });
        EXPECT_EQ(result, std::unexpected(std::string(message))) << text;
    }

    std::string answer;
    CommandReply reply([&](bool, std::string text) { answer = std::move(text); });
    const CommandCall call{.command = "trust_certificate", .body = nlohmann::json{{"derB64", 5}}};
    // True means that the command name was known, not that the command succeeded; the failure
    // arrives through the reply as a quoted JSON string.
    ASSERT_TRUE(handle_command(call, reply));
    EXPECT_EQ(answer,
              "\"invalid args `derB64` for command `trust_certificate`: invalid type: integer `5`, "
              "expected a string\"");
}

}  // namespace
}  // namespace corvena::commands
