#include "core/fingerprint.hpp"

namespace corvena {

std::string fingerprint_text(const Sha256Digest& digest) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(digest.size() * 3 - 1);
    for (const std::uint8_t byte : digest) {
        if (!text.empty()) text += ':';
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}

}  // namespace corvena
