/*
 * Decides whether a failure code means that the WebView2 Runtime is absent, and tells the user so
 * in a task dialog with a download link. The dialog only reports a click on the link; its callback
 * opens the browser.
 */
#include "shell/webview2/runtime_missing.hpp"

#include <commctrl.h>
#include <shellapi.h>

#include <string>

namespace corvena::shell::webview2 {
namespace {

HRESULT CALLBACK on_dialog_event(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
    // Only the one link of our own text can be clicked.
    if (notification == TDN_HYPERLINK_CLICKED &&
        std::wstring_view(reinterpret_cast<const wchar_t*>(lparam)) == RUNTIME_DOWNLOAD_ADDRESS) {
        ::ShellExecuteW(nullptr, L"open", RUNTIME_DOWNLOAD_ADDRESS.data(), nullptr, nullptr,
                        SW_SHOWNORMAL);
    }
    return S_OK;
}

}  // namespace

// These include codes that load_loader can pass on: a missing DLL gives ERROR_MOD_NOT_FOUND, a
// missing export ERROR_PROC_NOT_FOUND.
bool means_runtime_missing(HRESULT code) {
    return code == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
           code == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) ||
           code == HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND) ||
           code == HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT);
}

void show_runtime_missing(HWND owner) {
    const std::wstring address(RUNTIME_DOWNLOAD_ADDRESS);
    const std::wstring text =
        L"Could not find the WebView2 Runtime.\n\n"
        L"Make sure it is installed or download it from <a href=\"" +
        address + L"\">" + address +
        L"</a>\n\n"
        L"You may have it installed on another user account, but it is not "
        L"available for this one.";
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    // Without the hyperlink flag the link markup would show as plain text. The cancellation flag
    // lets Esc and the close box work though there is no Cancel button.
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = L"Error";
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = text.c_str();
    config.pfCallback = on_dialog_event;
    ::TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace corvena::shell::webview2
