/*
 * Declares the object that ties a parent window to one web view and ends their common lifetime.
 * Methods the app uses are implemented; the rest come from STANDIN_UNEXPECTED. The implemented
 * interface methods go through enter() with the shared Session first, so the closed state set by
 * close() governs them. References are counted by ComObject, and the last Release runs the
 * destructor, which closes if Close was not called.
 */
#pragma once

#include "com_object.hpp"
#include "session.hpp"
#include "web_view.hpp"

#include <WebView2.h>

namespace corvena::standin {

// Hosts the web view in the app's window. After Close every method of it, its web view, settings
// and frames answers ERROR_INVALID_STATE and no event is raised any more; the app's handlers are
// let go. Releasing the last reference without Close closes it too (logged as
// {"event":"implicit_close"}).
class Controller final : public ComObject<ICoreWebView2Controller4, Kind::Controller> {
  public:
    // Keeps a reference to the environment and shares a new Session, open and with `parent` as its
    // window, with the web view it creates.
    Controller(ComPtr<ICoreWebView2Environment> environment, HWND parent);
    ~Controller() override;

    // ICoreWebView2Controller
    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    STANDIN_UNEXPECTED(get_ZoomFactor, double*)
    STANDIN_UNEXPECTED(put_ZoomFactor, double)
    STANDIN_UNEXPECTED(add_ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler*,
                       EventRegistrationToken*)
    STANDIN_UNEXPECTED(remove_ZoomFactorChanged, EventRegistrationToken)
    STANDIN_UNEXPECTED(SetBoundsAndZoomFactor, RECT, double)
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
    // Methods made by the macro do not pass enter(), so they answer E_NOTIMPL after Close too.
    STANDIN_UNEXPECTED(add_MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler*,
                       EventRegistrationToken*)
    STANDIN_UNEXPECTED(remove_MoveFocusRequested, EventRegistrationToken)
    STANDIN_UNEXPECTED(add_GotFocus, ICoreWebView2FocusChangedEventHandler*,
                       EventRegistrationToken*)
    STANDIN_UNEXPECTED(remove_GotFocus, EventRegistrationToken)
    STANDIN_UNEXPECTED(add_LostFocus, ICoreWebView2FocusChangedEventHandler*,
                       EventRegistrationToken*)
    STANDIN_UNEXPECTED(remove_LostFocus, EventRegistrationToken)
    STANDIN_UNEXPECTED(add_AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler*,
                       EventRegistrationToken*)
    STANDIN_UNEXPECTED(remove_AcceleratorKeyPressed, EventRegistrationToken)
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override;
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override;
    // ICoreWebView2Controller2
    STANDIN_UNEXPECTED(get_DefaultBackgroundColor, COREWEBVIEW2_COLOR*)
    STANDIN_UNEXPECTED(put_DefaultBackgroundColor, COREWEBVIEW2_COLOR)
    // ICoreWebView2Controller3
    STANDIN_UNEXPECTED(get_RasterizationScale, double*)
    STANDIN_UNEXPECTED(put_RasterizationScale, double)
    STANDIN_UNEXPECTED(get_ShouldDetectMonitorScaleChanges, BOOL*)
    STANDIN_UNEXPECTED(put_ShouldDetectMonitorScaleChanges, BOOL)
    STANDIN_UNEXPECTED(add_RasterizationScaleChanged,
                       ICoreWebView2RasterizationScaleChangedEventHandler*, EventRegistrationToken*)
    STANDIN_UNEXPECTED(remove_RasterizationScaleChanged, EventRegistrationToken)
    STANDIN_UNEXPECTED(get_BoundsMode, COREWEBVIEW2_BOUNDS_MODE*)
    STANDIN_UNEXPECTED(put_BoundsMode, COREWEBVIEW2_BOUNDS_MODE)
    // ICoreWebView2Controller4
    HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* allow) override;
    HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allow) override;

  private:
    bool answers(REFIID iid) const override;
    // The qualified name is needed: a plain enter(...) would find this member, not the free
    // function.
    HRESULT enter(const char* method) const { return standin::enter(*session_, method); }
    // Common end of Close and the destructor: sets the closed flag, closes the web view, then
    // drops its queued tasks. Callers check first that the session is still open.
    void close();

    // Declaration order matters: the constructor builds web_view_ from session_ and environment_,
    // so both must be initialized before it.
    SessionPtr session_;
    ComPtr<ICoreWebView2Environment> environment_;
    // Held by its concrete type, because close() and tasks() are not part of ICoreWebView2.
    ComPtr<WebView> web_view_;
    // Only logged and reported back; no window is shown or hidden by it.
    bool visible_ = true;
    RECT bounds_{};
    bool allow_external_drop_ = true;
};

}  // namespace corvena::standin
