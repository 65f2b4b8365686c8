#include "core/fingerprint.hpp"

#include <string_view>

namespace corvena {

namespace {

std::string hex_pairs(const Sha256Digest& digest, const char (&digits)[17],
                      std::string_view joint) {
    std::string text;
    for (const std::uint8_t byte : digest) {
        if (!text.empty()) text += joint;
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

}  // namespace

std::string fingerprint_text(const Sha256Digest& digest) {
    return hex_pairs(digest, "0123456789ABCDEF", ":");
}

std::string hex_lower(const Sha256Digest& digest) {
    return hex_pairs(digest, "0123456789abcdef", "");
}

}  // namespace corvena
