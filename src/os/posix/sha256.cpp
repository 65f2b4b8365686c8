/*
 * Hashes a byte span in one OpenSSL call, and accepts the digest only if its reported size fills
 * the array; other outcomes return OpenSSL's error text.
 */
#include "os/sha256.hpp"

#include <openssl/evp.h>

#include "os/posix/openssl_error.hpp"

namespace corvena::os {

std::expected<Sha256Digest, std::string> sha256(std::span<const std::uint8_t> bytes) {
    Sha256Digest digest{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
        size != digest.size()) {
        return std::unexpected(openssl_error_text("SHA-256 failed"));
    }
    return digest;
}

}  // namespace corvena::os
