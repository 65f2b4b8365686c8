#pragma once
// Host parsing: domains (through IDNA), IPv4 and IPv6 addresses, and opaque hosts.

#include <optional>
#include <string>
#include <string_view>

namespace corvena::url::detail {

// Parses the host text of a URL and gives the host's serialisation: an ASCII domain, a dotted
// IPv4 address, a bracketed IPv6 address, or (with `is_opaque`, for non-special schemes) the
// percent-encoded opaque host. No value means failure.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace corvena::url::detail
