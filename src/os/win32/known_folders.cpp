/*
 * Asks the shell for the current user's local and roaming application data folders; both public
 * functions go through known_folder.
 */
#include "os/win32/known_folders.hpp"

#include <memory>

#include "os/error_text.hpp"
#include "os/win32/windows_api.hpp"

// clang-format off
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

namespace corvena::os {
namespace {

struct TaskMemFree {
    void operator()(wchar_t* p) const { ::CoTaskMemFree(p); }
};

std::expected<std::filesystem::path, std::string> known_folder(const KNOWNFOLDERID& id) {
    wchar_t* path = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    // Takes ownership before the result is checked, since the shell's buffer must be freed with
    // CoTaskMemFree even when the call fails.
    const std::unique_ptr<wchar_t, TaskMemFree> owner(path);
    if (FAILED(result) || path == nullptr)
        return std::unexpected(error_text(static_cast<int>(result)));
    return std::filesystem::path(path);
}

}  // namespace

std::expected<std::filesystem::path, std::string> local_app_data() {
    return known_folder(FOLDERID_LocalAppData);
}

std::expected<std::filesystem::path, std::string> roaming_app_data() {
    return known_folder(FOLDERID_RoamingAppData);
}

}  // namespace corvena::os
