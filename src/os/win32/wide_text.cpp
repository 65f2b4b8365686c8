/*
 * Converts text with two calls each way: the first asks for the length, the second fills a string
 * of that size. Empty input, input longer than an int can count and a failed length query all give
 * an empty string, so callers cannot tell these apart.
 */
#include "os/win32/wide_text.hpp"

#include <limits>

#include "os/win32/windows_api.hpp"

namespace corvena::os {

std::wstring to_wide(std::string_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // The length is passed explicitly, so no terminator is needed or counted. The two bytes of "é"
    // need one unit, a four-byte character needs two.
    const int needed = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(needed > 0 ? needed : 0), L'\0');
    if (needed > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), needed);
    return wide;
}

std::string to_utf8(std::wstring_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int needed =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(needed > 0 ? needed : 0), '\0');
    if (needed > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), needed, nullptr, nullptr);
    }
    return utf8;
}

}  // namespace corvena::os
