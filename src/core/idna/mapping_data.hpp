#pragma once
// The UTS #46 IDNA mapping table that tools/unicode-tables/generate.py writes into
// mapping_data.cpp.

#include <cstdint>
#include <span>

namespace corvena::idna {

// The status of a code point in the IDNA mapping table.
enum class Status : std::uint8_t {
    valid,
    mapped,
    deviation,
    disallowed,
    ignored,
    disallowed_STD3_valid,
    disallowed_STD3_mapped,
};

namespace data {

constexpr std::uint32_t range(char32_t first, Status status) {
    return static_cast<std::uint32_t>(first) << 3 | static_cast<std::uint32_t>(status);
}

// Runs of code points with the same status and mapping, sorted by first code point; each holds up
// to the next one's first code point. range_mappings[i] names the mapping of ranges[i]:
// mapping_text[mapping_offsets[m] .. mapping_offsets[m + 1]) (mapping 0 is empty).
extern const std::span<const std::uint32_t> ranges;
extern const std::span<const std::uint16_t> range_mappings;
extern const std::span<const std::uint16_t> mapping_offsets;
extern const std::span<const char32_t> mapping_text;

}  // namespace data
}  // namespace corvena::idna
