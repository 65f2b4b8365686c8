#pragma once
// The application's per-user folders, by the XDG base-directory rules.

#include <filesystem>
#include <functional>
#include <string_view>

namespace corvena::shell::webkitgtk {

struct UserFolders {
    std::filesystem::path data;    // the web engine's data: local storage, cookies
    std::filesystem::path cache;   // the web engine's cache
    std::filesystem::path config;  // the shell's own settings: the window-state file
};

// Reads an environment variable; null when it is unset.
using EnvironmentReader = std::function<const char*(const char* name)>;

// Each folder is named after `identifier` inside $XDG_DATA_HOME, $XDG_CACHE_HOME and
// $XDG_CONFIG_HOME; a variable that is unset, empty or not an absolute path stands for
// $HOME/.local/share, $HOME/.cache and $HOME/.config.
UserFolders user_folders(std::string_view identifier, const EnvironmentReader& environment);

}  // namespace corvena::shell::webkitgtk
