// Winsock pieces: literal addresses, the resolver's first address, connecting and receive limits.
#include "os/network.hpp"

#include <gtest/gtest.h>
#include <winsock2.h>

#include <chrono>

#include "support/loopback_peer.hpp"

namespace {

using corvena::os::SocketAddress;
using corvena::testing::LoopbackPeer;
using namespace std::chrono_literals;

// The family keeps its default, so these comparisons hold only while that default is IPv4.
// Assigning four bytes sets the rest of the array to zero, which equality needs too.
SocketAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                 std::uint16_t port) {
    SocketAddress address;
    address.ip = {a, b, c, d};
    address.port = port;
    return address;
}

SocketAddress v6(std::array<std::uint8_t, 16> ip, std::uint16_t port) {
    SocketAddress address;
    address.family = SocketAddress::Family::ipv6;
    address.ip = ip;
    address.port = port;
    return address;
}

TEST(LiteralAddress, TakesDottedIpv4AndBracketedIpv6Only) {
    EXPECT_EQ(corvena::os::literal_address("192.168.1.10", 443), v4(192, 168, 1, 10, 443));
    EXPECT_EQ(corvena::os::literal_address("[::1]", 8443),
              v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 8443));
    // An IPv4-mapped address stays in the IPv6 family; the dotted part fills the last four of its
    // 16 bytes.
    EXPECT_EQ(corvena::os::literal_address("[::ffff:192.168.1.10]", 1),
              v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 168, 1, 10}, 1));
    // Refused are IPv6 without complete brackets, empty input, names, and dotted forms with three
    // or five parts instead of four.
    for (const char* name : {"::1", "school.example", "192.168.1", "[::1", "[]", "", "1.2.3.4.5"}) {
        EXPECT_EQ(corvena::os::literal_address(name, 443), std::nullopt) << name;
    }
}

TEST(Resolve, UsesLiteralsAsTheyAreAndGivesTheResolversOrder) {
    // The stand-in resolver of this program knows none of these literals.
    EXPECT_EQ(corvena::os::resolve("127.0.0.1", 443), std::vector{v4(127, 0, 0, 1, 443)});
    // The IPv6 entry must stay first, since callers that try only the first address depend on this
    // order.
    EXPECT_EQ(corvena::os::resolve("two.example", 8443),
              (std::vector{v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 8443),
                           v4(127, 0, 0, 1, 8443)}));
    // A lookup that succeeds without addresses gives an empty list, not an error. Only a failed
    // lookup, as for missing.example, carries the system's text and number.
    EXPECT_EQ(corvena::os::resolve("none.example", 1), std::vector<SocketAddress>{});
    const auto missing = corvena::os::resolve("missing.example", 1);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().ends_with(" (os error 11001)")) << missing.error();
}

TEST(ConnectWithLimit, ConnectsOrGivesTheSystemsText) {
    // This peer waits for data or a close, so closing the socket below also lets its thread
    // finish.
    LoopbackPeer peer(LoopbackPeer::Behaviour::hang_up);
    auto socket = corvena::os::connect_with_limit(v4(127, 0, 0, 1, peer.port()), 5s);
    ASSERT_TRUE(socket);
    EXPECT_TRUE(socket->is_open());
    socket->close();
    EXPECT_FALSE(socket->is_open());

    // Nothing listens on this port any more, so the loopback refuses at once and the 5 s limit
    // plays no part.
    const auto refused =
        corvena::os::connect_with_limit(v4(127, 0, 0, 1, corvena::testing::closed_port()), 5s);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().ends_with(" (os error 10061)")) << refused.error();
}

TEST(ReceiveLimit, EndsAReceiveFromASilentPeer) {
    LoopbackPeer peer(LoopbackPeer::Behaviour::silent);
    auto socket = corvena::os::connect_with_limit(v4(127, 0, 0, 1, peer.port()), 5s);
    ASSERT_TRUE(socket);
    // Without this limit the receive below would block until the peer gives up after 12 seconds.
    ASSERT_TRUE(corvena::os::set_receive_limit(*socket, 300ms));
    char byte = 0;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(::recv(static_cast<SOCKET>(socket->handle()), &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(::WSAGetLastError(), WSAETIMEDOUT);
    const auto took = std::chrono::steady_clock::now() - before;
    // The lower bound sits 50 ms under the limit to allow for coarse timers; the upper one leaves
    // room for a busy machine yet stays well below the peer's 12 seconds.
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 3s);
}

}  // namespace
