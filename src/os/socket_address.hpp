#pragma once
// Conversion between SocketAddress and the system's socket address records, for the network
// implementations: the records are the same on every system, only their header differs.

#include <optional>

#if defined(_WIN32)
#include "os/win32/windows_api.hpp"
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "os/network.hpp"

namespace corvena::os {

// The address in `sa`; no value for a family other than IPv4 and IPv6.
std::optional<SocketAddress> from_sockaddr(const sockaddr* sa);

// Writes `address` into `storage` and gives the size of the record written.
int to_sockaddr(const SocketAddress& address, sockaddr_storage& storage);

}  // namespace corvena::os
