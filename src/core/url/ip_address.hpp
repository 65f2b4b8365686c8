#pragma once
// IPv4 and IPv6 host addresses: parsing and serialising.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvena::url::detail {

using Ipv6Address = std::array<std::uint16_t, 8>;

// Whether a domain's last label (a trailing dot aside) makes it an IPv4 address to be parsed.
bool ends_in_a_number(std::string_view domain);

// One to four parts in decimal, octal ("0" prefix) or hex ("0x" prefix), the last part filling
// the remaining bytes ("127.1", "0x7f000001").
std::optional<std::uint32_t> parse_ipv4(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);

// The text between the brackets, "::" compression and a trailing dotted IPv4 part allowed.
std::optional<Ipv6Address> parse_ipv6(std::string_view input);
// Lower-case hex, the first longest run of two or more zero pieces written as "::".
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace corvena::url::detail
