#pragma once
// Trust through the system's certificate tool, for systems with a per-user root store.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "commands/trust_outcome.hpp"

namespace corvena::commands {

// The certificate file: the product key followed by "-school-server.cer", in the temporary folder.
[[nodiscard]] std::expected<std::filesystem::path, std::string> certutil_file_path();

// Writes `der` to the certificate file (emptied first), runs
// "certutil -user -addstore Root <file>" and waits for it without a time limit, then deletes the
// file whatever the exit code; exit code 0 means added. Errors: the text of a failed write, or of
// a failed start ("program not found"), after which the file stays.
[[nodiscard]] std::expected<TrustOutcome, std::string> add_with_certutil(
    std::span<const std::uint8_t> der);

}  // namespace corvena::commands
