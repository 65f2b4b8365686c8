#include "os/app_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "os/error_text.hpp"

namespace corvena::os {
namespace {

std::expected<std::filesystem::path, std::string> account_home() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (rc != 0) return std::unexpected(error_text(rc));
    if (!found || !found->pw_dir || found->pw_dir[0] != '/') {
        return std::unexpected(error_text(ENOENT));
    }
    return std::filesystem::path(found->pw_dir);
}

}  // namespace

std::expected<AppFolders, std::string> app_folders(std::string_view identifier) {
    return xdg_app_folders(
        identifier, [](const char* name) { return std::getenv(name); }, account_home);
}

}  // namespace corvena::os
