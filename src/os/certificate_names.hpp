#pragma once
// The names that an X.509 certificate is issued for.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvena::os {

struct CertificateNames {
    std::vector<std::string> dns;                // dNSName entries of subjectAltName, as written
    std::vector<std::vector<std::uint8_t>> ips;  // iPAddress entries: 4 or 16 bytes each
};

// The subjectAltName entries of `der`; no value when `der` is not exactly one DER certificate.
std::optional<CertificateNames> certificate_names(std::span<const std::uint8_t> der);

}  // namespace corvena::os
