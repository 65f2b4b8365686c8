#pragma once
// The current user's known folders that the app keeps its data in.

#include <expected>
#include <filesystem>
#include <string>

namespace corvena::os {

// FOLDERID_LocalAppData: the web engine's data folder lives below it.
[[nodiscard]] std::expected<std::filesystem::path, std::string> local_app_data();

// FOLDERID_RoamingAppData: the window-state file lives below it.
[[nodiscard]] std::expected<std::filesystem::path, std::string> roaming_app_data();

}  // namespace corvena::os
