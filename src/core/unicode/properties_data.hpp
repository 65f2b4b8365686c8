#pragma once
// The character properties that tools/unicode-tables/generate.py writes into properties_data.cpp.

#include <cstdint>
#include <span>

namespace corvena::unicode {

enum class BidiClass : std::uint8_t {
    L,
    R,
    AL,
    EN,
    ES,
    ET,
    AN,
    CS,
    NSM,
    BN,
    B,
    S,
    WS,
    ON,
    LRE,
    LRO,
    RLE,
    RLO,
    PDF,
    LRI,
    RLI,
    FSI,
    PDI,
};

enum class JoiningType : std::uint8_t {
    non_joining,
    join_causing,
    dual_joining,
    left_joining,
    right_joining,
    transparent,
};

namespace data {

// A run of equal properties starting at `first`, packed into one sorted key.
constexpr std::uint32_t property_run(char32_t first, BidiClass bidi, JoiningType joining,
                                     bool mark) {
    return static_cast<std::uint32_t>(first) << 9 | static_cast<std::uint32_t>(mark) << 8 |
           static_cast<std::uint32_t>(joining) << 5 | static_cast<std::uint32_t>(bidi);
}

// Bidi_Class, Joining_Type and General_Category=Mark in runs, sorted by first code point; each
// run holds up to the next one's first code point.
extern const std::span<const std::uint32_t> property_runs;

}  // namespace data
}  // namespace corvena::unicode
