#pragma once
// How a SHA-256 digest is shown to people: "AB:01:…", 32 upper-case hex pairs joined by colons.

#include <array>
#include <cstdint>
#include <string>

namespace corvena {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Always 95 characters: leading zeros kept, no prefix, no colon at either end.
std::string fingerprint_text(const Sha256Digest& digest);

// 64 lower-case hex digits, for names made from a digest.
std::string hex_lower(const Sha256Digest& digest);

}  // namespace corvena
