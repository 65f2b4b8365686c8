/*
 * Declares the object behind the app's web view pointer, which has two sets of callers: the app,
 * through COM methods, and the scenario, through plain public methods that act out what a page
 * would do. Both meet in the private state: filters added by the app decide which requests reach
 * its handlers, and navigations move the source that the app reads back. The session is shared
 * with the frames and settings; its closed flag stops events, and its address groups the tasks
 * posted here.
 */
#pragma once

#include "com_object.hpp"
#include "event_handlers.hpp"
#include "frame.hpp"
#include "session.hpp"
#include "settings.hpp"

#include <WebView2.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvena::standin {

// How a navigation ends.
struct NavigationEnd {
    // When false, the navigation is announced but not finished: no document request, no new
    // source, no NavigationCompleted.
    bool completes = true;
    std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> error;  // none: success
};

// The web view of one controller. Besides the app's calls it offers what the scenario makes the
// page do; each of those raises its events at once (it runs in a task of its own).
class WebView final : public ComObject<ICoreWebView2_4, Kind::WebView> {
  public:
    // The session must not be null, since session(), enter and open() dereference it without a
    // test.
    WebView(SessionPtr session, ComPtr<ICoreWebView2Environment> environment);

    [[nodiscard]] const Session& session() const { return *session_; }
    // Groups the tasks of this web view, so that Close can discard them.
    [[nodiscard]] const void* tasks() const { return session_.get(); }
    // The controller closed: every handler is let go.
    void close();

    // NavigationStarting now; unless cancelled or left in flight, the document's request (which
    // the app may answer: the navigation then succeeds with its document; else one to a server
    // that is down fails), the new source and, in a task of its own, NavigationCompleted. `then`
    // runs when the navigation has ended either way.
    void navigate_from_page(const std::wstring& uri, NavigationEnd end, std::function<void()> then);
    void receive_message(const std::optional<std::wstring>& source, const std::wstring& json);
    // The new frame shares this view's session; nothing takes it out of the view later, not even
    // close.
    void create_frame(const std::wstring& name);
    // Frame `number` (from 1), null when there is none.
    [[nodiscard]] Frame* frame(int number) const;
    // A request outside a navigation. It ends in a log line whether or not the app answered, and
    // unlike a navigation it does not consult the servers that are down.
    void request(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);
    void request_new_window(const std::wstring& uri);
    void change_title(const std::wstring& title);
    // Servers whose address `glob` matches are down, or up again.
    void set_server(const std::wstring& glob, bool up);
    [[nodiscard]] const std::wstring& source() const { return source_; }

    // ICoreWebView2
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
    // S_OK means only that the navigation was queued; its outcome comes through the events. A null
    // address is refused with E_INVALIDARG and queues nothing.
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    // The interface is abstract, so methods this class does not implement itself still need an
    // override; the macro lines here and below stand in for them.
    STANDIN_UNEXPECTED(NavigateToString, LPCWSTR)
    HRESULT STDMETHODCALLTYPE
    add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                           EventRegistrationToken* token) override;
    // Tokens belong to one event: each add_ and remove_ pair works on its own handler list, so a
    // token must go back to the remove_ method of the event that issued it.
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
    STANDIN_UNEXPECTED(add_ContentLoading, ICoreWebView2ContentLoadingEventHandler*,
                       EventRegistrationToken*)
    STANDIN_UNEXPECTED(remove_ContentLoading, EventRegistrationToken)
    STANDIN_UNEXPECTED(add_SourceChanged, ICoreWebView2SourceChangedEventHandler*,
                       EventRegistrationToken*)
    STANDIN_UNEXPECTED(remove_SourceChanged, EventRegistrationToken)
    STANDIN_UNEXPECTED(add_HistoryChanged, ICoreWebView2HistoryChangedEventHandler*,
                       EventRegistrationToken*)
    STANDIN_UNEXPECTED(remove_HistoryChanged, EventRegistrationToken)
    HRESULT STDMETHODCALLTYPE
    add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                            EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override;
    STANDIN_UNEXPECTED(add_FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler*,
                       EventRegistrationToken*)
    STANDIN_UNEXPECTED(remove_FrameNavigationStarting, EventRegistrationToken)
    STANDIN_UNEXPECTED(add_FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler*,
                       EventRegistrationToken*)
    STANDIN_UNEXPECTED(remove_FrameNavigationCompleted, EventRegistrationToken)
    HRESULT STDMETHODCALLTYPE
    add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* handler,
                            EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE
    add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                            EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override;
    // The id reaches the app only through the handler, in a later task. A null handler is allowed:
    // the script is still logged and numbered, but the app does not learn its id.
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
    STANDIN_UNEXPECTED(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR)
    STANDIN_UNEXPECTED(ExecuteScript, LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*)
    STANDIN_UNEXPECTED(CapturePreview, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                       ICoreWebView2CapturePreviewCompletedHandler*)
    STANDIN_UNEXPECTED(Reload)
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
    STANDIN_UNEXPECTED(PostWebMessageAsString, LPCWSTR)
    HRESULT STDMETHODCALLTYPE
    add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                           EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;
    STANDIN_UNEXPECTED(CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR,
                       ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)
    STANDIN_UNEXPECTED(get_BrowserProcessId, UINT32*)
    STANDIN_UNEXPECTED(get_CanGoBack, BOOL*)
    STANDIN_UNEXPECTED(get_CanGoForward, BOOL*)
    STANDIN_UNEXPECTED(GoBack)
    STANDIN_UNEXPECTED(GoForward)
    STANDIN_UNEXPECTED(GetDevToolsProtocolEventReceiver, LPCWSTR,
                       ICoreWebView2DevToolsProtocolEventReceiver**)
    STANDIN_UNEXPECTED(Stop)
    HRESULT STDMETHODCALLTYPE
    add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                           EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE
    add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* handler,
                             EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override;
    STANDIN_UNEXPECTED(AddHostObjectToScript, LPCWSTR, VARIANT*)
    STANDIN_UNEXPECTED(RemoveHostObjectFromScript, LPCWSTR)
    STANDIN_UNEXPECTED(OpenDevToolsWindow)
    HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
        ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler,
        EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE
    remove_ContainsFullScreenElementChanged(EventRegistrationToken token) override;
    STANDIN_UNEXPECTED(get_ContainsFullScreenElement, BOOL*)
    HRESULT STDMETHODCALLTYPE
    add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                             EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    // Both arguments must equal those of an earlier AddWebResourceRequestedFilter; another glob
    // that matches the same addresses is not found and gives E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    HRESULT STDMETHODCALLTYPE
    add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                             EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) override;
    // ICoreWebView2_2
    STANDIN_UNEXPECTED(add_WebResourceResponseReceived,
                       ICoreWebView2WebResourceResponseReceivedEventHandler*,
                       EventRegistrationToken*)
    STANDIN_UNEXPECTED(remove_WebResourceResponseReceived, EventRegistrationToken)
    STANDIN_UNEXPECTED(NavigateWithWebResourceRequest, ICoreWebView2WebResourceRequest*)
    STANDIN_UNEXPECTED(add_DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler*,
                       EventRegistrationToken*)
    STANDIN_UNEXPECTED(remove_DOMContentLoaded, EventRegistrationToken)
    STANDIN_UNEXPECTED(get_CookieManager, ICoreWebView2CookieManager**)
    HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) override;
    // ICoreWebView2_3
    STANDIN_UNEXPECTED(TrySuspend, ICoreWebView2TrySuspendCompletedHandler*)
    STANDIN_UNEXPECTED(Resume)
    STANDIN_UNEXPECTED(get_IsSuspended, BOOL*)
    STANDIN_UNEXPECTED(SetVirtualHostNameToFolderMapping, LPCWSTR, LPCWSTR,
                       COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND)
    STANDIN_UNEXPECTED(ClearVirtualHostNameToFolderMapping, LPCWSTR)
    // ICoreWebView2_4
    HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* handler,
                                               EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken token) override;
    STANDIN_UNEXPECTED(add_DownloadStarting, ICoreWebView2DownloadStartingEventHandler*,
                       EventRegistrationToken*)
    STANDIN_UNEXPECTED(remove_DownloadStarting, EventRegistrationToken)

  private:
    // One registration by the app; the pair as a whole is its identity when it is removed.
    struct Filter {
        std::wstring uri;
        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    };

    // Tests against the interfaces this object is known by, the four versions up to
    // ICoreWebView2_4. Moving the class to a newer base interface means extending that list as
    // well.
    bool answers(REFIID iid) const override;
    // Called first by the COM methods implemented in this class, before any argument is looked at,
    // so its failure takes precedence over E_POINTER and E_INVALIDARG. The standin:: qualifier is
    // needed because this member hides the free function of the same name.
    HRESULT enter(const char* method) const { return standin::enter(*session_, method); }
    // The document request of navigation `id`: true when the app answered it.
    bool request_document(const std::wstring& uri, UINT64 id);
    // Runs from the task posted by navigate_from_page, whose captured pointer keeps the view
    // alive. By then `end` holds the final outcome, including the error for a server that is down.
    void complete_navigation(const std::wstring& uri, UINT64 id, NavigationEnd end,
                             const std::function<void()>& then);
    [[nodiscard]] bool intercepts(const std::wstring& uri,
                                  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const;
    // For EventHandlers::raise: events stop once the controller is closed.
    [[nodiscard]] auto open() const {
        // Captures the session rather than this, so the test does not depend on the view itself
        // while handlers run.
        return [session = session_] { return !session->closed; };
    }

    // Handed on to the frames and settings made here, so all of them see the same closed flag.
    SessionPtr session_;
    ComPtr<ICoreWebView2Environment> environment_;
    // Null until the first get_Settings, which makes it; later calls hand out the same object. The
    // configured mode is read once, at that point.
    ComPtr<Settings> settings_;
    // Address of the latest navigation that was neither cancelled nor left in flight, failed ones
    // included.
    std::wstring source_ = L"about:blank";
    std::wstring title_;
    // Raised before use, so the first navigation has id 1; a cancelled one uses up an id as well.
    UINT64 last_navigation_ = 0;
    int last_script_ = 0;
    // May hold duplicates; the order plays no part in matching.
    std::vector<Filter> filters_;
    std::vector<std::wstring> servers_down_;  // globs
    // Frame number n is at index n - 1. Entries are only appended, since removing one would
    // renumber the frames after it.
    std::vector<ComPtr<Frame>> frames_;

    // One list for each event; close empties every one of them, so a new list must be added there
    // too.
    EventHandlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
    EventHandlers<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_;
    EventHandlers<ICoreWebView2ScriptDialogOpeningEventHandler> script_dialog_opening_;
    EventHandlers<ICoreWebView2PermissionRequestedEventHandler> permission_requested_;
    EventHandlers<ICoreWebView2ProcessFailedEventHandler> process_failed_;
    EventHandlers<ICoreWebView2WebMessageReceivedEventHandler> web_message_received_;
    EventHandlers<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
    EventHandlers<ICoreWebView2DocumentTitleChangedEventHandler> document_title_changed_;
    EventHandlers<ICoreWebView2ContainsFullScreenElementChangedEventHandler>
        contains_full_screen_element_changed_;
    // Raised both for a navigation's document and for requests outside a navigation, in each case
    // only when a filter matches.
    EventHandlers<ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested_;
    EventHandlers<ICoreWebView2WindowCloseRequestedEventHandler> window_close_requested_;
    EventHandlers<ICoreWebView2FrameCreatedEventHandler> frame_created_;
};

}  // namespace corvena::standin
