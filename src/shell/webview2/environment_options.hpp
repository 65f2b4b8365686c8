#pragma once
// The options object that the environment is created with. The SDK's own implementation needs
// WRL, which mingw-w64 lacks; this one gives the four values of the first options interface and
// answers E_NOINTERFACE for the later ones, whose defaults then hold.

#include <string>

#include "shell/webview2/com.hpp"

namespace corvena::shell::webview2 {

struct EnvironmentSettings {
    std::wstring additional_browser_arguments;
    std::wstring language;  // empty: the system's
    std::wstring target_compatible_browser_version;
    bool allow_single_sign_on_using_os_primary_account = false;
};

// A new options object with one reference, which the ComPtr holds.
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(EnvironmentSettings settings);

}  // namespace corvena::shell::webview2
