// server_certificate through Schannel against openssl s_server on loopback (TLS 1.2).
#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "support/tls_servers.hpp"
#include "support/windows_test_support.hpp"

namespace {

using corvena::testing::certificate_der;
using corvena::testing::certificate_fingerprint;
using corvena::testing::tls_server_port;
using nlohmann::json;

// Returns an empty object when the command fails, so that the callers' lookups fall back to
// defaults and fail as plain mismatches instead of throwing. The order of members is checked on
// the raw text, because json sorts its keys when parsing.
json probe(const std::string& address) {
    const auto [ok, reply] =
        corvena::testing::call_command("server_certificate", {{"address", address}});
    EXPECT_TRUE(ok) << address << ": " << reply;
    // The members come in the record's order.
    const auto der_at = reply.find("{\"der_b64\":\"");
    const auto sha_at = reply.find(",\"sha256\":\"");
    const auto host_at = reply.find(",\"host\":\"");
    EXPECT_TRUE(der_at == 0 && der_at < sha_at && sha_at < host_at) << reply;
    return ok ? json::parse(reply) : json::object();
}

// Compares the answer with the certificate of that name from the test servers, both its bytes and
// its fingerprint.
void expect_certificate(const json& result, const std::string& certificate) {
    const auto der = corvena::base64::decode(result.value("der_b64", ""));
    ASSERT_TRUE(der);
    EXPECT_EQ(*der, certificate_der(certificate)) << certificate;
    EXPECT_EQ(result.value("sha256", ""), certificate_fingerprint(certificate));
    // A SHA-256 has 32 bytes: 64 hex digits and 31 separators make 95 characters.
    EXPECT_EQ(result.value("sha256", "").size(), 95u);
}

class ServerCertificateOfAnyKind : public ::testing::TestWithParam<const char*> {};

// Self-issued, expired, or for another name from an unknown authority: never judged. A literal
// address is not sent as server name, so the server shows its default certificate.
TEST_P(ServerCertificateOfAnyKind, GivesTheEndEntityCertificateWithoutJudgingIt) {
    const auto port = tls_server_port(GetParam());
    ASSERT_TRUE(port);
    // Path, query and fragment belong to the address but must have no effect on the probe.
    const auto result = probe("https://127.0.0.1:" + std::to_string(*port) + "/any/path?q#f");
    EXPECT_EQ(result.value("host", ""), "127.0.0.1");
    expect_certificate(result, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ServerCertificateOfAnyKind,
                         ::testing::Values("self", "chain", "expired"));

// The server on this port shows "self" by default and "sni" when it is sent the matching name.
// Getting "sni" thus proves that the name went out in the handshake. The host comes back in lower
// case, as the parsed URL has it.
TEST(ServerCertificate, NamesTheHostAsTheUrlWritesItAndSendsItAsServerName) {
    const auto port = tls_server_port("self");
    ASSERT_TRUE(port);
    const auto result = probe("https://SCHOOL.Example:" + std::to_string(*port) + "/login/");
    EXPECT_EQ(result.value("host", ""), "school.example");
    expect_certificate(result, "sni");
}

// The brackets stay in the reported host although the connection uses the bare address. Without an
// IPv6 loopback there is no such server, and the test is skipped.
TEST(ServerCertificate, ProbesABracketedIpv6HostDirectly) {
    const auto port = tls_server_port("self6");
    if (!port) GTEST_SKIP() << "no IPv6 loopback here";
    const auto result = probe("https://[::1]:" + std::to_string(*port));
    EXPECT_EQ(result.value("host", ""), "[::1]");
    expect_certificate(result, "self");
}

TEST(ServerCertificate, FailsBeforeConnectingOrOnTheFirstAddressOnly) {
    // The first three cases fail before any connection, so the port matters only for the last,
    // where the first address has to refuse it.
    const auto port = std::to_string(tls_server_port("self").value_or(1));
    const std::pair<std::string, std::string> cases[] = {
        {"127.0.0.1:" + port, "That is not a web address."},
        {"http://127.0.0.1:" + port, "Only https addresses have a certificate."},
        {"https://none.example:" + port, "Server not found."},
        {"https://missing.example/", "Server not found: "},
        // The server listens on the second address only; the first one refuses.
        {"https://two.example:" + port, "No answer: "},
    };
    // The ends of the expected texts matter: "Server not found." with a full stop is a lookup that
    // gave no addresses, while the colon introduces the system's error. Only the latter must end
    // with number 11001.
    for (const auto& [address, start] : cases) {
        const auto [ok, reply] =
            corvena::testing::call_command("server_certificate", {{"address", address}});
        EXPECT_FALSE(ok) << address;
        const auto text = json::parse(reply).get<std::string>();
        EXPECT_TRUE(text.starts_with(start)) << address << ": " << text;
        if (start == "Server not found: ") {
            EXPECT_TRUE(text.ends_with(" (os error 11001)")) << text;
        }
    }
}

}  // namespace
