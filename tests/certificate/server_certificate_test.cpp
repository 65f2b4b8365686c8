// server_certificate against TLS servers that the test starts on loopback.
#include <gtest/gtest.h>
#include <netdb.h>
#include <openssl/evp.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "commands/command_frame.hpp"
#include "commands/commands.hpp"
#include "core/base64.hpp"
#include "os/error_text.hpp"
#include "os/network.hpp"
#include "support/fake_resolver.hpp"
#include "support/loopback_servers.hpp"
#include "support/test_certificates.hpp"

namespace corvena {
namespace {

using test::LoopbackServer;
using test::TestCertificate;

// The reply for `certificate` at `host`, built from OpenSSL's own encoder and fingerprint.
std::string expected_reply(const TestCertificate& certificate, std::string_view host) {
    std::string b64(4 * ((certificate.der.size() + 2) / 3) + 1, '\0');
    const int size =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), certificate.der.data(),
                        static_cast<int>(certificate.der.size()));
    b64.resize(static_cast<std::size_t>(size));
    return R"({"der_b64":")" + b64 + R"(","sha256":")" + test::openssl_fingerprint(certificate) +
           R"(","host":")" + std::string(host) + R"("})";
}

struct CertificateKind {
    const char* name;
    TestCertificate (*make)();
};

void PrintTo(const CertificateKind& kind, std::ostream* out) {
    *out << kind.name;
}

TestCertificate self_issued() {
    return test::make_certificate();
}
TestCertificate expired() {
    return test::make_certificate({.valid_from_days = -60, .valid_to_days = -1});
}
TestCertificate wrong_name() {
    return test::make_certificate(
        {.common_name = "elsewhere.test", .alt_names = "DNS:elsewhere.test"});
}
TestCertificate unknown_issuer() {
    static const TestCertificate authority = test::make_certificate(
        {.common_name = "School Test Authority", .alt_names = "", .authority = true});
    return test::make_certificate({.issued_by = &authority});
}

class ServerCertificateOfAnyKind : public testing::TestWithParam<CertificateKind> {};

TEST_P(ServerCertificateOfAnyKind, GivesTheEndEntityCertificateWithoutJudgingIt) {
    const TestCertificate certificate = GetParam().make();
    LoopbackServer server(test::tls_server(certificate));
    const auto reply =
        commands::server_certificate(server.https_address() + "/accounts/login/?next=/#top");
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(*reply, expected_reply(certificate, "127.0.0.1"));

    const auto json = nlohmann::json::parse(*reply);
    const auto der = base64::decode(json["der_b64"].get<std::string>());
    ASSERT_TRUE(der.has_value());
    EXPECT_EQ(*der, certificate.der);
    EXPECT_EQ(json["sha256"].get<std::string>().size(), 95u);
    EXPECT_TRUE(test::lookups().empty()) << "a literal address needs no lookup";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ServerCertificateOfAnyKind,
                         testing::Values(CertificateKind{"self_issued", self_issued},
                                         CertificateKind{"expired", expired},
                                         CertificateKind{"wrong_name", wrong_name},
                                         CertificateKind{"unknown_issuer", unknown_issuer}),
                         [](const auto& peer) { return std::string(peer.param.name); });

TEST(ServerCertificate, UsesTheHostAsTheUrlWritesItAndTheNamedOrDefaultPort) {
    const TestCertificate certificate = test::make_certificate();
    LoopbackServer server(test::tls_server(certificate));
    const std::string port = std::to_string(server.port());
    // The stand-in resolver sends every port to the server; what matters is the port asked for.
    test::fake_resolve("school.test", {{.port = server.port()}});

    const auto upper = commands::server_certificate("https://SCHOOL.Test:" + port + "/Path?q=1");
    ASSERT_TRUE(upper.has_value()) << upper.error();
    EXPECT_EQ(*upper, expected_reply(certificate, "school.test"));

    const auto without_port = commands::server_certificate("https://school.test/");
    const auto explicit_443 = commands::server_certificate("https://school.test:443");
    ASSERT_TRUE(without_port.has_value()) << without_port.error();
    EXPECT_EQ(explicit_443, without_port);

    const auto asked = test::lookups();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].name, "school.test");
    EXPECT_EQ(asked[0].service, port);
    EXPECT_EQ(asked[1].service, "443");
    EXPECT_EQ(asked[2].service, "443");
}

TEST(ServerCertificate, ProbesABracketedIpv6HostDirectly) {
    const TestCertificate certificate = test::make_certificate();
    LoopbackServer server(test::tls_server(certificate), /*ipv6=*/true);
    if (!server.listening()) GTEST_SKIP() << "no IPv6 loopback here";
    const auto reply = commands::server_certificate(server.https_address());
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(*reply, expected_reply(certificate, "[::1]"));
    EXPECT_TRUE(test::lookups().empty());
}

TEST(ServerCertificate, TriesTheFirstResolvedAddressOnly) {
    LoopbackServer server(test::tls_server(test::make_certificate()));
    test::RefusingPort refusing;
    test::fake_resolve("two.test", {{.port = refusing.port()}, {.port = server.port()}});
    EXPECT_EQ(commands::server_certificate("https://two.test"),
              std::unexpected("No answer: " + os::error_text(ECONNREFUSED)));
    EXPECT_FALSE(server.wait_handled(1, std::chrono::seconds(1))) << "the second address was tried";
}

TEST(ServerCertificate, ReportsResolverFailures) {
    test::fake_resolve_error("nowhere.test", EAI_NONAME);
    test::fake_resolve("empty.test", {});
    EXPECT_EQ(commands::server_certificate("https://nowhere.test"),
              std::unexpected("Server not found: " + std::string(gai_strerror(EAI_NONAME))));
    EXPECT_EQ(commands::server_certificate("https://empty.test"),
              std::unexpected("Server not found."));
}

TEST(ServerCertificate, RefusesWhatIsNoHttpsAddress) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"school.test", "That is not a web address."},
        {"192.168.1.10", "That is not a web address."},
        {"", "That is not a web address."},
        {"https://", "That is not a web address."},
        {"https://school.test:99999/", "That is not a web address."},
        {"http://school.test", "Only https addresses have a certificate."},
        {"HTTP://192.168.1.10/", "Only https addresses have a certificate."},
        {"ftp://school.test/", "Only https addresses have a certificate."},
        {"school:8443", "Only https addresses have a certificate."},
    };
    for (const auto& [address, message] : cases) {
        EXPECT_EQ(commands::server_certificate(address), std::unexpected(std::string(message)))
            << address;
    }
    EXPECT_TRUE(test::lookups().empty());
}

TEST(ServerCertificate, TakesItsAddressThroughTheCommandFrame) {
    LoopbackServer server(test::tls_server(test::make_certificate()));
    std::string answer;
    bool ok = false;
    CommandReply reply([&](bool success, std::string text) {
        ok = success;
        answer = std::move(text);
    });
    CommandCall call{.command = "server_certificate",
                     .body = nlohmann::json{{"address", server.https_address()}}};
    ASSERT_TRUE(handle_command(call, reply));
    EXPECT_TRUE(ok) << answer;
    EXPECT_TRUE(nlohmann::json::parse(answer).is_object());

    CommandReply missing([&](bool success, std::string text) {
        ok = success;
        answer = std::move(text);
    });
    CommandCall empty{.command = "server_certificate"};
    ASSERT_TRUE(handle_command(empty, missing));
    EXPECT_FALSE(ok);
    EXPECT_EQ(answer,
              "\"invalid args `address` for command `server_certificate`: command "
              "server_certificate missing required key address\"");
}

TEST(Resolve, UsesLiteralAddressesWithoutALookup) {
    using Family = os::SocketAddress::Family;
    const auto v4 = os::resolve("192.168.1.10", 443);
    ASSERT_TRUE(v4.has_value());
    EXPECT_EQ(*v4, (std::vector{os::SocketAddress{Family::ipv4, {192, 168, 1, 10}, 443, 0}}));
    const auto v6 = os::resolve("[fd00::a:1]", 8443);
    ASSERT_TRUE(v6.has_value());
    EXPECT_EQ(*v6,
              (std::vector{os::SocketAddress{
                  Family::ipv6, {0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0a, 0, 1}, 8443, 0}}));
    EXPECT_TRUE(test::lookups().empty());

    // Anything else is a name for the resolver, bare IPv6 included.
    (void)os::resolve("school.test", 8443);
    (void)os::resolve("::1", 443);
    const auto asked = test::lookups();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].name, "school.test");
    EXPECT_EQ(asked[0].service, "8443");
    EXPECT_EQ(asked[1].name, "::1");
}

}  // namespace
}  // namespace corvena
