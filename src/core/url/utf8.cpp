#include "core/url/utf8.hpp"

#include <algorithm>

#include "core/unicode/utf8.hpp"

namespace corvena::url::detail {

std::string to_valid_utf8(std::string_view bytes) {
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto ascii = static_cast<std::size_t>(
            std::ranges::find_if(bytes,
                                 [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) -
            bytes.begin());
        out.append(bytes.substr(0, ascii));
        bytes.remove_prefix(ascii);
        if (bytes.empty()) break;
        const int length = unicode::utf8_sequence_length(bytes);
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
