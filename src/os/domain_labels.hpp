#pragma once
// Splitting a domain into labels, and ASCII helpers: portable, shared by every IDNA implementation.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvena::domain {

// The labels of `domain`, split at the four full stops that UTS #46 maps to "."
// (U+002E, U+3002, U+FF0E, U+FF61).
std::vector<std::string_view> split_labels(std::string_view domain);

bool is_ascii(std::string_view s);
std::string ascii_lower(std::string_view s);

}  // namespace corvena::domain
