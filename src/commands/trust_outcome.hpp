#pragma once
// How an attempt to make the user trust a certificate ended, short of an error.

#include <cstdint>

namespace corvena::commands {

enum class TrustOutcome : std::uint8_t {
    added,
    refused,  // the user declined, or the store would not take the certificate
};

}  // namespace corvena::commands
