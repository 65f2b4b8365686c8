#pragma once
// Character classes of the URL grammar. Input is UTF-8, so every byte >= 0x80 belongs to a
// non-ASCII code point and is in none of these classes.

#include <string_view>

namespace corvena::url::detail {

constexpr bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ascii_alphanumeric(char c) {
    return is_ascii_digit(c) || is_ascii_alpha(c);
}
constexpr bool is_ascii_hex_digit(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr char to_ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// U+0000 to U+0020: what is trimmed from both ends of the input.
constexpr bool is_c0_control_or_space(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}
constexpr bool is_ascii_tab_or_newline(char c) {
    return c == '\t' || c == '\n' || c == '\r';
}

constexpr bool is_forbidden_host_code_point(char c) {
    using namespace std::string_view_literals;
    return "\0\t\n\r #/:<>?@[\\]^|"sv.find(c) != std::string_view::npos;
}

constexpr bool is_forbidden_domain_code_point(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return is_forbidden_host_code_point(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

// "C:" or "C|".
constexpr bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
constexpr bool is_normalized_windows_drive_letter(std::string_view s) {
    return is_windows_drive_letter(s) && s[1] == ':';
}
// A drive letter followed by nothing or by one of "/\?#".
constexpr bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    const char next = s[2];
    return next == '/' || next == '\\' || next == '?' || next == '#';
}

}  // namespace corvena::url::detail
