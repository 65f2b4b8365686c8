#pragma once
// Percent-encode sets, percent-encoding and percent-decoding.

#include <string>
#include <string_view>

namespace corvena::url::detail {

// Each set includes the ones above it, except that special_query and path both extend query.
enum class EncodeSet {
    c0_control,     // C0 controls and everything above U+007E
    fragment,       // + space " < > `
    query,          // c0_control + space " # < >
    special_query,  // query + '
    path,           // query + ? ^ ` { }
    userinfo,       // path + / : ; = @ [ \ ] |
};

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends UTF-8 `text`, each byte of `set` written as "%XX" (upper-case hex).
void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set);

// `text` with every "%XX" (hex digits of either case) replaced by its byte.
std::string percent_decode(std::string_view text);

}  // namespace corvena::url::detail
