#pragma once
// The normalisation tables that tools/unicode-tables/generate.py writes into
// normalization_data.cpp. Hangul syllables are left out: they decompose and compose by formula.

#include <cstdint>
#include <span>

namespace corvena::unicode::data {

// Canonical_Combining_Class in runs: each entry is first_code_point << 8 | class, sorted; the
// class holds up to the next entry's first code point.
extern const std::span<const std::uint32_t> combining_classes;

// Full canonical decompositions: the code points that have one, sorted, and for the i-th of them
// decomposition_text[decomposition_offsets[i] .. decomposition_offsets[i + 1]).
extern const std::span<const char32_t> decomposed;
extern const std::span<const std::uint16_t> decomposition_offsets;
extern const std::span<const char32_t> decomposition_text;

// Primary composites: keys first << 21 | second, sorted, and the composite of each key.
extern const std::span<const std::uint64_t> composition_keys;
extern const std::span<const char32_t> composites;

}  // namespace corvena::unicode::data
