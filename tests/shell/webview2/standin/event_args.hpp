/*
 * Carries what an event has to say to the app's handlers and brings their answers back. Each
 * object gets its facts through the constructor, and handlers read them through the COM getters.
 * Where an event allows an answer, the handler's decision is kept in a member beside those facts.
 * Plain C++ accessors such as cancelled(), handled() and response() then expose that decision
 * without going through COM, so they are meaningful once the handlers have been called. Objects
 * named by an event are held in ComPtr members and live at least as long as the arguments do.
 */
#pragma once

#include "com_object.hpp"

#include <WebView2.h>

#include <optional>
#include <string>

// The arguments of the events the engine raises. Each answers what its event's documentation
// promises and nothing more.
namespace corvena::standin {

// The id comes from outside and is not generated here. WebView2 lets an app pair the start of a
// navigation with its completion by this id, so whoever raises both events must pass the same
// number to NavigationCompletedEventArgs.
class NavigationStartingEventArgs final : public ComObject<ICoreWebView2NavigationStartingEventArgs,
                                                           Kind::NavigationStartingEventArgs> {
  public:
    NavigationStartingEventArgs(std::wstring uri, UINT64 id) : uri_(std::move(uri)), id_(id) {}
    // Starts out false, so an event that no handler answers reads as not cancelled.
    [[nodiscard]] bool cancelled() const { return cancel_; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override;
    STANDIN_UNEXPECTED(get_RequestHeaders, ICoreWebView2HttpRequestHeaders**)
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

  private:
    bool answers(REFIID iid) const override;

    std::wstring uri_;
    UINT64 id_;
    // A C++ bool, while get_Cancel and put_Cancel speak BOOL, an int in which every nonzero value
    // counts as true. Readers of cancelled() therefore never compare against TRUE.
    bool cancel_ = false;
};

class NavigationCompletedEventArgs final
    : public ComObject<ICoreWebView2NavigationCompletedEventArgs,
                       Kind::NavigationCompletedEventArgs> {
  public:
    // Without an error status the navigation succeeded.
    NavigationCompletedEventArgs(UINT64 id, std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> error)
        : id_(id), error_(error) {}

    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override;
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override;

  private:
    bool answers(REFIID iid) const override;

    UINT64 id_;
    // Success is the absence of a value and not a particular status.
    // COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN is 0 and is still an error status, so a plain enum
    // member tested against zero would confuse it with success.
    std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> error_;
};

class WebMessageReceivedEventArgs final : public ComObject<ICoreWebView2WebMessageReceivedEventArgs,
                                                           Kind::WebMessageReceivedEventArgs> {
  public:
    // No source: get_Source fails, as it may for documents without an origin.
    WebMessageReceivedEventArgs(std::optional<std::wstring> source, std::wstring json)
        : source_(std::move(source)), json_(std::move(json)) {}

    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override;
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override;
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override;

  private:
    bool answers(REFIID iid) const override;

    // An absent source and an empty string are different states here, so test the optional and not
    // the text.
    std::optional<std::wstring> source_;
    // The message in its JSON form: a script that posts the string hi is represented by "hi" with
    // its quotes. No separate plain text is kept, so TryGetWebMessageAsString has just this member
    // to work from.
    std::wstring json_;
};

class NewWindowRequestedEventArgs final : public ComObject<ICoreWebView2NewWindowRequestedEventArgs,
                                                           Kind::NewWindowRequestedEventArgs> {
  public:
    explicit NewWindowRequestedEventArgs(std::wstring uri) : uri_(std::move(uri)) {}
    [[nodiscard]] bool handled() const { return handled_; }
    // Compares the held pointer with null, so a handler that sets a null window looks the same as
    // one that sets none.
    [[nodiscard]] bool new_window_set() const { return new_window_ != nullptr; }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override;
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
    STANDIN_UNEXPECTED(GetDeferral, ICoreWebView2Deferral**)
    STANDIN_UNEXPECTED(get_WindowFeatures, ICoreWebView2WindowFeatures**)

  private:
    bool answers(REFIID iid) const override;

    std::wstring uri_;
    bool handled_ = false;
    // Owns a reference, which keeps the window alive until these arguments are destroyed or
    // another window replaces it.
    ComPtr<ICoreWebView2> new_window_;
};

class WebResourceRequestedEventArgs final
    : public ComObject<ICoreWebView2WebResourceRequestedEventArgs,
                       Kind::WebResourceRequestedEventArgs> {
  public:
    WebResourceRequestedEventArgs(ComPtr<ICoreWebView2WebResourceRequest> request,
                                  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
        : request_(std::move(request)), context_(context) {}
    // The pointer is borrowed: no reference is added for the caller, and it is null while no
    // response is held. Whoever needs the response after these arguments are gone must take a
    // reference of their own.
    [[nodiscard]] ICoreWebView2WebResourceResponse* response() const { return response_.Get(); }

    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override;
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override;
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;
    STANDIN_UNEXPECTED(GetDeferral, ICoreWebView2Deferral**)
    HRESULT STDMETHODCALLTYPE
    get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;

  private:
    bool answers(REFIID iid) const override;

    ComPtr<ICoreWebView2WebResourceRequest> request_;
    // Null from construction, unlike request_, which the constructor fills.
    ComPtr<ICoreWebView2WebResourceResponse> response_;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
};

class FrameCreatedEventArgs final
    : public ComObject<ICoreWebView2FrameCreatedEventArgs, Kind::FrameCreatedEventArgs> {
  public:
    // Takes the ComPtr by value and moves it on, so a caller that gives up its own pointer
    // transfers the reference without an extra AddRef and Release.
    explicit FrameCreatedEventArgs(ComPtr<ICoreWebView2Frame> frame) : frame_(std::move(frame)) {}

    HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** frame) override;

  private:
    bool answers(REFIID iid) const override;

    ComPtr<ICoreWebView2Frame> frame_;
};

}  // namespace corvena::standin
