#pragma once
// The app's own store of trusted certificates, for systems whose web engine reads no per-user root
// store. The user confirms each certificate for the hosts at which it was probed; it is then saved
// in the app's data folder and the web engine accepts it for those hosts, at once and at every
// start. The shell installs the confirmation and the web engine's part; without a confirmation
// every request is refused.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "commands/trust_outcome.hpp"

namespace corvena::commands {

// What the user is asked to confirm.
struct TrustRequest {
    std::vector<std::string> hosts;  // where the certificate was probed and is to be accepted
    std::string sha256;              // its fingerprint, as fingerprint_text writes it
};

struct TrustedCertificate {
    std::vector<std::uint8_t> der;
    std::vector<std::string> hosts;  // serialised as URLs write hosts: "school.lan", "[::1]"
};

// The user's answer: true to trust.
using TrustDecided = std::function<void(bool trust)>;
// Asks the user without holding the event loop; `decided` is called exactly once, possibly before
// the call returns.
using TrustConfirmation = std::function<void(const TrustRequest&, TrustDecided decided)>;
// Has the web engine accept the certificate for its hosts from now on; false when it cannot.
using TrustApplier = std::function<bool(const TrustedCertificate&)>;

void set_trust_confirmation(TrustConfirmation confirm);
void set_trust_applier(TrustApplier apply);

// "trusted-certificates" in the app's data folder (os::app_folders)
[[nodiscard]] std::expected<std::filesystem::path, std::string> trusted_certificates_folder();

using AddedToStore = std::function<void(std::expected<TrustOutcome, std::string>)>;

// Binds `der` to the hosts at which server_certificate met it during this run (never to other
// names that the certificate lists), asks the user, saves it and applies it, then tells `done`.
// Refused, with nothing changed, when the bytes are not one certificate, no probe met it, or the
// user declines. A certificate already saved for all those hosts is added again without asking.
// Errors: the text of a failed save.
void add_to_app_store(std::span<const std::uint8_t> der, AddedToStore done);

// The saved certificates, by file name. A file that cannot be read is skipped with a line on the
// standard error stream.
std::vector<TrustedCertificate> saved_trusted_certificates();

}  // namespace corvena::commands
