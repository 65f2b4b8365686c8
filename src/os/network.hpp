#pragma once
// TCP client pieces: name resolution, connecting within a time limit, a receive time limit.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvena::os {

struct SocketAddress {
    enum class Family : std::uint8_t { ipv4, ipv6 };

    Family family = Family::ipv4;
    std::array<std::uint8_t, 16> ip{};  // network order; IPv4 uses the first four bytes
    std::uint16_t port = 0;
    std::uint32_t scope_id = 0;  // IPv6 only

    bool operator==(const SocketAddress&) const = default;
};

// The IP address that `host` writes literally: dotted-decimal IPv4, or IPv6 in square brackets as
// URLs write it ("[::1]"). Anything else, bare IPv6 included, is a name.
std::optional<SocketAddress> literal_address(std::string_view host, std::uint16_t port);

// The TCP addresses of `host` on `port`, in the resolver's order (possibly none). A literal
// address is used as it is; any other text goes to the system resolver (getaddrinfo, any family).
// Errors carry the resolver's text.
[[nodiscard]] std::expected<std::vector<SocketAddress>, std::string> resolve(std::string_view host,
                                                                             std::uint16_t port);

// A connected TCP socket; closed when the object goes.
class Socket {
  public:
    using Handle = std::intptr_t;  // a file descriptor, or a SOCKET on Windows

    Socket() = default;
    explicit Socket(Handle handle) : handle_(handle) {}
    Socket(Socket&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { close(); }

    Handle handle() const { return handle_; }
    bool is_open() const { return handle_ != kNone; }
    void close();

  private:
    static constexpr Handle kNone = -1;
    Handle handle_ = kNone;
};

// connect_with_limit's error when its limit passes before the connection is made.
inline constexpr std::string_view kConnectionTimedOut = "connection timed out";

// Connects to `address`, waiting at most `limit`. Errors: the system's text, or
// kConnectionTimedOut when the limit passes first.
[[nodiscard]] std::expected<Socket, std::string> connect_with_limit(
    const SocketAddress& address, std::chrono::milliseconds limit);

// Makes every later receive on `socket` fail after waiting `limit`. False when it cannot be set.
[[nodiscard]] bool set_receive_limit(Socket& socket, std::chrono::milliseconds limit);

}  // namespace corvena::os
