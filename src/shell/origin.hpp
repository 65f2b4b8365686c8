#pragma once
// Serialised web origins ("scheme://host[:port]") and their exact comparison.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvena::shell {

struct Origin {
    std::string scheme;  // lower case
    std::string host;    // lower case; IPv6 hosts keep their brackets
    std::optional<std::uint16_t> port;

    bool operator==(const Origin&) const = default;
};

// Parses an origin as an engine serialises it. Opaque origins ("null"), paths, user info and
// malformed text give no value.
std::optional<Origin> parse_origin(std::string_view text);

// True when `text` is exactly the packaged origin: same scheme, host and port.
bool is_packaged_origin(std::string_view text);

}  // namespace corvena::shell
