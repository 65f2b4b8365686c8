// server_certificate against peers that are no TLS server: each fails with its text and closes
// its connection.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "os/tls_probe.hpp"
#include "support/loopback_peer.hpp"
#include "support/windows_test_support.hpp"

namespace {

using corvena::testing::LoopbackPeer;
using nlohmann::json;
using namespace std::chrono_literals;
using Behaviour = LoopbackPeer::Behaviour;

// For the peers that are to outlast the handshake's limit: it need not be a real one.
constexpr corvena::os::ProbeLimits kShortHandshake{.handshake = 300ms};

struct HostilePeer {
    const char* name;
    Behaviour behaviour;
    std::string prefix;  // the failure text starts with this
    std::string suffix;  // and ends with this
    corvena::os::ProbeLimits limits{};
};

void PrintTo(const HostilePeer& peer, std::ostream* out) {
    *out << peer.name;
}

class ServerCertificateWithHostilePeer : public ::testing::TestWithParam<HostilePeer> {
  protected:
    void SetUp() override { corvena::os::probe_limits = GetParam().limits; }
    void TearDown() override { corvena::os::probe_limits = {}; }
};

TEST_P(ServerCertificateWithHostilePeer, FailsWithItsTextAndClosesTheConnection) {
    const auto& peer_case = GetParam();
    LoopbackPeer peer(peer_case.behaviour);
    const auto [ok, reply] = corvena::testing::call_command(
        "server_certificate", {{"address", "https://127.0.0.1:" + std::to_string(peer.port())}});
    ASSERT_FALSE(ok) << reply;
    const auto text = json::parse(reply).get<std::string>();
    EXPECT_TRUE(text.starts_with(peer_case.prefix)) << text;
    EXPECT_TRUE(text.ends_with(peer_case.suffix)) << text;
    EXPECT_TRUE(peer.client_closed());
}

INSTANTIATE_TEST_SUITE_P(
    Peers, ServerCertificateWithHostilePeer,
    ::testing::Values(
        // The handshake's limit ends the wait with the system's time-out text.
        HostilePeer{"Silent", Behaviour::silent, "Secure connection failed: ", " (os error 10060)",
                    kShortHandshake},
        // Each byte comes well within the limit, the whole handshake never does.
        HostilePeer{"Dripping", Behaviour::dripping,
                    "Secure connection failed: ", " (os error 10060)", kShortHandshake},
        HostilePeer{"HangsUp", Behaviour::hang_up,
                    "Secure connection failed: " + std::string(corvena::os::kUnexpectedEof),
                    std::string(corvena::os::kUnexpectedEof)},
        HostilePeer{"AnswersInPlainHttp", Behaviour::plain_http, "Secure connection failed: ", ""}),
    [](const ::testing::TestParamInfo<HostilePeer>& peer) { return std::string(peer.param.name); });

TEST(ServerCertificateWithoutPeer, ARefusedConnectionIsNoAnswer) {
    const auto [ok, reply] = corvena::testing::call_command(
        "server_certificate",
        {{"address", "https://127.0.0.1:" + std::to_string(corvena::testing::closed_port())}});
    ASSERT_FALSE(ok);
    const auto text = json::parse(reply).get<std::string>();
    EXPECT_TRUE(text.starts_with("No answer: ")) << text;
    EXPECT_TRUE(text.ends_with(" (os error 10061)")) << text;
}

}  // namespace
