#pragma once
// Unicode Normalization Form C (UAX #15): canonical decomposition, canonical ordering and
// canonical composition, Hangul syllables included.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvena::unicode {

// Canonical_Combining_Class; 0 for starters and unassigned code points.
std::uint8_t combining_class(char32_t code_point);

// The NFC form of `text`.
std::u32string to_nfc(std::u32string_view text);

bool is_nfc(std::u32string_view text);

}  // namespace corvena::unicode
