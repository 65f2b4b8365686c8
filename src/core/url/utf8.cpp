#include "core/url/utf8.hpp"

namespace corvena::url::detail {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at the start of `s`, or of its maximal ill-formed prefix as
// a negative number.
int sequence_length(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    if (lead < 0x80) return 1;
    int needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i <= needed; ++i) {
        if (static_cast<std::size_t>(i) >= s.size()) return -i;
        const auto byte = static_cast<unsigned char>(s[i]);
        if (byte < lower || byte > upper) return -i;
        lower = 0x80;
        upper = 0xBF;
    }
    return needed + 1;
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const int length = sequence_length(bytes);
        if (length > 0) {
            out.append(bytes.substr(0, static_cast<std::size_t>(length)));
            bytes.remove_prefix(static_cast<std::size_t>(length));
        } else {
            out.append(replacement);
            bytes.remove_prefix(static_cast<std::size_t>(-length));
        }
    }
    return out;
}

}  // namespace corvena::url::detail
