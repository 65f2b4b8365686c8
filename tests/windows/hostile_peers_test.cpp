// server_certificate against peers that are no TLS server: each fails with its text, in time,
// and closes its connection.
#include <gtest/gtest.h>

#include <chrono>

#include "support/loopback_peer.hpp"
#include "support/windows_test_support.hpp"

namespace {

using corvena::testing::LoopbackPeer;
using nlohmann::json;
using std::chrono::milliseconds;
using Behaviour = LoopbackPeer::Behaviour;

struct HostilePeer {
    const char* name;
    Behaviour behaviour;
    const char* prefix;  // the failure text starts with this
    const char* suffix;  // and ends with this
    milliseconds at_least;
    milliseconds at_most;
};

void PrintTo(const HostilePeer& peer, std::ostream* out) {
    *out << peer.name;
}

class ServerCertificateWithHostilePeer : public ::testing::TestWithParam<HostilePeer> {};

TEST_P(ServerCertificateWithHostilePeer, FailsWithItsTextInTimeAndClosesTheConnection) {
    const auto& peer_case = GetParam();
    LoopbackPeer peer(peer_case.behaviour);
    const auto before = std::chrono::steady_clock::now();
    const auto [ok, reply] = corvena::testing::call_command(
        "server_certificate", {{"address", "https://127.0.0.1:" + std::to_string(peer.port())}});
    const auto took = std::chrono::steady_clock::now() - before;
    ASSERT_FALSE(ok) << reply;
    const auto text = json::parse(reply).get<std::string>();
    EXPECT_TRUE(text.starts_with(peer_case.prefix)) << text;
    EXPECT_TRUE(text.ends_with(peer_case.suffix)) << text;
    EXPECT_GE(took, peer_case.at_least);
    EXPECT_LE(took, peer_case.at_most);
    EXPECT_TRUE(peer.client_closed());
}

INSTANTIATE_TEST_SUITE_P(
    Peers, ServerCertificateWithHostilePeer,
    ::testing::Values(
        // The receive limit of 5 seconds ends the wait with the system's time-out text.
        HostilePeer{"Silent", Behaviour::silent, "Secure connection failed: ", " (os error 10060)",
                    milliseconds(4500), milliseconds(9000)},
        HostilePeer{"HangsUp", Behaviour::hang_up,
                    "Secure connection failed: unexpected EOF during handshake",
                    "unexpected EOF during handshake", milliseconds(0), milliseconds(3000)},
        HostilePeer{"AnswersInPlainHttp", Behaviour::plain_http, "Secure connection failed: ", "",
                    milliseconds(0), milliseconds(3000)}),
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
