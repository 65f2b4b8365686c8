/*
 * Joins `identifier` to the user's local folder for the first two entries and to the roaming one
 * for the third; either failed lookup ends it.
 */
#include "os/app_folders.hpp"

#include "os/win32/known_folders.hpp"

namespace corvena::os {

std::expected<AppFolders, std::string> app_folders(std::string_view identifier) {
    const auto local = local_app_data();
    if (!local) return std::unexpected(local.error());
    const auto roaming = roaming_app_data();
    if (!roaming) return std::unexpected(roaming.error());
    return AppFolders{*local / identifier, *local / identifier, *roaming / identifier};
}

}  // namespace corvena::os
