#pragma once
// The school-network and internet addresses that the computer's administrator set once for every
// user of the app, as stored; the command decides what counts as an address.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvena::os {

struct ManagedAddressSource {
    // POSIX: a JSON object {"lan": "...", "internet": "..."}; a missing file is the normal case.
    std::filesystem::path file;
    // Windows: the key under HKEY_LOCAL_MACHINE, then HKEY_CURRENT_USER, whose string values
    // "LanAddress" and "InternetAddress" hold them; a value under the machine's key wins.
    std::string policy_key;
};

struct ManagedAddressValues {
    std::optional<std::string> lan;
    std::optional<std::string> internet;
    // What was found but could not be read, one line each, for standard error.
    std::vector<std::string> problems;
};

[[nodiscard]] ManagedAddressValues read_managed_addresses(const ManagedAddressSource& source);

}  // namespace corvena::os
