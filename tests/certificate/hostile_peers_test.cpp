// server_certificate against peers that refuse, stall, drip, close, or speak something else than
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
#include "os/network.hpp"
#include "os/tls_probe.hpp"
#include "support/loopback_servers.hpp"
#include "support/test_certificates.hpp"

namespace corvena {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kHandshakeFailed = "Secure connection failed: ";

// For the peers that are to outlast a limit: the probe's limits need not be real ones.
constexpr os::ProbeLimits kShortLimits{.connect = 300ms, .handshake = 300ms};

struct HostilePeer {
    const char* name;
    std::function<test::Behaviour()> behaviour;  // null: no server at all
    std::function<bool(const std::string&)> expected;
    const char* expectation;
    os::ProbeLimits limits{};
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
           got.find(os::kUnexpectedEof) == std::string::npos &&
           got != std::string(kHandshakeFailed) + os::error_text(ETIMEDOUT);
}

class ServerCertificateWithHostilePeer : public testing::TestWithParam<HostilePeer> {
  protected:
    void SetUp() override {
        // The TLS library's own set-up (configuration, random source) is done before counting.
        OPENSSL_init_ssl(0, nullptr);
        unsigned char warm[8];
        RAND_bytes(warm, sizeof warm);
        os::probe_limits = GetParam().limits;
    }
    void TearDown() override { os::probe_limits = {}; }
};

TEST_P(ServerCertificateWithHostilePeer, FailsWithItsTextAndClosesEverySocket) {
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

    const int sockets = test::open_sockets();
    const auto reply = commands::server_certificate("https://127.0.0.1:" + std::to_string(port));

    ASSERT_FALSE(reply.has_value()) << *reply;
    EXPECT_TRUE(peer.expected(reply.error()))
        << "got \"" << reply.error() << "\", expected " << peer.expectation;
    if (server) {
        ASSERT_TRUE(server->wait_handled(1)) << "the server never saw the probe go";
    }
    EXPECT_EQ(test::open_sockets(), sockets);
}

const std::string kTimedOut = std::string(kHandshakeFailed) + os::error_text(ETIMEDOUT);

INSTANTIATE_TEST_SUITE_P(
    Peers, ServerCertificateWithHostilePeer,
    testing::Values(
        HostilePeer{"refused_port", nullptr, exactly("No answer: " + os::error_text(ECONNREFUSED)),
                    "a refusal"},
        HostilePeer{"listener_that_never_accepts", nullptr,
                    exactly("No answer: " + std::string(os::kConnectionTimedOut)),
                    "the connection time-out", kShortLimits},
        HostilePeer{"silent_server", test::silent_server, exactly(kTimedOut),
                    "the handshake time-out", kShortLimits},
        // Each byte comes well within the limit, the whole handshake never does.
        HostilePeer{"dripping_server", [] { return test::dripping_server(50ms); },
                    exactly(kTimedOut), "the handshake time-out", kShortLimits},
        HostilePeer{"closing_server", test::closing_server,
                    exactly(std::string(kHandshakeFailed) + std::string(os::kUnexpectedEof)),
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
