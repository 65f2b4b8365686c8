#pragma once
// Punycode (RFC 3492): the Bootstring parameters for IDNA, with overflow detection.

#include <optional>
#include <string>
#include <string_view>

namespace corvena::idna::punycode {

// The Punycode form of `input` (without any "xn--" prefix); no value when the deltas overflow
// 32 bits (possible only for inputs far longer than a domain label).
std::optional<std::string> encode(std::u32string_view input);

// The code points that `input` encodes. No value when `input` holds a non-ASCII byte, a byte that
// is not a digit after the last delimiter, ends inside a number, overflows 32 bits, or yields a
// basic code point, a surrogate or a value above U+10FFFF. Digits are case-insensitive; the basic
// code points before the last delimiter are kept as they are.
std::optional<std::u32string> decode(std::string_view input);

}  // namespace corvena::idna::punycode
