/*
 * Finds the folder of the running executable, loads the WebView2 loader from there by full path
 * and looks up its environment-creating export. Each step that fails ends the search with a
 * LoaderFailure, which carries the Win32 error both as an HRESULT and as text for the user.
 */
#include "shell/webview2/loader.hpp"

#include <filesystem>
#include <vector>

#include "os/error_text.hpp"
#include "os/win32/wide_text.hpp"

namespace corvena::shell::webview2 {
namespace {

std::expected<std::filesystem::path, LoaderFailure> executable_folder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            // Read at once, before the text is built, since later system calls may overwrite the
            // thread's last error.
            const DWORD error = ::GetLastError();
            return std::unexpected(LoaderFailure{
                HRESULT_FROM_WIN32(error),
                "cannot find the executable's folder: " + os::error_text(static_cast<int>(error))});
        }
        // A path that does not fit is cut and its length reported as the full buffer size, so only
        // a smaller length proves the path whole. With 260 characters, 259 is accepted and 260
        // makes the loop try again with 520.
        if (length < buffer.size()) {
            return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::expected<CreateEnvironmentFunction, LoaderFailure> load_loader() {
    const auto folder = executable_folder();
    if (!folder) return std::unexpected(folder.error());
    const auto path = *folder / LOADER_FILE_NAME;
    // A full path, and the DLL's own dependencies from the system folder only.
    HMODULE loader = ::LoadLibraryExW(
        path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!loader) {
        const DWORD error = ::GetLastError();
        return std::unexpected(LoaderFailure{HRESULT_FROM_WIN32(error),
                                             "cannot load " + os::to_utf8(path.wstring()) + ": " +
                                                 os::error_text(static_cast<int>(error))});
    }
    auto* create = reinterpret_cast<CreateEnvironmentFunction>(reinterpret_cast<void*>(
        ::GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
    if (!create) {
        const DWORD error = ::GetLastError();
        return std::unexpected(LoaderFailure{
            HRESULT_FROM_WIN32(error), os::to_utf8(path.wstring()) +
                                           " has no CreateCoreWebView2EnvironmentWithOptions: " +
                                           os::error_text(static_cast<int>(error))});
    }
    // The pointer leads into the loaded DLL, so the module handle is deliberately not freed on
    // this path.
    return create;
}

}  // namespace corvena::shell::webview2
