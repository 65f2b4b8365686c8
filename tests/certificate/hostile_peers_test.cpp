// server_certificate against peers that refuse, stall, close, or speak something else than
// TLS 1.2+.
#include <gtest/gtest.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>

#include "commands/commands.hpp"
#include "os/error_text.hpp"
#include "support/loopback_servers.hpp"
#include "support/test_certificates.hpp"

namespace corvena {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kHandshakeFailed = "Secure connection failed: ";

struct HostilePeer {
    const char* name;
    std::function<test::Behaviour()> behaviour;  // null: no server at all
    std::function<bool(const std::string&)> expected;
    const char* expectation;
    std::chrono::milliseconds at_least{0};
};

void PrintTo(const HostilePeer& peer, std::ostream* out) {
    *out << peer.name;
}

auto exactly(std::string text) {
    return [text](const std::string& got) { return got == text; };
}

// Any failure of the handshake other than the ones with texts of their own.
bool other_handshake_failure(const std::string& got) {
    return got.starts_with(kHandshakeFailed) && got.size() > kHandshakeFailed.size() &&
           got.find("unexpected EOF") == std::string::npos &&
           got != std::string(kHandshakeFailed) + os::error_text(ETIMEDOUT);
}

class ServerCertificateWithHostilePeer : public testing::TestWithParam<HostilePeer> {
  protected:
    void SetUp() override {
        // The TLS library's own set-up (configuration, random source) is done before counting.
        OPENSSL_init_ssl(0, nullptr);
        unsigned char warm[8];
        RAND_bytes(warm, sizeof warm);
    }
};

TEST_P(ServerCertificateWithHostilePeer, FailsWithItsTextInTimeAndClosesEverySocket) {
    const HostilePeer& peer = GetParam();
    std::optional<test::LoopbackServer> server;
    std::optional<test::RefusingPort> refusing;
    std::optional<test::FullListener> full;
    std::uint16_t port;
    if (peer.behaviour) {
        server.emplace(peer.behaviour());
        port = server->port();
    } else if (std::string_view(peer.name) == "refused_port") {
        port = refusing.emplace().port();
    } else {
        port = full.emplace().port();
    }

    const int descriptors = test::open_descriptors();
    const auto start = Clock::now();
    const auto reply = commands::server_certificate("https://127.0.0.1:" + std::to_string(port));
    const auto took = Clock::now() - start;

    ASSERT_FALSE(reply.has_value()) << *reply;
    EXPECT_TRUE(peer.expected(reply.error()))
        << "got \"" << reply.error() << "\", expected " << peer.expectation;
    EXPECT_LT(took, 8s);
    EXPECT_GE(took, peer.at_least);
    if (server) {
        ASSERT_TRUE(server->wait_handled(1)) << "the server never saw the probe go";
    }
    EXPECT_EQ(test::open_descriptors(), descriptors);
}

const std::string kTimedOut = std::string(kHandshakeFailed) + os::error_text(ETIMEDOUT);

INSTANTIATE_TEST_SUITE_P(
    Peers, ServerCertificateWithHostilePeer,
    testing::Values(
        HostilePeer{"refused_port", nullptr, exactly("No answer: " + os::error_text(ECONNREFUSED)),
                    "a refusal"},
        HostilePeer{"listener_that_never_accepts", nullptr,
                    exactly("No answer: connection timed out"), "the connection time-out", 4900ms},
        HostilePeer{"silent_server", test::silent_server, exactly(kTimedOut),
                    "the receive time-out", 4900ms},
        HostilePeer{"closing_server", test::closing_server,
                    exactly("Secure connection failed: unexpected EOF during handshake"),
                    "an unexpected EOF"},
        HostilePeer{"resetting_server", test::resetting_server,
                    exactly(std::string(kHandshakeFailed) + os::error_text(ECONNRESET)), "a reset"},
        HostilePeer{"plain_http_server", test::plain_http_server, other_handshake_failure,
                    "a TLS failure"},
        HostilePeer{"garbage_server", test::garbage_server, other_handshake_failure,
                    "a TLS failure"},
        HostilePeer{"tls_1_1_server",
                    [] { return test::legacy_tls_server(test::make_certificate()); },
                    other_handshake_failure, "a TLS failure"}),
    [](const auto& peer) { return std::string(peer.param.name); });

// The TLS 1.0/1.1 server above fails the probe for its versions, not for being broken.
TEST(LegacyTlsServer, CompletesAHandshakeWithAClientThatAllowsTls11) {
    test::LoopbackServer server(test::legacy_tls_server(test::make_certificate()));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.port());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(
        SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    SSL_CTX_set_security_level(context.get(), 0);
    SSL_CTX_set_cipher_list(context.get(), "DEFAULT:@SECLEVEL=0");
    SSL_CTX_set_min_proto_version(context.get(), TLS1_VERSION);
    SSL_CTX_set_max_proto_version(context.get(), TLS1_1_VERSION);
    const std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), SSL_free);
    SSL_set_fd(ssl.get(), fd);
    EXPECT_EQ(SSL_connect(ssl.get()), 1);
    EXPECT_EQ(SSL_version(ssl.get()), TLS1_1_VERSION);
    ::close(fd);
}

}  // namespace
}  // namespace corvena
