#include "shell/packaged_origin.hpp"

#include <algorithm>

#include "core/url/percent_encode.hpp"
#include "core/url/url.hpp"

namespace corvena::shell {
namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    return std::ranges::equal(
        a, b, [&](unsigned char x, unsigned char y) { return lower(x) == lower(y); });
}

// The parsed address when it is at exactly `packaged`. Opaque hosts (custom schemes) keep the
// case they were written in, so hosts compare ignoring ASCII case.
std::optional<url::Url> at_packaged_origin(std::string_view address,
                                           const PackagedOrigin& packaged) {
    auto parsed = url::parse(address);
    if (!parsed || parsed->scheme != packaged.scheme || !parsed->host ||
        !equal_ignoring_ascii_case(*parsed->host, packaged.host) || parsed->port ||
        !parsed->username.empty() || !parsed->password.empty() || parsed->has_opaque_path()) {
        return std::nullopt;
    }
    return parsed;
}

}  // namespace

std::string PackagedOrigin::origin() const {
    return std::string(scheme) + "://" + std::string(host);
}

std::string PackagedOrigin::root() const {
    return origin() + "/";
}

std::optional<std::string> packaged_path(std::string_view address, const PackagedOrigin& packaged) {
    const auto parsed = at_packaged_origin(address, packaged);
    if (!parsed) return std::nullopt;
    const auto path = parsed->pathname();
    return path.empty() ? std::string("/") : url::detail::percent_decode(path);
}

bool is_packaged_address(std::string_view address, const PackagedOrigin& packaged) {
    return at_packaged_origin(address, packaged).has_value();
}

bool may_load_document(std::string_view address, bool top_level, const PackagedOrigin& packaged) {
    return top_level || !is_packaged_address(address, packaged);
}

}  // namespace corvena::shell
