/*
 * Copies addresses between the app's SocketAddress and the system's IPv4 and IPv6 records, one
 * function for each direction. The IP bytes move unchanged, since both sides hold them in network
 * order, while ports are swapped between network and host order. The scope id exists for IPv6
 * alone.
 */
#include "os/socket_address.hpp"

#if !defined(_WIN32)
#include <arpa/inet.h>
#endif

#include <cstring>

namespace corvena::os {

std::optional<SocketAddress> from_sockaddr(const sockaddr* sa) {
    SocketAddress address;
    if (sa->sa_family == AF_INET) {
        // Copied into a record of the right type, so `sa` needs no particular alignment; it must
        // point to a complete record of its family.
        sockaddr_in in{};
        std::memcpy(&in, sa, sizeof in);
        address.family = SocketAddress::Family::ipv4;
        std::memcpy(address.ip.data(), &in.sin_addr, 4);
        address.port = ntohs(in.sin_port);
        return address;
    }
    if (sa->sa_family == AF_INET6) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, sa, sizeof in6);
        address.family = SocketAddress::Family::ipv6;
        std::memcpy(address.ip.data(), &in6.sin6_addr, 16);
        address.port = ntohs(in6.sin6_port);
        address.scope_id = in6.sin6_scope_id;
        return address;
    }
    return std::nullopt;
}

int to_sockaddr(const SocketAddress& address, sockaddr_storage& storage) {
    // Clears fields that are not set below, such as the IPv6 flow label.
    storage = {};
    if (address.family == SocketAddress::Family::ipv4) {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(address.port);
        std::memcpy(&in->sin_addr, address.ip.data(), 4);
        return sizeof(sockaddr_in);
    }
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(address.port);
    std::memcpy(&in6->sin6_addr, address.ip.data(), 16);
    in6->sin6_scope_id = address.scope_id;
    return sizeof(sockaddr_in6);
}

}  // namespace corvena::os
