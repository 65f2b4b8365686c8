/*
 * Turns a host and port into socket addresses, and opens TCP connections within a time limit.
 * Resolving first tries the host as a literal address and asks the system resolver only when it is
 * not one. Connecting runs in non-blocking mode so that poll() can keep the limit, then returns
 * the socket in blocking mode, which the receive limit relies on.
 */
#include "os/network.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "os/error_text.hpp"
#include "os/socket_address.hpp"

namespace corvena::os {

std::optional<SocketAddress> literal_address(std::string_view host, std::uint16_t port) {
    SocketAddress address;
    address.port = port;
    // IPv6 counts as a literal only in brackets: "[::1]" has 5 characters, and the middle 3,
    // "::1", are parsed. A bare "::1" goes on to the IPv4 parser and is refused.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        const std::string inner(host.substr(1, host.size() - 2));
        address.family = SocketAddress::Family::ipv6;
        if (inet_pton(AF_INET6, inner.c_str(), address.ip.data()) == 1) return address;
        return std::nullopt;
    }
    const std::string text(host);
    address.family = SocketAddress::Family::ipv4;
    if (inet_pton(AF_INET, text.c_str(), address.ip.data()) == 1) return address;
    return std::nullopt;
}

std::expected<std::vector<SocketAddress>, std::string> resolve(std::string_view host,
                                                               std::uint16_t port) {
    if (auto literal = literal_address(host, port)) return std::vector{*literal};

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    const std::string name(host);
    const std::string service = std::to_string(port);
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) {
        // For EAI_SYSTEM the real reason is in errno, so it is read before another call can change
        // it.
        if (rc == EAI_SYSTEM) return std::unexpected(last_error_text());
        return std::unexpected(std::string(::gai_strerror(rc)));
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(list, ::freeaddrinfo);
    std::vector<SocketAddress> addresses;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (!entry->ai_addr) continue;
        // Entries that do not convert are left out, so a successful result can still be an empty
        // list.
        if (auto address = from_sockaddr(entry->ai_addr)) addresses.push_back(*address);
    }
    return addresses;
}

Socket& Socket::operator=(Socket&& other) noexcept {
    // Moving a socket onto itself would otherwise close it. After a real move the source holds
    // kNone, so the descriptor has one owner.
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

void Socket::close() {
    if (handle_ == kNone) return;
    // Linux closes the descriptor even when close() reports EINTR, so there is no retry.
    ::close(static_cast<int>(std::exchange(handle_, kNone)));
}

std::expected<Socket, std::string> connect_with_limit(const SocketAddress& address,
                                                      std::chrono::milliseconds limit) {
    sockaddr_storage storage;
    const socklen_t size = static_cast<socklen_t>(to_sockaddr(address, storage));
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::unexpected(last_error_text());
    Socket socket(fd);

    if (::connect(fd, reinterpret_cast<const sockaddr*>(&storage), size) != 0) {
        // In both cases the attempt goes on in the background. Calling connect() again after EINTR
        // would not restart it, so the wait below takes over.
        if (errno != EINPROGRESS && errno != EINTR) return std::unexpected(last_error_text());
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            // Measured against a fixed deadline, so signals do not extend the limit. Rounding up
            // turns 0.4 ms left into a wait of 1 ms; rounding down would give 0 and time out
            // early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::unexpected(std::string(kConnectionTimedOut));
            pollfd watch{fd, POLLOUT, 0};
            const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
            if (ready > 0) break;
            if (ready < 0 && errno != EINTR) return std::unexpected(last_error_text());
        }
        // Becoming writable says only that the attempt has ended; SO_ERROR tells whether it
        // succeeded.
        int error = 0;
        socklen_t error_size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &error_size) != 0) {
            return std::unexpected(last_error_text());
        }
        if (error != 0) return std::unexpected(error_text(error));
    }

    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return std::unexpected(last_error_text());
    }
    return socket;
}

bool set_receive_limit(Socket& socket, std::chrono::milliseconds limit) {
    // tv_usec must stay below one million, so whole seconds are split off: 1500 ms becomes 1 s and
    // 500000 us. A limit of zero means no timeout to the system.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
    timeval value{};
    value.tv_sec = static_cast<time_t>(seconds.count());
    value.tv_usec = static_cast<suseconds_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(limit - seconds).count());
    return ::setsockopt(static_cast<int>(socket.handle()), SOL_SOCKET, SO_RCVTIMEO, &value,
                        sizeof value) == 0;
}

}  // namespace corvena::os
