#pragma once
// Base64 with the standard alphabet of RFC 4648 section 4 and "=" padding.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvena::base64 {

// `bytes` in base64, padded to a multiple of four characters, without line breaks.
std::string encode(std::span<const std::uint8_t> bytes);

// Strict decoding: whole padded groups of four, no white space, no URL-safe characters, and no
// bits set beyond the decoded bytes. Faults are looked for in a fixed order; the first one found
// is named:
//   "Invalid symbol {byte}, offset {pos}."       a character outside the alphabet, or misplaced "="
//   "Invalid input length: {length}"             a last group of a single character
//   "Invalid padding"                            a last group not completed to four with "="
//   "Invalid last symbol {byte}, offset {pos}."  non-zero bits beyond the decoded bytes
// {byte} is the character's byte value in decimal and {pos} its offset, counted from 0.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> decode(std::string_view text);

}  // namespace corvena::base64
