#pragma once
// The WebView2 loader, WebView2Loader.dll: loaded from the executable's own folder and nowhere
// else, for its documented export alone.

#include <expected>
#include <string>

#include "shell/webview2/win32.hpp"

namespace corvena::shell::webview2 {

using CreateEnvironmentFunction = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

struct LoaderFailure {
    HRESULT code;
    std::string text;  // "cannot load <path>: <the system's text>" and the like
};

inline constexpr const wchar_t* LOADER_FILE_NAME = L"WebView2Loader.dll";

// CreateCoreWebView2EnvironmentWithOptions of the loader beside the executable. The library stays
// loaded for the rest of the run.
[[nodiscard]] std::expected<CreateEnvironmentFunction, LoaderFailure> load_loader();

}  // namespace corvena::shell::webview2
