#pragma once
// UTF-8 clean-up for parser input and decoded hosts.

#include <string>
#include <string_view>

namespace corvena::url::detail {

// `bytes` with each maximal ill-formed subsequence replaced by U+FFFD, as the Encoding
// Standard's UTF-8 decoder does.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace corvena::url::detail
