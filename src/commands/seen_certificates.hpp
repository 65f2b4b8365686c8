#pragma once
// The hosts at which server_certificate met each certificate during this run, so that trusting a
// certificate can bind it to them. Kept in memory only; used on the main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "core/fingerprint.hpp"

namespace corvena::commands {

void remember_certificate_host(const Sha256Digest& certificate, std::string_view host);

// The hosts in the order first met; empty for a certificate not met in this run.
std::vector<std::string> certificate_hosts(const Sha256Digest& certificate);

}  // namespace corvena::commands
