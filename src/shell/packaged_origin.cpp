#include "shell/packaged_origin.hpp"

#include <cctype>

namespace corvena::shell {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> packaged_path(std::string_view address) {
    const auto separator = address.find("://");
    if (separator == std::string_view::npos ||
        !equal_ignoring_case(address.substr(0, separator), PACKAGED_SCHEME)) {
        return std::nullopt;
    }
    auto rest = address.substr(separator + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    const auto slash = rest.find('/');
    const auto authority = rest.substr(0, slash);
    if (!equal_ignoring_case(authority, PACKAGED_HOST)) return std::nullopt;
    if (slash == std::string_view::npos) return "/";
    return percent_decoded(rest.substr(slash));
}

}  // namespace corvena::shell
