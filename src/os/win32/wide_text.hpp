#pragma once
// Conversions between UTF-8 and the UTF-16 text of the Windows API.

#include <string>
#include <string_view>

namespace corvena::os {

// Invalid UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view text);

// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view text);

}  // namespace corvena::os
