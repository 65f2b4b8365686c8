/*
 * Creates controllers and web resource responses for the app. A controller is made at once but
 * reaches the completion handler from a queued task, so the handler does not run inside
 * CreateCoreWebView2Controller; a response is handed back directly.
 */
#include "environment.hpp"

#include "config.hpp"
#include "controller.hpp"
#include "dispatcher.hpp"
#include "web_resource.hpp"

namespace corvena::standin {

HRESULT Environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    check_thread("CreateCoreWebView2Controller");
    log({{"call", "CreateCoreWebView2Controller"}, {"parentWindow", IsWindow(parent) != FALSE}});
    if (!handler) return E_POINTER;
    if (!IsWindow(parent)) return E_INVALIDARG;
    ComPtr<Controller> controller;
    // Left null in mode fail-controller; the task below turns that into E_FAIL.
    if (config().mode != Mode::fail_controller) {
        controller = make<Controller>(ComPtr<ICoreWebView2Environment>(this), parent);
    }
    // Posted without an owner, so it belongs to no web view's group of tasks. The captures hold
    // the controller and the handler until the task has run; if the handler keeps no reference,
    // the controller is then destroyed and closes itself.
    post(nullptr,
         [controller,
          completed = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(handler)] {
             const HRESULT result = controller ? S_OK : E_FAIL;
             log({{"event", "controller_ready"}, {"hr", result}});
             completed->Invoke(result, controller.Get());
         });
    return S_OK;
}

// Null reason and headers become empty strings. Detach passes the creation reference to the
// caller.
HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                               LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** response) {
    check_thread("CreateWebResourceResponse");
    if (!response) return E_POINTER;
    *response =
        make<WebResourceResponse>(content, status, reason ? reason : L"", headers ? headers : L"")
            .Detach();
    return S_OK;
}

HRESULT Environment::get_BrowserVersionString(LPWSTR* version) {
    check_thread("get_BrowserVersionString");
    return copy_out(browser_version, version);
}

bool Environment::answers(REFIID iid) const {
    return one_of(iid, {&IID_ICoreWebView2Environment});
}

}  // namespace corvena::standin
