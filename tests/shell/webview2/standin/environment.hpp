#pragma once

#include "com_object.hpp"

#include <WebView2.h>

namespace corvena::standin {

class Environment final : public ComObject<ICoreWebView2Environment, Kind::Environment> {
  public:
    // Logs {"call":"CreateCoreWebView2Controller","parentWindow":<a window>}; the controller
    // reaches the handler from a task (in mode fail-controller: E_FAIL and none).
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) override;
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override;
    STANDIN_UNEXPECTED(add_NewBrowserVersionAvailable,
                       ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                       EventRegistrationToken*)
    STANDIN_UNEXPECTED(remove_NewBrowserVersionAvailable, EventRegistrationToken)

  private:
    bool answers(REFIID iid) const override;
};

// What the loader and the environment call the runtime's version.
inline constexpr wchar_t browser_version[] = L"stand-in";

}  // namespace corvena::standin
