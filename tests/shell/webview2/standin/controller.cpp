/*
 * Keeps the controller's state (visibility, bounds, parent window, external drop) and logs what
 * the app sets. The interface methods here first call enter() and return its failure before
 * touching arguments or state. The parent window and the closed flag live in the Session shared
 * with the web view, so closing here is visible there. Both the app's Close and the destructor end
 * in close().
 */
#include "controller.hpp"

#include "dispatcher.hpp"

namespace corvena::standin {

// web_view_ is built from the member environment_, because the parameter has been moved from by
// then.
Controller::Controller(ComPtr<ICoreWebView2Environment> environment, HWND parent)
    : session_(std::make_shared<Session>(Session{parent, false})),
      environment_(std::move(environment)),
      web_view_(make<WebView>(session_, environment_)) {}

Controller::~Controller() {
    // After an explicit Close there is nothing left to do or log.
    if (session_->closed) return;
    log({{"event", "implicit_close"}});
    close();
}

// The flag is set first so that app code called back while the web view closes already finds the
// session closed. The drop comes last, so it also discards tasks queued under the web view's key
// during that step.
void Controller::close() {
    session_->closed = true;
    web_view_->close();
    drop(web_view_->tasks());
}

HRESULT Controller::get_IsVisible(BOOL* visible) {
    if (const HRESULT hr = enter("get_IsVisible"); FAILED(hr)) return hr;
    if (!visible) return E_POINTER;
    *visible = visible_ ? TRUE : FALSE;
    return S_OK;
}

HRESULT Controller::put_IsVisible(BOOL visible) {
    if (const HRESULT hr = enter("put_IsVisible"); FAILED(hr)) return hr;
    // A BOOL may hold any nonzero value: 2 is stored as true and read back as TRUE (1).
    visible_ = visible != FALSE;
    log({{"call", "put_IsVisible"}, {"value", visible_}});
    return S_OK;
}

HRESULT Controller::get_Bounds(RECT* bounds) {
    if (const HRESULT hr = enter("get_Bounds"); FAILED(hr)) return hr;
    if (!bounds) return E_POINTER;
    *bounds = bounds_;
    return S_OK;
}

HRESULT Controller::put_Bounds(RECT bounds) {
    if (const HRESULT hr = enter("put_Bounds"); FAILED(hr)) return hr;
    bounds_ = bounds;
    log({{"call", "put_Bounds"}, {"rect", {bounds.left, bounds.top, bounds.right, bounds.bottom}}});
    return S_OK;
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
    if (const HRESULT hr = enter("MoveFocus"); FAILED(hr)) return hr;
    log({{"call", "MoveFocus"}, {"reason", static_cast<int>(reason)}});
    return S_OK;
}

HRESULT Controller::get_ParentWindow(HWND* parent) {
    if (const HRESULT hr = enter("get_ParentWindow"); FAILED(hr)) return hr;
    if (!parent) return E_POINTER;
    *parent = session_->parent;
    return S_OK;
}

HRESULT Controller::put_ParentWindow(HWND parent) {
    if (const HRESULT hr = enter("put_ParentWindow"); FAILED(hr)) return hr;
    log({{"call", "put_ParentWindow"}, {"parentWindow", IsWindow(parent) != FALSE}});
    // Kept in the shared session, even when the log says it is no window.
    session_->parent = parent;
    return S_OK;
}

HRESULT Controller::NotifyParentWindowPositionChanged() {
    if (const HRESULT hr = enter("NotifyParentWindowPositionChanged"); FAILED(hr)) return hr;
    log({{"call", "NotifyParentWindowPositionChanged"}});
    return S_OK;
}

HRESULT Controller::Close() {
    if (const HRESULT hr = enter("Close"); FAILED(hr)) return hr;
    log({{"call", "Close"}});
    // Letting the handlers go may release the app's last reference to this controller.
    const ComPtr<Controller> keep(this);
    close();
    // Leaving drops `keep`, which may delete this object; the destructor then sees the closed flag
    // and returns early.
    return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** web_view) {
    if (const HRESULT hr = enter("get_CoreWebView2"); FAILED(hr)) return hr;
    // The copy takes a reference for the caller and Detach hands it over, so web_view_ keeps its
    // own.
    if (!web_view) return E_POINTER;
    *web_view = ComPtr<ICoreWebView2>(web_view_).Detach();
    return S_OK;
}

HRESULT Controller::get_AllowExternalDrop(BOOL* allow) {
    if (const HRESULT hr = enter("get_AllowExternalDrop"); FAILED(hr)) return hr;
    if (!allow) return E_POINTER;
    *allow = allow_external_drop_ ? TRUE : FALSE;
    return S_OK;
}

HRESULT Controller::put_AllowExternalDrop(BOOL allow) {
    if (const HRESULT hr = enter("put_AllowExternalDrop"); FAILED(hr)) return hr;
    allow_external_drop_ = allow != FALSE;
    log({{"call", "put_AllowExternalDrop"}, {"value", allow_external_drop_}});
    return S_OK;
}

// These versions form one inheritance chain, so QueryInterface can return the same pointer for
// each.
bool Controller::answers(REFIID iid) const {
    return one_of(iid, {&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2,
                        &IID_ICoreWebView2Controller3, &IID_ICoreWebView2Controller4});
}

}  // namespace corvena::standin
