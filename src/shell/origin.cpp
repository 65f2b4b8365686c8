#include "shell/origin.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "shell/packaged_origin.hpp"

namespace corvena::shell {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool valid_scheme(std::string_view scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
    return std::ranges::all_of(scheme, [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
}

bool valid_host_character(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%';
}

}  // namespace

std::optional<Origin> parse_origin(std::string_view text) {
    const auto separator = text.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    Origin origin;
    if (!valid_scheme(text.substr(0, separator))) return std::nullopt;
    origin.scheme = lower(text.substr(0, separator));
    std::string_view rest = text.substr(separator + 3);

    std::string_view host;
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = rest.substr(0, close + 1);
        const auto inner = host.substr(1, host.size() - 2);
        if (inner.empty() || !std::ranges::all_of(inner, [](unsigned char c) {
                return std::isxdigit(c) || c == ':' || c == '.';
            })) {
            return std::nullopt;
        }
        rest.remove_prefix(close + 1);
    } else {
        const auto colon = rest.find(':');
        host = rest.substr(0, colon);
        if (host.empty() || !std::ranges::all_of(host, valid_host_character)) return std::nullopt;
        rest.remove_prefix(host.size());
    }
    origin.host = lower(host);

    if (!rest.empty()) {
        if (rest.front() != ':' || rest.size() == 1) return std::nullopt;
        const auto digits = rest.substr(1);
        std::uint16_t port = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        origin.port = port;
    }
    return origin;
}

bool is_packaged_origin(std::string_view text, const PackagedOrigin& packaged) {
    const auto origin = parse_origin(text);
    return origin &&
           *origin == Origin{std::string(packaged.scheme), std::string(packaged.host), {}};
}

}  // namespace corvena::shell
