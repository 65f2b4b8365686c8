#pragma once
// Serialised web origins ("scheme://host[:port]") and their exact comparison.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/packaged_origin.hpp"

namespace corvena::shell {

struct Origin {
    std::string scheme;  // lower case
    std::string host;    // lower case; IPv6 hosts keep their brackets
    std::optional<std::uint16_t> port;

    bool operator==(const Origin&) const = default;
};

// Parses an origin as an engine serialises it. Opaque origins ("null"), paths, user info and
// malformed text give no value.
[[nodiscard]] std::optional<Origin> parse_origin(std::string_view text);

// True when `text` is exactly the packaged origin: same scheme and host, and no port.
[[nodiscard]] bool is_packaged_origin(std::string_view text, const PackagedOrigin& packaged);

}  // namespace corvena::shell
