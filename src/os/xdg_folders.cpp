/*
 * Works out the data, cache and config folders of an application by the XDG rules, without
 * creating them. Each comes from its own variable or else from a default below the home folder,
 * and the first one that cannot be resolved ends the call with its error.
 */
#include "os/app_folders.hpp"

namespace corvena::os {
namespace {

bool usable(const char* value) {
    // The XDG specification has relative paths ignored, so they count as unset, just as null and
    // empty values do.
    return value && *value && std::filesystem::path(value).is_absolute();
}

}  // namespace

std::expected<AppFolders, std::string> xdg_app_folders(std::string_view identifier,
                                                       const EnvironmentReader& environment,
                                                       const HomeLookup& account_home) {
    std::filesystem::path home;
    const auto base =
        [&](const char* variable,
            const char* fallback) -> std::expected<std::filesystem::path, std::string> {
        if (const char* value = environment(variable); usable(value)) {
            return std::filesystem::path(value) / identifier;
        }
        // Looked up only when a variable is missing, then kept for the later folders. With
        // HOME=/home/u and identifier "app", the data folder becomes /home/u/.local/share/app;
        // XDG_DATA_HOME=/data gives /data/app.
        if (home.empty()) {
            if (const char* value = environment("HOME"); usable(value)) {
                home = value;
            } else {
                auto looked_up = account_home();
                if (!looked_up) return std::unexpected(looked_up.error());
                home = std::move(*looked_up);
            }
        }
        return home / fallback / identifier;
    };
    auto data = base("XDG_DATA_HOME", ".local/share");
    if (!data) return std::unexpected(data.error());
    auto cache = base("XDG_CACHE_HOME", ".cache");
    if (!cache) return std::unexpected(cache.error());
    auto config = base("XDG_CONFIG_HOME", ".config");
    if (!config) return std::unexpected(config.error());
    return AppFolders{std::move(*data), std::move(*cache), std::move(*config)};
}

}  // namespace corvena::os
