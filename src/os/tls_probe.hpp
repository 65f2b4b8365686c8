#pragma once
// The TLS client that fetches a server's certificate without judging it.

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

// Runs a TLS 1.2/1.3 client handshake over `socket`, naming `server_name` (server name indication;
// left out for a literal IP address), with verification switched off entirely, no ALPN and no
// client certificate, and gives the peer's end-entity certificate as DER. Sends no application
// data and no closure alert; the caller closes the socket. A server that falls silent fails the
// handshake with the system's time-out text once the socket's receive limit passes; one that
// closes the connection fails it with "unexpected EOF during handshake".
std::expected<std::vector<std::uint8_t>, TlsProbeError> tls_peer_certificate(
    Socket& socket, std::string_view server_name);

}  // namespace corvena::os
