#include "shell/webkitgtk/user_folders.hpp"

namespace corvena::shell::webkitgtk {
namespace {

std::filesystem::path base_folder(const EnvironmentReader& environment, const char* variable,
                                  const std::filesystem::path& home,
                                  const std::filesystem::path& fallback) {
    if (const char* value = environment(variable); value && *value) {
        std::filesystem::path path(value);
        if (path.is_absolute()) return path;
    }
    return home / fallback;
}

}  // namespace

UserFolders user_folders(std::string_view identifier, const EnvironmentReader& environment) {
    const char* home_value = environment("HOME");
    const std::filesystem::path home = home_value && *home_value ? home_value : "/";
    return {
        .data = base_folder(environment, "XDG_DATA_HOME", home, ".local/share") / identifier,
        .cache = base_folder(environment, "XDG_CACHE_HOME", home, ".cache") / identifier,
        .config = base_folder(environment, "XDG_CONFIG_HOME", home, ".config") / identifier,
    };
}

}  // namespace corvena::shell::webkitgtk
