#pragma once
// The TLS client that fetches a server's certificate without judging it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "os/network.hpp"

namespace corvena::os {

struct TlsProbeError {
    enum class Step : std::uint8_t {
        setup,             // the client could not be set up
        handshake,         // the handshake failed
        peer_certificate,  // the peer's certificate could not be read
        no_certificate,    // the peer sent none (`text` is empty)
    };
    Step step;
    std::string text;  // the failing operation's text
};

// The handshake's failure text when the server closes the connection before it is done.
inline constexpr std::string_view kUnexpectedEof = "unexpected EOF during handshake";

// Runs a TLS 1.2/1.3 client handshake over `socket`, naming `server_name` (server name indication;
// left out for a literal IP address), with verification switched off entirely, no ALPN and no
// client certificate, and gives the peer's end-entity certificate as DER. Sends no application
// data and no closure alert; the caller closes the socket. The whole handshake gets `limit`,
// however the server spreads its bytes: a server that falls silent or sends too slowly fails it
// with the system's time-out text once the limit passes; one that closes the connection fails it
// with kUnexpectedEof.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, TlsProbeError> tls_peer_certificate(
    Socket& socket, std::string_view server_name, std::chrono::milliseconds limit);

// The time limits of a certificate probe: one to connect, then one for the whole handshake, so
// that a probe ends within about their sum whatever the server does.
struct ProbeLimits {
    std::chrono::milliseconds connect = std::chrono::seconds(5);
    std::chrono::milliseconds handshake = std::chrono::seconds(5);
};

// The limits that the server_certificate command probes with. Tests shorten them; nothing else
// changes them.
inline ProbeLimits probe_limits;

}  // namespace corvena::os
