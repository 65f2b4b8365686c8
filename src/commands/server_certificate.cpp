#include "commands/commands.hpp"
#include "commands/seen_certificates.hpp"
#include "core/base64.hpp"
#include "core/fingerprint.hpp"
#include "core/json_writer.hpp"
#include "core/url/url.hpp"
#include "os/network.hpp"
#include "os/sha256.hpp"
#include "os/tls_probe.hpp"

namespace corvena::commands {

CommandResult server_certificate(std::string_view address) {
    const os::ProbeLimits limits = os::probe_limits;

    const auto url = url::parse(address);
    if (!url) return std::unexpected("That is not a web address.");
    if (url->scheme != "https") return std::unexpected("Only https addresses have a certificate.");
    if (!url->host) return std::unexpected("No server name in the address.");
    const std::string host = *url->host;
    const std::uint16_t port = url->port.value_or(443);

    const auto addresses = os::resolve(host, port);
    if (!addresses) return std::unexpected("Server not found: " + addresses.error());
    if (addresses->empty()) return std::unexpected("Server not found.");

    // The first address only: no second attempt with another address or family.
    auto socket = os::connect_with_limit(addresses->front(), limits.connect);
    if (!socket) return std::unexpected("No answer: " + socket.error());

    auto der = os::tls_peer_certificate(*socket, host, limits.handshake);
    socket->close();
    if (!der) {
        using Step = os::TlsProbeError::Step;
        switch (der.error().step) {
            case Step::handshake:
                return std::unexpected("Secure connection failed: " + der.error().text);
            case Step::no_certificate:
                return std::unexpected("The server sent no certificate.");
            case Step::setup:
            case Step::peer_certificate:
                break;
        }
        return std::unexpected(der.error().text);
    }

    const auto digest = os::sha256(*der);
    if (!digest) return std::unexpected(digest.error());
    remember_certificate_host(*digest, host);
    return json::ObjectWriter()
        .string_member("der_b64", base64::encode(*der))
        .string_member("sha256", fingerprint_text(*digest))
        .string_member("host", host)
        .finish();
}

}  // namespace corvena::commands
