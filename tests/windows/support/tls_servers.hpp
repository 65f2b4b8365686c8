#pragma once
// The loopback TLS servers that tls_servers.sh started for this test run, and their certificates.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvena::testing {

// The port of the server NAME ("self", "chain", "expired", "self6"), if it runs.
std::optional<std::uint16_t> tls_server_port(std::string_view name);

// The DER bytes of the certificate NAME and its fingerprint as openssl writes it ("AB:01:...").
std::vector<std::uint8_t> certificate_der(std::string_view name);
std::string certificate_fingerprint(std::string_view name);

}  // namespace corvena::testing
