#pragma once
// The application's per-user folders: one rule for the web engine's data, the trusted
// certificates and the window-state file.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace corvena::os {

struct AppFolders {
    std::filesystem::path data;   // the web engine's data (local storage, cookies), the app's store
    std::filesystem::path cache;  // the web engine's cache
    std::filesystem::path config;  // the shell's own settings: the window-state file
};

// Each folder is named after `identifier`. POSIX: inside $XDG_DATA_HOME, $XDG_CACHE_HOME and
// $XDG_CONFIG_HOME, where a variable that is unset, empty or relative stands for
// $HOME/.local/share, $HOME/.cache and $HOME/.config, and a $HOME that is unset, empty or relative
// stands for the account's home folder. Windows: LocalAppData for data and cache, RoamingAppData
// for config.
[[nodiscard]] std::expected<AppFolders, std::string> app_folders(std::string_view identifier);

// Reads an environment variable; null when it is unset.
using EnvironmentReader = std::function<const char*(const char* name)>;
using HomeLookup = std::function<std::expected<std::filesystem::path, std::string>()>;

// The POSIX rule above with its inputs given: `account_home` is asked only when $HOME is unusable.
[[nodiscard]] std::expected<AppFolders, std::string> xdg_app_folders(
    std::string_view identifier, const EnvironmentReader& environment,
    const HomeLookup& account_home);

}  // namespace corvena::os
