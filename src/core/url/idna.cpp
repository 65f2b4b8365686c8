#include "core/url/idna.hpp"

#include <algorithm>

#include "core/url/code_points.hpp"

namespace corvena::url {
namespace {

idna::Options options(bool be_strict) {
    return {.check_hyphens = be_strict,
            .check_bidi = true,
            .check_joiners = true,
            .use_std3_ascii_rules = be_strict,
            .verify_dns_length = be_strict};
}

// An ASCII domain none of whose labels starts with "xn--" (in any case) maps to itself
// lower-cased, and passes every check that applies without `be_strict`. No value for any other
// domain.
std::optional<std::string> lower_ascii_domain(std::string_view domain) {
    std::string out(domain.size(), '\0');
    bool label_start = true;
    for (std::size_t i = 0; i < domain.size(); ++i) {
        const char c = domain[i];
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        if (label_start && (c == 'x' || c == 'X') && domain.size() - i >= 4 &&
            (domain[i + 1] == 'n' || domain[i + 1] == 'N') && domain[i + 2] == '-' &&
            domain[i + 3] == '-') {
            return std::nullopt;
        }
        label_start = c == '.';
        out[i] = detail::to_ascii_lower(c);
    }
    return out;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
    auto result = be_strict ? std::nullopt : lower_ascii_domain(domain);
    if (!result) result = idna::to_ascii(domain, options(be_strict));
    if (!result) return std::nullopt;
    if (!be_strict &&
        (result->empty() || std::ranges::any_of(*result, detail::is_forbidden_domain_code_point))) {
        return std::nullopt;
    }
    return result;
}

idna::UnicodeDomain domain_to_unicode(std::string_view domain, bool be_strict) {
    return idna::to_unicode(domain, options(be_strict));
}

}  // namespace corvena::url
