#include "core/url/host_parser.hpp"

#include <algorithm>

#include "core/url/code_points.hpp"
#include "core/url/idna.hpp"
#include "core/url/ip_address.hpp"
#include "core/url/percent_encode.hpp"
#include "core/url/utf8.hpp"

namespace corvena::url::detail {
namespace {

std::optional<std::string> parse_opaque_host(std::string_view input) {
    if (std::ranges::any_of(input, is_forbidden_host_code_point)) return std::nullopt;
    std::string out;
    append_percent_encoded(out, input, EncodeSet::c0_control);
    return out;
}

}  // namespace

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']')) return std::nullopt;
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::nullopt;
        return "[" + serialize_ipv6(*address) + "]";
    }
    if (is_opaque) return parse_opaque_host(input);

    const std::string domain = to_valid_utf8(percent_decode(input));
    auto ascii_domain = domain_to_ascii(domain);
    if (!ascii_domain) return std::nullopt;
    if (ends_in_a_number(*ascii_domain)) {
        const auto address = parse_ipv4(*ascii_domain);
        if (!address) return std::nullopt;
        return serialize_ipv4(*address);
    }
    return ascii_domain;
}

}  // namespace corvena::url::detail
