#include "core/url/host_parser.hpp"

#include <algorithm>

#include "core/url/code_points.hpp"
#include "core/url/ip_address.hpp"
#include "core/url/percent_encode.hpp"
#include "core/url/utf8.hpp"
#include "os/idna.hpp"

namespace corvena::url::detail {
namespace {

std::optional<std::string> parse_opaque_host(std::string_view input) {
    if (std::ranges::any_of(input, is_forbidden_host_code_point)) return std::nullopt;
    std::string out;
    append_percent_encoded(out, input, EncodeSet::c0_control);
    return out;
}

// An ASCII domain none of whose labels starts with "xn--" needs no IDNA: lower-casing it gives
// the same result.
bool needs_idna(std::string_view domain) {
    if (std::ranges::any_of(domain, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        return true;
    }
    for (std::size_t start = 0; start <= domain.size();) {
        const auto label = domain.substr(start, 4);
        if (label.size() == 4 && to_ascii_lower(label[0]) == 'x' &&
            to_ascii_lower(label[1]) == 'n' && label[2] == '-' && label[3] == '-') {
            return true;
        }
        const auto dot = domain.find('.', start);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return false;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    if (needs_idna(domain)) return os::domain_to_ascii(domain);
    std::string lower(domain);
    std::ranges::transform(lower, lower.begin(), to_ascii_lower);
    return lower;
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
    if (!ascii_domain || ascii_domain->empty()) return std::nullopt;
    if (std::ranges::any_of(*ascii_domain, is_forbidden_domain_code_point)) return std::nullopt;
    if (ends_in_a_number(*ascii_domain)) {
        const auto address = parse_ipv4(*ascii_domain);
        if (!address) return std::nullopt;
        return serialize_ipv4(*address);
    }
    return ascii_domain;
}

}  // namespace corvena::url::detail
