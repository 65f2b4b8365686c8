/*
 * Resolves hosts and opens TCP connections through Winsock. resolve turns a host into addresses,
 * connect_with_limit connects to one of them within a time limit, and set_receive_limit then
 * bounds the reads. Winsock must be running before any other call to it, so the functions that can
 * come first check winsock_status. Addresses cross to and from the system's records through
 * from_sockaddr and to_sockaddr.
 */
#include "os/network.hpp"

#include <memory>

#include "os/error_text.hpp"
#include "os/socket_address.hpp"
#include "os/win32/wide_text.hpp"
#include "os/win32/windows_api.hpp"

namespace corvena::os {
namespace {

// Winsock 2.2, started once for the process and left running until it ends.
int winsock_status() {
    // A local static is initialised once even if several threads arrive together. A failed start
    // is remembered as well and not tried again.
    static const int status = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return status;
}

std::string socket_error_text() {
    return error_text(::WSAGetLastError());
}

// FIONBIO takes the opposite sense: nonzero turns blocking off.
bool set_blocking(SOCKET socket, bool blocking) {
    u_long non_blocking = blocking ? 0 : 1;
    return ::ioctlsocket(socket, FIONBIO, &non_blocking) == 0;
}

}  // namespace

std::optional<SocketAddress> literal_address(std::string_view host, std::uint16_t port) {
    if (winsock_status() != 0) return std::nullopt;
    SocketAddress address;
    address.port = port;
    // IPv6 literals count only in brackets, as in a URL: [::1] is parsed as ::1. A bare ::1 falls
    // through to the IPv4 parser, which refuses it.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        const std::string inner(host.substr(1, host.size() - 2));
        address.family = SocketAddress::Family::ipv6;
        if (::inet_pton(AF_INET6, inner.c_str(), address.ip.data()) == 1) return address;
        return std::nullopt;
    }
    // inet_pton needs a terminated string, which a view does not promise.
    const std::string text(host);
    address.family = SocketAddress::Family::ipv4;
    if (::inet_pton(AF_INET, text.c_str(), address.ip.data()) == 1) return address;
    return std::nullopt;
}

std::expected<std::vector<SocketAddress>, std::string> resolve(std::string_view host,
                                                               std::uint16_t port) {
    if (const int status = winsock_status(); status != 0)
        return std::unexpected(error_text(status));
    // A literal needs no lookup and gives exactly one address.
    if (auto literal = literal_address(host, port)) return std::vector{*literal};

    ADDRINFOW hints{};
    // Asks for both IPv4 and IPv6; the stream type keeps an address from being listed once per
    // socket type.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    const std::wstring name = to_wide(host);
    const std::wstring service = std::to_wstring(port);
    ADDRINFOW* list = nullptr;
    // The resolver's codes are Winsock error codes.
    if (const int rc = ::GetAddrInfoW(name.c_str(), service.c_str(), &hints, &list); rc != 0) {
        return std::unexpected(error_text(rc));
    }
    // Frees the whole list, not just its first entry.
    const std::unique_ptr<ADDRINFOW, decltype(&::FreeAddrInfoW)> owner(list, ::FreeAddrInfoW);
    std::vector<SocketAddress> addresses;
    for (const ADDRINFOW* entry = list; entry; entry = entry->ai_next) {
        if (!entry->ai_addr) continue;
        if (auto address = from_sockaddr(entry->ai_addr)) addresses.push_back(*address);
    }
    // Keeps the resolver's order. The list is empty if no entry had a usable family.
    return addresses;
}

Socket& Socket::operator=(Socket&& other) noexcept {
    // Moving a socket onto itself would otherwise close it.
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

void Socket::close() {
    // Closing twice does nothing, because the handle is reset to kNone as it is closed. That
    // matters since the system may give the same number to a new socket.
    if (handle_ == kNone) return;
    ::closesocket(static_cast<SOCKET>(std::exchange(handle_, kNone)));
}

std::expected<Socket, std::string> connect_with_limit(const SocketAddress& address,
                                                      std::chrono::milliseconds limit) {
    if (const int status = winsock_status(); status != 0)
        return std::unexpected(error_text(status));
    sockaddr_storage storage;
    const int size = to_sockaddr(address, storage);
    // Overlapped, as the receive limit needs; not inherited by programs that this process starts.
    const SOCKET handle = ::WSASocketW(storage.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                       WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (handle == INVALID_SOCKET) return std::unexpected(socket_error_text());
    Socket socket(static_cast<Socket::Handle>(handle));
    // A blocking connect would wait for the system's own time-out, whatever `limit` says.
    if (!set_blocking(handle, false)) return std::unexpected(socket_error_text());

    if (::connect(handle, reinterpret_cast<const sockaddr*>(&storage), size) != 0) {
        // WSAEWOULDBLOCK means that the attempt is under way; anything else is a real failure.
        if (::WSAGetLastError() != WSAEWOULDBLOCK) return std::unexpected(socket_error_text());
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            // Rounded up, so that a remaining 0.4 ms still waits 1 ms instead of counting as
            // expired.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::unexpected(std::string(kConnectionTimedOut));
            // A refused connection shows as an exception, a completed one as writable.
            fd_set writable;
            // select overwrites the sets with its result, so they are filled anew on each round.
            fd_set failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(handle, &writable);
            FD_SET(handle, &failed);
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
            timeval wait{};
            // Split into whole seconds and the rest: 2500 ms becomes 2 s and 500000 microseconds.
            wait.tv_sec = static_cast<long>(seconds.count());
            wait.tv_usec = static_cast<long>(
                std::chrono::duration_cast<std::chrono::microseconds>(left - seconds).count());
            // Winsock ignores the first argument. A result of 0 means the wait ran out, and the
            // next round checks the deadline.
            const int ready = ::select(0, nullptr, &writable, &failed, &wait);
            if (ready == SOCKET_ERROR) return std::unexpected(socket_error_text());
            if (ready > 0) break;
        }
        // select tells only that the attempt has ended; SO_ERROR tells how, with 0 for a
        // connection made.
        int error = 0;
        int error_size = sizeof error;
        if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                         &error_size) != 0) {
            return std::unexpected(socket_error_text());
        }
        if (error != 0) return std::unexpected(error_text(error));
    }

    // Back to blocking, so that later reads wait for data and the receive limit applies to them.
    if (!set_blocking(handle, true)) return std::unexpected(socket_error_text());
    return socket;
}

bool set_receive_limit(Socket& socket, std::chrono::milliseconds limit) {
    // Winsock takes this limit as a DWORD of milliseconds, not as a timeval, and 0 means no limit.
    const DWORD milliseconds = static_cast<DWORD>(limit.count());
    return ::setsockopt(static_cast<SOCKET>(socket.handle()), SOL_SOCKET, SO_RCVTIMEO,
                        reinterpret_cast<const char*>(&milliseconds), sizeof milliseconds) == 0;
}

}  // namespace corvena::os
