/*
 * Computes a SHA-256 digest with the system's CNG library. The provider is opened first, a hash
 * object is made from it, the bytes are fed in one or more pieces, and finishing the hash writes
 * the digest. Two small owners hold the native handles, and the first call that fails ends the
 * work with its error text.
 */
#include "os/sha256.hpp"

#include <algorithm>
#include <limits>

#include "os/error_text.hpp"
#include "os/win32/windows_api.hpp"

// clang-format off
#include <bcrypt.h>
#include <winternl.h>
// clang-format on

namespace corvena::os {
namespace {

// A constructor cannot return the failure, so it is kept in status(), to be checked before get()
// is used. A failed open leaves the handle null and the destructor then closes nothing.
class Algorithm {
  public:
    Algorithm() {
        status_ = ::BCryptOpenAlgorithmProvider(&handle_, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    }
    ~Algorithm() {
        if (handle_ != nullptr) ::BCryptCloseAlgorithmProvider(handle_, 0);
    }
    Algorithm(const Algorithm&) = delete;
    Algorithm& operator=(const Algorithm&) = delete;
    NTSTATUS status() const { return status_; }
    BCRYPT_ALG_HANDLE get() const { return handle_; }

  private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
    NTSTATUS status_;
};

class Hash {
  public:
    explicit Hash(BCRYPT_ALG_HANDLE algorithm) {
        status_ = ::BCryptCreateHash(algorithm, &handle_, nullptr, 0, nullptr, 0, 0);
    }
    ~Hash() {
        if (handle_ != nullptr) ::BCryptDestroyHash(handle_);
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    NTSTATUS status() const { return status_; }
    BCRYPT_HASH_HANDLE get() const { return handle_; }

  private:
    BCRYPT_HASH_HANDLE handle_ = nullptr;
    NTSTATUS status_;
};

// CNG reports NTSTATUS values, while error_text is given Win32 codes here, hence the translation.
std::string failure(NTSTATUS status) {
    return error_text(static_cast<int>(::RtlNtStatusToDosError(status)));
}

}  // namespace

std::expected<Sha256Digest, std::string> sha256(std::span<const std::uint8_t> bytes) {
    const Algorithm algorithm;
    if (!BCRYPT_SUCCESS(algorithm.status())) return std::unexpected(failure(algorithm.status()));
    // Declared after the algorithm, so it is destroyed before the provider it was made from.
    const Hash hash(algorithm.get());
    if (!BCRYPT_SUCCESS(hash.status())) return std::unexpected(failure(hash.status()));
    // BCryptHashData takes a 32-bit length. An input of 5368709120 bytes goes in as 4294967295 and
    // then 1073741825; an empty one skips the loop and gives the digest of no bytes.
    constexpr std::size_t kChunk = std::numeric_limits<ULONG>::max();
    while (!bytes.empty()) {
        const std::size_t size = std::min(bytes.size(), kChunk);
        const NTSTATUS status = ::BCryptHashData(hash.get(), const_cast<PUCHAR>(bytes.data()),
                                                 static_cast<ULONG>(size), 0);
        if (!BCRYPT_SUCCESS(status)) return std::unexpected(failure(status));
        bytes = bytes.subspan(size);
    }
    Sha256Digest digest{};
    const NTSTATUS status =
        ::BCryptFinishHash(hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0);
    if (!BCRYPT_SUCCESS(status)) return std::unexpected(failure(status));
    return digest;
}

}  // namespace corvena::os
