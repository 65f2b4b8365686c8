#pragma once
// What the user is told when the Microsoft Edge WebView2 Runtime cannot be used.

#include <string_view>

#include "shell/webview2/win32.hpp"

namespace corvena::shell::webview2 {

inline constexpr std::wstring_view RUNTIME_DOWNLOAD_ADDRESS =
    L"https://developer.microsoft.com/microsoft-edge/webview2/";

// True for the failures that mean no runtime (or no loader) is there for this user, as opposed
// to, say, an unusable data folder.
[[nodiscard]] bool means_runtime_missing(HRESULT code);

// The task dialog titled "Error" with the error icon and the runtime's download link (which opens
// in the user's browser); returns when the user has closed it.
void show_runtime_missing(HWND owner);

}  // namespace corvena::shell::webview2
