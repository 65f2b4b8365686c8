#pragma once
// SHA-256 (FIPS 180-4) from the system's crypto library.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "core/fingerprint.hpp"

namespace corvena::os {

// The digest of `bytes`, or the crypto library's text when it cannot compute one.
[[nodiscard]] std::expected<Sha256Digest, std::string> sha256(std::span<const std::uint8_t> bytes);

}  // namespace corvena::os
