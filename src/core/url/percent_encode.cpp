#include "core/url/percent_encode.hpp"

#include "core/url/code_points.hpp"

namespace corvena::url::detail {
namespace {

bool in_c0_control_set(unsigned char b) {
    return b <= 0x1F || b > 0x7E;
}

bool in_query_set(unsigned char b) {
    return in_c0_control_set(b) || b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
}

bool in_path_set(unsigned char b) {
    return in_query_set(b) || b == '?' || b == '^' || b == '`' || b == '{' || b == '}';
}

int hex_value(char c) {
    if (is_ascii_digit(c)) return c - '0';
    return to_ascii_lower(c) - 'a' + 10;
}

}  // namespace

bool in_encode_set(unsigned char b, EncodeSet set) {
    switch (set) {
        case EncodeSet::c0_control:
            return in_c0_control_set(b);
        case EncodeSet::fragment:
            return in_c0_control_set(b) || b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
        case EncodeSet::query:
            return in_query_set(b);
        case EncodeSet::special_query:
            return in_query_set(b) || b == '\'';
        case EncodeSet::path:
            return in_path_set(b);
        case EncodeSet::userinfo:
            return in_path_set(b) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' ||
                   (b >= '[' && b <= '^') || b == '|';
    }
    return true;
}

void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (in_encode_set(b, set)) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0xF];
        } else {
            out += c;
        }
    }
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex_digit(text[i + 1]) &&
            is_ascii_hex_digit(text[i + 2])) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace corvena::url::detail
