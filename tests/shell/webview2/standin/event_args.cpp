/*
 * Implements the argument objects that event handlers receive. The getters check the thread and
 * copy out a stored or fixed value; setters such as put_Cancel, put_Handled and put_Response only
 * record the handler's decision in a member, which the matching getter reads back. Interface
 * pointers are given out with a reference of their own, so the caller must release them.
 */
#include "event_args.hpp"

namespace corvena::standin {
namespace {

// Serves the flag members too: they convert to TRUE or FALSE.
HRESULT give(BOOL value, BOOL* out) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

// The copy adds a reference and Detach hands it to the caller, leaving `value` with its own. An
// empty `value` yields a null pointer and S_OK. Both arguments must name the same Interface or the
// call does not compile.
template <class Interface>
HRESULT give(const ComPtr<Interface>& value, Interface** out) {
    if (!out) return E_POINTER;
    *out = ComPtr<Interface>(value).Detach();
    return S_OK;
}

}  // namespace

HRESULT NavigationStartingEventArgs::get_Uri(LPWSTR* uri) {
    check_thread("get_Uri");
    return copy_out(uri_, uri);
}

HRESULT NavigationStartingEventArgs::get_IsUserInitiated(BOOL* value) {
    check_thread("get_IsUserInitiated");
    return give(FALSE, value);
}

HRESULT NavigationStartingEventArgs::get_IsRedirected(BOOL* value) {
    check_thread("get_IsRedirected");
    return give(FALSE, value);
}

HRESULT NavigationStartingEventArgs::get_Cancel(BOOL* cancel) {
    check_thread("get_Cancel");
    return give(cancel_, cancel);
}

HRESULT NavigationStartingEventArgs::put_Cancel(BOOL cancel) {
    check_thread("put_Cancel");
    // Any nonzero BOOL counts as true, so get_Cancel then returns exactly TRUE.
    cancel_ = cancel != FALSE;
    return S_OK;
}

HRESULT NavigationStartingEventArgs::get_NavigationId(UINT64* id) {
    check_thread("get_NavigationId");
    if (!id) return E_POINTER;
    *id = id_;
    return S_OK;
}

bool NavigationStartingEventArgs::answers(REFIID iid) const {
    return one_of(iid, {&IID_ICoreWebView2NavigationStartingEventArgs});
}

HRESULT NavigationCompletedEventArgs::get_IsSuccess(BOOL* success) {
    check_thread("get_IsSuccess");
    // An empty error_ means success, so no separate flag can disagree with it.
    return give(!error_, success);
}

HRESULT NavigationCompletedEventArgs::get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) {
    // A status exists only for a failure. After a success the call is logged as unexpected and
    // answers E_NOTIMPL; it returns before check_thread because unexpected() checks the thread
    // itself.
    if (!error_) return unexpected("get_WebErrorStatus");
    check_thread("get_WebErrorStatus");
    if (!status) return E_POINTER;
    *status = *error_;
    return S_OK;
}

HRESULT NavigationCompletedEventArgs::get_NavigationId(UINT64* id) {
    check_thread("get_NavigationId");
    if (!id) return E_POINTER;
    *id = id_;
    return S_OK;
}

bool NavigationCompletedEventArgs::answers(REFIID iid) const {
    return one_of(iid, {&IID_ICoreWebView2NavigationCompletedEventArgs});
}

HRESULT WebMessageReceivedEventArgs::get_Source(LPWSTR* source) {
    check_thread("get_Source");
    // With no source the out-pointer is still nulled when there is one, so that no stale pointer
    // stands beside E_FAIL.
    if (!source_) {
        if (source) *source = nullptr;
        return E_FAIL;
    }
    return copy_out(*source_, source);
}

HRESULT WebMessageReceivedEventArgs::get_WebMessageAsJson(LPWSTR* json) {
    check_thread("get_WebMessageAsJson");
    return copy_out(json_, json);
}

HRESULT WebMessageReceivedEventArgs::TryGetWebMessageAsString(LPWSTR* text) {
    check_thread("TryGetWebMessageAsString");
    if (!text) return E_POINTER;
    *text = nullptr;
    // The `false` turns parse exceptions off: bad text gives a discarded value, which is not a
    // string. The message "hi" yields the text hi without quotes, while {"a":1} yields
    // E_INVALIDARG with a null text.
    const Json message = Json::parse(to_utf8(json_), nullptr, false);
    if (!message.is_string()) return E_INVALIDARG;
    return copy_out(to_wide(message.get<std::string>()), text);
}

bool WebMessageReceivedEventArgs::answers(REFIID iid) const {
    return one_of(iid, {&IID_ICoreWebView2WebMessageReceivedEventArgs});
}

HRESULT NewWindowRequestedEventArgs::get_Uri(LPWSTR* uri) {
    check_thread("get_Uri");
    return copy_out(uri_, uri);
}

HRESULT NewWindowRequestedEventArgs::put_NewWindow(ICoreWebView2* window) {
    check_thread("put_NewWindow");
    // Takes a reference of its own and releases the window set earlier; null clears it.
    new_window_ = window;
    return S_OK;
}

HRESULT NewWindowRequestedEventArgs::get_NewWindow(ICoreWebView2** window) {
    check_thread("get_NewWindow");
    return give(new_window_, window);
}

HRESULT NewWindowRequestedEventArgs::put_Handled(BOOL handled) {
    check_thread("put_Handled");
    handled_ = handled != FALSE;
    return S_OK;
}

HRESULT NewWindowRequestedEventArgs::get_Handled(BOOL* handled) {
    check_thread("get_Handled");
    return give(handled_, handled);
}

HRESULT NewWindowRequestedEventArgs::get_IsUserInitiated(BOOL* value) {
    check_thread("get_IsUserInitiated");
    // Fixed: new windows count as opened by the user, while NavigationStartingEventArgs reports
    // FALSE.
    return give(TRUE, value);
}

bool NewWindowRequestedEventArgs::answers(REFIID iid) const {
    return one_of(iid, {&IID_ICoreWebView2NewWindowRequestedEventArgs});
}

HRESULT WebResourceRequestedEventArgs::get_Request(ICoreWebView2WebResourceRequest** request) {
    check_thread("get_Request");
    return give(request_, request);
}

HRESULT WebResourceRequestedEventArgs::get_Response(ICoreWebView2WebResourceResponse** response) {
    check_thread("get_Response");
    return give(response_, response);
}

HRESULT WebResourceRequestedEventArgs::put_Response(ICoreWebView2WebResourceResponse* response) {
    check_thread("put_Response");
    // Replaces an earlier response, so the last call wins; get_Response gives null with S_OK while
    // none is set.
    response_ = response;
    return S_OK;
}

HRESULT WebResourceRequestedEventArgs::get_ResourceContext(
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
    check_thread("get_ResourceContext");
    if (!context) return E_POINTER;
    *context = context_;
    return S_OK;
}

bool WebResourceRequestedEventArgs::answers(REFIID iid) const {
    return one_of(iid, {&IID_ICoreWebView2WebResourceRequestedEventArgs});
}

HRESULT FrameCreatedEventArgs::get_Frame(ICoreWebView2Frame** frame) {
    check_thread("get_Frame");
    // The caller gets its own reference, so the frame may outlive these arguments.
    return give(frame_, frame);
}

bool FrameCreatedEventArgs::answers(REFIID iid) const {
    return one_of(iid, {&IID_ICoreWebView2FrameCreatedEventArgs});
}

}  // namespace corvena::standin
